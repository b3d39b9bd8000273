#include "platform/capture/X11SharedMemoryGrab.h"

#include "platform/capture/X11Connection.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

namespace kavelo {

X11SharedMemoryGrab::~X11SharedMemoryGrab()
{
    releaseSegment();
}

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

bool X11SharedMemoryGrab::ensureSegment(std::size_t bytes)
{
    if (m_address && m_size >= bytes)
        return true;
    releaseSegment();
    xcb_connection_t *c = X11Connection::connection();
    m_shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_shmId < 0)
        return false;
    m_address = shmat(m_shmId, nullptr, 0);
    if (m_address == reinterpret_cast<void *>(-1)) {
        m_address = nullptr;
        shmctl(m_shmId, IPC_RMID, nullptr);
        m_shmId = -1;
        return false;
    }
    m_segment = xcb_generate_id(c);
    xcb_generic_error_t *error
        = xcb_request_check(c, xcb_shm_attach_checked(c, m_segment, std::uint32_t(m_shmId), 0));
    // Marked for removal at once: the segment disappears with the last detach, also if we crash.
    shmctl(m_shmId, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(m_address);
        m_address = nullptr;
        m_shmId = -1;
        m_segment = 0;
        m_available = 0; // e.g. a remote display: no shared memory with this server
        return false;
    }
    m_size = bytes;
    return true;
}

void X11SharedMemoryGrab::releaseSegment()
{
    if (!m_address)
        return;
    if (xcb_connection_t *c = X11Connection::connection()) {
        xcb_shm_detach(c, m_segment);
        xcb_flush(c);
    }
    shmdt(m_address);
    m_address = nullptr;
    m_shmId = -1;
    m_segment = 0;
    m_size = 0;
}

QList<QImage> X11SharedMemoryGrab::grab(const QList<QRect> &nativeRects)
{
    if (!isAvailable())
        return {};
    std::size_t total = 0;
    for (const QRect &rect : nativeRects)
        total += std::size_t(rect.width()) * std::size_t(rect.height()) * 4;
    if (total == 0 || !ensureSegment(total))
        return {};
    xcb_connection_t *c = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();

    // All requests first, then all replies: one round trip for every screen together.
    QList<xcb_shm_get_image_cookie_t> cookies;
    std::size_t offset = 0;
    for (const QRect &rect : nativeRects) {
        cookies.append(xcb_shm_get_image(c, root, std::int16_t(rect.x()), std::int16_t(rect.y()),
                                         std::uint16_t(rect.width()), std::uint16_t(rect.height()),
                                         ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, std::uint32_t(offset)));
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
        images.append(QImage(static_cast<uchar *>(m_address) + offset, rect.width(), rect.height(),
                             rect.width() * 4, QImage::Format_RGB32));
        offset += std::size_t(rect.width()) * std::size_t(rect.height()) * 4;
    }
    return failed ? QList<QImage>() : images;
}

} // namespace kavelo
