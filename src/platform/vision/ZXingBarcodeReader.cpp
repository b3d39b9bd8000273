#include "platform/vision/ZXingBarcodeReader.h"

#include "platform/vision/BarcodeRegionFinder.h"
#include "platform/vision/CodeDecodingProcess.h"
#include "platform/vision/CodePassWire.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kavelo {

namespace {

constexpr int maxRegions = 8;
constexpr qint64 maxEnlargedPixels = 1'500'000;

// The image's luminance as zxing computes it, written into the memory file the helper maps, and
// a QImage over the same bytes for the analyses here.
struct Luminance
{
    explicit Luminance(const QImage &image);
    CodeDecodingProcess::Image file;
    QImage grey; // Format_Grayscale8 over file's pixels
    int width() const { return file.width(); }
    int height() const { return file.height(); }
};

Luminance::Luminance(const QImage &image)
    : file(image.width(), image.height())
{
    const bool direct = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    const QImage source = direct ? image : image.convertToFormat(QImage::Format_ARGB32);
    const bool opaque = source.format() == QImage::Format_RGB32;
    const int w = source.width();
    const int h = source.height();
    // zxing's own weights (ZXing::RGBToLum).
    auto lum = [](unsigned r, unsigned g, unsigned b) { return uint8_t((306 * r + 601 * g + 117 * b + 0x200) >> 10); };
    for (int y = 0; y < h; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uint8_t *out = file.pixels() + size_t(y) * size_t(w);
        if (opaque) {
            for (int x = 0; x < w; ++x)
                out[x] = lum(unsigned(qRed(in[x])), unsigned(qGreen(in[x])), unsigned(qBlue(in[x])));
            continue;
        }
        for (int x = 0; x < w; ++x) {
            // Transparent pixels are composed over white, as a viewer shows them.
            const QRgb p = in[x];
            const unsigned a = unsigned(qAlpha(p));
            out[x] = lum((unsigned(qRed(p)) * a + 255 * (255 - a)) / 255, (unsigned(qGreen(p)) * a + 255 * (255 - a)) / 255,
                         (unsigned(qBlue(p)) * a + 255 * (255 - a)) / 255);
        }
    }
    grey = QImage(file.pixels(), w, h, w, QImage::Format_Grayscale8);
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

CodePass passOver(const QRect &area, CodePass::Formats formats, bool inverted, bool transposed = false,
                  int scaleX = 1, int scaleY = 1, bool removeBearers = false, int region = -1)
{
    CodePass pass;
    pass.formats = formats;
    pass.x = area.x();
    pass.y = area.y();
    pass.width = area.width();
    pass.height = area.height();
    pass.inverted = inverted;
    pass.transposed = transposed;
    pass.scaleX = scaleX;
    pass.scaleY = scaleY;
    pass.removeBearers = removeBearers;
    pass.region = region;
    return pass;
}

// Runs `passes` in the helper until all have run, the deadline passed or the helper hung; a
// helper that dies loses only the pass it was in, and a fresh one carries on with the rest,
// told which regions were read already. Returns what each finished pass reported.
std::vector<std::vector<Found>> runPasses(CodeDecodingProcess &helper, const CodeDecodingProcess::Image &image,
                                          std::vector<CodePass> passes,
                                          std::set<int> &regionsRead, QDeadlineTimer deadline,
                                          int &failedPasses, bool &helperMissing)
{
    for (size_t index = 0; index < passes.size(); ++index)
        passes[index].index = int(index);
    std::vector<std::vector<Found>> perPass(passes.size());
    std::vector<bool> passDone(passes.size(), false);
    size_t next = 0;
    while (next < passes.size()) {
        if (deadline.hasExpired()) {
            failedPasses += int(passes.size() - next);
            break;
        }
        std::vector<std::string> requests;
        for (const int region : regionsRead)
            requests.push_back("read " + std::to_string(region));
        for (size_t index = next; index < passes.size(); ++index)
            requests.push_back(passes[index].toLine());
        std::vector<std::string> replies;
        const auto status = helper.exchange(image, requests, "done " + std::to_string(passes.size() - 1), deadline, replies);
        if (status == CodeDecodingProcess::Status::failedToStart) {
            failedPasses += int(passes.size() - next);
            helperMissing = true;
            break;
        }
        size_t lastDone = next; // index after the last finished pass
        for (const std::string &line : replies) {
            if (const std::optional<CodeFound> code = CodeFound::fromLine(line)) {
                if (code->pass < 0 || size_t(code->pass) >= passes.size())
                    continue;
                Found found;
                found.payload = QString::fromUtf8(code->payload.data(), qsizetype(code->payload.size()));
                for (size_t i = 0; i < 4; ++i)
                    found.position << QPoint(code->corners[2 * i], code->corners[2 * i + 1]);
                perPass[size_t(code->pass)].push_back(std::move(found));
            } else if (line.rfind("done ", 0) == 0) {
                const int index = std::atoi(line.c_str() + 5);
                if (index >= 0 && size_t(index) < passes.size()) {
                    passDone[size_t(index)] = true;
                    lastDone = std::max(lastDone, size_t(index) + 1);
                }
            }
        }
        if (status == CodeDecodingProcess::Status::answered)
            break;
        // The pass after the last finished one killed or hung the helper: skip it and carry on
        // with the rest in a fresh one.
        ++failedPasses;
        if (status == CodeDecodingProcess::Status::timedOut) {
            failedPasses += int(passes.size() - lastDone - 1);
            break;
        }
        for (size_t index = 0; index < lastDone; ++index) {
            if (passDone[index] && passes[index].region >= 0 && !perPass[index].empty())
                regionsRead.insert(passes[index].region);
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
void addRegionPasses(std::vector<CodePass> &passes, const BarcodeRegionFinder::Region &region, int index,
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
                passes.push_back(passOver(crop, CodePass::Formats::matrix, inverted, false, 1, 1, false, index));
        }
        // Modules of two or three pixels are too small for zxing's Aztec bull's-eye check and
        // its Data Matrix edge tracer.
        // Anti-aliased modules of about two pixels (a zoomed page, a PDF raster) need three or four
        // times.
        for (const int scale : {2, 3, 4}) {
            if (region.moduleSize * scale >= 9 || !worthReading(crop, scale, scale))
                break;
            for (const bool inverted : polarities)
                passes.push_back(passOver(crop, CodePass::Formats::matrix, inverted, false, scale, scale, false, index));
        }
        return;
    }
    // Linear codes need their quiet zones, ten modules or so at each end.
    const bool upright = region.kind == Kind::verticalBars;
    const int quiet = std::max(16, int(std::lround(region.moduleSize * 8)));
    const QRect crop = (upright ? a.adjusted(-quiet, -8, quiet, 8) : a.adjusted(-8, -quiet, 8, quiet)).intersected(bounds);
    if (worthReading(crop, 1, 1)) {
        for (const bool inverted : polarities)
            passes.push_back(passOver(crop, CodePass::Formats::linear, inverted, !upright, 1, 1, true, index));
    }
    if (region.moduleSize < 6 && worthReading(crop, 2, 1)) {
        for (const bool inverted : polarities)
            passes.push_back(passOver(crop, CodePass::Formats::linear, inverted, !upright, 2, 1, true, index));
    }
}

} // namespace

ZXingBarcodeReader::ZXingBarcodeReader()
    : ZXingBarcodeReader(Options{})
{
}

ZXingBarcodeReader::ZXingBarcodeReader(Options options)
    : m_options(std::move(options))
{
}

ZXingBarcodeReader::~ZXingBarcodeReader() = default;

void ZXingBarcodeReader::prestart()
{
    keepHelper(takeHelper());
}

std::unique_ptr<CodeDecodingProcess> ZXingBarcodeReader::takeHelper() const
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_idle)
            return std::move(m_idle);
    }
    auto helper = std::make_unique<CodeDecodingProcess>(
        m_options.helperPath.isEmpty() ? CodeDecodingProcess::locate() : m_options.helperPath, m_options.tryDownscale);
    helper->start();
    return helper;
}

void ZXingBarcodeReader::keepHelper(std::unique_ptr<CodeDecodingProcess> helper) const
{
    if (!helper->isRunning())
        return;
    helper->forgetImage();
    const std::lock_guard lock(m_mutex);
    if (!m_idle)
        m_idle = std::move(helper);
}

ZXingBarcodeReader::Outcome ZXingBarcodeReader::read(const QImage &image) const
{
    Outcome outcome;
    if (image.isNull() || image.width() < 3 || image.height() < 3)
        return outcome;

    const QDeadlineTimer deadline(m_options.deadlineMilliseconds);
    const Luminance lum(image);
    const QList<QRect> darkAreas = darkRegions(lum);
    std::unique_ptr<CodeDecodingProcess> ownHelper = takeHelper();
    CodeDecodingProcess &helper = *ownHelper;
    const CodeDecodingProcess::Image &helperImage = lum.file;
    std::set<int> regionsRead;

    // First a quick look at the whole image, and at its dark areas inverted for light-on-dark
    // codes: what it misses, the thorough closer looks below find.
    std::vector<CodePass> passes{passOver(QRect(0, 0, lum.width(), lum.height()), CodePass::Formats::all, false)};
    for (const QRect &area : darkAreas)
        passes.push_back(passOver(area, CodePass::Formats::all, true));
    for (CodePass &pass : passes)
        pass.thorough = false;
    std::vector<std::vector<Found>> perPass = runPasses(helper, helperImage, passes, regionsRead, deadline, outcome.failedPasses,
                                                        outcome.helperMissing);

    // Then a closer look at each place that looks like a code and was not read yet.
    QList<QPolygon> read;
    for (const auto &list : perPass) {
        for (const Found &found : list)
            read.append(found.position);
    }
    const QList<BarcodeRegionFinder::Region> regions = outcome.helperMissing
        ? QList<BarcodeRegionFinder::Region>()
        : BarcodeRegionFinder::find(lum.grey, read, maxRegions);
    if (outcome.helperMissing)
        qWarning("Codes cannot be read: %s could not be started", qPrintable(helper.program()));
    std::vector<CodePass> closer;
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
    if (!closer.empty() && !deadline.hasExpired()) {
        std::vector<std::vector<Found>> more = runPasses(helper, helperImage, closer, regionsRead, deadline, outcome.failedPasses,
                                                         outcome.helperMissing);
        for (auto &list : more)
            perPass.push_back(std::move(list));
    } else if (!closer.empty()) {
        outcome.failedPasses += int(closer.size());
    }

    keepHelper(std::move(ownHelper));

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
