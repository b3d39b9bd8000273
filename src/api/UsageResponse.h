#pragma once

#include <QByteArray>
#include <QString>

namespace kavelo {

// Answer of GET /usage. All five keys are required; further keys are ignored.
struct UsageResponse
{
    QString month; // the backend's own notation; carried, never interpreted
    qint64 actionsUsed = 0;
    qint64 actionsLimit = 0;
    qint64 selectionsUsed = 0;
    qint64 selectionsLimit = 0;

    static UsageResponse decode(const QByteArray &body);
    bool operator==(const UsageResponse &) const = default;
};

} // namespace kavelo
