#include "platform/vision/CodeDecodingProcess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kavelo {

namespace {

// Descriptors handed to the helper are first moved to 10 or above, so that none of them already
// is one of the numbers (0, 1, 3) it is placed at: dup2 onto itself would keep close-on-exec.
constexpr int firstPrivateFd = 10;

int movedUp(int fd)
{
    if (fd < 0 || fd >= firstPrivateFd)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, firstPrivateFd);
    ::close(fd);
    return moved;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

QString CodeDecodingProcess::locate()
{
    const QByteArray configured = qgetenv("KAVELO_DECODE_CODES");
    if (!configured.isEmpty())
        return QFile::decodeName(configured);
    // The running program's own path, read from the kernel: there may be no QCoreApplication yet.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self).absolutePath() + QStringLiteral("/kavelo-decode-codes");
}

CodeDecodingProcess::CodeDecodingProcess(QString program, const std::vector<uint8_t> &grey, int width, int height,
                                         bool tryDownscale)
    : m_program(std::move(program))
    , m_width(width)
    , m_height(height)
    , m_tryDownscale(tryDownscale)
{
    // One copy of the image for every helper this read may need: a memory file each maps.
    m_imageFd = movedUp(::memfd_create("kavelo-codes-image", MFD_CLOEXEC));
    if (m_imageFd >= 0 && !writeAll(m_imageFd, reinterpret_cast<const char *>(grey.data()), grey.size())) {
        ::close(m_imageFd);
        m_imageFd = -1;
    }
}

CodeDecodingProcess::~CodeDecodingProcess()
{
    stop(true);
    if (m_imageFd >= 0)
        ::close(m_imageFd);
}

bool CodeDecodingProcess::start()
{
    if (m_imageFd < 0 || m_program.isEmpty())
        return false;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    const int ours = movedUp(ends[0]);
    const int theirs = movedUp(ends[1]);
    if (ours < 0 || theirs < 0) {
        ::close(ours);
        ::close(theirs);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs, STDOUT_FILENO);
    // zxing's assertion text is of no use to the user; the lost pass is accounted for.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, m_imageFd, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);

    // Handlers and masks of this process (a crash reporter's, a test framework's, a thread that
    // blocks signals) must not reach the helper: an abort in zxing simply ends it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const QByteArray path = QFile::encodeName(m_program);
    char downscale[] = "--try-downscale";
    char *argv[] = {const_cast<char *>(path.constData()), m_tryDownscale ? downscale : nullptr, nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(theirs);
    if (error != 0) {
        ::close(ours);
        return false;
    }
    m_pid = pid;
    m_socket = ours;
    m_pending.clear();
    return true;
}

void CodeDecodingProcess::stop(bool kill)
{
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    if (m_pid > 0) {
        if (kill)
            ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

CodeDecodingProcess::Status CodeDecodingProcess::exchange(const std::vector<std::string> &requests,
                                                          const std::string &lastLine, QDeadlineTimer deadline,
                                                          std::vector<std::string> &replies)
{
    std::string out;
    if (m_pid < 0) {
        if (!start())
            return Status::failedToStart;
        out = "image " + std::to_string(m_width) + ' ' + std::to_string(m_height) + '\n';
    }
    for (const std::string &request : requests)
        out += request + '\n';

    // Requests are a few kilobytes, well within the socket's buffer, but a helper that stops
    // reading must not stall this thread past the deadline: non-blocking sends, waited for.
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::send(m_socket, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (deadline.hasExpired()) {
                stop(true);
                return Status::timedOut;
            }
            pollfd p{m_socket, POLLOUT, 0};
            ::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), 1000)));
            continue;
        }
        stop(true); // the helper is gone
        return Status::died;
    }

    char buffer[4096];
    for (;;) {
        for (size_t newline; (newline = m_pending.find('\n')) != std::string::npos;) {
            std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            const bool last = line == lastLine;
            const bool refused = line.rfind("error ", 0) == 0;
            replies.push_back(std::move(line));
            if (last)
                return Status::answered;
            if (refused) {
                stop(true);
                return Status::died;
            }
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            stop(true);
            return Status::timedOut;
        }
        pollfd p{m_socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // re-check the deadline
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The helper ended before answering everything: an abort, its memory cap.
            stop(true);
            return Status::died;
        }
        m_pending.append(buffer, size_t(n));
    }
}

} // namespace kavelo
