#pragma once

#include <QLoggingCategory>
#include <QString>

namespace kavelo {

// The application's only log: one line on standard output (standard error once
// sendLogToStandardError() was called), worded exactly as the caller gives it. Flushed at once so
// that lines interleave correctly with other processes' output in tests.
//
// Every line belongs to a logging category (`kavelo.capture`, `kavelo.ocr`, …; each library declares
// its own in one header, e.g. capture/CaptureLog.h) and is written only while the category is
// enabled for warnings, so QT_LOGGING_RULES silences it: "kavelo.ocr=false", "kavelo.*=false".
// Every category is on by default. The line carries no category name and no level: it reads the
// same whatever the rules.
// What Q_LOGGING_CATEGORY defines: the function that returns the category.
using LogCategory = const QLoggingCategory &(*)();

void logLine(LogCategory category, const QString &line);

// For processes whose standard output is their result (the command-line tools): log lines go to
// standard error from now on, so that `kavelo run … > out.txt` holds nothing but the result.
void sendLogToStandardError();

} // namespace kavelo
