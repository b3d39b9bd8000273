#include "platform/vision/NonTextMarkFinder.h"

#include "platform/vision/InkComponents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavelo {

namespace {

constexpr int inkThreshold = 128;

// A component's outline, row by row and column by column: where its ink starts and ends and in
// how many runs it lies.
struct Profile
{
    std::vector<int> rowFirst, rowLast, rowRuns; // per row of the box; first = -1 for an empty row
    std::vector<int> columnFirst, columnLast, columnRuns;
};

Profile profileOf(const InkComponentMap &map, int label, const QRect &box)
{
    Profile p;
    const int w = box.width();
    const int h = box.height();
    p.rowFirst.assign(size_t(h), -1);
    p.rowLast.assign(size_t(h), -1);
    p.rowRuns.assign(size_t(h), 0);
    p.columnFirst.assign(size_t(w), -1);
    p.columnLast.assign(size_t(w), -1);
    p.columnRuns.assign(size_t(w), 0);
    std::vector<bool> previousRow(size_t(w), false);
    for (int y = 0; y < h; ++y) {
        bool inRun = false;
        for (int x = 0; x < w; ++x) {
            const bool ink = map.at(box.left() + x, box.top() + y) == label;
            if (ink) {
                if (p.rowFirst[size_t(y)] < 0)
                    p.rowFirst[size_t(y)] = x;
                p.rowLast[size_t(y)] = x;
                if (!inRun)
                    ++p.rowRuns[size_t(y)];
                if (p.columnFirst[size_t(x)] < 0)
                    p.columnFirst[size_t(x)] = y;
                p.columnLast[size_t(x)] = y;
                if (!previousRow[size_t(x)])
                    ++p.columnRuns[size_t(x)];
            }
            inRun = ink;
            previousRow[size_t(x)] = ink;
        }
    }
    return p;
}

// Whether every side of the box is a straight edge of ink: nearly every row starts and ends, and
// every column starts and ends, within a thin band at the box's border.
bool straightSides(const Profile &p, int w, int h)
{
    const int bandX = std::max(1, int(std::lround(0.15 * w)));
    const int bandY = std::max(1, int(std::lround(0.15 * h)));
    int rowsAtEdges = 0;
    for (int y = 0; y < h; ++y)
        rowsAtEdges += p.rowFirst[size_t(y)] >= 0 && p.rowFirst[size_t(y)] < bandX && p.rowLast[size_t(y)] >= w - bandX;
    int columnsAtEdges = 0;
    for (int x = 0; x < w; ++x)
        columnsAtEdges += p.columnFirst[size_t(x)] >= 0 && p.columnFirst[size_t(x)] < bandY
            && p.columnLast[size_t(x)] >= h - bandY;
    return rowsAtEdges >= 0.85 * h && columnsAtEdges >= 0.85 * w;
}

// Whether the middle of the box (30 % in from every side) holds none of the component's ink.
bool hollowMiddle(const InkComponentMap &map, int label, const QRect &box)
{
    const int insetX = int(std::ceil(0.3 * box.width()));
    const int insetY = int(std::ceil(0.3 * box.height()));
    for (int y = box.top() + insetY; y <= box.bottom() - insetY; ++y)
        for (int x = box.left() + insetX; x <= box.right() - insetX; ++x)
            if (map.at(x, y) == label)
                return false;
    return box.width() > 2 * insetX && box.height() > 2 * insetY;
}

// A solid triangle (submenu arrow, combo-box or disclosure triangle): one run per row and per
// column, and along one axis the runs shrink steadily from the full size at one end to a point at
// the other, about half way in the middle.
bool triangle(const Profile &p, int w, int h)
{
    for (int runs : p.rowRuns)
        if (runs > 1)
            return false;
    for (int runs : p.columnRuns)
        if (runs > 1)
            return false;
    auto tapers = [](const std::vector<int> &first, const std::vector<int> &last, int full) {
        const int n = int(first.size());
        if (n < 4)
            return false;
        auto extent = [&](int i) { return first[size_t(i)] < 0 ? 0 : last[size_t(i)] - first[size_t(i)] + 1; };
        const double start = std::max(extent(0), extent(1));
        const double end = std::max(extent(n - 1), extent(n - 2));
        const double middle = extent(n / 2);
        const double wide = std::max(start, end);
        const double narrow = std::min(start, end);
        return wide >= 0.75 * full && narrow <= 0.4 * full && middle >= 0.3 * full && middle <= 0.75 * full;
    };
    return tapers(p.rowFirst, p.rowLast, w) || tapers(p.columnFirst, p.columnLast, h);
}

// Which components touch a rectangle, through a coarse grid of buckets.
class Buckets
{
public:
    Buckets(const std::vector<InkComponentMap::Component> &components, int width, int height, int cell)
        : m_components(components)
        , m_cell(std::max(8, cell))
        , m_columns((width + m_cell - 1) / m_cell)
        , m_rows((height + m_cell - 1) / m_cell)
        , m_buckets(size_t(std::max(1, m_columns * m_rows)))
        , m_stamp(components.size(), 0)
    {
        for (size_t i = 0; i < components.size(); ++i) {
            const QRect &b = components[i].box;
            for (int r = b.top() / m_cell; r <= b.bottom() / m_cell; ++r)
                for (int c = b.left() / m_cell; c <= b.right() / m_cell; ++c)
                    m_buckets[size_t(r * m_columns + c)].push_back(int(i));
        }
    }

    std::vector<size_t> intersecting(const QRect &area)
    {
        std::vector<size_t> found;
        ++m_generation;
        const int r0 = std::max(0, area.top() / m_cell);
        const int r1 = std::min(m_rows - 1, area.bottom() / m_cell);
        const int c0 = std::max(0, area.left() / m_cell);
        const int c1 = std::min(m_columns - 1, area.right() / m_cell);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                for (int i : m_buckets[size_t(r * m_columns + c)]) {
                    if (m_stamp[size_t(i)] == m_generation)
                        continue;
                    m_stamp[size_t(i)] = m_generation;
                    if (m_components[size_t(i)].box.intersects(area))
                        found.push_back(size_t(i));
                }
            }
        }
        return found;
    }

private:
    const std::vector<InkComponentMap::Component> &m_components;
    int m_cell;
    int m_columns;
    int m_rows;
    std::vector<std::vector<int>> m_buckets;
    std::vector<unsigned> m_stamp;
    unsigned m_generation = 0;
};

} // namespace

std::vector<NonTextMarkFinder::Mark> NonTextMarkFinder::find(const QImage &grey, double textHeight)
{
    std::vector<Mark> marks;
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8 || textHeight < 5)
        return marks;
    const double H = textHeight;
    const InkComponentMap map = labelInkComponents(grey, inkThreshold);
    const auto &components = map.components;
    std::vector<bool> taken(components.size(), false);
    Buckets buckets(components, map.width, map.height, int(std::lround(2 * H)));

    auto contained = [&](const QRect &outer, size_t self) {
        // Components lying wholly inside another's box: a tick in a check box, a radio's dot.
        std::vector<size_t> inside;
        for (size_t j : buckets.intersecting(outer))
            if (j != self && outer.contains(components[j].box))
                inside.push_back(j);
        return inside;
    };

    // Components whose vertical middle lies within a component's rows, within a few text heights.
    auto rowNeighbours = [&](size_t i, double reach) {
        const QRect &box = components[i].box;
        const QRect area = box.adjusted(-int(reach), 0, int(reach), 0);
        std::vector<size_t> found;
        for (size_t j : buckets.intersecting(area)) {
            const QRect &other = components[j].box;
            if (j == i || other.height() < 0.3 * H)
                continue;
            const int middle = other.center().y();
            if (middle >= box.top() && middle <= box.bottom())
                found.push_back(j);
        }
        return found;
    };
    // The height of the tallest letters beside a component. The row's other controls of the same
    // size and shape (the other buttons of a radio group) are no letters.
    auto rowHeight = [&](size_t i) {
        const QRect &box = components[i].box;
        int tallest = 0;
        for (size_t j : rowNeighbours(i, 6 * H)) {
            const QRect &other = components[j].box;
            if (box.contains(other))
                continue;
            const bool alike = std::abs(other.width() - box.width()) <= 0.15 * box.width()
                && std::abs(other.height() - box.height()) <= 0.15 * box.height() && hollowMiddle(map, int(j), other);
            if (!alike)
                tallest = std::max(tallest, other.height());
        }
        return double(tallest);
    };
    // The horizontal gap to the nearest component of its row.
    auto gapAround = [&](size_t i) {
        const QRect &box = components[i].box;
        double gap = 6 * H;
        for (size_t j : rowNeighbours(i, 6 * H)) {
            const QRect &other = components[j].box;
            if (box.contains(other))
                continue;
            const int apart = std::max(other.left() - box.right() - 1, box.left() - other.right() - 1);
            gap = std::min(gap, double(std::max(0, apart)));
        }
        return gap;
    };

    for (size_t i = 0; i < components.size(); ++i) {
        if (taken[i])
            continue;
        const QRect &box = components[i].box;
        const int w = box.width();
        const int h = box.height();
        const double aspect = double(w) / double(h);
        const double fill = double(components[i].area) / (double(w) * double(h));
        const int small = std::min(w, h);
        const int large = std::max(w, h);
        if (large > 8 * H || small < 0.3 * H)
            continue;

        // Filled discs and squares: knobs, bullets, ticked check boxes, avatars.
        if (fill >= 0.7 && aspect >= 0.6 && aspect <= 1.7 && small >= 0.85 * H && large <= 4 * H
            && gapAround(i) >= 0.3 * H) {
            marks.push_back({Mark::Kind::solid, box});
            taken[i] = true;
            continue;
        }
        if (large <= 3 * H && aspect >= 0.75 && aspect <= 1.33 && small >= 0.85 * H
            && hollowMiddle(map, int(i), box)) {
            const Profile profile = profileOf(map, int(i), box);
            const std::vector<size_t> inside = contained(box, i);
            // An empty or ticked check box: a square frame.
            const bool square = straightSides(profile, w, h);
            // A radio button: a ring holding a centred dot, or an empty ring taller than the
            // letters of its row.
            const bool dotted = std::any_of(inside.begin(), inside.end(), [&](size_t j) {
                const QRect &dot = components[j].box;
                return dot.width() >= 0.25 * w && dot.height() >= 0.25 * h
                    && std::abs(dot.center().x() - box.center().x()) <= 0.15 * w + 1
                    && std::abs(dot.center().y() - box.center().y()) <= 0.15 * h + 1;
            });
            const bool ring = !square && (dotted || h > 1.1 * rowHeight(i));
            if ((square || ring) && gapAround(i) >= 0.3 * H) {
                marks.push_back({square ? Mark::Kind::box : Mark::Kind::ring, box});
                taken[i] = true;
                for (size_t j : inside)
                    taken[j] = true;
                continue;
            }
        }
        // A triangle stands apart from the words of its row (a submenu arrow at the row's end).
        if (large <= 1.5 * H && large >= 0.5 * H && fill >= 0.35 && fill <= 0.7 && aspect >= 0.45 && aspect <= 2.2
            && triangle(profileOf(map, int(i), box), w, h) && gapAround(i) >= 1.5 * H) {
            marks.push_back({Mark::Kind::triangle, box});
            taken[i] = true;
            continue;
        }
    }

    // Frames (after the check boxes, which are small frames themselves, and before the icons,
    // which a field's or a button's frame would otherwise be taken for, text and all): the borders
    // of fields, buttons and group boxes, thin throughout. The recogniser reads their sides as "|"
    // or "_"; only the sides are marked, as thin bands, so the text inside stays.
    const double thin = std::max(2.0, 0.2 * H);
    const int band = int(std::ceil(thin));
    for (size_t i = 0; i < components.size(); ++i) {
        if (taken[i])
            continue;
        const QRect &box = components[i].box;
        const int w = box.width();
        const int h = box.height();
        if (w >= 4 * H && h >= 1.5 * H && components[i].area <= 2.2 * (w + h) * thin
            && hollowMiddle(map, int(i), box) && straightSides(profileOf(map, int(i), box), w, h)) {
            marks.push_back({Mark::Kind::frameSide, QRect(box.left(), box.top(), w, band)});
            marks.push_back({Mark::Kind::frameSide, QRect(box.left(), box.bottom() - band + 1, w, band)});
            marks.push_back({Mark::Kind::frameSide, QRect(box.left(), box.top(), band, h)});
            marks.push_back({Mark::Kind::frameSide, QRect(box.right() - band + 1, box.top(), band, h)});
            taken[i] = true;
        }
    }

    // Tall shapes standing alone: an icon beside a row has no neighbours of its own height, a
    // heading's letters do.
    for (size_t i = 0; i < components.size(); ++i) {
        if (taken[i])
            continue;
        const QRect &box = components[i].box;
        const int h = box.height();
        if (h < 1.8 * H || h > 8 * H || box.width() < 0.3 * h)
            continue;
        const QRect around = box.adjusted(-2 * h, 0, 2 * h, 0);
        bool alone = true;
        for (size_t j : buckets.intersecting(around)) {
            if (j == i || !alone)
                continue;
            const QRect &other = components[j].box;
            if (other.height() < 0.6 * h)
                continue;
            const int overlap = std::min(other.bottom(), box.bottom()) - std::max(other.top(), box.top()) + 1;
            alone = overlap < 0.5 * h;
        }
        if (alone) {
            marks.push_back({Mark::Kind::icon, box});
            taken[i] = true;
            for (size_t j : contained(box, i))
                taken[j] = true;
        }
    }

    // Specks standing alone: what is left of a shape's anti-aliased corners. A full stop, the dot
    // of an i or a separator dot always has a letter within a space's width or so.
    const int speckLength = std::max(2, int(std::lround(0.35 * H)));
    const int speckWidth = std::max(2, int(std::lround(0.15 * H)));
    const int clearance = int(std::lround(0.8 * H));
    for (size_t i = 0; i < components.size(); ++i) {
        const QRect &box = components[i].box;
        if (taken[i] || std::max(box.width(), box.height()) > speckLength
            || std::min(box.width(), box.height()) > speckWidth)
            continue;
        const QRect around = box.adjusted(-clearance, -clearance, clearance, clearance);
        bool alone = true;
        for (size_t j : buckets.intersecting(around))
            alone = alone && (j == i || taken[j]);
        if (alone) {
            marks.push_back({Mark::Kind::speck, box});
            taken[i] = true;
        }
    }
    return marks;
}

void NonTextMarkFinder::erase(QImage &grey, const std::vector<Mark> &marks)
{
    // One pixel more than the mark: its anti-aliased fringe would otherwise read as specks.
    for (const Mark &mark : marks) {
        const QRect area = mark.box.adjusted(-1, -1, 1, 1).intersected(grey.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::fill_n(grey.scanLine(y) + area.left(), area.width(), uint8_t(255));
    }
}

} // namespace kavelo
