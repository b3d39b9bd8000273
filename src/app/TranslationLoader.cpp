/*
 * Chooses and installs at most one Qt translator at start-up. searchFolders lists candidate
 * directories in priority order. install walks the locale's UI languages, trims each from its most
 * specific form down, and takes the first kavelo_<language>.qm that any folder holds. English
 * needs no file, so reaching an English preference ends the search with no translator.
 */
#include "app/TranslationLoader.h"

#include "app/AppLog.h"
#include "core/ConsoleLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTranslator>

#include <memory>

namespace kavelo {

namespace {

// Prefix of every translation file: for the language "de_DE" the file sought is kavelo_de_DE.qm.
const QString kBaseName = QStringLiteral("kavelo_");

// "de-DE" → "de_DE"; the C and POSIX locales read as American English.
QString fileLanguage(const QString &uiLanguage)
{
    QString language = uiLanguage;
    language.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (language == QLatin1String("C") || language == QLatin1String("POSIX"))
        return QStringLiteral("en_US");
    return language;
}

bool isEnglish(const QString &language)
{
    // Accepts "en" and any regional form such as "en_GB"; a longer code that only begins with "en"
    // does not count.
    return language == QLatin1String("en") || language.startsWith(QLatin1String("en_"));
}

} // namespace

QStringList TranslationLoader::searchFolders(const QString &applicationDirectory)
{
    QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                    QStringLiteral("kavelo/translations"),
                                                    QStandardPaths::LocateDirectory);
    const QDir application(applicationDirectory);
    // cleanPath normalises the joined build-time path, so removeDuplicates can catch it when it
    // equals another entry.
    folders.append(QDir::cleanPath(application.filePath(QStringLiteral(KAVELO_APP_TO_TRANSLATIONS))));
    folders.append(application.filePath(QStringLiteral("translations")));
    folders.removeDuplicates();
    return folders;
}

QTranslator *TranslationLoader::install(QCoreApplication &application, const QLocale &locale, const QStringList &folders)
{
    // The user's languages in order of preference, each tried from the most specific form
    // ("pt_BR") to the language alone ("pt"). English, the texts' own language, needs no file:
    // reaching it first means the user reads English by choice.
    const QStringList languages = locale.uiLanguages();
    for (const QString &uiLanguage : languages) {
        QString language = fileLanguage(uiLanguage);
        while (!language.isEmpty()) {
            for (const QString &folder : folders) {
                const QString path = QDir(folder).filePath(kBaseName + language + QStringLiteral(".qm"));
                if (!QFileInfo(path).isFile())
                    continue;
                // Parented to the application, which owns it once released; if loading fails, the
                // unique_ptr deletes it.
                auto translator = std::make_unique<QTranslator>(&application);
                if (!translator->load(path)) {
                    logLine(lcApp,
                            QStringLiteral("The translation %1 cannot be read: showing Kavelo in English.").arg(path));
                    // A file that exists but cannot be loaded ends the whole search; no further
                    // folder or language is tried.
                    return nullptr;
                }
                QCoreApplication::installTranslator(translator.get());
                return translator.release();
            }
            // Drops the last "_" part: "pt_BR" becomes "pt", then "pt" has no "_" and becomes
            // empty, ending the loop; cut > 0 also empties on a leading underscore.
            const qsizetype cut = language.lastIndexOf(QLatin1Char('_'));
            language = cut > 0 ? language.left(cut) : QString();
        }
        // Runs after the file search, so an installed English file is still used; otherwise
        // languages the user prefers less are never tried.
        if (isEnglish(fileLanguage(uiLanguage)))
            return nullptr;
    }
    // Reached only when no preferred language had a file and none was English; names the first
    // preference, or locale.name() when the list is empty.
    logLine(lcApp, QStringLiteral("Kavelo has no translation for %1: showing it in English.")
                .arg(languages.isEmpty() ? locale.name() : languages.constFirst()));
    return nullptr;
}

} // namespace kavelo
