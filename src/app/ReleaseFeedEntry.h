#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

namespace kavelo {

// The newest release as the release feed announces it, a JSON object
//     {"version": "1.2.0", "url": "https://kavelo.app/download"}
// with both keys required strings (other keys are ignored). `url` is the page the updater offers;
// it is opened in the user's browser, so only an https address is accepted.
struct ReleaseFeedEntry
{
    QVersionNumber version;
    QString versionText;
    QUrl url;

    // Throws UpdateCheckingError(invalidFeed) naming what is wrong.
    static ReleaseFeedEntry fromJson(const QByteArray &body);
};

} // namespace kavelo
