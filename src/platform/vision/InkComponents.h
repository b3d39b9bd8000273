#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace kavelo {

// The bounding boxes of the connected ink components of a prepared grey image (8-bit, dark ink on
// white): pixels darker than `inkThreshold`, joined over the 4-neighbourhood by union-find over
// row runs. Used to measure the text size and to find runs of punctuation marks.
std::vector<QRect> inkComponentBoxes(const QImage &grey, int inkThreshold = 128);

// The same components with a label per pixel, for the analyses that need each component's shape.
struct InkComponentMap
{
    struct Component
    {
        QRect box;
        int area = 0; // ink pixels
    };
    int width = 0;
    int height = 0;
    std::vector<int> labels; // row-major, -1 where there is no ink
    std::vector<Component> components;

    int at(int x, int y) const { return labels[size_t(y) * size_t(width) + size_t(x)]; }
};

InkComponentMap labelInkComponents(const QImage &grey, int inkThreshold = 128);

} // namespace kavelo
