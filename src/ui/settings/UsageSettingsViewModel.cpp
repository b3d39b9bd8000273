#include "ui/settings/UsageSettingsViewModel.h"

#include "core/AppNotifications.h"
#include "core/ConsoleLog.h"
#include "core/Error.h"
#include "ui/settings/SettingsLog.h"

namespace kavelo {

UsageSettingsViewModel::UsageSettingsViewModel(std::shared_ptr<UsageFetcher> usageFetcher, QObject *parent)
    : QObject(parent)
    , m_usageFetcher(std::move(usageFetcher))
{
    // The connection ends with this object, which is the unsubscription.
    connect(&AppNotifications::instance(), &AppNotifications::smartActionExecuted, this,
            &UsageSettingsViewModel::refreshUsage);
    refreshUsage();
}

UsageSettingsViewModel::~UsageSettingsViewModel()
{
    *m_alive = false;
}

QString UsageSettingsViewModel::usageText() const
{
    if (m_usage) {
        return tr("%1 of %2 smart actions used this month").arg(m_usage->actionsUsed).arg(m_usage->actionsLimit);
    }
    return m_isLoadingUsage ? tr("Loading usage…") : tr("Usage is unavailable right now.");
}

void UsageSettingsViewModel::refreshUsage()
{
    // A new generation cancels the fetch in flight: it will find the number changed and drop its
    // outcome.
    const quint64 generation = ++m_fetchGeneration;
    setLoading(true);
    runFetch(generation);
}

void UsageSettingsViewModel::setLoading(bool loading)
{
    if (m_isLoadingUsage == loading)
        return;
    const QString before = usageText();
    m_isLoadingUsage = loading;
    Q_EMIT isLoadingUsageChanged();
    if (usageText() != before)
        Q_EMIT usageTextChanged();
}

QCoro::Task<> UsageSettingsViewModel::runFetch(quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<UsageFetcher> fetcher = m_usageFetcher;
    std::optional<UsageResponse> received;
    QString failure;
    // The exception ends here: this task is started from a slot and nobody awaits it.
    try {
        received = co_await fetcher->fetchUsage();
    } catch (const std::exception &error) {
        failure = describeException(error);
    }
    if (!*alive || generation != m_fetchGeneration)
        co_return; // cancelled: a newer fetch (or nobody) owns the state now
    if (received) {
        const QString before = usageText();
        m_usage = std::move(received);
        Q_EMIT usageChanged();
        setLoading(false);
        if (usageText() != before)
            Q_EMIT usageTextChanged();
    } else {
        logLine(lcSettings, QStringLiteral("Failed to fetch usage: ") + failure);
        setLoading(false);
    }
}

} // namespace kavelo
