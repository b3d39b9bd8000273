#pragma once

#include "integrations/SaveFileDialog.h"
#include "integrations/ScreenshotSaver.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace kavelo {

// ScreenshotSaver: proposes "Screenshot <date> at <time>.png" (the moment of saving, local time)
// and writes PNG bytes atomically. Main thread only; no state beyond its collaborators.
class ScreenshotSavingService final : public ScreenshotSaver
{
public:
    using Clock = std::function<QDateTime()>;

    explicit ScreenshotSavingService(std::shared_ptr<SaveFileDialog> dialog,
                                     Clock clock = &QDateTime::currentDateTime);

    void saveScreenshot(const QImage &image) override;

    // "Screenshot 2025-03-07 at 14.05.09.png" for that local moment.
    static QString proposedFileName(const QDateTime &moment);

private:
    std::shared_ptr<SaveFileDialog> m_dialog;
    Clock m_clock;
};

} // namespace kavelo
