/*
 * Serves the panel's quick-action rows to QML. setRows hands the new list to the base class's
 * replaceRows, which decides between a full reset and per-row change notices. data answers each
 * role either from a catalogue lookup on the row's action (id, title, icon, help text, shortcut)
 * or from one of the row's own flags, and roleNames gives the names QML binds to.
 */
#include "processing/QuickActionListModel.h"

namespace kavelo {

QuickActionListModel::QuickActionListModel(QObject *parent)
    : ActionRowListModel(parent)
{
}

void QuickActionListModel::setRows(const QList<Row> &rows)
{
    replaceRows(m_rows, rows);
}

QVariant QuickActionListModel::data(const QModelIndex &index, int role) const
{
    // The list is flat, so an index with a parent or an invalid index is refused here; this keeps
    // m_rows[index.row()] below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    switch (static_cast<Role>(role)) {
    case ActionRole:
        return kavelo::id(row.action);
    case TitleRole:
        return title(row.action);
    case IconNameRole:
        return iconName(row.action);
    case HelpTextRole:
        return helpText(row.action);
    case ShortcutRole:
        // The shortcut reaches QML as text already formatted for the platform, not as a
        // QKeySequence.
        return keyboardShortcut(row.action).toString(QKeySequence::NativeText);
    case IsEnabledRole:
        return row.isEnabled;
    case IsLoadingRole:
        return row.isLoading;
    case IsActiveRole:
        return row.isActive;
    }
    return {};
}

QHash<int, QByteArray> QuickActionListModel::roleNames() const
{
    return {
        {ActionRole, "actionId"},
        {TitleRole, "title"},
        {IconNameRole, "iconName"},
        {HelpTextRole, "helpText"},
        {ShortcutRole, "shortcut"},
        {IsEnabledRole, "isEnabled"},
        {IsLoadingRole, "isLoading"},
        {IsActiveRole, "isActive"},
    };
}

} // namespace kavelo
