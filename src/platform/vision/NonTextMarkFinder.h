#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace kavelo {

// Finds the drawn shapes of an interface that are not text — check boxes (ticked or not), radio
// buttons, toggle knobs, bullets, avatars, submenu and combo-box triangles, tall icons standing
// alone beside a row, and the frames of fields and buttons — in a normalised grey image (dark ink
// on white), from the shape of each connected ink component and its size against the text around
// it. The recogniser would read them as "©", "®", "¥|" or ">" and a tall one can merge two rows, so
// they are erased before recognition.
class NonTextMarkFinder
{
public:
    struct Mark
    {
        enum class Kind { solid, box, ring, triangle, icon, speck, frameSide };
        Kind kind = Kind::solid;
        QRect box; // in the image's pixels; a box or ring includes what is drawn inside it, a
                   // frame is marked as four rules, one per side
    };

    // textHeight: the typical glyph height (TesseractImagePreparer's estimate); 0 finds nothing.
    static std::vector<Mark> find(const QImage &grey, double textHeight);

    // Paints the marks white: the ink inside each mark's box that belongs to it or lies within it.
    static void erase(QImage &grey, const std::vector<Mark> &marks);
};

} // namespace kavelo
