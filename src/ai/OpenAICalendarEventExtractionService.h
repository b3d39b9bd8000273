#pragma once

#include "ai/CalendarEventExtractor.h"
#include "api/KaveloAPIClient.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <memory>

namespace kavelo {

// CalendarEventExtractor through the backend's chat completion. The request names the current
// moment so the model can resolve "tomorrow"; the answer's dates are read by the injected parser
// (the tolerant one in production), and a date it rejects fails with invalidDateFormat.
class OpenAICalendarEventExtractionService final : public CalendarEventExtractor
{
public:
    using DateParser = ExtractedCalendarEvent::DateParser;
    // The current moment and zone, injectable so the request text can be checked.
    using Clock = std::function<QDateTime()>;

    OpenAICalendarEventExtractionService(QString systemPrompt, QString model, std::shared_ptr<KaveloAPIClient> apiClient,
                                         DateParser eventDateParser, Clock clock = {});

    QCoro::Task<ExtractedCalendarEvent> extractEvent(QImage screenshot, QString ocrText) override;

    // "Current date and time: <UTC instant> (<IANA zone>)", a blank line, then the OCR text.
    static QString userText(const QDateTime &now, const QByteArray &timeZoneId, const QString &ocrText);

private:
    const QString m_systemPrompt;
    const QString m_model;
    const std::shared_ptr<KaveloAPIClient> m_apiClient;
    const DateParser m_eventDateParser;
    const Clock m_clock;
};

} // namespace kavelo
