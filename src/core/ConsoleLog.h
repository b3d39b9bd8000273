#pragma once

#include <QString>

namespace kavelo {

// The application's only log: one line on standard output (standard error once
// sendLogToStandardError() was called), worded exactly as the caller gives it. Flushed at once so
// that lines interleave correctly with other processes' output in tests.
void logLine(const QString &line);

// For processes whose standard output is their result (the command-line tools): log lines go to
// standard error from now on, so that `kavelo run … > out.txt` holds nothing but the result.
void sendLogToStandardError();

} // namespace kavelo
