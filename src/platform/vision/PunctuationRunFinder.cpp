/*
 * Finds runs of repeated dots, bars and "=" pairs from the ink components' boxes alone.
 * componentsOf collects the boxes, and ComponentGrid buckets them by text height so that
 * neighbourhood queries stay cheap. find first turns each isolated dot, flat bar or matched bar
 * pair into a mark, then sorts the marks by centre and chains marks of one kind and size on one
 * line at an even pitch with empty gaps between them. Chains of at least minimumCount marks become
 * runs. erase whitens a run's marks, and text turns a run into one character per mark.
 */
#include "platform/vision/PunctuationRunFinder.h"

#include "platform/vision/InkComponents.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kavelo {

namespace {

constexpr int inkThreshold = 128;

struct Component
{
    QRect box;
};

std::vector<Component> componentsOf(const QImage &grey)
{
    std::vector<Component> components;
    for (const QRect &box : inkComponentBoxes(grey, inkThreshold))
        components.push_back({box});
    return components;
}

// Which components touch a rectangle, through a coarse grid of buckets.
class ComponentGrid
{
public:
    // The cell is at least 4 pixels, and rounding up keeps a last, partial column and row. Each
    // component is listed in every bucket its box covers: with a cell of 12, a box spanning x
    // 10..30 lands in columns 0, 1 and 2.
    ComponentGrid(const std::vector<Component> &components, QSize size, int cell)
        : m_components(components)
        , m_cell(std::max(4, cell))
        , m_columns((size.width() + m_cell - 1) / m_cell)
        , m_rows((size.height() + m_cell - 1) / m_cell)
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

    // Whether any component other than the excluded ones intersects the rectangle.
    bool occupied(const QRect &area, int excludedA, int excludedB = -1)
    {
        if (area.isEmpty())
            return false;
        // A component listed in several buckets is tested once per query: its stamp records the
        // query that last saw it, so nothing needs clearing between queries.
        ++m_generation;
        // Clamped so that areas reaching past the image, such as the strip above a mark on the top
        // row, only visit existing cells.
        const int r0 = std::max(0, area.top() / m_cell);
        const int r1 = std::min(m_rows - 1, area.bottom() / m_cell);
        const int c0 = std::max(0, area.left() / m_cell);
        const int c1 = std::min(m_columns - 1, area.right() / m_cell);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                for (int i : m_buckets[size_t(r * m_columns + c)]) {
                    if (i == excludedA || i == excludedB || m_stamp[size_t(i)] == m_generation)
                        continue;
                    m_stamp[size_t(i)] = m_generation;
                    if (m_components[size_t(i)].box.intersects(area))
                        return true;
                }
            }
        }
        return false;
    }

    // Components intersecting the rectangle, except one.
    std::vector<int> within(const QRect &area, int excluded)
    {
        std::vector<int> found;
        if (area.isEmpty())
            return found;
        ++m_generation;
        const int r0 = std::max(0, area.top() / m_cell);
        const int r1 = std::min(m_rows - 1, area.bottom() / m_cell);
        const int c0 = std::max(0, area.left() / m_cell);
        const int c1 = std::min(m_columns - 1, area.right() / m_cell);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                for (int i : m_buckets[size_t(r * m_columns + c)]) {
                    if (i == excluded || m_stamp[size_t(i)] == m_generation)
                        continue;
                    m_stamp[size_t(i)] = m_generation;
                    if (m_components[size_t(i)].box.intersects(area))
                        found.push_back(i);
                }
            }
        }
        return found;
    }

private:
    // Held by reference, so the components vector must outlive the grid.
    const std::vector<Component> &m_components;
    int m_cell;
    int m_columns;
    int m_rows;
    std::vector<std::vector<int>> m_buckets;
    std::vector<unsigned> m_stamp;
    unsigned m_generation = 0;
};

// The centre is the middle of the box's pixels: a box with left 10 and width 4 has cx 11.5.
struct Mark
{
    PunctuationRunFinder::Run::Mark kind;
    QRect box;
    double cx;
    double cy;
    int width;  // of one bar for double bars
    int height; // of one bar for double bars
};

// Within 30% of the larger value, and never less than 1: 10 and 7 are similar (tolerance 3), 10
// and 6 are not.
bool similar(int a, int b)
{
    return std::abs(a - b) <= std::max(1, int(std::lround(0.3 * std::max(a, b))));
}

} // namespace

std::vector<PunctuationRunFinder::Run> PunctuationRunFinder::find(const QImage &grey, double textHeight)
{
    std::vector<Run> runs;
    // Only 8-bit grey is handled, and a text height under 5, including the 0 of a failed estimate,
    // finds nothing.
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8 || textHeight < 5)
        return runs;
    const double H = textHeight;
    const std::vector<Component> components = componentsOf(grey);
    ComponentGrid grid(components, grey.size(), int(std::lround(H)));

    // Marks: small round dots and short flat bars that stand alone in their column (a dot with a
    // stem under it is an "i", two stacked dots a colon); two equal bars stacked close are "=".
    const double dotSize = std::max(2.0, 0.3 * H);
    // For H = 20 a dot is at most 6 pixels, a bar at most 4 high, and the empty strips above and
    // below reach 9 rows.
    const double barHeight = std::max(2.0, 0.2 * H);
    const int reach = std::max(2, int(std::lround(0.45 * H)));
    auto above = [&](const QRect &b) { return QRect(b.left(), b.top() - reach, b.width(), reach); };
    auto below = [&](const QRect &b) { return QRect(b.left(), b.bottom() + 1, b.width(), reach); };
    std::vector<Mark> marks;
    // Marks the lower bar of an "=" so it is not taken again as a bar of its own.
    std::vector<bool> paired(components.size(), false);
    for (size_t i = 0; i < components.size(); ++i) {
        if (paired[i])
            continue;
        const QRect &b = components[i].box;
        const int w = b.width();
        const int h = b.height();
        // Flat and wide but not longer than a glyph: for H = 20, a bar 3 high must be 6 to 22
        // wide.
        const bool bar = h <= barHeight && w >= std::max(3.0, 1.8 * h) && w <= 1.1 * H;
        // Small and roughly square, at most about twice as long as wide: 2×5 passes.
        const bool dot = !bar && w <= dotSize && h <= dotSize && std::max(w, h) <= 2 * std::min(w, h) + 1;
        if (!bar && !dot)
            continue;
        if (dot) {
            // Ink straight above or below means an "i" dot or a colon, not punctuation standing
            // alone.
            if (grid.occupied(above(b), int(i)) || grid.occupied(below(b), int(i)))
                continue;
            marks.push_back({Run::Mark::dot, b, b.left() + (w - 1) / 2.0, b.top() + (h - 1) / 2.0, w, h});
            continue;
        }
        // A bar: alone, or the upper half of an "=" whose lower bar matches it.
        if (grid.occupied(above(b), int(i)))
            continue;
        const std::vector<int> under = grid.within(below(b), int(i));
        if (under.empty()) {
            marks.push_back({Run::Mark::bar, b, b.left() + (w - 1) / 2.0, b.top() + (h - 1) / 2.0, w, h});
            continue;
        }
        // Several components underneath are ambiguous, so the bar is dropped.
        if (under.size() != 1)
            continue;
        const int j = under.front();
        const QRect &lower = components[size_t(j)].box;
        const int overlap = std::min(b.right(), lower.right()) - std::max(b.left(), lower.left()) + 1;
        // The lower bar must be flat too, of similar width, and overlap 70% of the wider bar:
        // widths 12 and 10 need 9 shared columns.
        if (lower.height() > barHeight || !similar(w, lower.width()) || overlap < 0.7 * std::max(w, lower.width()))
            continue;
        // The strip under the lower bar must be empty, ignoring both bars.
        if (grid.occupied(below(lower), j, int(i)))
            continue;
        paired[size_t(j)] = true;
        const QRect both = b.united(lower);
        // Width and height stay those of one bar, so runs compare bar sizes, not pair sizes.
        marks.push_back({Run::Mark::doubleBar, both, both.left() + (both.width() - 1) / 2.0,
                         both.top() + (both.height() - 1) / 2.0, w, h});
    }

    // Runs: marks of one kind and size on one line at an even pitch, with nothing in between.
    std::sort(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) { return a.cx < b.cx; });
    std::vector<bool> used(marks.size(), false);
    // For H = 20, centres may differ by 3 rows and steps must be 5 to 24 pixels.
    const double lineSlack = std::max(1.0, 0.15 * H);
    const double minimumPitch = std::max(2.5, 0.25 * H);
    const double maximumPitch = 1.2 * H;
    for (size_t start = 0; start < marks.size(); ++start) {
        if (used[start])
            continue;
        std::vector<size_t> chain{start};
        double pitch = 0;
        for (;;) {
            const Mark &last = marks[chain.back()];
            size_t next = marks.size();
            // Marks are sorted by cx, so the scan stops past the largest pitch and takes the
            // nearest eligible mark.
            for (size_t k = chain.back() + 1; k < marks.size() && marks[k].cx <= last.cx + maximumPitch + 1; ++k) {
                const Mark &m = marks[k];
                if (used[k] || m.kind != last.kind || std::abs(m.cy - last.cy) > lineSlack
                    || !similar(m.width, last.width) || !similar(m.height, last.height)
                    || m.box.left() <= last.box.right())
                    continue;
                const double step = m.cx - last.cx;
                if (step < minimumPitch || step > maximumPitch)
                    continue;
                // The first step fixes the pitch: with pitch 8, later steps must lie between 6.5
                // and 9.5.
                if (pitch > 0 && std::abs(step - pitch) > std::max(1.5, 0.2 * pitch))
                    continue;
                next = k;
                break;
            }
            if (next == marks.size())
                break;
            const Mark &m = marks[next];
            // Nothing else may sit between two marks of a run (letters spaced like dots).
            const int band = std::max(2, int(std::lround(0.5 * H)));
            // The columns strictly between the two boxes, band rows above and below the last
            // centre. Touching boxes give an empty gap, which counts as unoccupied.
            const QRect gap(last.box.right() + 1, int(std::floor(last.cy)) - band, m.box.left() - last.box.right() - 1,
                            2 * band + 1);
            // Ink in the gap ends the chain, but the marks gathered so far can still form a run.
            if (grid.occupied(gap, -1))
                break;
            if (pitch == 0)
                pitch = m.cx - last.cx;
            chain.push_back(next);
        }
        // Marks of a short chain stay unused and may start or join a later chain.
        if (int(chain.size()) < minimumCount)
            continue;
        Run run;
        run.mark = marks[start].kind;
        run.count = int(chain.size());
        run.firstCenterX = marks[chain.front()].cx;
        run.lastCenterX = marks[chain.back()].cx;
        // The average step: centres 10 and 40 over 4 marks give a pitch of 10.
        run.pitch = (run.lastCenterX - run.firstCenterX) / double(run.count - 1);
        for (size_t k : chain) {
            used[k] = true;
            run.box = run.box.united(marks[k].box);
            run.marks.push_back(marks[k].box);
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

void PunctuationRunFinder::erase(QImage &grey, const std::vector<Run> &runs)
{
    // One pixel more than the mark: its anti-aliased fringe would otherwise read as specks.
    for (const Run &run : runs) {
        for (const QRect &mark : run.marks) {
            // The area is clipped to the image, since a mark on the edge grows past it.
            const QRect area = mark.adjusted(-1, -1, 1, 1).intersected(grey.rect());
            for (int y = area.top(); y <= area.bottom(); ++y)
                std::fill_n(grey.scanLine(y) + area.left(), area.width(), uint8_t(255));
        }
    }
}

QString PunctuationRunFinder::text(const Run &run, bool lowUnderline)
{
    QChar mark;
    switch (run.mark) {
    case Run::Mark::dot:
        mark = QLatin1Char('.');
        break;
    case Run::Mark::doubleBar:
        mark = QLatin1Char('=');
        break;
    case Run::Mark::bar:
        mark = lowUnderline ? QLatin1Char('_') : QLatin1Char('-');
        break;
    }
    // One character for each mark of the run.
    return QString(run.count, mark);
}

} // namespace kavelo
