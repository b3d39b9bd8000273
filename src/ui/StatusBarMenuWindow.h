#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class QQuickItem;
class QQuickWindow;
class QWindow;

namespace kavelo {

// The tray item's menu as a small frameless window under the icon, hosting the Kavelo.StatusBar
// view over the menu's view model (kept for this object's life). The window closes when an entry
// ran, on Esc, on a press outside it and when it loses focus. Main thread only.
class StatusBarMenuWindow : public QObject
{
    Q_OBJECT
public:
    explicit StatusBarMenuWindow(std::unique_ptr<QObject> viewModel, QObject *parent = nullptr);
    ~StatusBarMenuWindow() override;

    // Opens the menu under `anchor` (the tray icon's rectangle in global coordinates; an empty one
    // stands for the pointer's position), kept on that screen. An open menu closes instead.
    void popUp(const QRect &anchor);
    bool isOpen() const;

    QObject *viewModel() const { return m_viewModel.get(); }
    // The menu's window once it was opened; null before.
    QWindow *window() const;

    // Where a menu of `size` opens for a tray icon at `anchor` on a screen whose free area is
    // `screen`: below the icon, left edges aligned, or above it when the icon sits at the bottom;
    // always inside the screen.
    static QPoint menuPosition(const QSize &size, const QRect &anchor, const QRect &screen);

public Q_SLOTS:
    void close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool createWindow();

    std::unique_ptr<QObject> m_viewModel;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_content;
    // The window whose events eventFilter reads, for comparison only (never dereferenced).
    QObject *m_filteredWindow = nullptr;
};

} // namespace kavelo
