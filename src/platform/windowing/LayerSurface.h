#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>

class QScreen;
class QWindow;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace kavelo {

// The layer-shell role of one window's wl_surface while the window is shown: created before Qt
// draws anything into the surface, the window shown once the compositor has configured it, and
// its margins and size following the window's geometry from then on. A child of the window; it
// goes when the window is hidden (Qt then destroys the wl_surface as well) or destroyed. Main
// thread: its events arrive through Qt's own dispatch of the display's default queue.
class LayerSurface : public QObject
{
    Q_OBJECT

public:
    // Gives `window` (created, not shown) the layer role and shows it once configured; false when
    // the window has no wl_surface or no output to be on.
    static bool attach(QWindow *window, zwlr_layer_shell_v1 *shell, uint32_t version);
    ~LayerSurface() override;

    // Every layer surface of the application, now and until called again, in the bottom layer
    // and without the keyboard (`lowered`: beneath ordinary windows, whose keys stay theirs) or
    // in the overlay layer with the keyboard they asked for (above all windows, full-screen ones
    // too: where they normally are).
    static void lowerAll(bool lowered);

private:
    LayerSurface(QWindow *window, wl_surface *surface, zwlr_layer_surface_v1 *layerSurface, uint32_t version);

    void followGeometry();
    void applyLayer();
    void configured(uint32_t serial);
    void closedByCompositor();

    static void handleConfigure(void *data, zwlr_layer_surface_v1 *surface, uint32_t serial, uint32_t width,
                                uint32_t height);
    static void handleClosed(void *data, zwlr_layer_surface_v1 *surface);

    QPointer<QWindow> m_window;
    QPointer<QScreen> m_output;
    wl_surface *m_surface;
    zwlr_layer_surface_v1 *m_layerSurface;
    uint32_t m_version;
    uint32_t m_keyboard = 0; // the keyboard interactivity the window asks for
    bool m_configured = false;
    QRect m_applied;
};

} // namespace kavelo
