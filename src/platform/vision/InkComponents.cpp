#include "platform/vision/InkComponents.h"

#include <algorithm>
#include <cstdint>

namespace kavelo {

std::vector<QRect> inkComponentBoxes(const QImage &grey, int inkThreshold)
{
    const int w = grey.width();
    const int h = grey.height();
    std::vector<int> parent;
    std::vector<int> top, bottom, left, right;
    auto find = [&](int i) {
        while (parent[size_t(i)] != i) {
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    };
    struct Run
    {
        int x0, x1, label;
    };
    std::vector<Run> previous, current;
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = grey.constScanLine(y);
        current.clear();
        for (int x = 0; x < w;) {
            if (row[x] >= inkThreshold) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < w && row[x] < inkThreshold)
                ++x;
            const int label = int(parent.size());
            parent.push_back(label);
            top.push_back(y);
            bottom.push_back(y);
            left.push_back(x0);
            right.push_back(x - 1);
            current.push_back({x0, x - 1, label});
        }
        size_t p = 0;
        for (const Run &run : current) {
            while (p < previous.size() && previous[p].x1 < run.x0)
                ++p;
            for (size_t q = p; q < previous.size() && previous[q].x0 <= run.x1; ++q) {
                const int a = find(run.label);
                const int b = find(previous[q].label);
                if (a != b) {
                    parent[size_t(a)] = b;
                    top[size_t(b)] = std::min(top[size_t(b)], top[size_t(a)]);
                    bottom[size_t(b)] = std::max(bottom[size_t(b)], bottom[size_t(a)]);
                    left[size_t(b)] = std::min(left[size_t(b)], left[size_t(a)]);
                    right[size_t(b)] = std::max(right[size_t(b)], right[size_t(a)]);
                }
            }
        }
        std::swap(previous, current);
    }
    std::vector<QRect> boxes;
    for (size_t i = 0; i < parent.size(); ++i)
        if (find(int(i)) == int(i))
            boxes.push_back(QRect(QPoint(left[i], top[i]), QPoint(right[i], bottom[i])));
    return boxes;
}

} // namespace kavelo
