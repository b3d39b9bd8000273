#include "ui/FloatingPanel.h"

#include "core/ConsoleLog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

namespace kavelo {

FloatingPanel::FloatingPanel(std::function<void()> onClose, QWindow *parent)
    : QQuickWindow(parent)
    , m_onClose(std::move(onClose))
{
    // A tool window stays off the task bar; the panel draws its own rounded cards and shadows, so
    // the window itself is transparent and undecorated, above normal windows.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSurfaceFormat surfaceFormat = format();
    surfaceFormat.setAlphaBufferSize(8);
    setFormat(surfaceFormat);
    setColor(Qt::transparent);
}

FloatingPanel::~FloatingPanel()
{
    destroyContent();
}

void FloatingPanel::destroyContent()
{
    // The view goes before the window and before the objects it binds to, so that no binding sees
    // a half-destroyed window or view model.
    delete m_content.data();
}

bool FloatingPanel::setContent(QQmlComponent *component, const QVariantMap &initialProperties)
{
    if (!component)
        return false;
    QObject *created = component->createWithInitialProperties(initialProperties);
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        logLine(QStringLiteral("Failed to create the panel view: %1").arg(component->errorString().trimmed()));
        delete created;
        return false;
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParentItem(contentItem());
    item->setSize(size());
    m_content = item;
    // The view's own close control (and the preview's tap) end the panel like Esc does.
    const int closeSignal = item->metaObject()->indexOfSignal("closeRequested()");
    if (closeSignal >= 0) {
        connect(item, item->metaObject()->method(closeSignal), this,
                metaObject()->method(metaObject()->indexOfSlot("requestClose()")));
    }
    return true;
}

QSize FloatingPanel::fittingSize() const
{
    if (!m_content)
        return {};
    return QSizeF(m_content->implicitWidth(), m_content->implicitHeight()).toSize();
}

void FloatingPanel::requestClose()
{
    // Closing destroys this window; leave the event handler first.
    QTimer::singleShot(0, this, [this] {
        if (m_onClose)
            m_onClose();
    });
}

void FloatingPanel::keyPressEvent(QKeyEvent *event)
{
    // Controls get the key first: an open menu or date picker closes itself on Esc.
    event->ignore();
    QQuickWindow::keyPressEvent(event);
    if (!event->isAccepted() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        requestClose();
    }
}

void FloatingPanel::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
    QQuickWindow::mousePressEvent(event);
    if (event->isAccepted() || event->button() != Qt::LeftButton)
        return;
    // Nothing inside took the press: the user grabbed an empty part. Once the pointer moves, the
    // panel moves with it.
    event->accept();
    m_pressPosition = event->globalPosition().toPoint();
}

void FloatingPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressPosition && !m_dragOffset
        && (event->globalPosition().toPoint() - *m_pressPosition).manhattanLength() >= 3) {
        const QPoint pressed = *m_pressPosition;
        m_pressPosition.reset();
        // The window manager moves the window where it can; otherwise (no window manager, some
        // Wayland sessions) the window follows the pointer itself.
        if (!startSystemMove())
            m_dragOffset = pressed - position();
    }
    if (m_dragOffset) {
        setPosition(event->globalPosition().toPoint() - *m_dragOffset);
        event->accept();
        return;
    }
    QQuickWindow::mouseMoveEvent(event);
}

void FloatingPanel::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressPosition.reset();
    m_dragOffset.reset();
    QQuickWindow::mouseReleaseEvent(event);
}

void FloatingPanel::resizeEvent(QResizeEvent *event)
{
    QQuickWindow::resizeEvent(event);
    if (m_content)
        m_content->setSize(size());
}

} // namespace kavelo
