#pragma once

#include "integrations/SaveFileDialog.h"

namespace kavelo {

// SaveFileDialog over QFileDialog. Qt hands the question to the desktop's own dialog where one is
// available (the FileChooser portal, GTK or KDE dialogs through the platform theme) and falls back
// to its own widget dialog otherwise. Needs a QApplication; main thread only.
class QtSaveFileDialog final : public SaveFileDialog
{
public:
    std::optional<QString> chooseDestination(const QString &proposedName,
                                             const QString &mimeTypeName) override;
};

} // namespace kavelo
