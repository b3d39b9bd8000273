#include "integrations/writeFileAtomically.h"

#include "integrations/FileWritingError.h"

#include <QSaveFile>

namespace kavelo {

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Never fall back to writing the target in place: that is what could leave half a file.
    file.setDirectWriteFallback(false);
    // Unbuffered, and written in a loop: a short write (the disk filled up midway) is not an error
    // by itself, only the next write reports why, e.g. "No space left on device".
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileWritingError(path, file.errorString());
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throw FileWritingError(path, reason);
        }
        written += count;
    }
    if (!file.commit())
        throw FileWritingError(path, file.errorString());
}

} // namespace kavelo
