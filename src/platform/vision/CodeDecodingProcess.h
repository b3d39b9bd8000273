#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kavelo {

// The helper program kavelo-decode-codes, which reads codes with zxing-cpp in a process of its
// own: Debian's zxing-cpp 1.4 calls abort() on some images, and that must end the helper, never
// the application. Started with posix_spawn (no fork of the application, whose threads and memory
// it need not copy) and kept for the next image; images go to it as memory files passed over its
// socket, requests and answers as lines (CodePassWire.h). Every wait has a deadline; a helper that
// overruns it is killed, one that died is started afresh. Used by one read at a time (the
// ZXingBarcodeReader that owns it hands it out); one thread at a time.
class CodeDecodingProcess
{
public:
    enum class Status {
        answered, // every request answered
        died,     // the helper ended (abort, memory cap) before answering them all
        timedOut, // killed at the deadline
        failedToStart,
    };

    // A grey image (8 bits, rows packed) in a memory file, for one read: the caller writes its
    // pixels in place, the helper maps it, and a fresh helper after a crash maps it again without
    // a copy. Its pages are made present in one go: one fault a page costs more than the writing.
    class Image
    {
    public:
        Image(int width, int height);
        ~Image();
        Image(const Image &) = delete;
        Image &operator=(const Image &) = delete;
        // False when the memory file could not be made: the pixels are still there to write and
        // read, but no helper can be given them.
        bool isValid() const { return m_fd >= 0; }
        uint8_t *pixels() { return m_pixels; }
        const uint8_t *pixels() const { return m_pixels; }
        int width() const { return m_width; }
        int height() const { return m_height; }

    private:
        friend class CodeDecodingProcess;
        int m_fd = -1;
        uint8_t *m_pixels = nullptr; // the memory file mapped, or m_fallback
        size_t m_size = 0;
        std::vector<uint8_t> m_fallback;
        uint64_t m_id; // unique in this process: tells which image a helper holds
        int m_width;
        int m_height;
    };

    // The helper program: $KAVELO_DECODE_CODES when set (tests, development), else
    // kavelo-decode-codes beside the running program (kavelo-app in the build tree and in
    // libexec/kavelo when installed).
    static QString locate();

    CodeDecodingProcess(QString program, bool tryDownscale);
    ~CodeDecodingProcess();
    CodeDecodingProcess(const CodeDecodingProcess &) = delete;
    CodeDecodingProcess &operator=(const CodeDecodingProcess &) = delete;

    // Starts the helper unless it runs; false when it cannot be started.
    bool start();
    bool isRunning() const { return m_pid > 0; }

    // Sends `requests` (lines without the newline) about `image`, which the helper is given first
    // if it does not hold it yet, and collects the helper's lines until one equals `lastLine`,
    // the helper ends or `deadline` passes. Starts a helper when none runs; a kept helper that
    // turns out to have ended before answering anything is replaced once, silently.
    Status exchange(const Image &image, const std::vector<std::string> &requests, const std::string &lastLine,
                    QDeadlineTimer deadline, std::vector<std::string> &replies);

    // Tells the helper to let go of the image of the read that ended, so that it holds no memory
    // while it waits for the next one.
    void forgetImage();

    QString program() const { return m_program; }

private:
    Status exchangeOnce(const Image &image, const std::vector<std::string> &requests, const std::string &lastLine,
                        QDeadlineTimer deadline, std::vector<std::string> &replies);
    void stop();

    QString m_program;
    bool m_tryDownscale;
    pid_t m_pid = -1;
    int m_socket = -1;
    uint64_t m_heldImage = 0; // the id of the image the helper holds, 0 for none
    std::string m_pending;              // a reply line read in part
};

} // namespace kavelo
