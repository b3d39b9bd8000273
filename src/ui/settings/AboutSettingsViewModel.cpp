/*
 * Backs the About section. Construction starts a coroutine that nothing awaits; it reads the
 * device identifier from the connector and publishes the result and a loading flag through change
 * signals. Each load takes a new generation number, and the tasks share an alive flag with the
 * object. A completion that arrives after a newer load, or after destruction, is therefore
 * dropped. Links, copying and the update check only read static data or hand off to the injected
 * services.
 */
#include "ui/settings/AboutSettingsViewModel.h"

#include "core/ConsoleLog.h"
#include "core/Error.h"
#include "ui/settings/AboutLink.h"
#include "ui/settings/SettingsLog.h"

#include <QVariantMap>

namespace kavelo {

AboutSettingsViewModel::AboutSettingsViewModel(QString currentApplicationVersion, std::shared_ptr<AppUpdater> appUpdater,
                                               std::shared_ptr<DeviceConnector> deviceConnector,
                                               std::shared_ptr<ClipboardCopier> clipboardCopier, QObject *parent)
    : QObject(parent)
    , m_currentApplicationVersion(std::move(currentApplicationVersion))
    , m_appUpdater(std::move(appUpdater))
    , m_deviceConnector(std::move(deviceConnector))
    , m_clipboardCopier(std::move(clipboardCopier))
{
    loadDeviceId();
}

AboutSettingsViewModel::~AboutSettingsViewModel()
{
    *m_alive = false;
}

QVariantList AboutSettingsViewModel::links()
{
    QVariantList list;
    for (const AboutLink &link : AboutLink::all())
        list.append(QVariantMap{{QStringLiteral("title"), link.title}, {QStringLiteral("urlPath"), link.urlPath}});
    return list;
}

void AboutSettingsViewModel::loadDeviceId()
{
    // With loads 1 and 2 both pending, load 1 finishing finds 1 != 2 and returns, so the flag
    // stays true until load 2 clears it.
    const quint64 generation = ++m_loadGeneration;
    setLoading(true);
    runLoad(generation);
}

QCoro::Task<> AboutSettingsViewModel::runLoad(quint64 generation)
{
    // These local copies keep the flag and the connector alive across the suspension, even if this
    // object is destroyed meanwhile.
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<DeviceConnector> connector = m_deviceConnector;
    std::optional<QString> identifier;
    QString failure;
    // The exception ends here: this task is started at creation or from a click, nobody awaits it.
    try {
        QCoro::Task<QString> reading = connector->deviceIdentifier();
        identifier = co_await reading;
    } catch (const std::exception &error) {
        failure = describeException(error);
    }
    // The alive test comes first, so m_loadGeneration is only read once the object is known to
    // still exist.
    if (!*alive || generation != m_loadGeneration)
        co_return; // superseded, or the section is gone
    if (identifier) {
        if (m_deviceId != *identifier) {
            m_deviceId = *identifier;
            Q_EMIT deviceIdChanged();
        }
    } else {
        logLine(lcSettings, QStringLiteral("Error loading device ID: ") + failure);
    }
    setLoading(false);
}

void AboutSettingsViewModel::copyDeviceId()
{
    m_clipboardCopier->copyTextToClipboard(m_deviceId);
}

void AboutSettingsViewModel::checkForUpdates()
{
    // The updater's window comes to the front (taking focus) as it shows.
    m_appUpdater->checkForUpdates();
}

void AboutSettingsViewModel::setLoading(bool loading)
{
    if (m_isLoadingDeviceId == loading)
        return;
    m_isLoadingDeviceId = loading;
    Q_EMIT isLoadingDeviceIdChanged();
}

} // namespace kavelo
