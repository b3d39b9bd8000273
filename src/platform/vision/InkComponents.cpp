/*
 * Finds 4-connected groups of pixels darker than the threshold. labelledRuns scans row by row,
 * cuts each row into runs of ink, gives each run its own label and unions it with every
 * overlapping run of the row above, then resolves every run to its root. labelInkComponents turns
 * those roots into dense component indices in first-seen order, growing each component's box and
 * area and writing its index into the per-pixel label map; inkComponentBoxes keeps only the boxes.
 */
#include "platform/vision/InkComponents.h"

#include <algorithm>
#include <cstdint>

namespace kavelo {

namespace {

struct Run
{
    // x1 is inclusive, so a run covers x1 - x0 + 1 pixels.
    int y, x0, x1, label;
};

// Union-find over the ink runs of every row; each run ends up with its component's root label.
std::vector<Run> labelledRuns(const QImage &grey, int inkThreshold, std::vector<int> &parent)
{
    const int w = grey.width();
    const int h = grey.height();
    auto find = [&](int i) {
        while (parent[size_t(i)] != i) {
            // Path halving: each step points a node at its grandparent, keeping later finds short.
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    };
    std::vector<Run> runs;
    size_t previousBegin = 0;
    size_t previousEnd = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = grey.constScanLine(y);
        const size_t currentBegin = runs.size();
        for (int x = 0; x < w;) {
            if (row[x] >= inkThreshold) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < w && row[x] < inkThreshold)
                ++x;
            // Every run starts as its own set; the label is its index in parent.
            const int label = int(parent.size());
            parent.push_back(label);
            runs.push_back({y, x0, x - 1, label});
        }
        size_t p = previousBegin;
        for (size_t r = currentBegin; r < runs.size(); ++r) {
            // Runs of both rows are in left-to-right order, so p only moves forward across the
            // current row's runs.
            while (p < previousEnd && runs[p].x1 < runs[r].x0)
                ++p;
            // Runs join only when they share a column: a run ending at x 4 above one starting at x
            // 5 touches diagonally and stays apart.
            for (size_t q = p; q < previousEnd && runs[q].x0 <= runs[r].x1; ++q) {
                const int a = find(runs[r].label);
                const int b = find(runs[q].label);
                if (a != b)
                    parent[size_t(std::max(a, b))] = std::min(a, b);
            }
        }
        previousBegin = currentBegin;
        previousEnd = runs.size();
    }
    for (Run &run : runs)
        run.label = find(run.label);
    return runs;
}

} // namespace

std::vector<QRect> inkComponentBoxes(const QImage &grey, int inkThreshold)
{
    std::vector<QRect> boxes;
    for (const InkComponentMap::Component &component : labelInkComponents(grey, inkThreshold).components)
        boxes.push_back(component.box);
    return boxes;
}

InkComponentMap labelInkComponents(const QImage &grey, int inkThreshold)
{
    InkComponentMap map;
    map.width = grey.width();
    map.height = grey.height();
    map.labels.assign(size_t(map.width) * size_t(map.height), -1);
    std::vector<int> parent;
    const std::vector<Run> runs = labelledRuns(grey, inkThreshold, parent);
    // Maps each root label to a dense index, assigned in the order roots are first met, top row
    // first.
    std::vector<int> compact(parent.size(), -1);
    for (const Run &run : runs) {
        int &index = compact[size_t(run.label)];
        if (index < 0) {
            index = int(map.components.size());
            map.components.push_back({QRect(run.x0, run.y, run.x1 - run.x0 + 1, 1), 0});
        }
        InkComponentMap::Component &component = map.components[size_t(index)];
        component.box = component.box.united(QRect(run.x0, run.y, run.x1 - run.x0 + 1, 1));
        component.area += run.x1 - run.x0 + 1;
        std::fill_n(map.labels.begin() + long(size_t(run.y) * size_t(map.width) + size_t(run.x0)), run.x1 - run.x0 + 1,
                    index);
    }
    return map;
}

} // namespace kavelo
