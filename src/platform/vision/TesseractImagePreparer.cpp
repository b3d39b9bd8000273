#include "platform/vision/TesseractImagePreparer.h"

#include "platform/vision/InkComponents.h"
#include "platform/vision/NonTextMarkFinder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

namespace kavelo {

namespace {

uint8_t median9(std::array<uint8_t, 9> values)
{
    std::nth_element(values.begin(), values.begin() + 4, values.end());
    return values[4];
}

// Composes transparent pixels over white, as a viewer shows them.
QImage flattened(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage flat(image.size(), QImage::Format_RGB32);
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(flat.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int a = qAlpha(in[x]);
            out[x] = qRgb(qRed(in[x]) + 255 - a, qGreen(in[x]) + 255 - a, qBlue(in[x]) + 255 - a);
        }
    }
    return flat;
}

// The local background colour: block averages, then a separable 9-tap median per channel (wide
// enough that glyphs never make up the majority), then bilinear enlargement back to full size.
QImage backgroundOf(const QImage &rgb, int block)
{
    const int w = std::max(1, (rgb.width() + block - 1) / block);
    const int h = std::max(1, (rgb.height() + block - 1) / block);
    std::array<std::vector<uint8_t>, 3> small;
    for (auto &channel : small)
        channel.assign(size_t(w) * size_t(h), 0);
    for (int by = 0; by < h; ++by) {
        for (int bx = 0; bx < w; ++bx) {
            int sums[3] = {0, 0, 0};
            int count = 0;
            for (int y = by * block; y < std::min(rgb.height(), by * block + block); ++y) {
                const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
                for (int x = bx * block; x < std::min(rgb.width(), bx * block + block); ++x) {
                    sums[0] += qRed(row[x]);
                    sums[1] += qGreen(row[x]);
                    sums[2] += qBlue(row[x]);
                    ++count;
                }
            }
            for (int c = 0; c < 3; ++c)
                small[size_t(c)][size_t(by) * size_t(w) + size_t(bx)] = uint8_t(sums[c] / std::max(1, count));
        }
    }
    // A block average is pulled towards the text colour where glyphs are dense; the median over a
    // wide window takes the colour most blocks agree on.
    std::vector<uint8_t> pass(size_t(w) * size_t(h));
    for (auto &channel : small) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::array<uint8_t, 9> v;
                for (int k = 0; k < 9; ++k)
                    v[size_t(k)] = channel[size_t(y) * size_t(w) + size_t(std::clamp(x + k - 4, 0, w - 1))];
                pass[size_t(y) * size_t(w) + size_t(x)] = median9(v);
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::array<uint8_t, 9> v;
                for (int k = 0; k < 9; ++k)
                    v[size_t(k)] = pass[size_t(std::clamp(y + k - 4, 0, h - 1)) * size_t(w) + size_t(x)];
                channel[size_t(y) * size_t(w) + size_t(x)] = median9(v);
            }
        }
    }
    QImage background(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(background.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            row[x] = qRgb(small[0][i], small[1][i], small[2][i]);
        }
    }
    return background.scaled(rgb.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The background colour behind every pixel, for flat-coloured interfaces: pixels whose 3×3
// neighbourhood has one colour form regions; regions large enough not to be a glyph's inside
// (pills, buttons, banners, bubbles, the page) are background, and every other pixel takes the
// colour of the nearest background pixel (chamfer distance propagation). A pill smaller than any
// fixed window still gets its own colour. Null when the image has no flat regions (photos).
QImage flatBackgroundOf(const QImage &rgb, double devicePixelRatio)
{
    const int w = rgb.width();
    const int h = rgb.height();
    const int tolerance = 6;
    const int minimumArea = int(100 * std::max(1.0, devicePixelRatio * devicePixelRatio));
    auto close = [tolerance](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
            && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    };
    auto row = [&rgb](int y) { return reinterpret_cast<const QRgb *>(rgb.constScanLine(y)); };
    auto pixel = [&row](int x, int y) { return row(y)[x]; };
    std::vector<uint8_t> flat(size_t(w) * size_t(h), 0);
    for (int y = 1; y + 1 < h; ++y) {
        const auto *above = reinterpret_cast<const QRgb *>(rgb.constScanLine(y - 1));
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        const auto *below = reinterpret_cast<const QRgb *>(rgb.constScanLine(y + 1));
        for (int x = 1; x + 1 < w; ++x) {
            const QRgb p = row[x];
            flat[size_t(y) * size_t(w) + size_t(x)] = close(p, row[x - 1]) && close(p, row[x + 1])
                && close(p, above[x - 1]) && close(p, above[x]) && close(p, above[x + 1])
                && close(p, below[x - 1]) && close(p, below[x]) && close(p, below[x + 1]);
        }
    }
    // How deep inside its flat region each flat pixel lies (chessboard distance to the nearest
    // pixel that is not flat): a background is thick, while the flat middle of a bold heading's
    // stroke is only a few pixels across and must stay ink.
    std::vector<uint16_t> depth(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            if (flat[at] == 0)
                continue;
            // Left, upper left, above, upper right; outside the image counts as not flat.
            int best = x > 0 ? depth[at - 1] : 0;
            if (y == 0)
                best = 0;
            else
                best = std::min({best, x > 0 ? int(depth[at - size_t(w) - 1]) : 0, int(depth[at - size_t(w)]),
                                 x + 1 < w ? int(depth[at - size_t(w) + 1]) : 0});
            depth[at] = uint16_t(best + 1);
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            if (flat[at] == 0)
                continue;
            // Right, lower left, below, lower right.
            int best = x + 1 < w ? depth[at + 1] : 0;
            if (y + 1 == h)
                best = 0;
            else
                best = std::min({best, x > 0 ? int(depth[at + size_t(w) - 1]) : 0, int(depth[at + size_t(w)]),
                                 x + 1 < w ? int(depth[at + size_t(w) + 1]) : 0});
            depth[at] = uint16_t(std::min(int(depth[at]), best + 1));
        }
    }
    const int minimumDepth = std::max(3, int(std::lround(2.5 * devicePixelRatio)));

    // Keep flat regions of a background's size and thickness: the flat pixels are joined into
    // regions (4-neighbourhood) by union-find over the runs of each row.
    struct FlatRun
    {
        int y, x0, x1, label;
    };
    std::vector<FlatRun> runs;
    std::vector<int> parent;
    auto root = [&parent](int i) {
        while (parent[size_t(i)] != i) {
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    };
    size_t previousBegin = 0;
    size_t previousEnd = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = flat.data() + size_t(y) * size_t(w);
        const size_t currentBegin = runs.size();
        for (int x = 0; x < w;) {
            if (row[x] == 0) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < w && row[x] != 0)
                ++x;
            parent.push_back(int(parent.size()));
            runs.push_back({y, x0, x - 1, int(parent.size()) - 1});
        }
        size_t p = previousBegin;
        for (size_t r = currentBegin; r < runs.size(); ++r) {
            while (p < previousEnd && runs[p].x1 < runs[r].x0)
                ++p;
            for (size_t q = p; q < previousEnd && runs[q].x0 <= runs[r].x1; ++q) {
                const int a = root(runs[r].label);
                const int b = root(runs[q].label);
                if (a != b)
                    parent[size_t(std::max(a, b))] = std::min(a, b);
            }
        }
        previousBegin = currentBegin;
        previousEnd = runs.size();
    }
    std::vector<int> area(parent.size(), 0);
    std::vector<int> deepest(parent.size(), 0);
    for (FlatRun &run : runs) {
        run.label = root(run.label);
        area[size_t(run.label)] += run.x1 - run.x0 + 1;
        const uint16_t *d = depth.data() + size_t(run.y) * size_t(w);
        deepest[size_t(run.label)] = std::max(deepest[size_t(run.label)], int(*std::max_element(d + run.x0, d + run.x1 + 1)));
    }
    bool any = false;
    for (const FlatRun &run : runs) {
        // A thin region is a background only when it is long too: a frame, a rule, a tab bar.
        const int size = area[size_t(run.label)];
        const bool background = size >= minimumArea && (deepest[size_t(run.label)] >= minimumDepth || size >= 10 * minimumArea);
        any = any || background;
        std::fill_n(flat.begin() + long(size_t(run.y) * size_t(w) + size_t(run.x0)), run.x1 - run.x0 + 1,
                    uint8_t(background ? 3 : 4));
    }
    if (!any)
        return {};

    // Every other pixel takes the colour of the nearest background pixel (chamfer distances 3/4,
    // one pass down and one back up). The distances reuse the depths' memory: a fresh buffer the
    // size of the image costs more in page faults than the propagation itself. They saturate
    // some 20000 pixels from any background, where any background's colour will do.
    std::vector<uint16_t> distance = std::move(depth);
    constexpr int unreached = std::numeric_limits<uint16_t>::max();
    QImage background(w, h, QImage::Format_RGB32);
    QRgb *colour = reinterpret_cast<QRgb *>(background.bits());
    const size_t stride = size_t(background.bytesPerLine()) / sizeof(QRgb);
    for (int y = 0; y < h; ++y) {
        const QRgb *in = row(y);
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            const bool isBackground = flat[at] == 3;
            distance[at] = isBackground ? 0 : unreached;
            colour[size_t(y) * stride + size_t(x)] = isBackground ? in[x] : qRgb(255, 255, 255);
        }
    }
    auto relax = [&](int x, int y, int nx, int ny, int cost) {
        const size_t here = size_t(y) * size_t(w) + size_t(x);
        const size_t there = size_t(ny) * size_t(w) + size_t(nx);
        const int through = distance[there] + cost;
        if (through < distance[here]) {
            distance[here] = uint16_t(std::min(through, unreached - 1));
            colour[size_t(y) * stride + size_t(x)] = colour[size_t(ny) * stride + size_t(nx)];
        }
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A background pixel keeps its own colour.
            if (distance[size_t(y) * size_t(w) + size_t(x)] == 0)
                continue;
            if (x > 0)
                relax(x, y, x - 1, y, 3);
            if (y > 0) {
                if (x > 0)
                    relax(x, y, x - 1, y - 1, 4);
                relax(x, y, x, y - 1, 3);
                if (x + 1 < w)
                    relax(x, y, x + 1, y - 1, 4);
            }
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            if (distance[size_t(y) * size_t(w) + size_t(x)] == 0)
                continue;
            if (x + 1 < w)
                relax(x, y, x + 1, y, 3);
            if (y + 1 < h) {
                if (x + 1 < w)
                    relax(x, y, x + 1, y + 1, 4);
                relax(x, y, x, y + 1, 3);
                if (x > 0)
                    relax(x, y, x - 1, y + 1, 4);
            }
        }
    }

    // Where two backgrounds meet (a toggle's knob on its track, an avatar's rounded corner on the
    // page) the anti-aliased edge mixes their colours; such a pixel is background too, or every
    // knob and avatar comes out as a ring of ink the recogniser reads as "O" or "©".
    const int reach = std::max(2, int(std::lround(1.5 * devicePixelRatio)));
    std::vector<QRgb> seen;
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<QRgb *>(background.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (flat[size_t(y) * size_t(w) + size_t(x)] == 3)
                continue;
            seen.clear();
            for (int ny = std::max(0, y - reach); ny <= std::min(h - 1, y + reach); ++ny) {
                for (int nx = std::max(0, x - reach); nx <= std::min(w - 1, x + reach); ++nx) {
                    if (flat[size_t(ny) * size_t(w) + size_t(nx)] != 3)
                        continue;
                    const QRgb colour = pixel(nx, ny);
                    if (seen.size() < 6
                        && std::none_of(seen.begin(), seen.end(), [&](QRgb other) { return close(colour, other); }))
                        seen.push_back(colour);
                }
            }
            if (seen.size() < 2)
                continue;
            const QRgb p = pixel(x, y);
            for (size_t a = 0; a + 1 < seen.size() && out[x] != p; ++a) {
                for (size_t b = a + 1; b < seen.size(); ++b) {
                    const double ab[3] = {double(qRed(seen[b]) - qRed(seen[a])), double(qGreen(seen[b]) - qGreen(seen[a])),
                                          double(qBlue(seen[b]) - qBlue(seen[a]))};
                    const double ap[3] = {double(qRed(p) - qRed(seen[a])), double(qGreen(p) - qGreen(seen[a])),
                                          double(qBlue(p) - qBlue(seen[a]))};
                    const double length = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
                    const double t = (ab[0] * ap[0] + ab[1] * ap[1] + ab[2] * ap[2]) / length;
                    // Not the ends: a glyph drawn in one background's colour on the other stays ink.
                    if (t < 0.1 || t > 0.9)
                        continue;
                    double off = 0;
                    for (int c = 0; c < 3; ++c)
                        off += (ap[c] - t * ab[c]) * (ap[c] - t * ab[c]);
                    if (off <= 12.0 * 12.0) {
                        out[x] = p;
                        break;
                    }
                }
            }
        }
    }
    return background;
}

// Dim text — disabled entries, placeholders, secondary captions — comes out of the normalisation
// light grey, and Tesseract's own thresholding then drops it. Each glyph-sized component whose
// darkest pixel is still pale is stretched until it is as dark as normal text; small marks (dots,
// commas, hyphens) take the stretch of the dim glyphs beside them, so that a lone pale dash (a
// dashed rule) stays pale.
void darkenDimInk(QImage &grey)
{
    double H = TesseractImagePreparer::estimatedTextHeight(grey);
    const InkComponentMap map = labelInkComponents(grey, 230);
    if (H <= 0) {
        std::vector<int> heights;
        for (const auto &component : map.components)
            if (component.box.height() >= 4 && component.box.width() <= 3 * component.box.height())
                heights.push_back(component.box.height());
        if (heights.size() < 4)
            return;
        const auto rank = heights.begin() + long(double(heights.size()) * 0.75);
        std::nth_element(heights.begin(), rank, heights.end());
        H = *rank;
    }
    const int w = grey.width();
    const int h = grey.height();
    std::vector<int> peak(map.components.size(), 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = grey.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int label = map.at(x, y);
            if (label >= 0)
                peak[size_t(label)] = std::max(peak[size_t(label)], 255 - int(row[x]));
        }
    }
    constexpr double targetPeak = 230;
    auto pale = [](int value) { return value >= 40 && value < 200; };
    std::vector<double> factor(map.components.size(), 1.0);
    const int cell = std::max(2, int(std::lround(H / 2)));
    const int columns = (w + cell - 1) / cell;
    const int rows = (h + cell - 1) / cell;
    std::vector<double> near(size_t(columns) * size_t(rows), 1.0);
    bool any = false;
    for (size_t i = 0; i < map.components.size(); ++i) {
        const QRect &box = map.components[i].box;
        if (!pale(peak[i]) || box.height() < 0.45 * H || box.height() > 1.6 * H || box.width() > 8 * H)
            continue;
        factor[i] = std::min(3.5, targetPeak / peak[i]);
        any = true;
        const QRect reach = box.adjusted(-int(0.6 * H), -int(0.3 * H), int(0.6 * H), int(0.3 * H));
        for (int r = std::max(0, reach.top() / cell); r <= std::min(rows - 1, reach.bottom() / cell); ++r)
            for (int c = std::max(0, reach.left() / cell); c <= std::min(columns - 1, reach.right() / cell); ++c)
                near[size_t(r) * size_t(columns) + size_t(c)] = std::max(near[size_t(r) * size_t(columns) + size_t(c)], factor[i]);
    }
    if (!any)
        return;
    for (size_t i = 0; i < map.components.size(); ++i) {
        if (factor[i] > 1.0 || peak[i] < 25 || peak[i] >= 200 || map.components[i].box.height() > 1.6 * H)
            continue;
        const QPoint centre = map.components[i].box.center();
        factor[i] = near[size_t(centre.y() / cell) * size_t(columns) + size_t(centre.x() / cell)];
    }
    for (int y = 0; y < h; ++y) {
        uint8_t *row = grey.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int label = map.at(x, y);
            if (label >= 0 && factor[size_t(label)] > 1.0)
                row[x] = uint8_t(255 - std::min(255, int(std::lround((255 - row[x]) * factor[size_t(label)]))));
        }
    }
}

} // namespace

QImage TesseractImagePreparer::normalizedGrey(const QImage &image, double devicePixelRatio)
{
    const QImage rgb = flattened(image);
    const int block = std::max(2, int(std::lround(4 * devicePixelRatio)));
    QImage background = flatBackgroundOf(rgb, devicePixelRatio);
    if (background.isNull())
        background = backgroundOf(rgb, block);
    const double gain = 2.5;
    const int floor = 32;
    QImage grey(rgb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        const auto *bg = reinterpret_cast<const QRgb *>(background.constScanLine(y));
        uint8_t *out = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const int d = std::max({std::abs(qRed(in[x]) - qRed(bg[x])),
                                    std::abs(qGreen(in[x]) - qGreen(bg[x])),
                                    std::abs(qBlue(in[x]) - qBlue(bg[x]))});
            out[x] = uint8_t(255 - std::clamp(int(gain * (d - floor)), 0, 255));
        }
    }
    darkenDimInk(grey);
    return grey;
}

double TesseractImagePreparer::estimatedTextHeight(const QImage &grey)
{
    // The typical height of glyph-sized ink components is the text height.
    std::vector<int> heights;
    for (const QRect &box : inkComponentBoxes(grey)) {
        const int ch = box.height();
        const int cw = box.width();
        if (ch >= 4 && ch <= 120 && cw <= 3 * ch && cw >= 1)
            heights.push_back(ch);
    }
    if (heights.size() < 8)
        return 0;
    const auto rank = heights.begin() + long(double(heights.size()) * 0.75);
    std::nth_element(heights.begin(), rank, heights.end());
    return *rank;
}

TesseractImagePreparer::Prepared TesseractImagePreparer::prepare(const QImage &image, double devicePixelRatio,
                                                                 qint64 maximumPreparedPixels)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    return prepareGrey(normalizedGrey(image, ratio), ratio, maximumPreparedPixels, 0.0);
}

TesseractImagePreparer::Prepared TesseractImagePreparer::prepareGrey(QImage grey, double devicePixelRatio,
                                                                     qint64 maximumPreparedPixels,
                                                                     double fallbackTextHeight)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int sourceWidth = grey.width();
    const int sourceHeight = grey.height();

    // Glyph heights say more than the screen's ratio (an editor zoomed in, a large heading); the
    // ratio sizes the background analysis and is the fallback when there are too few glyphs.
    double height = estimatedTextHeight(grey);
    if (height <= 0)
        height = fallbackTextHeight;
    NonTextMarkFinder::erase(grey, NonTextMarkFinder::find(grey, height));
    std::vector<PunctuationRunFinder::Run> runs = PunctuationRunFinder::find(grey, height);
    PunctuationRunFinder::erase(grey, runs);
    double scale = height > 0 ? std::clamp(targetTextHeight / height, 1.0, 4.0) : (ratio >= 1.5 ? 1.5 : 2.5);
    const double pixels = double(sourceWidth) * double(sourceHeight);
    const double fitting = std::sqrt(double(maximumPreparedPixels) / pixels);
    scale = std::max(std::min(scale, fitting), std::min(1.0, fitting));
    // Qt's smooth enlargement is bilinear; sharper kernels (bicubic, Lanczos) measured no better.
    if (std::abs(scale - 1.0) > 1e-6) {
        grey = grey.scaled(std::max(1, int(std::lround(grey.width() * scale))),
                           std::max(1, int(std::lround(grey.height() * scale))), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    }

    Prepared prepared;
    prepared.padding = padding;
    prepared.verticalPadding = verticalPadding;
    prepared.punctuationRuns = std::move(runs);
    QImage padded(grey.width() + 2 * padding, grey.height() + 2 * verticalPadding, QImage::Format_Grayscale8);
    padded.fill(255);
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), padded.scanLine(y + verticalPadding) + padding);
    prepared.image = std::move(padded);
    // The real scale after rounding to whole pixels, so boxes map back exactly.
    prepared.scaleX = double(grey.width()) / double(sourceWidth);
    prepared.scaleY = double(grey.height()) / double(sourceHeight);
    return prepared;
}

} // namespace kavelo
