#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace kavelo {

// Cuts a whole screen into blocks of text that can be read apart: windows, columns, panes and the
// cells of a wide layout. The recogniser reads a block as rows running across it, so rows of two
// windows side by side would be merged into one line of nonsense; read apart, each block's rows
// stay whole and the blocks can be read in parallel. Works on a normalised grey image (dark ink on
// white) by recursive cuts along rows and columns without ink (an X-Y cut).
class TextBlockFinder
{
public:
    // textHeight: the typical glyph height in pixels (0 when unknown). The blocks cover all ink
    // but frames and rules (standing alone, or along a block's edges), do not overlap, and come in
    // reading order (top to bottom, then left to right within a cut). Blocks larger than
    // maximumBlockPixels are cut further at rows without ink so that several engines share the
    // work; a block is never cut through a text row.
    static std::vector<QRect> find(const QImage &grey, double textHeight, qint64 maximumBlockPixels);
};

} // namespace kavelo
