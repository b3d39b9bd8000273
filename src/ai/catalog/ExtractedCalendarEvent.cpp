/*
 * Decodes an extracted event from JSON: text fields go through requireString and both dates
 * through a caller-supplied parser, with each failure raised as DecodingError naming the key.
 */
#include "ai/catalog/ExtractedCalendarEvent.h"

#include "core/DecodingError.h"
#include "core/JsonDecoding.h"

namespace kavelo {

namespace {

QDateTime requireDate(const QJsonObject &object, const QString &key,
                      const ExtractedCalendarEvent::DateParser &parseDate)
{
    const QString text = requireString(object, key);
    // An empty parser is treated like one that rejects the text, so decoding then fails at
    // startDate at the latest.
    std::optional<QDateTime> date = parseDate ? parseDate(text) : std::nullopt;
    // A parsed but invalid QDateTime is rejected too; for example, endDate "soon" gives the detail
    // "\"soon\" is not a date".
    if (!date || !date->isValid())
        throw DecodingError(DecodingError::Case::dataCorrupted, key,
                            QStringLiteral("\"%1\" is not a date").arg(text));
    return *date;
}

} // namespace

ExtractedCalendarEvent ExtractedCalendarEvent::fromJson(const QJsonObject &object,
                                                        const DateParser &parseDate)
{
    ExtractedCalendarEvent event;
    // Keys are read in this order, so a missing title is reported before any bad date.
    event.title = requireString(object, QStringLiteral("title"));
    event.startDate = requireDate(object, QStringLiteral("startDate"), parseDate);
    event.endDate = requireDate(object, QStringLiteral("endDate"), parseDate);
    event.location = requireString(object, QStringLiteral("location"));
    event.notes = requireString(object, QStringLiteral("notes"));
    return event;
}

} // namespace kavelo
