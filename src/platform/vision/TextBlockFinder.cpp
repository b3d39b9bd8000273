#include "platform/vision/TextBlockFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace kavelo {

namespace {

constexpr int inkThreshold = 128;
constexpr int maximumDepth = 24;

struct Cutter
{
    const QImage &grey;
    int rowGap;    // blank rows that separate two blocks
    int columnGap; // blank columns that separate two blocks
    int ruleDepth; // rows (or columns) a frame's side or a rule is at most thick
    int ruleLength; // the shortest line along a block's edge taken for a rule rather than a glyph's stroke
    std::vector<QRect> &blocks;

    // Ink pixels per row (or per column) of the rectangle.
    std::vector<int> profile(const QRect &r, bool rows) const
    {
        std::vector<int> ink(size_t(rows ? r.height() : r.width()), 0);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const uint8_t *line = grey.constScanLine(y);
            for (int x = r.left(); x <= r.right(); ++x) {
                if (line[x] < inkThreshold)
                    ++ink[size_t(rows ? y - r.top() : x - r.left())];
            }
        }
        return ink;
    }

    // Splits [0, n) at runs of at least `gap` nearly blank entries: a frame's side or a rule
    // crossing the run adds a few pixels of ink and must not hide the gap. The pieces cover the
    // whole range (the cut lies in the middle of each gap), so nothing the tolerance ignored is
    // lost; each piece is then trimmed to its ink.
    static std::vector<std::pair<int, int>> pieces(const std::vector<int> &ink, int allowed, int gap)
    {
        const int n = int(ink.size());
        std::vector<int> cuts;
        int lastInk = -1;
        for (int i = 0; i < n; ++i) {
            if (ink[size_t(i)] <= allowed)
                continue;
            if (lastInk >= 0 && i - lastInk - 1 >= gap)
                cuts.push_back((lastInk + 1 + i) / 2);
            lastInk = i;
        }
        std::vector<std::pair<int, int>> result;
        int begin = 0;
        cuts.push_back(n);
        for (const int end : cuts) {
            // Trim what holds no ink at all.
            int a = begin;
            int b = end;
            while (a < b && ink[size_t(a)] == 0)
                ++a;
            while (b > a && ink[size_t(b - 1)] == 0)
                --b;
            if (b > a)
                result.emplace_back(a, b);
            begin = end;
        }
        return result;
    }

    // A frame's sides or a rule crossing a long gap add a few pixels; across a short extent (the
    // height of one text line) every pixel counts, or the thin middle of a letter would pass for a
    // gap between words.
    static int tolerance(int extent) { return extent / 100; }

    void cut(const QRect &r, int depth)
    {
        const std::vector<std::pair<int, int>> rows = pieces(profile(r, true), tolerance(r.width()), rowGap);
        if (rows.empty())
            return;
        if (rows.size() > 1 && depth < maximumDepth) {
            for (const auto &[a, b] : rows)
                cut(QRect(r.left(), r.top() + a, r.width(), b - a), depth + 1);
            return;
        }
        const QRect band(r.left(), r.top() + rows.front().first, r.width(), rows.back().second - rows.front().first);
        const std::vector<std::pair<int, int>> columns =
            pieces(profile(band, false), tolerance(band.height()), columnGap);
        if (columns.empty())
            return;
        if (columns.size() > 1 && depth < maximumDepth) {
            for (const auto &[a, b] : columns)
                cut(QRect(band.left() + a, band.top(), b - a, band.height()), depth + 1);
            return;
        }
        const QRect leaf(band.left() + columns.front().first, band.top(), columns.back().second - columns.front().first,
                         band.height());
        // A frame's sides crossing the gaps around a block stay with it (a window's bottom edge
        // and sides with its status bar): without them, what they enclose is cut further.
        const QRect inner = withoutEdgeRules(leaf);
        if (inner != leaf) {
            if (!inner.isEmpty() && depth < maximumDepth)
                cut(inner, depth + 1);
            return;
        }
        blocks.push_back(leaf);
    }

    // The rectangle without the rules along its edges: rows (then columns) at the edge, at most
    // ruleDepth deep, whose ink runs (nearly) the whole length of a side at least ruleLength long.
    // Ink that goes on deeper than a rule is a filled area and stays; so does a short side, where
    // a full row could be the stroke of a glyph.
    QRect withoutEdgeRules(const QRect &r) const
    {
        QRect inner = r;
        for (const bool rows : {true, false}) {
            const int length = rows ? inner.width() : inner.height();
            const int depth = rows ? inner.height() : inner.width();
            if (length < ruleLength || depth <= 2 * ruleDepth)
                continue;
            const std::vector<int> ink = profile(inner, rows);
            auto full = [&](int i) { return ink[size_t(i)] * 100 >= length * 95; };
            int a = 0;
            while (a < ruleDepth && full(a))
                ++a;
            if (full(a))
                a = 0;
            int b = depth;
            while (depth - b < ruleDepth && full(b - 1))
                --b;
            if (full(b - 1))
                b = depth;
            inner = rows ? QRect(inner.left(), inner.top() + a, inner.width(), b - a)
                         : QRect(inner.left() + a, inner.top(), b - a, inner.height());
        }
        return inner;
    }

    // Cuts a large block into about `wanted` bands of similar height at nearly blank rows, keeping
    // bands at least `minimumHeight` tall; fewer where there are no such rows.
    void split(const QRect &block, int wanted, int minimumHeight, std::vector<QRect> &out) const
    {
        const std::vector<int> ink = profile(block, true);
        const int h = block.height();
        const int allowed = tolerance(block.width());
        int top = 0;
        for (int k = 1; k < wanted; ++k) {
            const int target = int(double(h) * k / wanted);
            if (target - top < minimumHeight)
                continue;
            const int reach = std::max(1, h / wanted / 2);
            int at = -1;
            for (int d = 0; d <= reach && at < 0; ++d) {
                for (const int y : {target - d, target + d}) {
                    if (y > top + minimumHeight / 2 && y < h - minimumHeight / 2 && ink[size_t(y)] <= allowed) {
                        at = y;
                        break;
                    }
                }
            }
            if (at < 0)
                continue;
            out.push_back(QRect(block.left(), block.top() + top, block.width(), at - top));
            top = at;
        }
        out.push_back(QRect(block.left(), block.top() + top, block.width(), h - top));
    }
};

} // namespace

std::vector<QRect> TextBlockFinder::find(const QImage &grey, double textHeight, qint64 maximumBlockPixels)
{
    std::vector<QRect> leaves;
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
        return leaves;
    const double h = textHeight > 0 ? textHeight : 12.0;
    // Lines of a paragraph lie closer than this; windows, panes and paragraphs further apart.
    // Words lie closer than a column gap; table columns and windows side by side further apart.
    Cutter cutter{grey,
                  std::max(3, int(std::lround(1.2 * h))),
                  std::max(6, int(std::lround(2.5 * h))),
                  std::max(2, int(std::lround(0.3 * h))),
                  std::max(12, int(std::lround(2.5 * h))),
                  leaves};
    cutter.cut(grey.rect(), 0);

    std::vector<QRect> blocks;
    const int minimumHeight = std::max(8, int(std::lround(4 * h)));
    for (const QRect &leaf : leaves) {
        // The side of a frame or a long rule standing alone is no text.
        if ((leaf.width() < 0.35 * h && leaf.height() > 2.5 * h) || (leaf.height() < 0.35 * h && leaf.width() > 2.5 * h))
            continue;
        const qint64 pixels = qint64(leaf.width()) * leaf.height();
        if (maximumBlockPixels > 0 && pixels > maximumBlockPixels)
            cutter.split(leaf, int((pixels + maximumBlockPixels - 1) / maximumBlockPixels), minimumHeight, blocks);
        else
            blocks.push_back(leaf);
    }
    return blocks;
}

} // namespace kavelo
