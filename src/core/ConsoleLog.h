#pragma once

#include <QString>

namespace kavelo {

// The application's only log: one line on standard output, worded exactly as the caller gives it.
// Flushed at once so that lines interleave correctly with other processes' output in tests.
void logLine(const QString &line);

} // namespace kavelo
