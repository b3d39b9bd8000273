#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace kavelo {

// The bounding boxes of the connected ink components of a prepared grey image (8-bit, dark ink on
// white): pixels darker than `inkThreshold`, joined over the 4-neighbourhood by union-find over
// row runs. Used to measure the text size and to find runs of punctuation marks.
std::vector<QRect> inkComponentBoxes(const QImage &grey, int inkThreshold = 128);

} // namespace kavelo
