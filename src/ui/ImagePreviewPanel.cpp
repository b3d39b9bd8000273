/*
 * Sets up the preview panel: FloatingPanel gets the close callback, and a translated title.
 */
#include "ui/ImagePreviewPanel.h"

#include <QCoreApplication>

namespace kavelo {

ImagePreviewPanel::ImagePreviewPanel(std::function<void()> onClose)
    : FloatingPanel(std::move(onClose))
{
    setTitle(QCoreApplication::translate("kavelo::ImagePreviewPanel", "Kavelo Preview"));
}

} // namespace kavelo
