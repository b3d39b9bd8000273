#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTextStream>

namespace kavelo {

class UsageFetcher;

// `kavelo usage [--json]`: prints this month's usage as the settings window words it ("12 of 50
// smart actions used this month"), or with --json the backend's whole answer. Exit status 0, 1
// when the fetch failed (its message on `err`), 2 for bad arguments.
QCoro::Task<int> runUsageCommand(QStringList arguments, UsageFetcher &fetcher, QTextStream &out, QTextStream &err);
QCoro::Task<int> runUsageCommand(QStringList arguments, UsageFetcher &fetcher);

} // namespace kavelo
