/*
 * Builds a translated save-failure message that names the path and the system's reason, and keeps
 * the path.
 */
#include "integrations/FileWritingError.h"

#include <QCoreApplication>

namespace kavelo {

FileWritingError::FileWritingError(const QString &path, const QString &reason)
    : Error(QCoreApplication::translate("kavelo::FileWritingError", "The file “%1” could not be saved: %2").arg(path, reason))
    , m_path(path)
{
}

} // namespace kavelo
