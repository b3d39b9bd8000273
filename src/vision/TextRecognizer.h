#pragma once

#include "vision/TextRecognitionResult.h"

#include <QCoro/QCoroTask>
#include <QImage>

#include <optional>

namespace kavelo {

// Reads the text of a capture. Awaited from the main thread; the work itself runs elsewhere and the
// task resumes on the main thread. Failures are TextRecognitionError.
class TextRecognizer
{
public:
    virtual ~TextRecognizer() = default;

    // Loads the engine ahead of the first capture (while the user is still dragging) so that
    // recognition starts at once. Awaiting it is optional; it never throws (a failure to load is
    // reported by recognizeText). Calling it again once loaded does nothing.
    virtual QCoro::Task<> prepare() = 0;

    // devicePixelRatio: the capture's pixels per point (1 or 2 on today's screens) when known;
    // without it the recognizer estimates the text size from the image itself.
    virtual QCoro::Task<TextRecognitionResult> recognizeText(QImage image,
                                                             std::optional<qreal> devicePixelRatio) = 0;

    // A capture carries its screen's ratio in QImage::devicePixelRatio.
    QCoro::Task<TextRecognitionResult> recognizeText(QImage image)
    {
        const qreal ratio = image.devicePixelRatio();
        return recognizeText(std::move(image), ratio);
    }
};

} // namespace kavelo
