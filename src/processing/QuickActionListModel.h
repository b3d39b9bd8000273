#pragma once

#include "ai/catalog/QuickAction.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace kavelo {

// The panel's quick actions, left to right, as rows with roles: what each button shows and
// whether it is enabled, loading or active (the question field is open). Owned by the processing
// view model, which publishes new rows whenever one of their inputs moves; main thread only.
class QuickActionListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Quick actions come from the processing view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    enum Role {
        ActionRole = Qt::UserRole + 1,
        TitleRole,
        IconNameRole,
        HelpTextRole,
        ShortcutRole,
        IsEnabledRole,
        IsLoadingRole,
        IsActiveRole,
    };
    Q_ENUM(Role)

    struct Row
    {
        QuickAction action = QuickAction::copyText;
        bool isEnabled = true;
        bool isLoading = false;
        bool isActive = false;

        bool operator==(const Row &other) const = default;
    };

    explicit QuickActionListModel(QObject *parent = nullptr);

    int count() const { return static_cast<int>(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    // A different list of actions resets the model; the same actions only announce the rows whose
    // state changed.
    void setRows(const QList<Row> &rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

} // namespace kavelo
