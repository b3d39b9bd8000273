#include "platform/windowing/LayerSurface.h"

#include "core/ConsoleLog.h"
#include "platform/windowing/WindowingLog.h"
#include "wayland-wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <chrono>

namespace kavelo {

namespace {

// A compositor that never configures the surface would leave the window unshown forever; showing
// it unconfigured would be a protocol error that ends the connection.
constexpr std::chrono::seconds configureTimeout{3};

// The application's layer surfaces, and whether they are to lie beneath ordinary windows.
QList<LayerSurface *> &liveSurfaces()
{
    static QList<LayerSurface *> surfaces;
    return surfaces;
}
bool surfacesLowered = false;

} // namespace

bool LayerSurface::attach(QWindow *window, zwlr_layer_shell_v1 *shell, uint32_t version)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!native || !screen)
        return false;
    window->create();
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window));
    auto *output = static_cast<wl_output *>(native->nativeResourceForScreen("output", screen));
    if (!surface || !output)
        return false;

    // Setting the layer later needs version 2; before, a surface stays in the layer it began in.
    const bool lowered = surfacesLowered && version >= 2;
    zwlr_layer_surface_v1 *layerSurface = zwlr_layer_shell_v1_get_layer_surface(
        shell, surface, output, lowered ? ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
        "kavelo");
    auto *self = new LayerSurface(window, surface, layerSurface, version);
    self->m_output = screen;
    static const zwlr_layer_surface_v1_listener listener = {&LayerSurface::handleConfigure, &LayerSurface::handleClosed};
    zwlr_layer_surface_v1_add_listener(layerSurface, &listener, self);
    // Placed by its top-left corner, so that the margins are the window's position on the output.
    zwlr_layer_surface_v1_set_anchor(layerSurface,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // No room is reserved for it: windows below keep their places.
    zwlr_layer_surface_v1_set_exclusive_zone(layerSurface, -1);
    // The keyboard when it appears and when clicked (Esc, the prompt field), not exclusively: a
    // click into another window takes it there. Before version 4 only "exclusive" gives keys. A
    // window that takes no focus (a notice) gets none.
    uint32_t keyboard = version >= 4 ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                                     : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
    if (window->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
    self->m_keyboard = keyboard;
    zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface,
                                                     lowered ? uint32_t(ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE) : keyboard);
    self->followGeometry();
    // The first commit carries no buffer: the compositor answers with the configure event, after
    // which the window may draw.
    wl_surface_commit(surface);

    QObject::connect(window, &QWindow::xChanged, self, &LayerSurface::followGeometry);
    QObject::connect(window, &QWindow::yChanged, self, &LayerSurface::followGeometry);
    QObject::connect(window, &QWindow::widthChanged, self, &LayerSurface::followGeometry);
    QObject::connect(window, &QWindow::heightChanged, self, &LayerSurface::followGeometry);
    // Hiding a window destroys its wl_surface; a later show needs a new role.
    QObject::connect(window, &QWindow::visibleChanged, self, [self](bool visible) {
        if (!visible && self->m_configured)
            self->deleteLater();
    });
    QTimer::singleShot(configureTimeout, self, [self] {
        if (!self->m_configured) {
            logLine(lcWindowing, QStringLiteral("The compositor did not place the Kavelo window; it stays hidden."));
            self->deleteLater();
        }
    });
    return true;
}

LayerSurface::LayerSurface(QWindow *window, wl_surface *surface, zwlr_layer_surface_v1 *layerSurface,
                           uint32_t version)
    : QObject(window)
    , m_window(window)
    , m_surface(surface)
    , m_layerSurface(layerSurface)
    , m_version(version)
{
    liveSurfaces().append(this);
}

LayerSurface::~LayerSurface()
{
    liveSurfaces().removeOne(this);
    zwlr_layer_surface_v1_destroy(m_layerSurface);
}

void LayerSurface::lowerAll(bool lowered)
{
    if (surfacesLowered == lowered)
        return;
    surfacesLowered = lowered;
    for (LayerSurface *surface : liveSurfaces())
        surface->applyLayer();
}

void LayerSurface::applyLayer()
{
    if (m_version < 2)
        return;
    zwlr_layer_surface_v1_set_layer(m_layerSurface, surfacesLowered ? ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM
                                                                    : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY);
    // Keys typed while the dialog is open are the dialog's (Esc there must not close the window
    // the dialog belongs to).
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        m_layerSurface, surfacesLowered ? uint32_t(ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE) : m_keyboard);
    if (m_configured)
        wl_surface_commit(m_surface);
}

void LayerSurface::followGeometry()
{
    if (!m_window)
        return;
    const QRect geometry = m_window->geometry();
    if (geometry == m_applied || geometry.isEmpty())
        return;
    m_applied = geometry;
    const QRect output = m_output ? m_output->geometry() : QRect();
    zwlr_layer_surface_v1_set_size(m_layerSurface, uint32_t(geometry.width()), uint32_t(geometry.height()));
    zwlr_layer_surface_v1_set_margin(m_layerSurface, geometry.y() - output.y(), 0, 0, geometry.x() - output.x());
    // Applied with a commit of their own: a window that only moves draws nothing new.
    if (m_configured)
        wl_surface_commit(m_surface);
}

void LayerSurface::configured(uint32_t serial)
{
    zwlr_layer_surface_v1_ack_configure(m_layerSurface, serial);
    if (m_configured)
        return;
    m_configured = true;
    // Not from inside Qt's dispatch of the display's events.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_window)
            return;
        m_window->show();
    }, Qt::QueuedConnection);
}

void LayerSurface::closedByCompositor()
{
    // The output went away, or the compositor ends the surface for its own reasons: the window
    // closes as if the user had closed it.
    if (m_window)
        m_window->close();
}

void LayerSurface::handleConfigure(void *data, zwlr_layer_surface_v1 *, uint32_t serial, uint32_t, uint32_t)
{
    static_cast<LayerSurface *>(data)->configured(serial);
}

void LayerSurface::handleClosed(void *data, zwlr_layer_surface_v1 *)
{
    auto *self = static_cast<LayerSurface *>(data);
    QMetaObject::invokeMethod(self, [self] { self->closedByCompositor(); }, Qt::QueuedConnection);
}

} // namespace kavelo
