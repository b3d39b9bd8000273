#pragma once

#include "platform/capture/HotKeyGrabber.h"
#include "platform/capture/ScreenGrabber.h"

#include <memory>

namespace kavelo {

// The one place that picks the capture mechanisms for the running desktop: X11 when Qt runs on
// xcb, the desktop portals on Wayland, otherwise a null backend that says why nothing works.
// KAVELO_CAPTURE_PLATFORM=x11|portal|null forces a choice (tests use it to reach the portal paths
// under Xvfb). Called by the composition root once, after the QGuiApplication exists.
std::shared_ptr<ScreenGrabber> loadScreenGrabber();
std::shared_ptr<HotKeyGrabber> loadHotKeyGrabber();

} // namespace kavelo
