/*
 * Reads and writes the user's autostart desktop file for one program. isEnabled() looks at the
 * user's entry when it exists, and otherwise at the first system-wide one. In either case it reads
 * only the [Desktop Entry] group, looking for Hidden=true or X-GNOME-Autostart-enabled=false.
 * setEnabled() either removes the user's file or writes a whole new entry through QSaveFile.
 */
#include "platform/xdg/XdgAutostartEntry.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace kavelo {

namespace {

QString autostartFolder(const QString &configDir)
{
    return QDir(configDir).filePath(QStringLiteral("autostart"));
}

// The Exec key's quoting rules: an argument with reserved characters goes in double quotes with
// ", `, $ and \ backslash-escaped; then the string value's own escaping doubles every backslash,
// and a literal % is written %%.
QString execArgument(const QString &argument)
{
    // An empty argument is quoted, and so is any argument holding one of these characters. For
    // example, a\b becomes "a\\b" in the quoting step, then "a\\\\b" after the string escaping
    // below.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString quoted;
    if (needsQuotes) {
        quoted += QLatin1Char('"');
        for (QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted += QLatin1Char('"');
    } else {
        quoted = argument;
    }
    // This runs after quoting, so the backslashes added as escapes are doubled too.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

QString singleLine(QString value)
{
    // A newline would end the key's line and start a new key, so it becomes a space.
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

} // namespace

XdgAutostartEntry::XdgAutostartEntry(QString fileName, QString program, QString name, QString icon)
    : m_fileName(std::move(fileName))
    , m_program(std::move(program))
    , m_name(std::move(name))
    , m_icon(std::move(icon))
{
}

QString XdgAutostartEntry::userEntryPath() const
{
    return QDir(autostartFolder(
                    QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)))
        .filePath(m_fileName);
}

QString XdgAutostartEntry::systemEntryPath() const
{
    // GenericConfigLocation lists the user's folder first, then $XDG_CONFIG_DIRS.
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // Starting at 1 skips the user's own folder, and the first listed system folder holding the
    // file wins.
    for (qsizetype i = 1; i < dirs.size(); ++i) {
        const QString path = QDir(autostartFolder(dirs.at(i))).filePath(m_fileName);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

bool XdgAutostartEntry::entryIsActive(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // A file that cannot be opened counts as inactive. Any readable file without either switch-off
    // key in its main group counts as active.
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QStringLiteral("Hidden") && value == QStringLiteral("true"))
            return false;
        if (key == QStringLiteral("X-GNOME-Autostart-enabled") && value == QStringLiteral("false"))
            return false;
    }
    return true;
}

bool XdgAutostartEntry::isEnabled() const
{
    const QString user = userEntryPath();
    // An existing user entry decides alone, even when it is inactive, because it overrides a
    // system entry of the same name.
    if (QFileInfo::exists(user))
        return entryIsActive(user);
    const QString system = systemEntryPath();
    return !system.isEmpty() && entryIsActive(system);
}

QByteArray XdgAutostartEntry::entryText(const QString &program, const QString &name, bool hidden, const QString &icon)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                       .arg(singleLine(name), execArgument(program));
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=%1\n").arg(singleLine(icon));
    text += hidden ? QStringLiteral("Hidden=true\n")
                   : QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

void XdgAutostartEntry::setEnabled(bool enabled)
{
    const QString path = userEntryPath();
    const bool systemEntryActive = [&] {
        const QString system = systemEntryPath();
        return !system.isEmpty() && entryIsActive(system);
    }();

    // Removing the user's file is enough only when no active system entry would take its place.
    // Otherwise a Hidden entry is written below.
    if (!enabled && !systemEntryActive) {
        QFile file(path);
        if (file.exists() && !file.remove())
            throw Error(QCoreApplication::translate("kavelo::XdgAutostartEntry", "Cannot remove %1: %2").arg(path, file.errorString()));
        return;
    }

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw Error(QCoreApplication::translate("kavelo::XdgAutostartEntry", "Cannot create the folder %1").arg(QFileInfo(path).absolutePath()));
    QSaveFile file(path);
    // Without the direct-write fallback, a folder that cannot hold a temporary file makes open
    // fail instead of writing in place, so the old entry stays whole.
    file.setDirectWriteFallback(false);
    const QByteArray text = entryText(m_program, m_name, !enabled, m_icon);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Error(QCoreApplication::translate("kavelo::XdgAutostartEntry", "Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace kavelo
