/*
 * Presents the suggestion rows the view model derives to QML as a flat list. setRows hands each
 * new row list to the base class's replaceRows. data reads one field of a stored row for each
 * role, and QML reaches those fields under the names roleNames gives.
 */
#include "processing/SmartActionSuggestionListModel.h"

namespace kavelo {

SmartActionSuggestionListModel::SmartActionSuggestionListModel(QObject *parent)
    : ActionRowListModel(parent)
{
}

void SmartActionSuggestionListModel::setRows(const QList<Row> &rows)
{
    replaceRows(m_rows, rows);
}

QVariant SmartActionSuggestionListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or one with a parent (the list has no children), reads as an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    switch (static_cast<Role>(role)) {
    case ActionRole:
        // QML gets the catalog identifier, such as "extract-code", which the view model's string
        // overloads take back.
        return kavelo::id(row.action);
    case TitleRole:
        return title(row.action);
    case IconNameRole:
        return iconName(row.action);
    case ContextRole:
        return row.context;
    case MaximumSubtitleLengthRole:
        return row.maximumSubtitleLength;
    case IsExecutingRole:
        return row.isExecuting;
    case IsRecentlyCompletedRole:
        return row.isRecentlyCompleted;
    case HasPreviewRole:
        return row.hasPreview;
    }
    // A role outside the enumeration also reads as an empty value.
    return {};
}

QHash<int, QByteArray> SmartActionSuggestionListModel::roleNames() const
{
    return {
        {ActionRole, "actionId"},
        {TitleRole, "title"},
        {IconNameRole, "iconName"},
        {ContextRole, "context"},
        {MaximumSubtitleLengthRole, "maximumSubtitleLength"},
        {IsExecutingRole, "isExecuting"},
        {IsRecentlyCompletedRole, "isRecentlyCompleted"},
        {HasPreviewRole, "hasPreview"},
    };
}

} // namespace kavelo
