#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace kavelo {

// The application's permanent presence: a tray icon (StatusNotifierItem or XEmbed) with its menu.
// Shown only when the desktop has a tray host; without one, `kavelo capture` and `kavelo settings`
// reach the running instance from the command line. Main thread only.
class StatusBarItem : public QObject
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> capture;
        std::function<void()> openSettings;
        std::function<void()> checkForUpdates;
        std::function<void()> openAbout;
        std::function<void()> quit;
    };

    StatusBarItem(QString versionText, Actions actions, QObject *parent = nullptr);

    // Shows the icon when a tray host exists; false otherwise.
    bool show();
    bool isVisible() const { return m_trayIcon && m_trayIcon->isVisible(); }

    static QIcon statusBarIcon();

private:
    QString m_versionText;
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
};

} // namespace kavelo
