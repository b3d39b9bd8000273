/*
 * Picks a save dialog's starting folder from the MIME type's prefix.
 */
#include "integrations/defaultSaveFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kavelo {

QString defaultSaveFolder(const QString &mimeTypeName)
{
    const QString folder = QStandardPaths::writableLocation(mimeTypeName.startsWith(QLatin1String("image/"))
                                                                ? QStandardPaths::PicturesLocation
                                                                : QStandardPaths::DocumentsLocation);
    // The location may be empty or missing on disk; either case falls back to home.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

} // namespace kavelo
