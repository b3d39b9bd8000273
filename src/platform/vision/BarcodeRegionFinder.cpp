#include "platform/vision/BarcodeRegionFinder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kavelo {

namespace {

constexpr int edgeContrast = 28; // grey steps between neighbours that count as an edge

enum CellClass : uint8_t { plain = 0, texture = 1, verticalBars = 2, horizontalBars = 3, excluded = 4 };

struct Cells
{
    int size = 0;
    int columns = 0;
    int rows = 0;
    std::vector<uint8_t> kind;
    std::vector<uint16_t> acrossEdges; // edges met walking along a row (bars standing upright)
    std::vector<uint16_t> downEdges;   // edges met walking down a column
    std::vector<uint8_t> lowest;
    std::vector<uint8_t> highest;

    size_t at(int x, int y) const { return size_t(y) * size_t(columns) + size_t(x); }
    void resize(int c, int r)
    {
        columns = c;
        rows = r;
        const size_t count = size_t(c) * size_t(r);
        kind.assign(count, plain);
        acrossEdges.assign(count, 0);
        downEdges.assign(count, 0);
        lowest.assign(count, 255);
        highest.assign(count, 0);
    }
};

// Edge counts and grey range of each `size`-pixel cell, measured on the image.
Cells measure(const QImage &grey, int size)
{
    Cells cells;
    cells.size = size;
    cells.resize(grey.width() / size, grey.height() / size);
    const int height = cells.rows * size;
    for (int y = 0; y < height; ++y) {
        const uchar *row = grey.constScanLine(y);
        const uchar *below = y + 1 < grey.height() ? grey.constScanLine(y + 1) : row;
        const size_t base = size_t(y / size) * size_t(cells.columns);
        for (int column = 0; column < cells.columns; ++column) {
            const size_t c = base + size_t(column);
            int across = 0;
            int down = 0;
            uchar lowest = cells.lowest[c];
            uchar highest = cells.highest[c];
            for (int x = column * size; x < column * size + size; ++x) {
                const uchar v = row[x];
                if (x + 1 < grey.width() && std::abs(int(row[x + 1]) - int(v)) >= edgeContrast)
                    ++across;
                if (std::abs(int(below[x]) - int(v)) >= edgeContrast)
                    ++down;
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
            cells.acrossEdges[c] = uint16_t(cells.acrossEdges[c] + across);
            cells.downEdges[c] = uint16_t(cells.downEdges[c] + down);
            cells.lowest[c] = lowest;
            cells.highest[c] = highest;
        }
    }
    return cells;
}

// The same measures for cells twice as large, from the smaller ones.
Cells doubled(const Cells &fine)
{
    Cells cells;
    cells.size = fine.size * 2;
    cells.resize(fine.columns / 2, fine.rows / 2);
    for (int y = 0; y < cells.rows; ++y) {
        for (int x = 0; x < cells.columns; ++x) {
            const size_t c = cells.at(x, y);
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const size_t f = fine.at(2 * x + dx, 2 * y + dy);
                    cells.acrossEdges[c] = uint16_t(cells.acrossEdges[c] + fine.acrossEdges[f]);
                    cells.downEdges[c] = uint16_t(cells.downEdges[c] + fine.downEdges[f]);
                    cells.lowest[c] = std::min(cells.lowest[c], fine.lowest[f]);
                    cells.highest[c] = std::max(cells.highest[c], fine.highest[f]);
                }
            }
        }
    }
    return cells;
}

void classify(Cells &cells)
{
    // Edge counts scale with the cell side: at least one edge every other line means texture.
    const int least = std::max(2, cells.size / 2);
    for (size_t c = 0; c < cells.kind.size(); ++c) {
        cells.kind[c] = plain;
        if (cells.highest[c] - cells.lowest[c] < 40)
            continue;
        const int across = cells.acrossEdges[c];
        const int down = cells.downEdges[c];
        if (across >= least && down >= least && across <= 6 * down && down <= 6 * across)
            cells.kind[c] = texture;
        else if (across >= least + 1 && 4 * down <= across)
            cells.kind[c] = verticalBars;
        else if (down >= least + 1 && 4 * across <= down)
            cells.kind[c] = horizontalBars;
        else if (across >= least && down >= least)
            cells.kind[c] = texture;
    }
}

// Codes already read leave the map. A linear code's outline is often only the rows zxing read it
// on, so bar cells joined to it go as well, as far as half the code's length from its outline.
void exclude(Cells &cells, const QList<QPolygon> &known)
{
    std::vector<size_t> stack;
    for (const QPolygon &outline : known) {
        const QRect read = outline.boundingRect();
        const QRect box = read.adjusted(-cells.size, -cells.size, cells.size, cells.size);
        const int reach = std::max(read.width(), read.height()) / 2;
        const QRect limit = read.adjusted(-reach, -reach, reach, reach);
        auto cellIndex = [&](int x, int y) { return cells.at(x, y); };
        const int x0 = std::max(0, box.left() / cells.size);
        const int y0 = std::max(0, box.top() / cells.size);
        const int x1 = std::min(cells.columns - 1, box.right() / cells.size);
        const int y1 = std::min(cells.rows - 1, box.bottom() / cells.size);
        stack.clear();
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const size_t c = cellIndex(x, y);
                if (cells.kind[c] == verticalBars || cells.kind[c] == horizontalBars)
                    stack.push_back(c);
                cells.kind[c] = excluded;
            }
        }
        while (!stack.empty()) {
            const size_t c = stack.back();
            stack.pop_back();
            const int x = int(c % size_t(cells.columns));
            const int y = int(c / size_t(cells.columns));
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= cells.columns || ny >= cells.rows
                        || !limit.intersects(QRect(nx * cells.size, ny * cells.size, cells.size, cells.size)))
                        continue;
                    const size_t n = cellIndex(nx, ny);
                    if (cells.kind[n] == verticalBars || cells.kind[n] == horizontalBars) {
                        cells.kind[n] = excluded;
                        stack.push_back(n);
                    }
                }
            }
        }
    }
}

struct Component
{
    QRect cells; // in cell units
    int count = 0;
    long across = 0;
    long down = 0;
};

// Connected cells of the classes in `kinds` (a bit per class). `reachX`/`reachY` let a component
// bridge that many other cells, which the wide spaces of a linear code leave.
std::vector<Component> components(const Cells &cells, unsigned kinds, int reachX, int reachY)
{
    auto wanted = [&](size_t c) { return (kinds >> cells.kind[c]) & 1U; };
    std::vector<Component> found;
    std::vector<uint8_t> seen(cells.kind.size(), 0);
    std::vector<size_t> stack;
    for (size_t start = 0; start < cells.kind.size(); ++start) {
        if (!wanted(start) || seen[start])
            continue;
        seen[start] = 1;
        stack.assign(1, start);
        Component component;
        int minX = cells.columns, minY = cells.rows, maxX = -1, maxY = -1;
        while (!stack.empty()) {
            const size_t c = stack.back();
            stack.pop_back();
            const int x = int(c % size_t(cells.columns));
            const int y = int(c / size_t(cells.columns));
            ++component.count;
            component.across += cells.acrossEdges[c];
            component.down += cells.downEdges[c];
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            for (int dy = -reachY; dy <= reachY; ++dy) {
                for (int dx = -reachX; dx <= reachX; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= cells.columns || ny >= cells.rows)
                        continue;
                    const size_t n = cells.at(nx, ny);
                    if (wanted(n) && !seen[n]) {
                        seen[n] = 1;
                        stack.push_back(n);
                    }
                }
            }
        }
        component.cells = QRect(QPoint(minX, minY), QPoint(maxX, maxY));
        found.push_back(component);
    }
    return found;
}

struct Tone
{
    double darkShare = 0; // share of pixels below the midpoint of the area's grey range
    int contrast = 0;
};

// The area's grey range (between its 5th and 95th percentiles) and the share of dark pixels.
Tone toneOf(const QImage &grey, const QRect &area)
{
    std::array<int, 256> histogram{};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x)
            ++histogram[row[x]];
    }
    const long total = long(area.width()) * long(area.height());
    auto percentile = [&](double share) {
        long seen = 0;
        for (int v = 0; v < 256; ++v) {
            seen += histogram[size_t(v)];
            if (double(seen) >= share * double(total))
                return v;
        }
        return 255;
    };
    const int low = percentile(0.05);
    const int high = percentile(0.95);
    const int middle = (low + high) / 2;
    long dark = 0;
    for (int v = 0; v < middle; ++v)
        dark += histogram[size_t(v)];
    Tone tone;
    tone.contrast = high - low;
    tone.darkShare = total > 0 ? double(dark) / double(total) : 0;

    return tone;
}

QRect pixelsOf(const Cells &cells, const QRect &cellArea)
{
    return QRect(cellArea.x() * cells.size, cellArea.y() * cells.size, cellArea.width() * cells.size,
                 cellArea.height() * cells.size);
}

struct Scored
{
    BarcodeRegionFinder::Region region;
    double score = 0;
};

// The same place found on both grids: keep the better of the two.
void addUnlessKnown(std::vector<Scored> &list, Scored candidate)
{
    const QRect &area = candidate.region.area;
    for (Scored &other : list) {
        const QRect common = other.region.area.intersected(area);
        const long smaller = std::min(long(area.width()) * area.height(),
                                      long(other.region.area.width()) * other.region.area.height());
        if (!common.isEmpty() && 2 * long(common.width()) * common.height() >= smaller) {
            if (candidate.score > other.score)
                other = candidate;
            return;
        }
    }
    list.push_back(candidate);
}

} // namespace

QList<BarcodeRegionFinder::Region> BarcodeRegionFinder::find(const QImage &grey, const QList<QPolygon> &known,
                                                            int maximumRegions)
{
    Q_ASSERT(grey.format() == QImage::Format_Grayscale8);
    const QRect bounds(0, 0, grey.width(), grey.height());
    std::vector<Scored> matrices;
    std::vector<Scored> bars;
    // Fine cells find codes with small modules and keep a code apart from text close by; coarse
    // cells find codes whose modules are too large for a fine cell to see an edge in.
    Cells cells = measure(grey, 4);
    for (int round = 0; round < 3; ++round) {
        if (round > 0)
            cells = doubled(cells);
        if (cells.kind.empty())
            break;
        classify(cells);
        exclude(cells, known);

        // Small modules give a cell edges on one axis as often as on both: a code is any run of
        // busy cells whose edges, all told, go both ways.
        constexpr unsigned busy = (1U << texture) | (1U << verticalBars) | (1U << horizontalBars);
        for (const Component &c : components(cells, busy, 1, 1)) {
            const QRect area = pixelsOf(cells, c.cells).intersected(bounds);
            const int w = area.width();
            const int h = area.height();
            if (w < 18 || h < 18 || w > 3 * h || h > 3 * w)
                continue;
            const double fill = double(c.count) / double(c.cells.width() * c.cells.height());
            if (fill < 0.45 || c.across > 3 * c.down || c.down > 3 * c.across)
                continue;
            const double moduleSize = double(w) * double(h) / double(std::max(1L, c.across + c.down));
            if (std::min(w, h) < 8 * moduleSize)
                continue; // fewer modules across than the smallest code has
            const Tone tone = toneOf(grey, area);
            // A code is about half dark; text is mostly ground, a filled shape mostly ink.
            if (tone.contrast < 40 || tone.darkShare < 0.3 || tone.darkShare > 0.7)
                continue;
            Scored s;
            s.region = {Region::Kind::matrix, area, moduleSize};
            s.score = fill * (1.0 - std::abs(tone.darkShare - 0.5));
            addUnlessKnown(matrices, s);
        }

        for (const uint8_t kind : {uint8_t(verticalBars), uint8_t(horizontalBars)}) {
            const bool upright = kind == verticalBars;
            for (const Component &c : components(cells, 1U << kind, upright ? 3 : 1, upright ? 1 : 3)) {
                const QRect area = pixelsOf(cells, c.cells).intersected(bounds);
                const int along = upright ? area.width() : area.height();
                const int across = upright ? area.height() : area.width();
                if (along < 40 || across < 10)
                    continue;
                const double fill = double(c.count) / double(c.cells.width() * c.cells.height());
                if (fill < 0.4)
                    continue;
                const Tone tone = toneOf(grey, area);
                if (tone.contrast < 40 || tone.darkShare < 0.2 || tone.darkShare > 0.8)
                    continue;
                const long edges = upright ? c.across : c.down;
                const double element = double(along) * double(across) / double(std::max(1L, edges));
                if (along < 15 * element)
                    continue; // too few bars for any linear code
                Scored s;
                s.region = {upright ? Region::Kind::verticalBars : Region::Kind::horizontalBars, area, element};
                s.score = fill * double(along);
                addUnlessKnown(bars, s);
            }
        }
    }

    auto best = [maximumRegions](std::vector<Scored> &list) {
        std::stable_sort(list.begin(), list.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
        if (list.size() > size_t(maximumRegions))
            list.resize(size_t(maximumRegions));
    };
    best(matrices);
    best(bars);
    QList<Region> regions;
    for (const Scored &s : matrices)
        regions.append(s.region);
    for (const Scored &s : bars)
        regions.append(s.region);
    return regions;
}

} // namespace kavelo
