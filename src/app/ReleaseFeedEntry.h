#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

namespace kavelo {

// The newest release as the release feed announces it, a JSON object
//     {"version": "1.2.0", "url": "https://kavelo.app/download", "notes": "What changed"}
// with "version" and "url" required strings and "notes" an optional string, shown as plain text
// (other keys are ignored). `url` is the page the updater offers; it is opened in the user's
// browser, so only an https address is accepted.
struct ReleaseFeedEntry
{
    QVersionNumber version;
    QString versionText;
    QUrl url;
    QString notes;

    // Throws UpdateCheckingError(invalidFeed) naming what is wrong.
    static ReleaseFeedEntry fromJson(const QByteArray &body);
};

} // namespace kavelo
