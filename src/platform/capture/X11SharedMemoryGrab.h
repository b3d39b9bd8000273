#pragma once

#include <QImage>
#include <QRect>

#include <cstddef>

namespace kavelo {

// Reads parts of the X11 root window through MIT-SHM: the server writes the pixels straight into
// memory shared with us instead of sending them over the socket, which takes a full screen from
// ~15-25 ms to a few. The picker freezes every screen between the hot key and the overlay, so this
// is on the path the user waits for. Main thread only; owned by X11ScreenGrabber.
class X11SharedMemoryGrab
{
public:
    X11SharedMemoryGrab() = default;
    ~X11SharedMemoryGrab();
    X11SharedMemoryGrab(const X11SharedMemoryGrab &) = delete;
    X11SharedMemoryGrab &operator=(const X11SharedMemoryGrab &) = delete;

    // Whether the server offers MIT-SHM for a 24-bit root with 32-bit pixels (the format QImage
    // reads as RGB32 without conversion).
    bool isAvailable();

    // Copies the root window's `nativeRects` (device pixels) into the shared segment and returns
    // one image per rectangle. The images share the segment's memory: they stay valid until the
    // next call or the end of this object, which is what a frozen still needs. Empty on failure.
    QList<QImage> grab(const QList<QRect> &nativeRects);

private:
    bool ensureSegment(std::size_t bytes);
    void releaseSegment();

    int m_available = -1; // unknown until asked
    std::uint32_t m_segment = 0;
    int m_shmId = -1;
    void *m_address = nullptr;
    std::size_t m_size = 0;
};

} // namespace kavelo
