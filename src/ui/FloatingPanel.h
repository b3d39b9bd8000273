#pragma once

#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <functional>
#include <optional>

class QQmlComponent;

namespace kavelo {

// A borderless, translucent window that floats above ordinary windows and hosts one QML view:
// the processing panel and the image preview are both made of it. Esc (when no control inside took
// it) calls `onClose`; so does the view's `closeRequested` signal when it has one. A press on an
// empty part of the view moves the window. Main thread; owned by the surface presenter.
class FloatingPanel : public QQuickWindow
{
    Q_OBJECT

public:
    explicit FloatingPanel(std::function<void()> onClose, QWindow *parent = nullptr);
    ~FloatingPanel() override;

    // Instantiates the view as the window's content with its required properties; false (after
    // logging) when it cannot be created.
    bool setContent(QQmlComponent *component, const QVariantMap &initialProperties);
    QQuickItem *content() const { return m_content; }
    // The size the view asks for.
    QSize fittingSize() const;

protected:
    // Deletes the view now (subclasses call it before releasing what the view binds to).
    void destroyContent();

    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private Q_SLOTS:
    void requestClose();

private:
    std::function<void()> m_onClose;
    QPointer<QQuickItem> m_content;
    // Where an unclaimed press happened, until the pointer moves far enough to start a move.
    std::optional<QPoint> m_pressPosition;
    // Set while the window follows the pointer itself (no window manager to move it).
    std::optional<QPoint> m_dragOffset;
};

} // namespace kavelo
