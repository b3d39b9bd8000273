#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace kavelo {

// Finds and installs the application's translation (kavelo_<language>.qm) for the user's
// languages at start-up, before the first window. The source texts are English, so English needs
// no file. A language without a translation, or a file that cannot be read, leaves the
// application in English with one log line; nothing else changes. Main thread, once per process.
class TranslationLoader
{
public:
    // Folders searched, first match wins: the user's and the system's data folders
    // (…/kavelo/translations), then the install prefix relative to the application, then the
    // build tree's folder next to the application.
    static QStringList searchFolders(const QString &applicationDirectory);

    // Installs the translation for `locale` from the first folder that has one. Returns the
    // installed translator (owned by `application`), or null when the application stays English.
    static QTranslator *install(QCoreApplication &application, const QLocale &locale, const QStringList &folders);
};

} // namespace kavelo
