#include "ui/FloatingPanel.h"

#include "core/ConsoleLog.h"
#include "platform/x11/CompositingMonitor.h"
#include "ui/UiLog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kavelo {

FloatingPanel::FloatingPanel(std::function<void()> onClose, QWindow *parent)
    : QQuickWindow(parent)
    , m_onClose(std::move(onClose))
    , m_inputCutToContent(QGuiApplication::platformName() == u"wayland")
{
    // A tool window stays off the task bar; the panel draws its own rounded cards and shadows, so
    // the window itself is transparent and undecorated, above normal windows.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSurfaceFormat surfaceFormat = format();
    surfaceFormat.setAlphaBufferSize(8);
    setFormat(surfaceFormat);
    setColor(Qt::transparent);

    if (CompositingMonitor *monitor = CompositingMonitor::instance()) {
        connect(monitor, &CompositingMonitor::compositingChanged, this,
                [this](bool compositing) { setShapedToContent(!compositing); });
    }
    // Every frame that moved or resized a surface passes here before it is drawn.
    connect(this, &QQuickWindow::afterAnimating, this, &FloatingPanel::updateMask);
    // Growing the cut waits until a frame that draws the new part is on screen: until then the
    // window still holds its previous frame there, transparent, which would show black. Both run
    // on the render thread (the GUI thread is blocked while the scene synchronizes).
    connect(this, &QQuickWindow::beforeSynchronizing, this, [this] {
        if (m_appliedMask != m_targetMask) {
            m_syncedMask = m_targetMask;
            m_growthSynchronized = true;
        }
    }, Qt::DirectConnection);
    connect(this, &QQuickWindow::frameSwapped, this, [this] {
        if (!m_growthSynchronized.exchange(false))
            return;
        QMetaObject::invokeMethod(this, [this, drawn = m_syncedMask] {
            // What the newest layout no longer has stays cut.
            if (m_shapedToContent)
                applyMask(drawn.intersected(m_targetMask));
        }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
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

void FloatingPanel::detachContent()
{
    m_pressPosition.reset();
    m_dragOffset.reset();
    QQuickItem *item = m_content.data();
    m_content.clear();
    if (!item)
        return;
    disconnect(item, nullptr, this, nullptr);
    item->setVisible(false);
    item->setParentItem(nullptr);
    item->deleteLater();
}

bool FloatingPanel::setContent(QQmlComponent *component, const QVariantMap &initialProperties)
{
    if (!component)
        return false;
    QObject *created = component->createWithInitialProperties(initialProperties);
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        logLine(lcUi, QStringLiteral("Failed to create the panel view: %1").arg(component->errorString().trimmed()));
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

void FloatingPanel::showEvent(QShowEvent *event)
{
    // Asked at every show (before the window is mapped): a compositor may have come or gone
    // unnoticed where the server sends no notifications. The cut starts empty, so that nothing of
    // the window shows before its first frame is drawn.
    if (CompositingMonitor *monitor = CompositingMonitor::instance())
        setShapedToContent(!monitor->isCompositing());
    if (m_shapedToContent || m_inputCutToContent) {
        m_maskSurfaces.clear();
        applyMask(QRegion());
        updateMask();
    }
    QQuickWindow::showEvent(event);
}

void FloatingPanel::setShapedToContent(bool shaped)
{
    if (shaped == m_shapedToContent)
        return;
    m_shapedToContent = shaped;
    m_maskSurfaces.clear();
    m_targetMask = QRegion();
    if (shaped) {
        applyMask(QRegion());
        updateMask();
    } else {
        m_appliedMask = QRegion();
        setMask(QRegion());
    }
    Q_EMIT shapedToContentChanged();
}

void FloatingPanel::updateMask()
{
    if (!m_shapedToContent && !m_inputCutToContent)
        return;
    QList<Surface> surfaces;
    collectSurfaces(contentItem(), surfaces);
    if (surfaces == m_maskSurfaces)
        return;
    m_maskSurfaces = surfaces;
    m_targetMask = QRegion();
    for (const Surface &surface : std::as_const(surfaces))
        m_targetMask += roundedRectRegion(surface.rect, surface.radius);
    if (!m_shapedToContent) {
        // Input only: what the window draws is unaffected, so the cut follows the layout at once.
        applyMask(m_targetMask);
        return;
    }
    // Shrinking is safe at once: the desktop shows where a card went. Growing follows the frame
    // that draws the new part (see the constructor); that frame is asked for here.
    applyMask(m_appliedMask.intersected(m_targetMask));
    if (m_appliedMask != m_targetMask)
        update();
}

void FloatingPanel::applyMask(const QRegion &region)
{
    if (region == m_appliedMask && !mask().isEmpty())
        return;
    m_appliedMask = region;
    // An empty mask would mean no mask at all, the whole window; a rectangle outside the window
    // leaves nothing of it.
    setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

void FloatingPanel::collectSurfaces(QQuickItem *item, QList<Surface> &surfaces) const
{
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return;
    // Popups (menus, pickers, tool tips) draw outside the cards they belong to; their corners
    // are those of the background that fills them.
    const bool popup = item->inherits("QQuickPopupItem");
    if (popup || item->property("shapesWindow").toBool()) {
        qreal radius = item->property("cornerRadius").toReal();
        if (popup) {
            for (const QQuickItem *child : item->childItems()) {
                if (qAbs(child->x()) < 1 && qAbs(child->y()) < 1 && qAbs(child->width() - item->width()) < 1
                    && qAbs(child->height() - item->height()) < 1) {
                    radius = std::max({radius, child->property("cornerRadius").toReal(), child->property("radius").toReal()});
                }
            }
        }
        const QRect rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
        if (!rect.isEmpty())
            surfaces.append({rect, int(std::lround(radius))});
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectSurfaces(child, surfaces);
}

QRegion FloatingPanel::roundedRectRegion(const QRect &rect, int radius)
{
    const int r = std::clamp(radius, 0, std::min(rect.width(), rect.height()) / 2);
    QRegion region(rect.adjusted(0, r, 0, -r));
    for (int row = 0; row < r; ++row) {
        // How far the corner's quarter circle lies inside the rectangle's edge at this row's
        // middle.
        const double dy = r - row - 0.5;
        const int inset = int(std::lround(r - std::sqrt(double(r) * r - dy * dy)));
        region += QRect(rect.left() + inset, rect.top() + row, rect.width() - 2 * inset, 1);
        region += QRect(rect.left() + inset, rect.bottom() - row, rect.width() - 2 * inset, 1);
    }
    return region;
}

void FloatingPanel::resizeEvent(QResizeEvent *event)
{
    QQuickWindow::resizeEvent(event);
    if (m_content)
        m_content->setSize(size());
}

} // namespace kavelo
