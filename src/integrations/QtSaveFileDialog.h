#pragma once

#include "integrations/SaveFileDialog.h"

namespace kavelo {

// SaveFileDialog through the desktop's own dialog: the FileChooser portal where the desktop offers
// one, otherwise QFileDialog (a GTK or KDE dialog where the platform theme provides one, else Qt's
// widget dialog). Needs a QApplication; main thread only.
class QtSaveFileDialog final : public SaveFileDialog
{
public:
    std::optional<QString> chooseDestination(const QString &proposedName,
                                             const QString &mimeTypeName) override;
};

} // namespace kavelo
