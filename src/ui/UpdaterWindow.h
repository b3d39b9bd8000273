#pragma once

#include "ui/UpdaterViewModel.h"

#include <QObject>
#include <QPointer>

class QQuickItem;
class QQuickWindow;
class QWindow;

namespace kavelo {

// The updater's small window ("Software Update"): shows the updater's state (the status line, a
// newer release with its notes and a button to its page) while the updater says its interface is
// showing, comes to the front whenever the updater asks, and tells the updater when the user
// closes it. It reads the updater only as its view model (UpdaterViewModel). Built with the
// shared updater by the composition root and owned by it; main thread only.
class UpdaterWindow : public QObject
{
    Q_OBJECT
public:
    explicit UpdaterWindow(UpdaterViewModel *updater, QObject *parent = nullptr);
    ~UpdaterWindow() override;

    // The window while it is open; null otherwise.
    QWindow *window() const;

private Q_SLOTS:
    void interfaceShowingChanged();
    void bringToFront();

private:
    bool createWindow();
    void closeWindow();

    QPointer<UpdaterViewModel> m_updater;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_content;
    bool m_closingOurselves = false;
};

} // namespace kavelo
