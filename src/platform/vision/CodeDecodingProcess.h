#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kavelo {

// One run of the helper program kavelo-decode-codes, which reads codes with zxing-cpp in a
// process of its own: Debian's zxing-cpp 1.4 calls abort() on some images, and that must end the
// helper, never the application. Started with posix_spawn (no fork of the application, whose
// threads and memory it need not copy), given the grey image in a memory file and requests on a
// socket; every wait has a deadline, and a helper that overruns it is killed. Owned by one
// ZXingBarcodeReader::read call; one thread.
class CodeDecodingProcess
{
public:
    enum class Status {
        answered, // every request answered
        died,     // the helper ended (abort, memory cap) before answering them all
        timedOut, // killed at the deadline
        failedToStart,
    };

    // The helper program: $KAVELO_DECODE_CODES when set (tests, development), else
    // kavelo-decode-codes beside the running program (kavelo-app in the build tree and in
    // libexec/kavelo when installed).
    static QString locate();

    // `grey` holds width × height bytes, rows packed.
    CodeDecodingProcess(QString program, const std::vector<uint8_t> &grey, int width, int height, bool tryDownscale);
    ~CodeDecodingProcess();
    CodeDecodingProcess(const CodeDecodingProcess &) = delete;
    CodeDecodingProcess &operator=(const CodeDecodingProcess &) = delete;

    // Sends `requests` (lines without the newline; the first call also sends the image) and
    // collects the helper's lines until one equals `lastLine`, the helper ends or `deadline`
    // passes. Starts a helper when none runs; after
    // `died` or `timedOut` the next call starts a fresh one.
    Status exchange(const std::vector<std::string> &requests, const std::string &lastLine, QDeadlineTimer deadline,
                    std::vector<std::string> &replies);

    QString program() const { return m_program; }

private:
    bool start();
    void stop(bool kill);

    QString m_program;
    int m_imageFd = -1;
    int m_width;
    int m_height;
    bool m_tryDownscale;
    pid_t m_pid = -1;
    int m_socket = -1;
    std::string m_pending; // a reply line read in part
};

} // namespace kavelo
