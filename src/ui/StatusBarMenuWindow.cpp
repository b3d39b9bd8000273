#include "ui/StatusBarMenuWindow.h"

#include "core/ConsoleLog.h"
#include "ui/KaveloAppearance.h"
#include "ui/SharedQmlEngine.h"
#include "ui/UiLog.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace kavelo {

StatusBarMenuWindow::StatusBarMenuWindow(std::unique_ptr<QObject> viewModel, QObject *parent)
    : QObject(parent)
    , m_viewModel(std::move(viewModel))
{
    QQmlEngine::setObjectOwnership(m_viewModel.get(), QQmlEngine::CppOwnership);
}

StatusBarMenuWindow::~StatusBarMenuWindow()
{
    // The window hears nothing more from us while it is torn down.
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->disconnect(this);
    }
    m_filteredWindow = nullptr;
    // The view goes before the view model it binds to.
    delete m_content.data();
    delete m_window.data();
}

QWindow *StatusBarMenuWindow::window() const
{
    return m_window;
}

bool StatusBarMenuWindow::isOpen() const
{
    return m_window && m_window->isVisible();
}

QPoint StatusBarMenuWindow::menuPosition(const QSize &size, const QRect &anchor, const QRect &screen)
{
    QPoint position(anchor.left(), anchor.bottom() + 1);
    // A tray at the bottom of the screen: the menu opens upwards.
    if (position.y() + size.height() > screen.bottom() + 1)
        position.setY(anchor.top() - size.height());
    position.setX(std::clamp(position.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
    position.setY(std::clamp(position.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return position;
}

bool StatusBarMenuWindow::createWindow()
{
    QQmlComponent *component = SharedQmlEngine::component(QStringLiteral("Kavelo.StatusBar"), QStringLiteral("StatusBarMenuView"));
    if (!component)
        return false;
    auto window = std::make_unique<QQuickWindow>();
    // A popup: no task bar entry, no decoration, and the pointer's presses come here (also those
    // outside it, which close it).
    window->setFlags(Qt::Popup | Qt::FramelessWindowHint);
    window->setTitle(QCoreApplication::translate("kavelo::StatusBarMenuWindow", "Kavelo menu"));
    QObject *created = component->createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(m_viewModel.get())}});
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        logLine(lcUi, QStringLiteral("Failed to create the menu view: %1").arg(component->errorString().trimmed()));
        delete created;
        return false;
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParentItem(window->contentItem());
    const QSize size = QSizeF(item->implicitWidth(), item->implicitHeight()).toSize();
    item->setSize(size);
    window->resize(size);
    m_content = item;
    m_window = window.release();
    // The view closes the menu before an entry's action runs, so that a window it opens gets the
    // focus.
    connect(item, SIGNAL(closeRequested()), this, SLOT(close()));
    m_window->installEventFilter(this);
    m_filteredWindow = m_window;
    // The window's own pointer, not m_window: the signal may come from a window on its way out,
    // which is a QWindow by then but no longer a QQuickWindow.
    QWindow *const shown = m_window;
    connect(shown, &QWindow::activeChanged, this, [this, shown] {
        if (!shown->isActive() && shown->isVisible())
            close();
    });
    return true;
}

void StatusBarMenuWindow::popUp(const QRect &anchor)
{
    if (isOpen()) {
        close();
        return;
    }
    if (!m_window && !createWindow())
        return;
    m_window->setColor(KaveloAppearance::instance()->isDark() ? QColor(0x0e, 0x10, 0x14) : QColor(0xf3, 0xf4, 0xf7));
    const QRect target = anchor.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : anchor;
    QScreen *screen = QGuiApplication::screenAt(target.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        m_window->setScreen(screen);
        m_window->setPosition(menuPosition(m_window->size(), target, screen->availableGeometry()));
    }
    m_window->show();
    m_window->requestActivate();
}

void StatusBarMenuWindow::close()
{
    if (m_window)
        m_window->hide();
}

bool StatusBarMenuWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as plain objects, and the window is looked at only for input: events also come while
    // the window is being destroyed, when it is no longer a QQuickWindow and turning the pointer
    // back into one would read a dying object.
    if (watched != m_filteredWindow)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && m_window) {
        const QPointF position = static_cast<QMouseEvent *>(event)->position();
        if (!QRectF(QPointF(), m_window->size()).contains(position)) {
            close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kavelo
