#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

namespace kavelo {

class StatusBarMenuWindow;

// The application's permanent presence: a tray icon (StatusNotifierItem or XEmbed) with its menu.
// A click opens the menu window under the icon when one is given; the context menu (right click,
// or a tray host's own menu) lists the same entries plus Capture.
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

    StatusBarItem(QString versionText, Actions actions, std::unique_ptr<StatusBarMenuWindow> menuWindow = nullptr,
                  QObject *parent = nullptr);
    ~StatusBarItem() override;

    // Shows the icon when a tray host exists; false otherwise.
    bool show();
    // After show() found no tray: asks again every few seconds (the desktop gives no signal when a
    // host appears) and shows the icon once a host is there.
    void showWhenTrayAppears();
    bool isVisible() const { return m_trayIcon && m_trayIcon->isVisible(); }

    static QIcon statusBarIcon();
    // The application's icon, which its windows carry.
    static QIcon applicationIcon();

private:
    QString m_versionText;
    Actions m_actions;
    std::unique_ptr<StatusBarMenuWindow> m_menuWindow;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    QTimer m_trayWatch;
};

} // namespace kavelo
