#include "integrations/writeFileAtomically.h"

#include "integrations/FileWritingError.h"

#include <QSaveFile>

namespace kavelo {

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Never fall back to writing the target in place: that is what could leave half a file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileWritingError(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileWritingError(path, reason);
    }
    if (!file.commit())
        throw FileWritingError(path, file.errorString());
}

} // namespace kavelo
