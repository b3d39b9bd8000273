#include "processing/SmartActionSuggestionListModel.h"

#include <algorithm>

namespace kavelo {

SmartActionSuggestionListModel::SmartActionSuggestionListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void SmartActionSuggestionListModel::setRows(const QList<Row> &rows)
{
    const bool sameActions = rows.size() == m_rows.size()
        && std::equal(rows.begin(), rows.end(), m_rows.begin(),
                      [](const Row &left, const Row &right) { return left.action == right.action; });
    if (!sameActions) {
        const int oldCount = count();
        beginResetModel();
        m_rows = rows;
        endResetModel();
        if (oldCount != count())
            Q_EMIT countChanged();
        return;
    }
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row] == rows[row])
            continue;
        m_rows[row] = rows[row];
        Q_EMIT dataChanged(index(row), index(row));
    }
}

int SmartActionSuggestionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant SmartActionSuggestionListModel::data(const QModelIndex &index, int role) const
{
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
