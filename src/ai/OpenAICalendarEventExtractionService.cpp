/*
 * Asks the backend's chat completion for one calendar event as a JSON object. extractEvent puts
 * the clock's moment and the system zone in the request and awaits requestScreenshotAnswer. It
 * then decodes the answer through ExtractedCalendarEvent::fromJson with a date reader that fails
 * with invalidDateFormat. A missing answer fails with invalidResponse.
 */
#include "ai/OpenAICalendarEventExtractionService.h"

#include "ai/CalendarEventExtractionError.h"
#include "ai/ocrTextOrPlaceholder.h"
#include "ai/requestScreenshotAnswer.h"
#include "core/JsonDecoding.h"

namespace kavelo {

OpenAICalendarEventExtractionService::OpenAICalendarEventExtractionService(QString systemPrompt, QString model,
                                                                           std::shared_ptr<KaveloAPIClient> apiClient,
                                                                           DateParser eventDateParser, Clock clock)
    : m_systemPrompt(std::move(systemPrompt))
    , m_model(std::move(model))
    , m_apiClient(std::move(apiClient))
    , m_eventDateParser(std::move(eventDateParser))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

QString OpenAICalendarEventExtractionService::userText(const QDateTime &now, const QByteArray &timeZoneId,
                                                       const QString &ocrText)
{
    // The moment is written as a UTC ISO instant and the zone id sits beside it, so the model can
    // turn relative dates into local ones.
    return QStringLiteral("Current date and time: ") + now.toUTC().toString(Qt::ISODate) + QStringLiteral(" (")
        + QString::fromUtf8(timeZoneId) + QStringLiteral(")\n\nOCR text:\n") + ocrTextOrPlaceholder(ocrText);
}

QCoro::Task<ExtractedCalendarEvent> OpenAICalendarEventExtractionService::extractEvent(QImage screenshot,
                                                                                       QString ocrText)
{
    // Client and parser are copied into the coroutine frame before the first co_await, so the code
    // after resuming reads no members of this service.
    const std::shared_ptr<KaveloAPIClient> client = m_apiClient;
    const DateParser parseDate = m_eventDateParser;
    const QDateTime now = m_clock();
    QCoro::Task<std::optional<QString>> asking = requestScreenshotAnswer(
        client, m_model, m_systemPrompt, userText(now, QTimeZone::systemTimeZoneId(), ocrText), std::move(screenshot),
        OpenAIResponseFormat::jsonObject());
    const std::optional<QString> answer = co_await asking;
    if (!answer)
        throw CalendarEventExtractionError(CalendarEventExtractionError::Case::invalidResponse);

    // A date the parser rejects is reported as such, not as a decoding error.
    const auto strictDate = [&parseDate](const QString &text) -> std::optional<QDateTime> {
        // With no parser every date is rejected, and a parser that returns an invalid QDateTime
        // counts the same as one returning nothing.
        std::optional<QDateTime> date = parseDate ? parseDate(text) : std::nullopt;
        if (!date || !date->isValid())
            throw CalendarEventExtractionError(CalendarEventExtractionError::Case::invalidDateFormat);
        return date;
    };
    co_return ExtractedCalendarEvent::fromJson(parseJsonObject(answer->toUtf8()), strictDate);
}

} // namespace kavelo
