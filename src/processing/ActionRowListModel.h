#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace kavelo {

// What the panel's lists of actions (quick actions, suggested smart actions) share: a row count
// QML can bind to, and the update that resets the model only when the list of actions changes and
// otherwise announces just the rows whose state moved, so a delegate keeps its item (and what the
// user is pointing at) while its action runs. Main thread only.
class ActionRowListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return m_count; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_count; }

Q_SIGNALS:
    void countChanged();

protected:
    // `current` becomes `next`. Rows are matched by their `action`.
    template<typename Row>
    void replaceRows(QList<Row> &current, const QList<Row> &next)
    {
        const bool sameActions = next.size() == current.size()
            && std::equal(next.begin(), next.end(), current.begin(),
                          [](const Row &left, const Row &right) { return left.action == right.action; });
        if (!sameActions) {
            const int oldCount = m_count;
            beginResetModel();
            current = next;
            m_count = static_cast<int>(current.size());
            endResetModel();
            if (oldCount != m_count)
                Q_EMIT countChanged();
            return;
        }
        for (int row = 0; row < current.size(); ++row) {
            if (current[row] == next[row])
                continue;
            current[row] = next[row];
            Q_EMIT dataChanged(index(row), index(row));
        }
    }

private:
    int m_count = 0;
};

} // namespace kavelo
