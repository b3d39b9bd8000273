#include "ui/ImagePreviewPanel.h"

namespace kavelo {

ImagePreviewPanel::ImagePreviewPanel(std::function<void()> onClose)
    : FloatingPanel(std::move(onClose))
{
    setTitle(QStringLiteral("Kavelo Preview"));
}

} // namespace kavelo
