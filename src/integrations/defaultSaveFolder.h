#pragma once

#include <QString>

namespace kavelo {

// Where a save dialog opens for a file of `mimeTypeName`: the user's Pictures folder for images,
// Documents for everything else (the XDG user folders, as user-dirs.dirs names them), or home
// when that folder does not exist.
QString defaultSaveFolder(const QString &mimeTypeName);

} // namespace kavelo
