#pragma once

#include <QJsonObject>
#include <QString>

namespace kavelo {

// An issue drafted from a capture by the issue extractor; the Linear composer edits it.
struct ExtractedIssue
{
    QString title;
    QString description;

    bool operator==(const ExtractedIssue &) const = default;

    // Both keys are required strings; throws DecodingError otherwise.
    static ExtractedIssue fromJson(const QJsonObject &object);
};

} // namespace kavelo
