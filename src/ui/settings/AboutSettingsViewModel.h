#pragma once

#include "api/DeviceConnector.h"
#include "core/AppUpdater.h"
#include "integrations/ClipboardCopier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <memory>

namespace kavelo {

// The About settings section: the version with an update check, this device's public identifier
// (which support asks for) with a copy button, and the product's links. The identifier is loaded
// when the view model is built. One per settings window content, built by the composition root;
// main thread only.
class AboutSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged FINAL)
    Q_PROPERTY(bool isLoadingDeviceId READ isLoadingDeviceId NOTIFY isLoadingDeviceIdChanged FINAL)
    Q_PROPERTY(QString currentApplicationVersion READ currentApplicationVersion CONSTANT FINAL)
    // "Version 0.1.0"
    Q_PROPERTY(QString versionText READ versionText CONSTANT FINAL)
    // [{title, urlPath}] in order; the view opens them with the desktop (browser or mail client).
    Q_PROPERTY(QVariantList links READ links CONSTANT FINAL)

public:
    AboutSettingsViewModel(QString currentApplicationVersion, std::shared_ptr<AppUpdater> appUpdater,
                           std::shared_ptr<DeviceConnector> deviceConnector,
                           std::shared_ptr<ClipboardCopier> clipboardCopier, QObject *parent = nullptr);
    ~AboutSettingsViewModel() override;

    QString deviceId() const { return m_deviceId; }
    bool isLoadingDeviceId() const { return m_isLoadingDeviceId; }
    QString currentApplicationVersion() const { return m_currentApplicationVersion; }
    QString versionText() const { return tr("Version %1").arg(m_currentApplicationVersion); }
    static QVariantList links();

    // Reads the identifier (registering the device when it has none yet); a failure is logged
    // and leaves the identifier as it was. A newer load supersedes one still running.
    Q_INVOKABLE void loadDeviceId();
    // Puts the identifier on the clipboard as plain text, empty included.
    Q_INVOKABLE void copyDeviceId();
    Q_INVOKABLE void checkForUpdates();

Q_SIGNALS:
    void deviceIdChanged();
    void isLoadingDeviceIdChanged();

private:
    QCoro::Task<> runLoad(quint64 generation);
    void setLoading(bool loading);

    const QString m_currentApplicationVersion;
    const std::shared_ptr<AppUpdater> m_appUpdater;
    const std::shared_ptr<DeviceConnector> m_deviceConnector;
    const std::shared_ptr<ClipboardCopier> m_clipboardCopier;
    QString m_deviceId;
    bool m_isLoadingDeviceId = false;
    quint64 m_loadGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kavelo
