/*
 * Decodes a release feed body into a ReleaseFeedEntry; any missing field, bad version or
 * unsuitable address becomes UpdateCheckingError(invalidFeed) with a description of what failed.
 */
#include "app/ReleaseFeedEntry.h"

#include "app/UpdateCheckingError.h"
#include "core/DecodingError.h"
#include "core/JsonDecoding.h"

namespace kavelo {

ReleaseFeedEntry ReleaseFeedEntry::fromJson(const QByteArray &body)
{
    QString versionText;
    QString urlText;
    QString notes;
    try {
        const QJsonObject object = parseJsonObject(body);
        versionText = requireString(object, QStringLiteral("version"));
        urlText = requireString(object, QStringLiteral("url"));
        notes = optionalString(object, QStringLiteral("notes")).value_or(QString());
    } catch (const DecodingError &error) {
        // Decoder failures, such as a missing or non-string "version" or "url", keep the decoder's
        // own description.
        throw UpdateCheckingError(UpdateCheckingError::Case::invalidFeed, error.description());
    }

    // A version is numbers only ("1.2.0"): a suffix ("1.2.0-beta") would compare unpredictably.
    qsizetype suffixIndex = 0;
    // suffixIndex is where parsing stopped: "1.2.0" stops at 5, its full length, and passes;
    // "1.2.0-beta" stops at 5 of 10 and is rejected.
    const QVersionNumber version = QVersionNumber::fromString(versionText, &suffixIndex);
    if (version.isNull() || suffixIndex != versionText.size()) {
        throw UpdateCheckingError(UpdateCheckingError::Case::invalidFeed,
                                  QStringLiteral("\"%1\" is not a version number.").arg(versionText));
    }

    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        throw UpdateCheckingError(UpdateCheckingError::Case::invalidFeed,
                                  QStringLiteral("the release page \"%1\" is not an https address.").arg(urlText));
    }
    // versionText keeps the feed's exact spelling next to the parsed number.
    return ReleaseFeedEntry{version, versionText, url, notes.trimmed()};
}

} // namespace kavelo
