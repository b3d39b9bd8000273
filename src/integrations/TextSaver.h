#pragma once

#include <QString>

namespace kavelo {

// Saves a text result (code, CSV, Markdown answer) as a UTF-8 file the user picks. Main thread
// only.
class TextSaver
{
public:
    virtual ~TextSaver() = default;

    // Asks for a destination, proposing `fileName`, and writes `text` there atomically. Returns
    // normally when the user cancels; throws FileWritingError when the file cannot be written.
    virtual void saveText(const QString &text, const QString &fileName) = 0;
};

} // namespace kavelo
