#pragma once

#include "ai/catalog/SmartAction.h"
#include "processing/ActionRowListModel.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kavelo {

// The panel's suggested smart actions as rows with roles, so that a delegate binds to what it
// shows (its action, title, icon, finding) and to its own state (running, just completed, has a
// result to preview) and repaints when exactly that row changes. Owned by the processing view
// model, which publishes new rows whenever one of their inputs moves; main thread only.
// The base is named in full: QML learns it from what moc records, which it does not resolve.
class SmartActionSuggestionListModel : public kavelo::ActionRowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Suggestions come from the processing view model")

public:
    enum Role {
        ActionRole = Qt::UserRole + 1,
        TitleRole,
        IconNameRole,
        ContextRole,
        MaximumSubtitleLengthRole,
        IsExecutingRole,
        IsRecentlyCompletedRole,
        HasPreviewRole,
    };
    Q_ENUM(Role)

    struct Row
    {
        SmartAction action = SmartAction::placeholder;
        QString context;
        int maximumSubtitleLength = 0;
        bool isExecuting = false;
        bool isRecentlyCompleted = false;
        bool hasPreview = false;

        bool operator==(const Row &other) const = default;
    };

    explicit SmartActionSuggestionListModel(QObject *parent = nullptr);

    const QList<Row> &rows() const { return m_rows; }
    // A different list of actions resets the model; the same actions in the same order only
    // announce the rows whose state changed.
    void setRows(const QList<Row> &rows);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};

} // namespace kavelo
