#include "integrations/FileWritingError.h"

namespace kavelo {

FileWritingError::FileWritingError(const QString &path, const QString &reason)
    : Error(QStringLiteral("The file \u201c%1\u201d could not be saved: %2").arg(path, reason))
    , m_path(path)
{
}

} // namespace kavelo
