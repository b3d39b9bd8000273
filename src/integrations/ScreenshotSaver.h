#pragma once

#include <QImage>

namespace kavelo {

// Saves a capture as a PNG file the user picks. Main thread only.
class ScreenshotSaver
{
public:
    virtual ~ScreenshotSaver() = default;

    // Asks for a destination and writes the image there as PNG. Returns normally when the user
    // cancels. Throws ScreenshotSavingError when the image cannot be encoded, FileWritingError
    // when the file cannot be written (the destination then is left as it was).
    virtual void saveScreenshot(const QImage &image) = 0;
};

} // namespace kavelo
