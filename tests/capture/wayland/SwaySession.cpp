/*
 * Builds a sway session from a configuration text, which is written into the session folder and
 * passed to the start script. It then offers helpers that run inside the session: wlpointer for
 * the pointer, wtype for keys, and swaymsg for commands and the layout tree. The tree is fetched
 * fresh as JSON for each query and walked recursively over tiled and floating children. That walk
 * finds the focused window's name or the rectangles of the visible windows with a given name.
 * Setup stops at the first problem, so a later step never hides an earlier one.
 */
#include "capture/wayland/SwaySession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace kavelo::test {

namespace {

const QString kScript = QStringLiteral(KAVELO_SOURCE_DIR "/tests/capture/wayland/sway-session");
const QString kPointer = QStringLiteral(KAVELO_BINARY_DIR "/tests/capture/wlpointer");

// Appends, in tree order, the rectangle of every visible node below node whose name matches; a
// window titled "Editor — Kavelo" matches the name "Editor".
void collectWindows(const QJsonObject &node, const QString &name, QList<QRect> &found)
{
    // The application names its windows "TITLE — Kavelo" (Qt adds the display name); the test host
    // has no display name.
    const QString title = node.value(QStringLiteral("name")).toString();
    if ((title == name || title.startsWith(name + QStringLiteral(" — "))) && node.value(QStringLiteral("visible")).toBool()) {
        const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
        found.append(QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                           rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt()));
    }
    // Sway keeps tiled and floating windows in separate child arrays, so both are searched.
    for (const QString &children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue &child : node.value(children).toArray())
            collectWindows(child.toObject(), name, found);
    }
}

// Depth-first: the first focused node found wins; the result is empty when no node is focused or
// the tree could not be read.
QString focusedName(const QJsonObject &node)
{
    if (node.value(QStringLiteral("focused")).toBool())
        return node.value(QStringLiteral("name")).toString();
    for (const QString &children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue &child : node.value(children).toArray()) {
            const QString name = focusedName(child.toObject());
            if (!name.isEmpty())
                return name;
        }
    }
    return {};
}

} // namespace

SwaySession::SwaySession(const QString &config)
    : DesktopSession(QStringLiteral("sway"), kScript)
{
    // A failed temporary folder keeps its problem, and nothing is written.
    if (!problem().isEmpty())
        return;
    const QString configFile = m_dir.filePath(QStringLiteral("config.in"));
    QFile file(configFile);
    // A failed open or a negative write stops setup before the script runs.
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        setProblem(QStringLiteral("cannot write the sway configuration"));
        return;
    }
    file.close();
    // The configuration file's path is the script's extra start argument.
    if (!startDesktop({configFile}))
        return;
    // QTemporaryDir is private to its owner; the out folder is opened to every user, and
    // writableFolder hands its path to the tests.
    QDir(m_dir.path()).mkdir(QStringLiteral("out"));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("out")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                              | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::WriteOther
                              | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                              | QFileDevice::ExeGroup);
    // Checked only after a successful start, so the desktop still comes up and is stopped later,
    // but problem() reports the missing helper.
    if (!QFileInfo::exists(kPointer))
        setProblem(QStringLiteral("wlpointer was not built (it needs libwayland-dev)"));
}

QString SwaySession::writableFolder() const
{
    return m_dir.filePath(QStringLiteral("out"));
}

bool SwaySession::pointer(const QSize &extent, const QStringList &steps)
{
    // The extent goes first as width and height, then the steps: a 1920x1080 extent with {"down"}
    // runs "wlpointer 1920 1080 down".
    return run(QStringList{kPointer, QString::number(extent.width()), QString::number(extent.height())} + steps) == 0;
}

bool SwaySession::key(const QStringList &wtypeArguments)
{
    // The headless seat has a keyboard only while a virtual one exists: wtype's appears with it,
    // and the focused client needs a moment to take it before the first key.
    return run(QStringList{QStringLiteral("wtype"), QStringLiteral("-s"), QStringLiteral("300")} + wtypeArguments) == 0;
}

bool SwaySession::swaymsg(const QString &command)
{
    return run({QStringLiteral("swaymsg"), command}) == 0;
}

QJsonObject SwaySession::tree()
{
    QByteArray output;
    // -r prints raw JSON; a failed call gives an empty object, so both tree walks then find
    // nothing.
    if (run({QStringLiteral("swaymsg"), QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("-r")}, &output) != 0)
        return {};
    // Output that is not valid JSON also gives an empty object.
    return QJsonDocument::fromJson(output).object();
}

QString SwaySession::focusedWindowName()
{
    return focusedName(tree());
}

QList<QRect> SwaySession::windowsNamed(const QString &name)
{
    QList<QRect> found;
    collectWindows(tree(), name, found);
    return found;
}

} // namespace kavelo::test
