#include "app/StatusBarItem.h"

#include "ui/StatusBarMenuWindow.h"

#include <QPainter>
#include <QPainterPath>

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
    // A selection frame with a spark: drawn here so the tray needs no image plugin.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal unit = size / 16.0;
        QPen pen(QColor(0xE8, 0xE8, 0xF0), 1.6 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const qreal inset = 2 * unit, corner = 4 * unit, end = size - inset;
        for (const auto &[x, y, dx, dy] : {std::tuple{inset, inset, 1, 1}, {end, inset, -1, 1}, {inset, end, 1, -1}, {end, end, -1, -1}}) {
            painter.drawLine(QPointF(x, y), QPointF(x + dx * corner, y));
            painter.drawLine(QPointF(x, y), QPointF(x, y + dy * corner));
        }
        QPainterPath spark;
        const QPointF c(size / 2.0, size / 2.0);
        const qreal r = 3.6 * unit, w = 1.0 * unit;
        spark.moveTo(c.x(), c.y() - r);
        spark.quadTo(c.x() + w, c.y() - w, c.x() + r, c.y());
        spark.quadTo(c.x() + w, c.y() + w, c.x(), c.y() + r);
        spark.quadTo(c.x() - w, c.y() + w, c.x() - r, c.y());
        spark.quadTo(c.x() - w, c.y() - w, c.x(), c.y() - r);
        painter.fillPath(spark, QColor(0x8B, 0x7C, 0xF6));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

bool StatusBarItem::show()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;

    m_menu = std::make_unique<QMenu>();
    QAction *header = m_menu->addAction(QStringLiteral("Kavelo — Version: ") + m_versionText);
    header->setEnabled(false);
    m_menu->addSeparator();
    auto add = [this](const QString &title, const std::function<void()> &action) {
        QAction *item = m_menu->addAction(title);
        connect(item, &QAction::triggered, this, [action] {
            if (action)
                action();
        });
    };
    add(QStringLiteral("Capture"), m_actions.capture);
    add(QStringLiteral("Settings"), m_actions.openSettings);
    add(QStringLiteral("Check for Updates"), m_actions.checkForUpdates);
    add(QStringLiteral("About"), m_actions.openAbout);
    m_menu->addSeparator();
    add(QStringLiteral("Quit Kavelo"), m_actions.quit);

    m_trayIcon = std::make_unique<QSystemTrayIcon>(statusBarIcon());
    m_trayIcon->setToolTip(QStringLiteral("Kavelo"));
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
