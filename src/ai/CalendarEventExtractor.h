#pragma once

#include "ai/catalog/ExtractedCalendarEvent.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

namespace kavelo {

// Reads one calendar event from a capture and its recognized text. Main thread; fails with
// CalendarEventExtractionError, DecodingError, OpenAIChatCompletionError or the backend client's errors.
class CalendarEventExtractor
{
public:
    virtual ~CalendarEventExtractor() = default;
    virtual QCoro::Task<ExtractedCalendarEvent> extractEvent(QImage screenshot, QString ocrText) = 0;
};

} // namespace kavelo
