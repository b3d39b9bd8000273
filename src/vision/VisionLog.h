#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging category of text recognition: logLine() and qCDebug() take it, and QT_LOGGING_RULES
// filters it by name (README, "Logging").
// kavelo.ocr: text recognition.
Q_DECLARE_LOGGING_CATEGORY(lcOcr)

} // namespace kavelo
