/*
 * Writes each log line whose category enables warnings to standard output, or to standard error
 * once a process-wide flag is set, and flushes it at once; nothing clears the flag.
 */
#include "core/ConsoleLog.h"

#include <atomic>
#include <cstdio>

namespace kavelo {

namespace {
std::atomic<bool> logsToStandardError{false};
}

void logLine(LogCategory category, const QString &line)
{
    if (!category().isWarningEnabled())
        return;
    std::FILE *const stream = logsToStandardError.load(std::memory_order_relaxed) ? stderr : stdout;
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void sendLogToStandardError()
{
    logsToStandardError.store(true, std::memory_order_relaxed);
}

} // namespace kavelo
