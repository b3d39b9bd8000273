#pragma once

#include "ai/catalog/QuickAction.h"
#include "processing/ActionRowListModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace kavelo {

// The panel's quick actions, left to right, as rows with roles: what each button shows and
// whether it is enabled, loading or active (the question field is open). Owned by the processing
// view model, which publishes new rows whenever one of their inputs moves; main thread only.
// The base is named in full: QML learns it from what moc records, which it does not resolve.
class QuickActionListModel : public kavelo::ActionRowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Quick actions come from the processing view model")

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

    const QList<Row> &rows() const { return m_rows; }
    // A different list of actions resets the model; the same actions only announce the rows whose
    // state changed.
    void setRows(const QList<Row> &rows);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};

} // namespace kavelo
