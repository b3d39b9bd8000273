#include "app/StatusBarItem.h"

#include "ui/StatusBarMenuWindow.h"

#include "app/SvgIcon.h"

namespace kavelo {

StatusBarItem::StatusBarItem(QString versionText, Actions actions, std::unique_ptr<StatusBarMenuWindow> menuWindow,
                             QObject *parent)
    : QObject(parent)
    , m_versionText(std::move(versionText))
    , m_actions(std::move(actions))
    , m_menuWindow(std::move(menuWindow))
{
}

StatusBarItem::~StatusBarItem() = default;

QIcon StatusBarItem::statusBarIcon()
{
    // One light ink with a dark rim: tray hosts show the pixels as given, on light panels and on
    // dark ones.
    return svgIcon(QStringLiteral(":/icons/kavelo-tray.svg"), {16, 22, 24, 32, 48, 64});
}

QIcon StatusBarItem::applicationIcon()
{
    // The installed theme icon where there is one (the desktop may restyle it), else our own.
    return QIcon::fromTheme(QStringLiteral("app.kavelo.Kavelo"),
                            svgIcon(QStringLiteral(":/icons/app.kavelo.Kavelo.svg"), {16, 24, 32, 48, 64, 128, 256}));
}

void StatusBarItem::showWhenTrayAppears()
{
    if (m_trayIcon)
        return;
    m_trayWatch.setInterval(3000);
    disconnect(&m_trayWatch, nullptr, this, nullptr);
    connect(&m_trayWatch, &QTimer::timeout, this, [this] {
        if (show())
            m_trayWatch.stop();
    });
    m_trayWatch.start();
}

bool StatusBarItem::show()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;

    m_menu = std::make_unique<QMenu>();
    QAction *header = m_menu->addAction(tr("Kavelo — Version: %1").arg(m_versionText));
    header->setEnabled(false);
    m_menu->addSeparator();
    auto add = [this](const QString &title, const std::function<void()> &action) {
        QAction *item = m_menu->addAction(title);
        connect(item, &QAction::triggered, this, [action] {
            if (action)
                action();
        });
    };
    add(tr("Capture"), m_actions.capture);
    add(tr("Settings"), m_actions.openSettings);
    add(tr("Check for Updates"), m_actions.checkForUpdates);
    add(tr("About"), m_actions.openAbout);
    m_menu->addSeparator();
    add(tr("Quit Kavelo"), m_actions.quit);

    m_trayIcon = std::make_unique<QSystemTrayIcon>(statusBarIcon());
    m_trayIcon->setToolTip(tr("Kavelo"));
    m_trayIcon->setContextMenu(m_menu.get());
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger || !m_trayIcon)
            return;
        // Hosts that do not say where the icon is give an empty rectangle: the window then opens
        // at the pointer.
        if (m_menuWindow)
            m_menuWindow->popUp(m_trayIcon->geometry());
        else
            m_menu->popup(m_trayIcon->geometry().bottomLeft());
    });
    m_trayIcon->show();
    return true;
}

} // namespace kavelo
