#pragma once

#include <QString>

#include <optional>

namespace kavelo {

// The modal "save as" question the file savers ask the user. The application uses
// QtSaveFileDialog; tests substitute a scripted answer. Main thread only.
class SaveFileDialog
{
public:
    virtual ~SaveFileDialog() = default;

    // Asks for a destination, proposing `proposedName` and allowing only files of the MIME type
    // `mimeTypeName`; the user may create folders. Blocks until the user answers. None when the
    // user cancelled or no destination came back; otherwise an absolute local path whose
    // replacement, if it exists, the user has confirmed.
    virtual std::optional<QString> chooseDestination(const QString &proposedName,
                                                     const QString &mimeTypeName) = 0;
};

} // namespace kavelo
