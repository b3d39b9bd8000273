#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <vector>

namespace kavelo {

// Hands the heap that a capture freed back to the system once the application has been quiet for a
// while. A capture passes tens of megabytes through the allocator (the still of every screen, the
// capture, its PNG, the text engine's pages, the panel's scene), and glibc keeps what was freed
// in its arenas for reuse, so a tray application that is idle most of the day would otherwise hold
// on to the high-water mark of its busiest capture. Owned by the application delegate; main thread.
class IdleMemoryTrimmer : public QObject
{
    Q_OBJECT
public:
    // Trims after each of `quietTimes` (measured from the last activity).
    explicit IdleMemoryTrimmer(std::vector<std::chrono::milliseconds> quietTimes, QObject *parent = nullptr);

    // Sets the allocator up for a long-lived process with bursts of large images; call before any
    // thread starts.
    static void configureAllocator();

    // Something large happened (a capture): the quiet time starts again.
    void noteActivity();

    // Returns the free memory at the top of every arena to the system now.
    static void trimNow();

private:
    void scheduleNext();

    std::vector<std::chrono::milliseconds> m_quietTimes;
    std::size_t m_next = 0;
    std::chrono::milliseconds m_waited{0};
    QTimer m_timer;
};

} // namespace kavelo
