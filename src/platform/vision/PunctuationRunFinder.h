#pragma once

#include <QImage>
#include <QRect>

#include <vector>

namespace kavelo {

// Finds runs of one repeated small punctuation mark — leader dots, "====" and "----" rules — in a
// normalised grey image (dark ink on white). Tesseract's recogniser cannot count such runs: it
// drops them, or reads them as "eee" and "sss". Their glyphs are simple enough to read from their
// geometry instead: evenly spaced, equally sized marks on one baseline, one mark per character.
class PunctuationRunFinder
{
public:
    struct Run
    {
        enum class Mark { dot, bar, doubleBar };
        Mark mark = Mark::dot;
        int count = 0;
        QRect box;        // union of the marks, in the image's pixels
        double pitch = 0; // distance between neighbouring marks' centres, in pixels
        double firstCenterX = 0;
        double lastCenterX = 0;
        std::vector<QRect> marks; // each mark's box (a double bar's box spans both bars)
    };

    // Fewer marks than this are left to the recogniser (an ellipsis reads fine).
    static constexpr int minimumCount = 4;

    // textHeight: the typical glyph height in this image (TesseractImagePreparer's estimate).
    static std::vector<Run> find(const QImage &grey, double textHeight);

    // Paints the runs' marks white, so that the recogniser reads the rest of their rows undisturbed.
    static void erase(QImage &grey, const std::vector<Run> &runs);

    // The run as text: "." per dot, "=" per double bar, and per bar "-", or "_" when lowUnderline
    // (a bar at the foot of its text line).
    static QString text(const Run &run, bool lowUnderline);
};

} // namespace kavelo
