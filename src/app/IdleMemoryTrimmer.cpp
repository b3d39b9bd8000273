#include "app/IdleMemoryTrimmer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kavelo {

IdleMemoryTrimmer::IdleMemoryTrimmer(std::vector<std::chrono::milliseconds> quietTimes, QObject *parent)
    : QObject(parent)
    , m_quietTimes(std::move(quietTimes))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        trimNow();
        ++m_next;
        scheduleNext();
    });
}

void IdleMemoryTrimmer::configureAllocator()
{
#if defined(__GLIBC__)
    // glibc gives every thread that contends for the heap an arena of its own (up to eight a core),
    // and freed memory stays in the arena it came from: the text engine, the encoders, the network
    // and the scene graph threads each kept a capture's worth. Two arenas are plenty here.
    mallopt(M_ARENA_MAX, 2);
    // Images from 1 MiB up get pages of their own that go back to the system when they are freed.
    // Without a fixed threshold glibc raises it after the first large free, up to 32 MiB, and then
    // keeps even whole screens in the heap.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void IdleMemoryTrimmer::noteActivity()
{
    m_next = 0;
    m_waited = std::chrono::milliseconds(0);
    scheduleNext();
}

void IdleMemoryTrimmer::trimNow()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void IdleMemoryTrimmer::scheduleNext()
{
    if (m_next >= m_quietTimes.size()) {
        m_timer.stop();
        return;
    }
    const std::chrono::milliseconds wait = std::max(m_quietTimes[m_next] - m_waited, std::chrono::milliseconds(0));
    m_waited = m_quietTimes[m_next];
    m_timer.start(wait);
}

} // namespace kavelo
