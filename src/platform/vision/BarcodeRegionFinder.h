#pragma once

#include <QImage>
#include <QList>
#include <QPolygon>
#include <QRect>

namespace kavelo {

// Proposes the places in a screenshot where a code may sit, so that zxing can be pointed at each
// one: its Aztec and Data Matrix detectors only look around the centre of what they are given, and
// small or framed linear codes need a closer look than a scan of the whole image gives them.
//
// Works on a grid of small cells, each classed by its edges: matrix texture (edges across both
// axes), bars (edges across one axis only) or plain. Connected cells of one class form a candidate;
// matrix candidates must be about half dark, which tells a code from text (mostly background) and
// from a filled shape. Areas of codes already read are left out, so a code beside one that was read
// is found on its own. Pure image analysis, no state; any thread may call it.
class BarcodeRegionFinder
{
public:
    struct Region
    {
        enum class Kind { matrix, horizontalBars, verticalBars };
        Kind kind = Kind::matrix;
        QRect area;               // the textured area, without quiet zone
        double moduleSize = 0;    // estimated module (matrix) or average element (bars) width, in pixels
    };

    // `grey` is an 8-bit grey image; `known` are outlines of codes already read.
    static QList<Region> find(const QImage &grey, const QList<QPolygon> &known, int maximumRegions);
};

} // namespace kavelo
