#pragma once

#include <QImage>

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
        int padding = 0;    // white margin around the scaled source, in prepared pixels
    };

    // The scale that brings this image's text to the height Tesseract reads best. A known device
    // pixel ratio sizes the estimate's search; the estimate itself comes from the glyph heights.
    static double scaleFor(const QImage &image, double devicePixelRatio);
    static double estimatedTextHeight(const QImage &grey);

    // Background normalisation at source resolution (grey = contrast against the local background
    // colour), then resampling by `scale` and padding.
    static Prepared prepare(const QImage &image, double scale, double devicePixelRatio);

    // Exposed for tests and the benchmark: the normalised grey image at source resolution.
    static QImage normalizedGrey(const QImage &image, double devicePixelRatio);
};

} // namespace kavelo
