#include "platform/vision/ZXingBarcodeReader.h"

#include "platform/vision/BarcodeRegionFinder.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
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
const ZXing::BarcodeFormats matrixFormats = BarcodeFormat::DataMatrix | BarcodeFormat::Aztec | BarcodeFormat::QRCode;
const ZXing::BarcodeFormats linearFormats = BarcodeFormat::Code128 | BarcodeFormat::Code39 | BarcodeFormat::Code93
    | BarcodeFormat::EAN8 | BarcodeFormat::EAN13 | BarcodeFormat::UPCE | BarcodeFormat::ITF | BarcodeFormat::PDF417;

constexpr int maxRegions = 8;
constexpr qint64 maxEnlargedPixels = 1'500'000;
constexpr size_t childMemoryBudget = size_t(1536) << 20;

struct Luminance
{
    QImage grey;     // Format_Grayscale8
    QImage inverted; // made only when the image has dark areas
    int width() const { return grey.width(); }
    int height() const { return grey.height(); }
};

struct Pass
{
    QRect area; // the whole image or a crop
    ZXing::BarcodeFormats formats;
    bool inverted = false;
    bool transposed = false; // bars lying down are stood upright first
    int scaleX = 1;          // the crop is enlarged by these factors, smoothly
    int scaleY = 1;
    bool removeBearers = false;
    int region = -1; // the passes of one proposed region stop at the first that reads a code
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
    lum.grey = QImage(source.width(), source.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uint8_t *out = lum.grey.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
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
    const int cw = lum.width() / cell;
    const int ch = lum.height() / cell;
    QList<QRect> regions;
    if (cw < minimumCells || ch < minimumCells)
        return regions;
    std::vector<uint8_t> dark(size_t(cw) * size_t(ch), 0);
    for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
            int sum = 0;
            for (int y = cy * cell; y < cy * cell + cell; ++y) {
                const uint8_t *row = lum.grey.constScanLine(y);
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
                               .intersected(QRect(0, 0, lum.width(), lum.height())));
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
    lum.inverted = lum.grey.copy();
    lum.inverted.invertPixels();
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

// A crop prepared for a closer look: copied out, stood upright, its bearer bars removed and
// enlarged. Pixel (x, y) of `pixels` maps back to the image through `toImage`.
struct Prepared
{
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
};

// Bearer bars: a thick bar framing a linear code on the left and right, with a quiet zone
// between it and the code (ITF-14 prints them). zxing takes the frame for a bar and loses the quiet
// zone, so each side bar is painted over with the ground. A side bar is the first (last) dark run
// of the middle rows, at least twice as wide as the code's narrowest bar, followed (preceded) by a
// light run wider than itself, and dark over nearly the whole middle half of the crop's height.
void removeBearerBars(Prepared &crop)
{
    const int w = crop.width;
    const int h = crop.height;
    if (w < 20 || h < 8)
        return;
    uint8_t low = 255, high = 0;
    for (uint8_t v : crop.pixels) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (high - low < 40)
        return;
    const int threshold = (low + high) / 2;
    auto dark = [&](int x, int y) { return crop.pixels[size_t(y) * size_t(w) + size_t(x)] < threshold; };

    struct Run
    {
        int begin, end;
        bool dark;
    };
    const int middle = h / 2;
    std::vector<Run> runs;
    for (int x = 0; x < w;) {
        const bool d = dark(x, middle);
        int end = x;
        while (end < w && dark(end, middle) == d)
            ++end;
        runs.push_back({x, end, d});
        x = end;
    }
    int narrowest = w;
    int darkRuns = 0;
    for (const Run &run : runs) {
        if (run.dark) {
            narrowest = std::min(narrowest, run.end - run.begin);
            ++darkRuns;
        }
    }
    if (darkRuns < 6)
        return;
    auto solidColumn = [&](int x) {
        int count = 0;
        for (int y = h / 4; y < 3 * h / 4; ++y)
            count += dark(x, y) ? 1 : 0;
        return count * 10 >= (3 * h / 4 - h / 4) * 9;
    };
    auto paint = [&](int begin, int end) {
        for (int y = 0; y < h; ++y)
            std::fill_n(crop.pixels.begin() + y * w + begin, end - begin, uint8_t(high));
    };
    auto sideBar = [&](const Run &bar, const Run &gap) {
        const int width = bar.end - bar.begin;
        return bar.dark && !gap.dark && width >= 2 * narrowest && gap.end - gap.begin > width
            && solidColumn((bar.begin + bar.end) / 2);
    };
    const size_t firstDark = runs.front().dark ? 0 : 1;
    const size_t lastDark = runs.back().dark ? runs.size() - 1 : runs.size() - 2;
    if (lastDark > firstDark + 2) {
        const Run left = runs[firstDark];
        const Run right = runs[lastDark];
        if (sideBar(left, runs[firstDark + 1]))
            paint(left.begin, left.end);
        if (sideBar(right, runs[lastDark - 1]))
            paint(right.begin, right.end);
    }
}

// Enlarges by whole factors with bilinear interpolation: smooth edges keep fractional module
// widths (zoomed pages, PDF rasters) closer to what they were than repeated pixels would.
void enlarge(Prepared &crop, int scaleX, int scaleY)
{
    if (scaleX == 1 && scaleY == 1)
        return;
    Prepared out;
    out.width = crop.width * scaleX;
    out.height = crop.height * scaleY;
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        const double sy = std::clamp((y + 0.5) / scaleY - 0.5, 0.0, double(crop.height - 1));
        const int y0 = int(sy);
        const int y1 = std::min(y0 + 1, crop.height - 1);
        const double fy = sy - y0;
        for (int x = 0; x < out.width; ++x) {
            const double sx = std::clamp((x + 0.5) / scaleX - 0.5, 0.0, double(crop.width - 1));
            const int x0 = int(sx);
            const int x1 = std::min(x0 + 1, crop.width - 1);
            const double fx = sx - x0;
            auto at = [&](int px, int py) { return double(crop.pixels[size_t(py) * size_t(crop.width) + size_t(px)]); };
            const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
            const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = uint8_t(std::lround(top * (1 - fy) + bottom * fy));
        }
    }
    crop = std::move(out);
}

Prepared prepare(const QImage &source, const Pass &pass)
{
    Prepared crop;
    const QRect &a = pass.area;
    crop.width = pass.transposed ? a.height() : a.width();
    crop.height = pass.transposed ? a.width() : a.height();
    crop.pixels.resize(size_t(crop.width) * size_t(crop.height));
    const uchar *bits = source.constBits();
    const qsizetype stride = source.bytesPerLine();
    for (int y = 0; y < a.height(); ++y) {
        const uchar *row = bits + (a.y() + y) * stride + a.x();
        for (int x = 0; x < a.width(); ++x) {
            if (pass.transposed)
                crop.pixels[size_t(x) * size_t(crop.width) + size_t(y)] = row[x];
            else
                crop.pixels[size_t(y) * size_t(crop.width) + size_t(x)] = row[x];
        }
    }
    if (pass.removeBearers)
        removeBearerBars(crop);
    enlarge(crop, pass.scaleX, pass.scaleY);
    return crop;
}

QPoint toImage(const Pass &pass, ZXing::PointI p)
{
    const double u = (p.x + 0.5) / pass.scaleX - 0.5;
    const double v = (p.y + 0.5) / pass.scaleY - 0.5;
    const double x = pass.transposed ? v : u;
    const double y = pass.transposed ? u : v;
    return QPoint(int(std::lround(x)) + pass.area.x(), int(std::lround(y)) + pass.area.y());
}

// Child side: runs the passes from `first` on and reports each result and each finished pass.
// Only zxing, the C++ library and write(2) are used here; the child never returns into Qt's
// event machinery (reading QImage pixels is plain memory access).
[[noreturn]] void runPassesInChild(int fd, const Luminance &lum, const std::vector<Pass> &passes,
                                   size_t first, std::vector<bool> regionRead, bool tryDownscale)
{
    for (size_t index = first; index < passes.size(); ++index) {
        const Pass &pass = passes[index];
        ZXing::Results results;
        if (pass.region < 0 || !regionRead[size_t(pass.region)]) {
            const QImage &source = pass.inverted ? lum.inverted : lum.grey;
            ZXing::DecodeHints hints;
            hints.setFormats(pass.formats)
                .setTryHarder(true)
                .setTryRotate(true)
                .setTryDownscale(tryDownscale)
                .setBinarizer(ZXing::Binarizer::LocalAverage);
            const bool direct = !pass.transposed && pass.scaleX == 1 && pass.scaleY == 1 && !pass.removeBearers;
            Prepared crop;
            if (!direct)
                crop = prepare(source, pass);
            try {
                if (direct) {
                    ZXing::ImageView view(source.constBits(), source.width(), source.height(),
                                          ZXing::ImageFormat::Lum, int(source.bytesPerLine()));
                    view = view.cropped(pass.area.x(), pass.area.y(), pass.area.width(), pass.area.height());
                    results = ZXing::ReadBarcodes(view, hints);
                } else {
                    const ZXing::ImageView view(crop.pixels.data(), crop.width, crop.height, ZXing::ImageFormat::Lum);
                    results = ZXing::ReadBarcodes(view, hints);
                }
            } catch (...) {
                results.clear();
            }
        }
        for (const ZXing::Result &result : results) {
            if (!result.isValid())
                continue;
            if (pass.region >= 0)
                regionRead[size_t(pass.region)] = true;
            const std::string text = result.text();
            RecordHeader header{0, int32_t(index), {}, uint32_t(text.size())};
            const auto &position = result.position();
            for (int i = 0; i < 4; ++i) {
                const QPoint corner = toImage(pass, position[i]);
                header.corners[2 * i] = corner.x();
                header.corners[2 * i + 1] = corner.y();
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
                  const std::vector<bool> &regionRead, bool tryDownscale, qint64 remainingMs)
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
        runPassesInChild(fds[1], lum, passes, first, regionRead, tryDownscale);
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

// Two reports of one symbol: the same payload where the outlines, each widened by a quarter of its
// size, meet. Two symbols with the same payload side by side stay apart: codes need a quiet zone.
bool sameCode(const Found &a, const Found &b)
{
    if (a.payload != b.payload)
        return false;
    auto widened = [](const QPolygon &outline) {
        const QRect box = outline.boundingRect();
        const int dx = box.width() / 4 + 1;
        const int dy = box.height() / 4 + 1;
        return box.adjusted(-dx, -dy, dx, dy);
    };
    return widened(a.position).intersects(b.position.boundingRect())
        && widened(b.position).intersects(a.position.boundingRect());
}

// Runs `passes` in forked children until all have run, the deadline passed or a child hung; a
// child that dies loses only the pass it was in. Returns what each finished pass reported.
std::vector<std::vector<Found>> runPasses(const Luminance &lum, const std::vector<Pass> &passes, int regions,
                                          bool tryDownscale, qint64 deadlineMs, const QElapsedTimer &clock,
                                          int &failedPasses)
{
    // Results per pass, kept until the pass is reported finished: a child that dies mid-pass
    // cannot have written any (zxing returns a pass's results all at once), but be strict anyway.
    std::vector<std::vector<Found>> perPass(passes.size());
    std::vector<bool> passDone(passes.size(), false);
    std::vector<bool> regionRead(size_t(std::max(regions, 0)), false);
    size_t next = 0;
    while (next < passes.size()) {
        const qint64 remaining = deadlineMs - clock.elapsed();
        if (remaining <= 0) {
            failedPasses += int(passes.size() - next);
            break;
        }
        const ChildRun run = runChild(lum, passes, next, regionRead, tryDownscale, remaining);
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
        // carry on with the rest in a fresh child, which learns which regions were read already.
        ++failedPasses;
        if (run.timedOut) {
            failedPasses += int(passes.size() - lastDone - 1);
            break;
        }
        for (size_t index = 0; index < lastDone; ++index) {
            if (passDone[index] && passes[index].region >= 0 && !perPass[index].empty())
                regionRead[size_t(passes[index].region)] = true;
        }
        next = lastDone + 1;
    }
    for (size_t index = 0; index < passes.size(); ++index) {
        if (!passDone[index])
            perPass[index].clear();
    }
    return perPass;
}

// The crop passes for one proposed region, closest look last; each runs only while the region
// is still unread.
void addRegionPasses(std::vector<Pass> &passes, const BarcodeRegionFinder::Region &region, int index,
                     const Luminance &lum, const QList<QRect> &darkAreas)
{
    using Kind = BarcodeRegionFinder::Region::Kind;
    const QRect bounds(0, 0, lum.width(), lum.height());
    // In a dark area a code may be light on dark, or dark on a light tile with hardly any margin:
    // both are tried there. The ground right around a code says little when its quiet zone is a
    // module or two.
    std::vector<bool> polarities{false};
    if (std::any_of(darkAreas.cbegin(), darkAreas.cend(), [&](const QRect &d) { return d.intersects(region.area); }))
        polarities.push_back(true);
    const QRect &a = region.area;
    // A crop nearly as large as the image was read by the first round already; enlarging a large
    // crop (noise, a photo) would cost more than any code in it is worth.
    auto worthReading = [&](const QRect &crop, int scaleX, int scaleY) {
        const qint64 pixels = qint64(crop.width()) * crop.height();
        return pixels * scaleX * scaleY <= maxEnlargedPixels
            && (scaleX * scaleY > 1 || pixels * 10 < qint64(bounds.width()) * bounds.height() * 8);
    };
    if (region.kind == Kind::matrix) {
        // A margin of a fifth of the code: the ground around it, little of its neighbours.
        const int margin = std::max(8, std::max(a.width(), a.height()) / 5);
        const QRect crop = a.adjusted(-margin, -margin, margin, margin).intersected(bounds);
        if (worthReading(crop, 1, 1)) {
            for (const bool inverted : polarities)
                passes.push_back({crop, matrixFormats, inverted, false, 1, 1, false, index});
        }
        // Modules of two or three pixels are too small for zxing's Aztec bull's-eye check and
        // its Data Matrix edge tracer.
        // Anti-aliased modules of about two pixels (a zoomed page, a PDF raster) need three or four
        // times.
        for (const int scale : {2, 3, 4}) {
            if (region.moduleSize * scale >= 9 || !worthReading(crop, scale, scale))
                break;
            for (const bool inverted : polarities)
                passes.push_back({crop, matrixFormats, inverted, false, scale, scale, false, index});
        }
        return;
    }
    // Linear codes need their quiet zones, ten modules or so at each end.
    const bool upright = region.kind == Kind::verticalBars;
    const int quiet = std::max(16, int(std::lround(region.moduleSize * 8)));
    const QRect crop = (upright ? a.adjusted(-quiet, -8, quiet, 8) : a.adjusted(-8, -quiet, 8, quiet)).intersected(bounds);
    if (worthReading(crop, 1, 1)) {
        for (const bool inverted : polarities)
            passes.push_back({crop, linearFormats, inverted, !upright, 1, 1, true, index});
    }
    if (region.moduleSize < 6 && worthReading(crop, 2, 1)) {
        for (const bool inverted : polarities)
            passes.push_back({crop, linearFormats, inverted, !upright, 2, 1, true, index});
    }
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

    QElapsedTimer clock;
    clock.start();
    Luminance lum = luminanceOf(image);
    const QList<QRect> darkAreas = darkRegions(lum);
    if (!darkAreas.isEmpty())
        invert(lum);

    // First the whole image, and its dark areas inverted for light-on-dark codes.
    std::vector<Pass> passes{{QRect(0, 0, lum.width(), lum.height()), allFormats}};
    for (const QRect &area : darkAreas)
        passes.push_back({area, allFormats, true});
    std::vector<std::vector<Found>> perPass = runPasses(lum, passes, 0, m_options.tryDownscale,
                                                        m_options.deadlineMilliseconds, clock, outcome.failedPasses);

    // Then a closer look at each place that looks like a code and was not read yet.
    QList<QPolygon> read;
    for (const auto &list : perPass) {
        for (const Found &found : list)
            read.append(found.position);
    }
    const QList<BarcodeRegionFinder::Region> regions = BarcodeRegionFinder::find(lum.grey, read, maxRegions);
    std::vector<Pass> closer;
    for (int index = 0; index < regions.size(); ++index) {
        // What is left of a code already read (the ends of bars it was not read across) is no
        // new code.
        const QRect area = regions[index].area;
        const bool touchesRead = std::any_of(read.cbegin(), read.cend(), [&](const QPolygon &outline) {
            return outline.boundingRect().adjusted(-4, -4, 4, 4).intersects(area);
        });
        if (!touchesRead)
            addRegionPasses(closer, regions[index], index, lum, darkAreas);
    }
    if (!closer.empty() && clock.elapsed() < m_options.deadlineMilliseconds) {
        std::vector<std::vector<Found>> more = runPasses(lum, closer, int(regions.size()), m_options.tryDownscale,
                                                         m_options.deadlineMilliseconds, clock, outcome.failedPasses);
        for (auto &list : more)
            perPass.push_back(std::move(list));
    } else if (!closer.empty()) {
        outcome.failedPasses += int(closer.size());
    }

    std::vector<Found> kept;
    for (size_t index = 0; index < perPass.size(); ++index) {
        for (Found &found : perPass[index]) {
            if (found.payload.isEmpty())
                continue;
            // A later pass (inverted, crop) finding a code an earlier one already reported is the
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
