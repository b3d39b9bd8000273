#pragma once

#include <QStringList>
#include <QTextStream>

namespace kavelo {

class KeychainStore;

// `kavelo --reset`: removes what Kavelo keeps for the user, so that an uninstalled Kavelo leaves
// nothing behind and a kept one starts as on first launch: the given files (settings, the
// autostart entry), the given folders (caches) and the keyring items under `keychainKeys`. Refuses
// while Kavelo runs, which would write its settings again. Says what it removed on `out`. Exit
// status 0, 1 when something could not be removed or Kavelo runs (the reason on `err`), 2 for bad
// arguments.
int runResetCommand(const QStringList &arguments, bool instanceRunning, const QStringList &files,
                    const QStringList &folders, KeychainStore &keychain, const QStringList &keychainKeys,
                    QTextStream &out, QTextStream &err);

} // namespace kavelo
