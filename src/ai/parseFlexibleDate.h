#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kavelo {

// The tolerant date parser of event answers: a strict ISO 8601 internet date-time with a zone
// ("2025-06-30T17:00:00Z", "…+02:00"; no fractional seconds), else the pattern
// "yyyy-MM-ddTHH:mm:ss" read as wall-clock time in the zone that was current when the parser was
// first used. Anything else (a date alone, fractions, other orders) gives nothing.
std::optional<QDateTime> parseFlexibleDate(const QString &text);

} // namespace kavelo
