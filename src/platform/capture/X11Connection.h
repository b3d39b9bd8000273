#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace kavelo {

// Access to the xcb connection Qt's xcb platform plugin opened. All members return null/0 when
// the application does not run on X11 (offscreen, Wayland).
class X11Connection
{
public:
    static xcb_connection_t *connection();
    static std::uint32_t rootWindow();
};

} // namespace kavelo
