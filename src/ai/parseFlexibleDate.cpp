#include "ai/parseFlexibleDate.h"

#include "api/InternetDateTime.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace kavelo {

namespace {

// The zone of wall-clock answers is fixed on first use, like a formatter created once: a zone
// change while the application runs does not shift dates read later.
const QTimeZone &wallClockZone()
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

std::optional<QDateTime> parseWallClock(const QString &text)
{
    // Exactly yyyy-MM-ddTHH:mm:ss: QDateTime::fromString alone would also take shorter fields.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (!date.isValid())
        return std::nullopt;
    date = QDateTime(date.date(), date.time(), wallClockZone());
    if (!date.isValid())
        return std::nullopt; // a wall-clock time skipped by a daylight-saving change
    return date;
}

} // namespace

std::optional<QDateTime> parseFlexibleDate(const QString &text)
{
    if (std::optional<QDateTime> date = parseInternetDateTime(text))
        return date;
    return parseWallClock(text);
}

} // namespace kavelo
