// `kavelo`: hands `kavelo`, `kavelo capture` and `kavelo settings` to the running instance over its
// socket, and runs the application (kavelo-app, next to this program in the build tree, in
// libexec/kavelo when installed) for everything else. It
// links nothing but the C++ runtime, because the application's libraries take ~50 ms to load and a
// capture shortcut bound to `kavelo capture` should open the overlay at once.
#include "app/InstanceSocketPath.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The commands the running instance takes; anything else is the application's business.
const char *handedOverCommand(int argc, char **argv)
{
    if (argc == 1)
        return "activate";
    if (argc == 2 && (std::strcmp(argv[1], "capture") == 0 || std::strcmp(argv[1], "settings") == 0))
        return argv[1];
    return nullptr;
}

// 0 handed over, 1 refused by the instance, -1 no instance answered.
int handOver(const char *command)
{
    const std::string path = kavelo::instanceSocketPath();
    sockaddr_un address {};
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval timeout {5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string message = std::string("{\"command\":\"") + command + "\"}\n";
    if (::write(fd, message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
        ::close(fd);
        return -1;
    }
    std::string reply;
    char buffer[512];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        reply.append(buffer, static_cast<size_t>(count));
        if (reply.find('\n') != std::string::npos)
            break;
    }
    ::close(fd);
    if (reply.empty())
        return -1;
    if (reply.find("\"ok\":true") != std::string::npos)
        return 0;
    std::fprintf(stderr, "kavelo: the running instance refused \"%s\": %s", command, reply.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *command = handedOverCommand(argc, argv)) {
        const int handed = handOver(command);
        if (handed >= 0)
            return handed;
    }

    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::perror("kavelo: cannot find the application");
        return 2;
    }
    self[length] = '\0';
    // Beside this program in the build tree; at the configured place relative to it when installed.
    const std::string folder = std::string(self).substr(0, std::string(self).rfind('/') + 1);
    std::string application = folder + "kavelo-app";
    if (::access(application.c_str(), X_OK) != 0)
        application = folder + KAVELO_LAUNCHER_TO_APP;
    argv[0] = const_cast<char *>(application.c_str());
    // Debian's Tesseract is built with OpenMP and starts a team of threads per recognition that
    // burns three times the CPU for no gain on screenshot-sized images. libgomp reads its limit
    // only when it loads, so it is set here, before the application starts.
    ::setenv("OMP_THREAD_LIMIT", "1", 0);
    ::execv(application.c_str(), argv);
    std::fprintf(stderr, "kavelo: cannot start %s: %s\n", application.c_str(), std::strerror(errno));
    return 2;
}
