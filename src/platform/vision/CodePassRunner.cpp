#include "platform/vision/CodePassRunner.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>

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

ZXing::BarcodeFormats formatsOf(CodePass::Formats formats)
{
    switch (formats) {
    case CodePass::Formats::matrix:
        return matrixFormats;
    case CodePass::Formats::linear:
        return linearFormats;
    case CodePass::Formats::all:
        break;
    }
    return allFormats;
}

// A crop prepared for a closer look: copied out, stood upright, its bearer bars removed and
// enlarged.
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

Prepared prepare(const uint8_t *source, int stride, const CodePass &pass)
{
    Prepared crop;
    crop.width = pass.transposed ? pass.height : pass.width;
    crop.height = pass.transposed ? pass.width : pass.height;
    crop.pixels.resize(size_t(crop.width) * size_t(crop.height));
    for (int y = 0; y < pass.height; ++y) {
        const uint8_t *row = source + size_t(pass.y + y) * size_t(stride) + size_t(pass.x);
        for (int x = 0; x < pass.width; ++x) {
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

// A point zxing reports in the prepared crop, back in image pixels.
void toImage(const CodePass &pass, ZXing::PointI p, int &outX, int &outY)
{
    const double u = (p.x + 0.5) / pass.scaleX - 0.5;
    const double v = (p.y + 0.5) / pass.scaleY - 0.5;
    const double x = pass.transposed ? v : u;
    const double y = pass.transposed ? u : v;
    outX = int(std::lround(x)) + pass.x;
    outY = int(std::lround(y)) + pass.y;
}

} // namespace

CodePassRunner::CodePassRunner(const uint8_t *grey, int width, int height, bool tryDownscale)
    : m_grey(grey)
    , m_width(width)
    , m_height(height)
    , m_tryDownscale(tryDownscale)
{
}

void CodePassRunner::markRegionRead(int region)
{
    if (region < 0)
        return;
    if (size_t(region) >= m_regionRead.size())
        m_regionRead.resize(size_t(region) + 1, false);
    m_regionRead[size_t(region)] = true;
}

std::vector<CodeFound> CodePassRunner::run(const CodePass &pass)
{
    std::vector<CodeFound> found;
    if (pass.region >= 0 && size_t(pass.region) < m_regionRead.size() && m_regionRead[size_t(pass.region)])
        return found;
    if (pass.x + pass.width > m_width || pass.y + pass.height > m_height)
        return found;
    const uint8_t *source = m_grey;
    if (pass.inverted) {
        if (m_inverted.empty()) {
            m_inverted.resize(size_t(m_width) * size_t(m_height));
            std::transform(m_grey, m_grey + m_inverted.size(), m_inverted.begin(), [](uint8_t v) { return uint8_t(255 - v); });
        }
        source = m_inverted.data();
    }
    ZXing::DecodeHints hints;
    hints.setFormats(formatsOf(pass.formats))
        .setTryHarder(pass.thorough)
        .setTryRotate(true)
        .setTryDownscale(m_tryDownscale)
        .setBinarizer(ZXing::Binarizer::LocalAverage);
    ZXing::Results results;
    try {
        if (!pass.transposed && pass.scaleX == 1 && pass.scaleY == 1 && !pass.removeBearers) {
            ZXing::ImageView view(source, m_width, m_height, ZXing::ImageFormat::Lum, m_width);
            view = view.cropped(pass.x, pass.y, pass.width, pass.height);
            results = ZXing::ReadBarcodes(view, hints);
        } else {
            const Prepared crop = prepare(source, m_width, pass);
            const ZXing::ImageView view(crop.pixels.data(), crop.width, crop.height, ZXing::ImageFormat::Lum);
            results = ZXing::ReadBarcodes(view, hints);
        }
    } catch (...) {
        results.clear();
    }
    for (const ZXing::Result &result : results) {
        if (!result.isValid())
            continue;
        markRegionRead(pass.region);
        CodeFound code;
        code.pass = pass.index;
        code.payload = result.text();
        const auto &position = result.position();
        for (int i = 0; i < 4; ++i)
            toImage(pass, position[i], code.corners[size_t(2 * i)], code.corners[size_t(2 * i + 1)]);
        found.push_back(std::move(code));
    }
    return found;
}

} // namespace kavelo
