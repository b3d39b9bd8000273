#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <optional>

class QQmlComponent;

namespace kavelo {

// A borderless, translucent window that floats above ordinary windows and hosts one QML view:
// the processing panel and the image preview are both made of it. Esc (when no control inside took
// it) calls `onClose`; so does the view's `closeRequested` signal when it has one. A press on an
// empty part of the view moves the window. Main thread; owned by the surface presenter.
//
// Where nothing composites windows (X11 without a compositing manager) the window's transparent
// pixels would show black, so the window is then cut to its visible surfaces instead: the items
// whose `shapesWindow` property is true and any open popup, each with its rounded corners. The
// views read `shapedToContent` to leave out what such a window cannot show (soft shadows). On
// Wayland, where a window's mask is only the region that takes input, the same cut makes clicks
// beside the cards (on the shadows, in the gaps) reach the windows below.
class FloatingPanel : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(bool shapedToContent READ isShapedToContent NOTIFY shapedToContentChanged FINAL)

public:
    explicit FloatingPanel(std::function<void()> onClose, QWindow *parent = nullptr);
    ~FloatingPanel() override;

    // Instantiates the view as the window's content with its required properties; false (after
    // logging) when it cannot be created.
    bool setContent(QQmlComponent *component, const QVariantMap &initialProperties);
    QQuickItem *content() const { return m_content; }
    // The size the view asks for.
    QSize fittingSize() const;

    bool isShapedToContent() const { return m_shapedToContent; }

    // The outline of a rectangle with corners of `radius`, to the pixel: a pixel belongs to it
    // when its centre lies inside the rounded shape.
    static QRegion roundedRectRegion(const QRect &rect, int radius);

Q_SIGNALS:
    void shapedToContentChanged();

protected:
    // Deletes the view now (subclasses call it before releasing what the view binds to).
    void destroyContent();
    // Takes the view out of the window at once and deletes it on the next turn of the event loop:
    // the window may then host another view. For a view that may be running one of its own
    // handlers.
    void detachContent();

    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void requestClose();

private:
    struct Surface
    {
        QRect rect;
        int radius = 0;
        bool operator==(const Surface &) const = default;
    };

    void setShapedToContent(bool shaped);
    // Cuts the window to its surfaces as they are laid out now; cheap when nothing moved.
    void updateMask();
    // Sets the window's mask to `region` (nothing of the window when empty).
    void applyMask(const QRegion &region);
    void collectSurfaces(QQuickItem *item, QList<Surface> &surfaces) const;

    std::function<void()> m_onClose;
    QPointer<QQuickItem> m_content;
    // Where an unclaimed press happened, until the pointer moves far enough to start a move.
    std::optional<QPoint> m_pressPosition;
    // Set while the window follows the pointer itself (no window manager to move it).
    std::optional<QPoint> m_dragOffset;
    bool m_shapedToContent = false;
    // Wayland: the mask is the input region only.
    const bool m_inputCutToContent;
    // The surfaces of the last layout, the cut they make, and the cut the window has now (smaller
    // while a frame that draws a grown part is on its way).
    QList<Surface> m_maskSurfaces;
    QRegion m_targetMask;
    QRegion m_appliedMask;
    // Handed from the scene's synchronization to the frame's presentation (render thread).
    QRegion m_syncedMask;
    std::atomic<bool> m_growthSynchronized = false;
};

} // namespace kavelo
