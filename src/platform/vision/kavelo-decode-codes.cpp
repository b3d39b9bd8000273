// kavelo-decode-codes: the helper program ZXingBarcodeReader starts to run zxing-cpp. Debian's
// zxing-cpp 1.4 is built with assertions and some images make it call abort(); in this process that
// ends only the helper, and the application carries on with the passes that are left. It links
// nothing but zxing and the C++ runtime, so that it starts at once, and it stays for the next
// image until its socket closes.
//
// Standard input and output are one end of a socket carrying the lines of CodePassWire.h; each
// image arrives as a memory file passed with its `image` line. Not meant to be run by hand.
#include "platform/vision/CodePassRunner.h"
#include "platform/vision/CodePassWire.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kavelo::CodeFound;
using kavelo::CodePass;
using kavelo::CodePassRunner;

// An image that makes zxing allocate without bound ends this process, not the machine's memory;
// its core dump is of no use to anyone.
constexpr rlim_t memoryBudget = rlim_t(1536) << 20;

void reply(const std::string &line)
{
    std::string out = line + '\n';
    const char *data = out.data();
    size_t size = out.size();
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::_Exit(3);
        data += n;
        size -= size_t(n);
    }
}

[[noreturn]] void refuse(const char *why)
{
    reply(std::string("error ") + why);
    std::_Exit(2);
}

// Lines from standard input, with the descriptors that came along with them.
class Requests
{
public:
    bool next(std::string &line)
    {
        for (;;) {
            const size_t newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                line.assign(m_buffer, 0, newline);
                m_buffer.erase(0, newline + 1);
                return true;
            }
            char data[4096];
            alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
            iovec io{data, sizeof data};
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(STDIN_FILENO, &message, MSG_CMSG_CLOEXEC);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                    continue;
                const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                    m_files.push_back(fd);
                }
            }
            m_buffer.append(data, size_t(n));
        }
    }

    int takeFile()
    {
        if (m_files.empty())
            return -1;
        const int fd = m_files.front();
        m_files.pop_front();
        return fd;
    }

private:
    std::string m_buffer;
    std::deque<int> m_files;
};

// zxing's working copies of an image (its binarized bits, rotated and cropped views) are about
// the size of the image, several times over. Taken from fresh memory, each of their pages costs a
// fault, which under a hypervisor costs more than the work done on the page; so the heap keeps what
// it was given for the whole read and is made present ahead in one call, and handed back by
// "forget" while the helper waits for the next image.
void prepareHeap(size_t imageBytes)
{
    const size_t bytes = std::min<size_t>(3 * imageBytes + (size_t(1) << 20), size_t(24) << 20);
    void *block = std::malloc(bytes);
    if (!block)
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto begin = (reinterpret_cast<uintptr_t>(block) + uintptr_t(page) - 1) & ~uintptr_t(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~uintptr_t(page - 1);
#ifdef MADV_POPULATE_WRITE
    if (end > begin && ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) != 0)
#endif
    {
        for (uintptr_t at = begin; at < end; at += uintptr_t(page))
            *reinterpret_cast<volatile char *>(at) = 0;
    }
    std::free(block);
}

// One image mapped from its memory file, with the runner over it.
struct Mapped
{
    void *data = MAP_FAILED;
    size_t size = 0;
    std::unique_ptr<CodePassRunner> runner;

    ~Mapped()
    {
        runner.reset();
        if (data != MAP_FAILED)
            ::munmap(data, size);
    }
};

} // namespace

int main(int argc, char **argv)
{
    bool tryDownscale = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--try-downscale") == 0) {
            tryDownscale = true;
        } else {
            std::fprintf(stderr, "usage: kavelo-decode-codes [--try-downscale]  (started by Kavelo)\n");
            return 2;
        }
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A sanitizer reserves terabytes of address space for its shadow memory, which no budget fits.
    const rlimit memory{memoryBudget, memoryBudget};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Large blocks from the heap, not each from a fresh mapping (32 MiB is the most glibc takes),
    // and no trimming within a read.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 512 << 20);

    Requests requests;
    std::unique_ptr<Mapped> image;
    std::string line;
    while (requests.next(line)) {
        if (line.rfind("image ", 0) == 0) {
            image.reset();
            int width = 0, height = 0;
            const int fd = requests.takeFile();
            if (fd < 0 || std::sscanf(line.c_str(), "image %d %d", &width, &height) != 2 || width < 1 || height < 1)
                refuse("bad image line");
            auto mapped = std::make_unique<Mapped>();
            mapped->size = size_t(width) * size_t(height);
            struct stat file {};
            if (::fstat(fd, &file) != 0 || size_t(file.st_size) < mapped->size)
                refuse("the image file is too small");
            mapped->data = ::mmap(nullptr, mapped->size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            ::close(fd);
            if (mapped->data == MAP_FAILED)
                refuse("cannot map the image");
            prepareHeap(mapped->size);
            mapped->runner = std::make_unique<CodePassRunner>(static_cast<const uint8_t *>(mapped->data), width,
                                                              height, tryDownscale);
            image = std::move(mapped);
        } else if (line == "forget") {
            image.reset();
            ::malloc_trim(0);
        } else if (line.rfind("read ", 0) == 0) {
            int region = -1;
            if (!image || std::sscanf(line.c_str(), "read %d", &region) != 1)
                refuse("bad read line");
            image->runner->markRegionRead(region);
        } else if (const std::optional<CodePass> pass = CodePass::fromLine(line)) {
            if (!image)
                refuse("pass before image");
            for (const CodeFound &found : image->runner->run(*pass))
                reply(found.toLine());
            reply("done " + std::to_string(pass->index));
        } else {
            refuse("unknown request");
        }
    }
    return 0;
}
