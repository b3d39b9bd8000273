#pragma once

#include "ai/catalog/ExtractedContact.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

namespace kavelo {

// Reads one contact from a capture and its recognized text. Main thread; fails with
// ContactExtractionError, DecodingError, OpenAIChatCompletionError or the backend client's errors.
class ContactExtractor
{
public:
    virtual ~ContactExtractor() = default;
    virtual QCoro::Task<ExtractedContact> extractContact(QImage screenshot, QString ocrText) = 0;
};

} // namespace kavelo
