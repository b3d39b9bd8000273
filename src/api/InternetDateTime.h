#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kavelo {

// Strict ISO 8601 internet date-time ("2025-06-30T00:00:00Z", "2025-06-30T02:00:00+02:00"):
// seconds required, no fractional seconds, zone designator required. Anything else is no date.
std::optional<QDateTime> parseInternetDateTime(const QString &text);

} // namespace kavelo
