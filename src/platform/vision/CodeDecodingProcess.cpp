/*
 * Runs a separate decoding helper program and talks to it in text lines over a Unix socket pair.
 * An Image keeps its pixels in a memory file whose descriptor goes to the helper with the first
 * bytes of a request; if that memory file cannot be made, the pixels live in ordinary memory
 * instead. Each image carries an id, so an image the helper already holds is not sent again. start
 * spawns the helper when first needed, with the socket as its stdin and stdout. exchange sends
 * requests and reads replies until an expected last line, and stop kills and reaps the helper.
 */
#include "platform/vision/CodeDecodingProcess.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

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
// is one of the numbers (0, 1) it is placed at: dup2 onto itself would keep close-on-exec.
constexpr int firstPrivateFd = 10;

// Descriptors that are negative or already at 10 or above come back unchanged. Any other
// descriptor is duplicated to the lowest free number from 10 up, and the original is closed. For
// example, 4 becomes 10 when 10 is free. If the duplication fails, -1 is returned and the original
// is still closed.
int movedUp(int fd)
{
    if (fd < 0 || fd >= firstPrivateFd)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, firstPrivateFd);
    ::close(fd);
    return moved;
}

// Ids start at 1 because 0 in m_heldImage means the helper holds no image.
std::atomic<uint64_t> lastImageId{0};

} // namespace

// Negative sides count as zero, so a 100 by -5 image has 0 bytes.
CodeDecodingProcess::Image::Image(int width, int height)
    : m_size(size_t(std::max(width, 0)) * size_t(std::max(height, 0)))
    , m_id(++lastImageId)
    , m_width(width)
    , m_height(height)
{
    m_fd = movedUp(::memfd_create("kavelo-codes-image", MFD_CLOEXEC));
    // A zero-sized image is never mapped. MAP_POPULATE faults the pages in now rather than while
    // the pixels are being written.
    if (m_fd >= 0 && m_size > 0 && ::ftruncate(m_fd, off_t(m_size)) == 0) {
        void *mapped = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd, 0);
        if (mapped != MAP_FAILED)
            m_pixels = static_cast<uint8_t *>(mapped);
    }
    // In the fallback the descriptor is -1, so the destructor neither unmaps nor closes anything.
    if (!m_pixels) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_fallback.resize(m_size);
        m_pixels = m_fallback.data();
    }
}

CodeDecodingProcess::Image::~Image()
{
    if (m_fd >= 0) {
        ::munmap(m_pixels, m_size);
        ::close(m_fd);
    }
}

QString CodeDecodingProcess::locate()
{
    // A non-empty KAVELO_DECODE_CODES names the helper. Otherwise the helper is
    // kavelo-decode-codes in the running program's directory.
    const QByteArray configured = qgetenv("KAVELO_DECODE_CODES");
    if (!configured.isEmpty())
        return QFile::decodeName(configured);
    // The running program's own path, read from the kernel: there may be no QCoreApplication yet.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self).absolutePath() + QStringLiteral("/kavelo-decode-codes");
}

CodeDecodingProcess::CodeDecodingProcess(QString program, bool tryDownscale)
    : m_program(std::move(program))
    , m_tryDownscale(tryDownscale)
{
}

CodeDecodingProcess::~CodeDecodingProcess()
{
    stop();
}

bool CodeDecodingProcess::start()
{
    // A running helper is reused, so calling start again costs nothing.
    if (m_pid > 0)
        return true;
    if (m_program.isEmpty())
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
    // The helper keeps only stdin, stdout and stderr; this closes its copy of our end of the
    // socket too.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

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
    // Without downscaling, the null second entry ends argv right after the program path.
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
    // A fresh helper holds no image, and leftover bytes from the old one must not be read as
    // replies.
    m_heldImage = 0;
    m_pending.clear();
    return true;
}

void CodeDecodingProcess::stop()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    if (m_pid > 0) {
        // Idle, hung or already gone: it is not waited for to finish anything.
        ::kill(m_pid, SIGKILL);
        int status = 0;
        // The wait is retried on EINTR so the killed helper is reaped rather than left as a
        // zombie.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    m_heldImage = 0;
}

void CodeDecodingProcess::forgetImage()
{
    if (m_socket < 0 || m_heldImage == 0)
        return;
    static const char line[] = "forget\n";
    // The line must go in a single non-blocking send. If it cannot, the helper is killed, and the
    // next helper starts without an image anyway.
    if (::send(m_socket, line, sizeof line - 1, MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(sizeof line - 1))
        stop();
    m_heldImage = 0;
}

CodeDecodingProcess::Status CodeDecodingProcess::exchange(const Image &image, const std::vector<std::string> &requests,
                                                          const std::string &lastLine, QDeadlineTimer deadline,
                                                          std::vector<std::string> &replies)
{
    // A retry happens only when a helper from an earlier call died and this call got no replies,
    // so no reply is duplicated. For example, a helper that ended while idle makes the first send
    // fail; the second attempt spawns a new helper and resends the image.
    const bool kept = m_pid > 0;
    const size_t before = replies.size();
    const Status status = exchangeOnce(image, requests, lastLine, deadline, replies);
    if (kept && status == Status::died && replies.size() == before)
        return exchangeOnce(image, requests, lastLine, deadline, replies);
    return status;
}

CodeDecodingProcess::Status CodeDecodingProcess::exchangeOnce(const Image &image,
                                                              const std::vector<std::string> &requests,
                                                              const std::string &lastLine, QDeadlineTimer deadline,
                                                              std::vector<std::string> &replies)
{
    if (!image.isValid() || !start())
        return Status::failedToStart;
    std::string out;
    // An image is resent only when its id differs from the one the helper holds.
    const bool sendImage = m_heldImage != image.m_id;
    if (sendImage)
        out = "image " + std::to_string(image.m_width) + ' ' + std::to_string(image.m_height) + '\n';
    for (const std::string &request : requests)
        out += request + '\n';

    // Requests are a few kilobytes, well within the socket's buffer, but a helper that stops
    // reading must not stall this thread past the deadline: non-blocking sends, waited for. The
    // image's memory file goes with the first bytes.
    size_t sent = 0;
    bool imageSent = !sendImage;
    while (sent < out.size()) {
        iovec data{out.data() + sent, out.size() - sent};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        // The descriptor is attached only until some bytes are accepted, so it is passed once.
        if (!imageSent) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr *header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &image.m_fd, sizeof(int));
        }
        const ssize_t n = ::sendmsg(m_socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
            imageSent = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The socket is full: the loop waits until it is writable, for at most a second or until
        // the deadline, then tries again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (deadline.hasExpired()) {
                stop();
                return Status::timedOut;
            }
            pollfd p{m_socket, POLLOUT, 0};
            ::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), 1000)));
            continue;
        }
        stop(); // the helper is gone
        return Status::died;
    }
    if (sendImage)
        m_heldImage = image.m_id;

    char buffer[4096];
    for (;;) {
        // Only complete lines are taken. A partial line stays in m_pending and carries over to the
        // next call.
        for (size_t newline; (newline = m_pending.find('\n')) != std::string::npos;) {
            std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            const bool last = line == lastLine;
            // A line starting with "error " means the helper refused the request. It is stopped so
            // that the next call starts a fresh one.
            const bool refused = line.rfind("error ", 0) == 0;
            replies.push_back(std::move(line));
            if (last)
                return Status::answered;
            if (refused) {
                stop();
                return Status::died;
            }
        }
        const qint64 left = deadline.remainingTime();
        // Zero means the deadline has passed; -1 means there is no deadline, and poll then waits
        // without limit.
        if (left == 0) {
            stop();
            return Status::timedOut;
        }
        pollfd p{m_socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll that timed out loops back to check the deadline again.
        if (ready <= 0)
            continue; // re-check the deadline
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The helper ended before answering everything: an abort, its memory cap.
            stop();
            return Status::died;
        }
        m_pending.append(buffer, size_t(n));
    }
}

} // namespace kavelo
