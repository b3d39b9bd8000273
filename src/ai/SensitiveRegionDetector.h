#pragma once

#include "vision/RecognizedTextLine.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>

namespace kavelo {

// Picks the recognized lines that carry dangerous secrets (credentials, financial data, government
// identifiers). Main thread; fails with SensitiveRegionDetectionError, DecodingError,
// OpenAIChatCompletionError or the backend client's errors.
class SensitiveRegionDetector
{
public:
    virtual ~SensitiveRegionDetector() = default;

    // The chosen lines in the model's order (a repeated choice repeats the line). No lines: no
    // request, empty result.
    virtual QCoro::Task<QList<RecognizedTextLine>> detectSensitiveLines(QImage screenshot,
                                                                       QList<RecognizedTextLine> lines) = 0;
};

} // namespace kavelo
