#pragma once

#include "platform/vision/PunctuationRunFinder.h"

#include <QImage>

#include <vector>

namespace kavelo {

// Turns a screenshot into the image Tesseract reads best: dark text on a flat white background
// whatever the theme or the colour of the button, bubble or banner behind it, enlarged until
// small UI text is as tall as the text Tesseract was trained on, with a white margin. Pure image
// arithmetic on the calling thread.
class TesseractImagePreparer
{
public:
    struct Prepared
    {
        QImage image;       // Format_Grayscale8
        double scaleX = 1.0; // prepared pixels per source pixel, after rounding to whole pixels
        double scaleY = 1.0;
        int padding = 0;         // white margin left and right of the scaled source, in prepared pixels
        int verticalPadding = 0; // and above and below it
        // Leader dots and rules, read from their geometry and erased from the image; in source pixels.
        std::vector<PunctuationRunFinder::Run> punctuationRuns;
    };

    // Tesseract's LSTM reads glyphs best at about this height in pixels (measured on screenshots).
    static constexpr double targetTextHeight = 22.0;
    static constexpr int padding = 40;
    // Some more white rows above and below than beside read a little better (measured).
    static constexpr int verticalPadding = 60;

    // Background normalisation at source resolution (grey = contrast against the local background
    // colour), enlargement until the typical glyph is targetTextHeight tall (never beyond
    // maximumPreparedPixels), and a white margin. devicePixelRatio: the capture's, or 0 if unknown.
    static Prepared prepare(const QImage &image, double devicePixelRatio, qint64 maximumPreparedPixels);

    // The steps of prepare() after the normalisation, for a normalised grey image (or a block cut
    // out of one): non-text marks and punctuation runs, enlargement, margin. fallbackTextHeight
    // stands in when the image holds too few glyphs to measure their height (0: guess from the
    // ratio).
    static Prepared prepareGrey(QImage grey, double devicePixelRatio, qint64 maximumPreparedPixels,
                                double fallbackTextHeight);

    // The typical height of glyph-sized ink components in a normalised grey image; 0 when there
    // are too few to say.
    static double estimatedTextHeight(const QImage &grey);

    // Exposed for tests and the benchmark: the normalised grey image at source resolution.
    static QImage normalizedGrey(const QImage &image, double devicePixelRatio);
};

} // namespace kavelo
