#pragma once

#include <QString>
#include <QStringList>

namespace kavelo {

// One XDG autostart entry (freedesktop "Desktop Application Autostart"): a desktop file under
// $XDG_CONFIG_HOME/autostart that session managers start at login. An entry of the same name in
// the user's folder overrides one under $XDG_CONFIG_DIRS/autostart. Main thread.
class XdgAutostartEntry
{
public:
    // `fileName` such as "kavelo.desktop"; `program` is the executable to start, `name` the
    // entry's display name, `icon` an icon theme name (none when empty).
    XdgAutostartEntry(QString fileName, QString program, QString name, QString icon = {});

    // True when the effective entry exists and is neither Hidden nor switched off by GNOME's
    // X-GNOME-Autostart-enabled=false.
    bool isEnabled() const;

    // Writes (true) or removes (false) the user's entry; when a system-wide entry would still
    // start the program, disabling writes a Hidden entry over it. Throws kavelo::Error with the
    // file and the system's reason on failure; the previous entry is then left as it was.
    void setEnabled(bool enabled);

    // The user's entry: $XDG_CONFIG_HOME/autostart/<fileName>.
    QString userEntryPath() const;

    // The desktop-entry text for starting `program` (quoted and escaped for the Exec key).
    static QByteArray entryText(const QString &program, const QString &name, bool hidden, const QString &icon = {});

private:
    QString systemEntryPath() const;
    static bool entryIsActive(const QString &path);

    QString m_fileName;
    QString m_program;
    QString m_name;
    QString m_icon;
};

} // namespace kavelo
