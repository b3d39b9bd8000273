#pragma once

#include "integrations/ClipboardCopier.h"

namespace kavelo {

// ClipboardCopier over QClipboard (the X11 CLIPBOARD selection or the Wayland data device). The
// application owns the selection only while it runs: other programs paste by asking it, so the
// offered formats are what decides whether a paste works elsewhere. Main thread only; no state.
class ClipboardCopyingService final : public ClipboardCopier
{
public:
    void copyTextToClipboard(const QString &text) override;
    void copyImageToClipboard(const QImage &image) override;
};

} // namespace kavelo
