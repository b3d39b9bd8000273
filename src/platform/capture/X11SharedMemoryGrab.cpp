#include "platform/capture/X11SharedMemoryGrab.h"

#include "platform/capture/X11Connection.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace kavelo {

// One System V segment attached to the X server. Detached from both sides when the last image over
// it is gone (also after the application object, when there is no connection left to tell).
class X11SharedMemoryGrab::Segment
{
public:
    Segment(std::uint32_t xid, void *address)
        : m_xid(xid)
        , m_address(address)
    {
    }
    ~Segment()
    {
        if (xcb_connection_t *c = X11Connection::connection()) {
            xcb_shm_detach(c, m_xid);
            xcb_flush(c);
        }
        // Unmapping a whole screen's pages takes milliseconds, and the last image over a still
        // usually goes on the main thread just as the panel is about to draw its first frame.
        std::thread([address = m_address] { shmdt(address); }).detach();
    }
    Segment(const Segment &) = delete;
    Segment &operator=(const Segment &) = delete;

    std::uint32_t xid() const { return m_xid; }
    uchar *bytes() const { return static_cast<uchar *>(m_address); }

private:
    std::uint32_t m_xid;
    void *m_address;
};

namespace {

// QImage's cleanup hook: each image over a segment holds one reference to it.
void dropSegmentReference(void *reference)
{
    delete static_cast<std::shared_ptr<void> *>(reference);
}

} // namespace

bool X11SharedMemoryGrab::isAvailable()
{
    if (m_available >= 0)
        return m_available == 1;
    m_available = 0;
    xcb_connection_t *c = X11Connection::connection();
    if (!c)
        return false;
    xcb_shm_query_version_reply_t *version
        = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    if (!version)
        return false;
    std::free(version);
    // The pixel layout must be the one QImage::Format_RGB32 reads: 24-bit depth in 32-bit pixels,
    // in the machine's byte order (the server converts to ours).
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (; screens.rem; xcb_screen_next(&screens)) {
        if (screens.data->root == X11Connection::rootWindow())
            break;
    }
    if (!screens.rem || screens.data->root_depth != 24)
        return false;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == 24 && f.data->bits_per_pixel == 32) {
            m_available = 1;
            return true;
        }
    }
    return false;
}

std::shared_ptr<X11SharedMemoryGrab::Segment> X11SharedMemoryGrab::attachSegment(std::size_t bytes)
{
    xcb_connection_t *c = X11Connection::connection();
    const int shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmId < 0)
        return nullptr;
    void *address = shmat(shmId, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        shmctl(shmId, IPC_RMID, nullptr);
        return nullptr;
    }
    const std::uint32_t xid = xcb_generate_id(c);
    xcb_generic_error_t *error = xcb_request_check(c, xcb_shm_attach_checked(c, xid, std::uint32_t(shmId), 0));
    // Marked for removal at once: the segment disappears with the last detach, also if we crash.
    shmctl(shmId, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(address);
        m_available = 0; // e.g. a remote display: no shared memory with this server
        return nullptr;
    }
    return std::make_shared<Segment>(xid, address);
}

QList<QImage> X11SharedMemoryGrab::grab(const QList<QRect> &nativeRects)
{
    if (!isAvailable())
        return {};
    std::size_t total = 0;
    for (const QRect &rect : nativeRects)
        total += std::size_t(rect.width()) * std::size_t(rect.height()) * 4;
    if (total == 0)
        return {};
    const std::shared_ptr<Segment> segment = attachSegment(total);
    if (!segment)
        return {};
    xcb_connection_t *c = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();

    // All requests first, then all replies: one round trip for every screen together.
    QList<xcb_shm_get_image_cookie_t> cookies;
    std::size_t offset = 0;
    for (const QRect &rect : nativeRects) {
        cookies.append(xcb_shm_get_image(c, root, std::int16_t(rect.x()), std::int16_t(rect.y()),
                                         std::uint16_t(rect.width()), std::uint16_t(rect.height()),
                                         ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->xid(), std::uint32_t(offset)));
        offset += std::size_t(rect.width()) * std::size_t(rect.height()) * 4;
    }
    QList<QImage> images;
    bool failed = false;
    offset = 0;
    for (qsizetype i = 0; i < nativeRects.size(); ++i) {
        xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(c, cookies[i], nullptr);
        failed = failed || !reply;
        std::free(reply);
        const QRect &rect = nativeRects[i];
        const std::size_t pixels = std::size_t(rect.width()) * std::size_t(rect.height());
        // A depth-24 server leaves the padding byte of each 32-bit pixel at 0, while QImage's
        // RGB32 promises 0xff there; the scene graph and the ARGB conversions read that byte as
        // alpha, so an unscaled still would draw transparent. Every pixel is made opaque here,
        // once, where the image is made.
        auto *pixel = reinterpret_cast<std::uint32_t *>(segment->bytes() + offset);
        for (std::size_t p = 0; p < pixels; ++p)
            pixel[p] |= 0xff000000u;
        images.append(QImage(segment->bytes() + offset, rect.width(), rect.height(), rect.width() * 4,
                             QImage::Format_RGB32, dropSegmentReference, new std::shared_ptr<void>(segment)));
        offset += pixels * 4;
    }
    return failed ? QList<QImage>() : images;
}

} // namespace kavelo
