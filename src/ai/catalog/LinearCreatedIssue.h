#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace kavelo {

// Linear's answer to an issue creation: what the panel shows and links to.
struct LinearCreatedIssue
{
    QString identifier;
    QString title;
    QUrl url;

    bool operator==(const LinearCreatedIssue &) const = default;

    // All three keys required; "url" must be a string holding a valid URL. Throws DecodingError.
    static LinearCreatedIssue fromJson(const QJsonObject &object);
};

} // namespace kavelo
