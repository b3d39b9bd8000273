#pragma once

#include "api/UsageFetcher.h"
#include "api/UsageResponse.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace kavelo {

// The state behind the settings window's usage line. Fetches once when created, whenever the view
// showing the line appears (refreshUsage) and after every executed smart action. A newer fetch
// supersedes an older one: a superseded fetch never writes, so a slow old answer cannot overwrite
// a newer one. Main thread; lives as long as the settings view that owns it.
class UsageSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    Q_PROPERTY(bool isLoadingUsage READ isLoadingUsage NOTIFY isLoadingUsageChanged FINAL)
    Q_PROPERTY(bool hasUsage READ hasUsage NOTIFY usageChanged FINAL)
    Q_PROPERTY(QString usageText READ usageText NOTIFY usageTextChanged FINAL)

public:
    explicit UsageSettingsViewModel(std::shared_ptr<UsageFetcher> usageFetcher, QObject *parent = nullptr);
    ~UsageSettingsViewModel() override;

    bool isLoadingUsage() const { return m_isLoadingUsage; }
    const std::optional<UsageResponse> &usage() const { return m_usage; }
    bool hasUsage() const { return m_usage.has_value(); }
    QString usageText() const;

    // Starts a fetch and returns at once; a fetch still running is superseded.
    Q_INVOKABLE void refreshUsage();

Q_SIGNALS:
    void isLoadingUsageChanged();
    void usageChanged();
    void usageTextChanged();

private:
    QCoro::Task<> runFetch(quint64 generation);
    void setLoading(bool loading);

    const std::shared_ptr<UsageFetcher> m_usageFetcher;
    std::optional<UsageResponse> m_usage;
    bool m_isLoadingUsage = false;
    // Identifies the fetch in flight; an older fetch finding another value here was cancelled.
    quint64 m_fetchGeneration = 0;
    // Lets a fetch that outlives the view model see that it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kavelo
