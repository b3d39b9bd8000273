#pragma once

#include "core/AppUpdater.h"
#include "core/SettingsPresenter.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace kavelo {

// The tray item's small menu: the product name and version, Settings, Check for Updates, About and
// Quit. Built by the composition root for the tray item, which keeps it for its life; main thread
// only.
class StatusBarMenuViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    Q_PROPERTY(QString productName READ productName CONSTANT FINAL)
    Q_PROPERTY(QString currenApplicationVersion READ currenApplicationVersion CONSTANT FINAL)
    // The header's second line, "Version: 0.1.0".
    Q_PROPERTY(QString versionText READ versionText CONSTANT FINAL)

public:
    // `quit` defaults to ending the application's event loop.
    StatusBarMenuViewModel(QString currenApplicationVersion, std::shared_ptr<SettingsPresenter> settingsPresenter,
                           std::shared_ptr<AppUpdater> appUpdater, std::function<void()> quit = {},
                           QObject *parent = nullptr);
    ~StatusBarMenuViewModel() override;

    static QString productName() { return QStringLiteral("Kavelo"); }
    QString currenApplicationVersion() const { return m_currenApplicationVersion; }
    QString versionText() const { return tr("Version: %1").arg(m_currenApplicationVersion); }

    // Settings at General; an open settings window keeps what it shows.
    Q_INVOKABLE void openSettings();
    // Settings at About, replacing what an open window shows.
    Q_INVOKABLE void openAbout();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void quit();

private:
    const QString m_currenApplicationVersion;
    const std::shared_ptr<SettingsPresenter> m_settingsPresenter;
    const std::shared_ptr<AppUpdater> m_appUpdater;
    const std::function<void()> m_quit;
};

} // namespace kavelo
