#pragma once

#include "ui/FloatingPanel.h"

namespace kavelo {

// The enlarged view of a result image (ImagePreviewView), floating in the middle of the screen in
// front of the processing panel. Esc or a tap closes only this preview. Main thread; owned by the
// surface presenter.
class ImagePreviewPanel : public FloatingPanel
{
    Q_OBJECT

public:
    explicit ImagePreviewPanel(std::function<void()> onClose);
};

} // namespace kavelo
