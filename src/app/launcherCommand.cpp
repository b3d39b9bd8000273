/*
 * Picks the command that starts Kavelo through its launcher: the bare name `kavelo` when PATH
 * leads to a usable launcher, otherwise the absolute path of the local launcher.
 */
#include "app/launcherCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kavelo {

QString launcherCommand(const QString &applicationDirectory)
{
    const QDir folder(applicationDirectory);
    QString launcher = folder.filePath(QStringLiteral("kavelo"));
    if (!QFileInfo(launcher).isExecutable())
        launcher = QDir::cleanPath(folder.filePath(QStringLiteral(KAVELO_APP_TO_LAUNCHER)));
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("kavelo"));
    // The bare name also wins when no local launcher is executable, so a launcher on PATH is
    // preferred over a path that would fail.
    if (!onPath.isEmpty()
        && (!QFileInfo(launcher).isExecutable()
            || QFileInfo(onPath).canonicalFilePath() == QFileInfo(launcher).canonicalFilePath()))
        return QStringLiteral("kavelo");
    return launcher;
}

} // namespace kavelo
