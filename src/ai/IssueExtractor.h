#pragma once

#include "ai/catalog/ExtractedIssue.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

namespace kavelo {

// Reads one trackable issue from a capture and its recognized text. Main thread; fails with
// IssueExtractionError, DecodingError, OpenAIChatCompletionError or the backend client's errors.
class IssueExtractor
{
public:
    virtual ~IssueExtractor() = default;
    virtual QCoro::Task<ExtractedIssue> extractIssue(QImage screenshot, QString ocrText) = 0;
};

} // namespace kavelo
