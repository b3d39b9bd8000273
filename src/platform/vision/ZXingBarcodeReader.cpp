#include "platform/vision/ZXingBarcodeReader.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavelo {

namespace {

using ZXing::BarcodeFormat;

// The eleven symbologies of the scan action. zxing reports UPC-A codes as EAN-13 when UPC-A itself
// is not requested, which is what the action expects.
const ZXing::BarcodeFormats allFormats = BarcodeFormat::QRCode | BarcodeFormat::Code128
    | BarcodeFormat::Code39 | BarcodeFormat::Code93 | BarcodeFormat::EAN8 | BarcodeFormat::EAN13
    | BarcodeFormat::UPCE | BarcodeFormat::DataMatrix | BarcodeFormat::Aztec | BarcodeFormat::PDF417
    | BarcodeFormat::ITF;
const ZXing::BarcodeFormats centredFormats = BarcodeFormat::DataMatrix | BarcodeFormat::Aztec;

constexpr int maxCrops = 12;
constexpr size_t childMemoryBudget = size_t(1536) << 20;

struct Luminance
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> inverted;
};

struct Pass
{
    QRect area; // the whole image or a crop
    ZXing::BarcodeFormats formats;
    bool inverted = false;
};

// Wire record from the child: kind (0 result, 1 pass finished), pass index, eight corner
// coordinates, payload length, payload bytes.
struct RecordHeader
{
    int32_t kind;
    int32_t pass;
    int32_t corners[8];
    uint32_t length;
};

Luminance luminanceOf(const QImage &image)
{
    const bool direct = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    const QImage source = direct ? image : image.convertToFormat(QImage::Format_ARGB32);
    const bool opaque = source.format() == QImage::Format_RGB32;
    Luminance lum;
    lum.width = source.width();
    lum.height = source.height();
    lum.pixels.resize(size_t(lum.width) * size_t(lum.height));
    for (int y = 0; y < lum.height; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uint8_t *out = lum.pixels.data() + size_t(y) * size_t(lum.width);
        for (int x = 0; x < lum.width; ++x) {
            const QRgb p = in[x];
            unsigned r = unsigned(qRed(p)), g = unsigned(qGreen(p)), b = unsigned(qBlue(p));
            if (!opaque) {
                // Transparent pixels are composed over white, as a viewer shows them.
                const unsigned a = unsigned(qAlpha(p));
                r = (r * a + 255 * (255 - a)) / 255;
                g = (g * a + 255 * (255 - a)) / 255;
                b = (b * a + 255 * (255 - a)) / 255;
            }
            out[x] = ZXing::RGBToLum(r, g, b);
        }
    }
    return lum;
}

// Light-on-dark codes sit in a dark area at least as large as the code with its quiet zone. The
// inverted pass only searches such areas (mostly dark 8 px cells, joined), so a light page with a
// dark title bar costs a strip, not a second full pass.
QList<QRect> darkRegions(const Luminance &lum)
{
    constexpr int cell = 8;
    constexpr int minimumCells = 3;
    const int cw = lum.width / cell;
    const int ch = lum.height / cell;
    QList<QRect> regions;
    if (cw < minimumCells || ch < minimumCells)
        return regions;
    std::vector<uint8_t> dark(size_t(cw) * size_t(ch), 0);
    for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
            int sum = 0;
            for (int y = cy * cell; y < cy * cell + cell; ++y) {
                const uint8_t *row = lum.pixels.data() + size_t(y) * size_t(lum.width);
                for (int x = cx * cell; x < cx * cell + cell; ++x)
                    sum += row[x];
            }
            dark[size_t(cy) * size_t(cw) + size_t(cx)] = sum < 96 * cell * cell;
        }
    }
    std::vector<int> stack;
    for (int start = 0; start < cw * ch; ++start) {
        if (dark[size_t(start)] != 1)
            continue;
        dark[size_t(start)] = 2;
        stack.assign(1, start);
        int minX = cw, minY = ch, maxX = -1, maxY = -1;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % cw;
            const int y = at / cw;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto &n : neighbours) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= cw || n[1] >= ch)
                    continue;
                auto &mark = dark[size_t(n[1]) * size_t(cw) + size_t(n[0])];
                if (mark == 1) {
                    mark = 2;
                    stack.push_back(n[1] * cw + n[0]);
                }
            }
        }
        if (maxX - minX + 1 >= minimumCells && maxY - minY + 1 >= minimumCells) {
            regions.append(QRect(minX * cell - cell, minY * cell - cell, (maxX - minX + 3) * cell,
                                 (maxY - minY + 3) * cell)
                               .intersected(QRect(0, 0, lum.width, lum.height)));
        }
    }
    // Many scattered dark areas: one pass over their common bounds is cheaper than many.
    if (regions.size() > 4) {
        QRect all;
        for (const QRect &region : std::as_const(regions))
            all = all.united(region);
        regions = {all};
    }
    return regions;
}

void invert(Luminance &lum)
{
    lum.inverted.resize(lum.pixels.size());
    std::transform(lum.pixels.cbegin(), lum.pixels.cend(), lum.inverted.begin(),
                   [](uint8_t v) { return uint8_t(255 - v); });
}

// Regions dense in both horizontal and vertical edges and roughly square: where a small matrix
// code may sit. Found on a grid of `cell`-pixel cells, joined into connected components; a coarser
// grid finds codes with large modules, which have fewer edges per cell.
QList<QRect> matrixCandidates(const Luminance &lum, int cell, int minimumEdges)
{
    constexpr int edge = 40;
    const int cw = lum.width / cell;
    const int ch = lum.height / cell;
    QList<QRect> regions;
    if (cw < 2 || ch < 2)
        return regions;
    std::vector<uint8_t> dense(size_t(cw) * size_t(ch), 0);
    for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
            int horizontal = 0;
            int vertical = 0;
            for (int y = cy * cell; y < cy * cell + cell; ++y) {
                const uint8_t *row = lum.pixels.data() + size_t(y) * size_t(lum.width);
                const uint8_t *below = y + 1 < lum.height ? row + lum.width : row;
                for (int x = cx * cell; x < cx * cell + cell; ++x) {
                    if (x + 1 < lum.width && std::abs(int(row[x + 1]) - int(row[x])) >= edge)
                        ++horizontal;
                    if (std::abs(int(below[x]) - int(row[x])) >= edge)
                        ++vertical;
                }
            }
            dense[size_t(cy) * size_t(cw) + size_t(cx)] = horizontal >= minimumEdges && vertical >= minimumEdges;
        }
    }

    struct Component
    {
        QRect cells;
        int count;
    };
    std::vector<Component> components;
    std::vector<int> stack;
    for (int start = 0; start < cw * ch; ++start) {
        if (dense[size_t(start)] != 1)
            continue;
        dense[size_t(start)] = 2;
        stack.assign(1, start);
        int minX = cw, minY = ch, maxX = -1, maxY = -1, count = 0;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % cw;
            const int y = at / cw;
            ++count;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            // 8-neighbourhood with a one-cell gap allowed: a code's quiet areas inside (Aztec rings)
            // must not split it.
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= cw || ny >= ch)
                        continue;
                    auto &mark = dense[size_t(ny) * size_t(cw) + size_t(nx)];
                    if (mark == 1) {
                        mark = 2;
                        stack.push_back(ny * cw + nx);
                    }
                }
            }
        }
        components.push_back({QRect(QPoint(minX, minY), QPoint(maxX, maxY)), count});
    }

    std::sort(components.begin(), components.end(),
              [](const Component &a, const Component &b) { return a.count > b.count; });
    for (const Component &c : components) {
        const int w = c.cells.width();
        const int h = c.cells.height();
        const double fill = double(c.count) / double(w * h);
        if (w < 2 || h < 2 || w > 3 * h || h > 3 * w || fill < 0.5)
            continue;
        const QRect pixels(c.cells.x() * cell, c.cells.y() * cell, w * cell, h * cell);
        const int margin = std::max(24, std::max(pixels.width(), pixels.height()) / 2);
        regions.append(pixels.adjusted(-margin, -margin, margin, margin)
                           .intersected(QRect(0, 0, lum.width, lum.height)));
        if (regions.size() == maxCrops)
            break;
    }
    return regions;
}

bool writeAll(int fd, const void *data, size_t size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// Child side: runs the passes from `first` on and reports each result and each finished pass.
// Only zxing, the C++ library and write(2) are used here; the child never returns into Qt.
[[noreturn]] void runPassesInChild(int fd, const Luminance &lum, const std::vector<Pass> &passes,
                                   size_t first, bool tryDownscale)
{
    for (size_t index = first; index < passes.size(); ++index) {
        const Pass &pass = passes[index];
        const std::vector<uint8_t> &data = pass.inverted ? lum.inverted : lum.pixels;
        ZXing::ImageView view(data.data(), lum.width, lum.height, ZXing::ImageFormat::Lum);
        view = view.cropped(pass.area.x(), pass.area.y(), pass.area.width(), pass.area.height());
        ZXing::DecodeHints hints;
        hints.setFormats(pass.formats)
            .setTryHarder(true)
            .setTryRotate(true)
            .setTryDownscale(tryDownscale)
            .setBinarizer(ZXing::Binarizer::LocalAverage);
        ZXing::Results results;
        try {
            results = ZXing::ReadBarcodes(view, hints);
        } catch (...) {
            results.clear();
        }
        for (const ZXing::Result &result : results) {
            if (!result.isValid())
                continue;
            const std::string text = result.text();
            RecordHeader header{0, int32_t(index), {}, uint32_t(text.size())};
            const auto &position = result.position();
            for (int i = 0; i < 4; ++i) {
                header.corners[2 * i] = position[i].x + pass.area.x();
                header.corners[2 * i + 1] = position[i].y + pass.area.y();
            }
            if (!writeAll(fd, &header, sizeof header) || !writeAll(fd, text.data(), text.size()))
                ::_exit(3);
        }
        RecordHeader done{1, int32_t(index), {}, 0};
        if (!writeAll(fd, &done, sizeof done))
            ::_exit(3);
    }
    ::_exit(0);
}

size_t currentAddressSpace()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * size_t(::sysconf(_SC_PAGESIZE));
}

struct ChildRun
{
    std::vector<char> bytes;
    bool finished = false; // exited normally after every pass
    bool timedOut = false;
};

ChildRun runChild(const Luminance &lum, const std::vector<Pass> &passes, size_t first,
                  bool tryDownscale, qint64 remainingMs)
{
    ChildRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return run;
    const size_t memoryLimit = currentAddressSpace() + childMemoryBudget;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return run;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Crash handlers inherited from the parent (a test framework's, a crash reporter's) must
        // not run here: an abort in zxing simply ends this child.
        for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGTERM})
            ::signal(sig, SIG_DFL);
        // zxing's assertion text is of no use to the user; the lost pass is accounted for.
        if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0)
            ::dup2(null, STDERR_FILENO);
        // An image that makes zxing allocate without bound ends this child, not the machine's
        // memory; its core dump is of no use to anyone.
        const rlimit memory{memoryLimit, memoryLimit};
        ::setrlimit(RLIMIT_AS, &memory);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        runPassesInChild(fds[1], lum, passes, first, tryDownscale);
    }
    ::close(fds[1]);

    QElapsedTimer clock;
    clock.start();
    char buffer[4096];
    for (;;) {
        const qint64 left = remainingMs - clock.elapsed();
        if (left <= 0) {
            run.timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // re-check the deadline
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the child closed its end: finished or died
        run.bytes.insert(run.bytes.end(), buffer, buffer + n);
    }
    ::close(fds[0]);
    if (run.timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.finished = !run.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

struct Found
{
    QString payload;
    QPolygon position;
};

bool sameCode(const Found &a, const Found &b)
{
    if (a.payload != b.payload)
        return false;
    const QPoint centreA = a.position.boundingRect().center();
    const QPoint centreB = b.position.boundingRect().center();
    return a.position.containsPoint(centreB, Qt::OddEvenFill)
        || b.position.containsPoint(centreA, Qt::OddEvenFill)
        || a.position.boundingRect().contains(centreB) || b.position.boundingRect().contains(centreA);
}

} // namespace

ZXingBarcodeReader::ZXingBarcodeReader()
    : ZXingBarcodeReader(Options{})
{
}

ZXingBarcodeReader::ZXingBarcodeReader(Options options)
    : m_options(options)
{
}

ZXingBarcodeReader::Outcome ZXingBarcodeReader::read(const QImage &image) const
{
    Outcome outcome;
    if (image.isNull() || image.width() < 3 || image.height() < 3)
        return outcome;

    Luminance lum = luminanceOf(image);
    const QList<QRect> darkAreas = darkRegions(lum);
    const bool dark = !darkAreas.isEmpty();
    if (dark)
        invert(lum);
    const QRect whole(0, 0, lum.width, lum.height);
    std::vector<Pass> passes{{whole, allFormats, false}};
    for (const QRect &area : darkAreas)
        passes.push_back({area, allFormats, true});
    QList<QRect> crops;
    for (const auto &[cell, minimumEdges] : {std::pair{8, 10}, std::pair{16, 12}}) {
        for (const QRect &crop : matrixCandidates(lum, cell, minimumEdges)) {
            // The coarse grid finds the same small codes again; one crop around each is enough.
            const bool known = std::any_of(crops.cbegin(), crops.cend(), [&](const QRect &other) {
                return other.contains(crop.center()) && crop.contains(other.center());
            });
            if (!known && crops.size() < maxCrops)
                crops.append(crop);
        }
    }
    for (const QRect &crop : crops) {
        passes.push_back({crop, centredFormats, false});
        if (dark)
            passes.push_back({crop, centredFormats, true});
    }

    // Results per pass, kept until the pass is reported finished: a child that dies mid-pass
    // cannot have written any (zxing returns a pass's results all at once), but be strict anyway.
    std::vector<std::vector<Found>> perPass(passes.size());
    std::vector<bool> passDone(passes.size(), false);

    QElapsedTimer clock;
    clock.start();
    size_t next = 0;
    while (next < passes.size()) {
        const qint64 remaining = m_options.deadlineMilliseconds - clock.elapsed();
        if (remaining <= 0) {
            outcome.failedPasses += int(passes.size() - next);
            break;
        }
        const ChildRun run = runChild(lum, passes, next, m_options.tryDownscale, remaining);
        size_t offset = 0;
        size_t lastDone = next; // index after the last finished pass
        while (offset + sizeof(RecordHeader) <= run.bytes.size()) {
            RecordHeader header;
            std::memcpy(&header, run.bytes.data() + offset, sizeof header);
            offset += sizeof header;
            if (header.pass < 0 || size_t(header.pass) >= passes.size())
                break;
            if (header.kind == 1) {
                passDone[size_t(header.pass)] = true;
                lastDone = size_t(header.pass) + 1;
                continue;
            }
            if (offset + header.length > run.bytes.size())
                break;
            Found found;
            found.payload = QString::fromUtf8(run.bytes.data() + offset, qsizetype(header.length));
            offset += header.length;
            for (int i = 0; i < 4; ++i)
                found.position << QPoint(header.corners[2 * i], header.corners[2 * i + 1]);
            perPass[size_t(header.pass)].push_back(std::move(found));
        }
        if (run.finished && lastDone == passes.size())
            break;
        // The pass after the last finished one killed, starved or hung its child: skip it and
        // carry on with the rest in a fresh child.
        ++outcome.failedPasses;
        if (run.timedOut) {
            outcome.failedPasses += int(passes.size() - lastDone - 1);
            break;
        }
        next = lastDone + 1;
    }

    std::vector<Found> kept;
    for (size_t index = 0; index < passes.size(); ++index) {
        if (!passDone[index])
            continue;
        for (Found &found : perPass[index]) {
            if (found.payload.isEmpty())
                continue;
            // A later pass (inverted, crop) finding a code the earlier ones already reported is the
            // same symbol; two symbols with the same payload at different places are both kept.
            bool seen = false;
            if (index > 0) {
                for (const Found &earlier : kept)
                    seen = seen || sameCode(earlier, found);
            }
            if (!seen)
                kept.push_back(found);
        }
    }
    for (Found &found : kept)
        outcome.barcodes.append({std::move(found.payload), std::move(found.position)});
    return outcome;
}

} // namespace kavelo
