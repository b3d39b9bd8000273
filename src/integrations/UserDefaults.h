#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace kavelo {

// The per-user preferences store: one INI file in the XDG config directory
// (~/.config/kavelo/kavelo.conf), one flat namespace of keys. Each service opens its own handle;
// QSettings handles on the same file share their data within the process, and writes are synced
// to disk at once so that another process (the command line) sees them.
std::unique_ptr<QSettings> openStandardUserDefaults();
// The same store kept in another file, for tests.
std::unique_ptr<QSettings> openUserDefaults(const QString &iniFilePath);

} // namespace kavelo
