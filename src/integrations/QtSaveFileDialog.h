#pragma once

#include "integrations/SaveFileDialog.h"

#include <memory>

namespace kavelo {

class FloatingWindowPlacement;

// SaveFileDialog through the desktop's own dialog: the FileChooser portal where the desktop offers
// one, otherwise QFileDialog (a GTK or KDE dialog where the platform theme provides one, else Qt's
// widget dialog). While the dialog is open, the floating windows `placement` shows keep out of
// its way. Needs a QApplication; main thread only.
class QtSaveFileDialog final : public SaveFileDialog
{
public:
    explicit QtSaveFileDialog(std::shared_ptr<FloatingWindowPlacement> placement = nullptr);

    std::optional<QString> chooseDestination(const QString &proposedName,
                                             const QString &mimeTypeName) override;

private:
    std::shared_ptr<FloatingWindowPlacement> m_placement;
};

} // namespace kavelo
