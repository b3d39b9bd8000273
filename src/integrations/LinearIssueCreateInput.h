#pragma once

#include <QJsonObject>
#include <QString>

namespace kavelo {

// The issue as Linear's IssueCreateInput receives it.
struct LinearIssueCreateInput
{
    QString teamId;
    QString title;
    QString description;

    QJsonObject toJson() const;
};

} // namespace kavelo
