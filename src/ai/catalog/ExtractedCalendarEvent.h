#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace kavelo {

// An event read from a capture by the calendar-event extractor; saved as an event or a reminder.
struct ExtractedCalendarEvent
{
    QString title;
    QDateTime startDate;
    QDateTime endDate;
    QString location; // may be empty
    QString notes;    // may be empty

    bool operator==(const ExtractedCalendarEvent &) const = default;

    // Turns a date string into a moment; nothing means the string is not a date.
    using DateParser = std::function<std::optional<QDateTime>(const QString &)>;

    // Every key is required; the two dates must be strings `parseDate` accepts. The date format is
    // the extractor's business, hence injected. Throws DecodingError.
    static ExtractedCalendarEvent fromJson(const QJsonObject &object, const DateParser &parseDate);
};

} // namespace kavelo
