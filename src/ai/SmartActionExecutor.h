#pragma once

#include "ai/catalog/SmartAction.h"
#include "ai/catalog/SmartActionExecutionResult.h"
#include "vision/RecognizedTextLine.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

namespace kavelo {

// Carries out one smart action on a capture. Main thread; fails with SmartActionExecutionError,
// the errors of the delegated services (extractors, redaction, code decoding), OpenAIChatCompletionError
// or the backend client's errors, all unchanged.
class SmartActionExecutor
{
public:
    virtual ~SmartActionExecutor() = default;

    // `ocrText` is the assembled text and `recognizedLines` every recognized line (both may be empty).
    virtual QCoro::Task<SmartActionExecutionResult> execute(SmartAction action, QImage screenshot, QString ocrText,
                                                            QList<RecognizedTextLine> recognizedLines) = 0;
};

} // namespace kavelo
