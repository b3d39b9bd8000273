#pragma once

#include <QImage>
#include <QRect>

#include <cstddef>
#include <memory>
#include <cstdint>

namespace kavelo {

// Reads parts of the X11 root window through MIT-SHM: the server writes the pixels straight into
// memory shared with us instead of sending them over the socket, which takes a full screen from
// ~15-25 ms to a few. The picker freezes every screen between the hot key and the overlay, so this
// is on the path the user waits for. Each grab gets a segment of its own that lives exactly as long
// as the images over it: a 4K screen is 33 MB, too much to keep between captures. Main thread only;
// owned by X11ScreenGrabber.
class X11SharedMemoryGrab
{
public:
    X11SharedMemoryGrab() = default;
    X11SharedMemoryGrab(const X11SharedMemoryGrab &) = delete;
    X11SharedMemoryGrab &operator=(const X11SharedMemoryGrab &) = delete;

    // Whether the server offers MIT-SHM for a 24-bit root with 32-bit pixels (the format QImage
    // reads as RGB32 without conversion).
    bool isAvailable();

    // Copies the root window's `nativeRects` (device pixels) into a new shared segment and returns
    // one image per rectangle. The images read the segment's memory without a copy, which is what
    // a frozen still needs; the segment goes away with the last copy of them. Empty on failure.
    QList<QImage> grab(const QList<QRect> &nativeRects);

private:
    class Segment;
    std::shared_ptr<Segment> attachSegment(std::size_t bytes);

    int m_available = -1; // unknown until asked
};

} // namespace kavelo
