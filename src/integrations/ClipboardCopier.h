#pragma once

#include <QImage>
#include <QString>

namespace kavelo {

// Writes to the desktop's general clipboard. Shared by the processing panel and the smart action
// executor of one capture (and used by the About settings to copy the device ID). Main thread only;
// no result and no error: a clipboard write cannot fail in a way the user could act on.
class ClipboardCopier
{
public:
    virtual ~ClipboardCopier() = default;

    // Clears the clipboard, then puts `text` on it as plain UTF-8 text (an empty string included).
    virtual void copyTextToClipboard(const QString &text) = 0;
    // Clears the clipboard, then puts the bitmap on it at its own pixel size.
    virtual void copyImageToClipboard(const QImage &image) = 0;
};

} // namespace kavelo
