// kavelo-decode-codes: the helper program ZXingBarcodeReader starts to run zxing-cpp. Debian's
// zxing-cpp 1.4 is built with assertions and some images make it call abort(); in this process that
// ends only the helper, and the application carries on with the passes that are left. It links
// nothing but zxing and the C++ runtime, so that it starts in a millisecond or two.
//
// Standard input and output carry the lines of CodePassWire.h; file 3 holds the grey image. Not
// meant to be run by hand, though `image`/`pass` lines typed in work.
#include "platform/vision/CodePassRunner.h"
#include "platform/vision/CodePassWire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <sys/resource.h>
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
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void refuse(const char *why)
{
    reply(std::string("error ") + why);
    std::exit(2);
}

struct Mapping
{
    void *data = MAP_FAILED;
    size_t size = 0;
    ~Mapping()
    {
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
            std::fprintf(stderr, "usage: kavelo-decode-codes [--try-downscale]  (run by Kavelo)\n");
            return 2;
        }
    }
    const rlimit memory{memoryBudget, memoryBudget};
    ::setrlimit(RLIMIT_AS, &memory);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    Mapping image;
    std::unique_ptr<CodePassRunner> runner;
    char *buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = ::getline(&buffer, &capacity, stdin)) > 0) {
        std::string_view line(buffer, size_t(length));
        if (line.back() == '\n')
            line.remove_suffix(1);
        if (line.rfind("image ", 0) == 0) {
            int width = 0, height = 0;
            if (runner || std::sscanf(buffer, "image %d %d", &width, &height) != 2 || width < 1 || height < 1)
                refuse("bad image line");
            image.size = size_t(width) * size_t(height);
            struct stat file {};
            if (::fstat(3, &file) != 0 || size_t(file.st_size) < image.size)
                refuse("file 3 is not the image");
            image.data = ::mmap(nullptr, image.size, PROT_READ, MAP_PRIVATE, 3, 0);
            if (image.data == MAP_FAILED)
                refuse("cannot map the image");
            ::close(3);
            runner = std::make_unique<CodePassRunner>(static_cast<const uint8_t *>(image.data), width, height,
                                                      tryDownscale);
        } else if (line.rfind("read ", 0) == 0) {
            int region = -1;
            if (!runner || std::sscanf(buffer, "read %d", &region) != 1)
                refuse("bad read line");
            runner->markRegionRead(region);
        } else if (const std::optional<CodePass> pass = CodePass::fromLine(line)) {
            if (!runner)
                refuse("pass before image");
            for (const CodeFound &found : runner->run(*pass))
                reply(found.toLine());
            reply("done " + std::to_string(pass->index));
        } else {
            refuse("unknown request");
        }
    }
    std::free(buffer);
    return 0;
}
