#pragma once

#include <QByteArray>
#include <QString>

namespace kavelo {

// Hands a document to the desktop's default application for its type (an address book or
// calendar importer for .vcf / .ics) when no store of ours can take it directly. Main thread.
class DesktopHandOff
{
public:
    // Writes `content` to a new private file named "<baseName>-XXXXXX.<suffix>" in the temporary
    // folder and asks the desktop to open it. True only when the opening program was started; the
    // file is removed again when it was not. The file stays behind otherwise: the program reads it
    // after we return.
    static bool openAsTemporaryFile(const QByteArray &content, const QString &baseName,
                                    const QString &suffix);
};

} // namespace kavelo
