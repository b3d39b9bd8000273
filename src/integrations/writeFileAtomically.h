#pragma once

#include <QByteArray>
#include <QString>

namespace kavelo {

// Writes `bytes` to `path` through a temporary file in the same folder that replaces the target
// only once everything is on disk: a failure (read-only folder, full disk) leaves any existing
// file untouched and no partial file behind. Throws FileWritingError.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace kavelo
