/*
 * Implements the reset command. After checking that there are no arguments and no running
 * instance, it deletes each listed file, removes each listed folder recursively and deletes each
 * listed keyring item. Each removal is reported on out and each failure on err. A failure does not
 * stop the later removals; it only turns the final status to 1.
 */
#include "cli/ResetCommand.h"

#include "core/KeychainStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kavelo {

int runResetCommand(const QStringList &arguments, bool instanceRunning, const QStringList &files,
                    const QStringList &folders, KeychainStore &keychain, const QStringList &keychainKeys,
                    QTextStream &out, QTextStream &err)
{
    const QString usage = QStringLiteral(
        "usage: kavelo --reset\n\n"
        "Removes Kavelo's settings, its autostart entry, its caches and the keyring items it created\n"
        "(the device token and the Linear API key). Quit Kavelo first.");
    // Only a lone -h or --help prints the usage; any other argument is misuse.
    if (arguments == QStringList{QStringLiteral("--help")} || arguments == QStringList{QStringLiteral("-h")}) {
        out << usage << Qt::endl;
        return 0;
    }
    if (!arguments.isEmpty()) {
        err << "kavelo --reset takes no arguments\n" << usage << Qt::endl;
        return 2;
    }
    if (instanceRunning) {
        err << "kavelo --reset: Kavelo is running; quit it from its tray menu first, then try again." << Qt::endl;
        return 1;
    }

    int status = 0;
    for (const QString &path : files) {
        QFile file(path);
        // Symlinks are checked on their own because isFile follows the link, so a dangling link
        // would otherwise be skipped. Paths that do not exist are skipped without a message.
        if (!QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
            continue;
        if (file.remove()) {
            out << "Removed " << path << Qt::endl;
        } else {
            err << "kavelo --reset: cannot remove " << path << ": " << file.errorString() << Qt::endl;
            status = 1;
        }
    }
    for (const QString &path : folders) {
        QDir folder(path);
        if (!folder.exists())
            continue;
        if (folder.removeRecursively()) {
            out << "Removed " << path << Qt::endl;
        } else {
            err << "kavelo --reset: cannot remove everything in " << path << Qt::endl;
            status = 1;
        }
    }
    for (const QString &key : keychainKeys) {
        // Items that are absent are skipped, so they are never reported as removed. After the
        // delete the item is read again, and a value still present counts as a failure.
        if (!keychain.readValue(key))
            continue;
        keychain.deleteValue(key);
        if (keychain.readValue(key)) {
            err << "kavelo --reset: the keyring kept the item " << key << Qt::endl;
            status = 1;
        } else {
            out << "Removed the keyring item " << key << Qt::endl;
        }
    }
    if (status == 0)
        out << "Kavelo is reset." << Qt::endl;
    return status;
}

} // namespace kavelo
