/*
 * Drives the KDE session through two routes. xdotool and screen grabs go through the script's x
 * verb to the X server KWin is nested in, while kglobalaccel is queried and driven by gdbus calls
 * run inside the session. componentsHolding walks every component that kglobalaccel lists and
 * looks for the named shortcut in each one's shortcut infos. Both globalShortcutKeys and
 * invokeGlobalShortcut build on it.
 */
#include "capture/wayland/KdeSession.h"

#include <QRegularExpression>

namespace kavelo::test {

namespace {

const QString kScript = QStringLiteral(KAVELO_SOURCE_DIR "/tests/capture/wayland/kde-session");

// Arguments for one gdbus method call on kglobalaccel at path; callers append the method's own
// arguments.
QStringList gdbusCall(const QString &path, const QString &method)
{
    return {QStringLiteral("gdbus"), QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
            QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("--object-path"), path, QStringLiteral("--method"), method};
}

} // namespace

KdeSession::KdeSession()
    : DesktopSession(QStringLiteral("KDE"), kScript)
{
    // A failed start is left in problem().
    startDesktop();
}

bool KdeSession::xdotool(const QStringList &arguments)
{
    QProcess process;
    // Bypasses run(), because the x verb targets the X server rather than the Wayland session.
    process.start(kScript, QStringList{QStringLiteral("x"), m_dir.path(), QStringLiteral("xdotool")} + arguments);
    // True only when xdotool finished within 15 s with a normal exit and code 0.
    return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QImage KdeSession::screen()
{
    QProcess process;
    // xwd grabs the root window and convert writes it as PNG to standard output, which is read
    // back without a temporary file.
    process.start(kScript, {QStringLiteral("x"), m_dir.path(), QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("xwd -root -silent | convert xwd:- png:-")});
    // A timeout or a non-zero exit gives a null image.
    if (!process.waitForFinished(15000) || process.exitCode() != 0)
        return {};
    return QImage::fromData(process.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

QStringList KdeSession::componentsHolding(const QString &shortcut, QList<QList<int>> *keys)
{
    QByteArray listed;
    if (run(gdbusCall(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel.allComponents")), &listed) != 0)
        return {};
    QStringList holding;
    // Takes each component object path, such as '/component/NAME', from the allComponents reply.
    static const QRegularExpression path(QStringLiteral("'(/component/[^']*)'"));
    for (const QRegularExpressionMatch &component : path.globalMatch(QString::fromUtf8(listed))) {
        QByteArray infos;
        // A component whose infos cannot be read is skipped rather than failing the whole search.
        if (run(gdbusCall(component.captured(1), QStringLiteral("org.kde.kglobalaccel.Component.allShortcutInfos")), &infos) != 0)
            continue;
        // a(ssssssaiai): name, friendly name, component, component's friendly name, context, its
        // friendly name, keys, default keys.
        const QRegularExpression info(QStringLiteral("\\('%1', '[^']*', '[^']*', '[^']*', '[^']*', '[^']*', \\[([^\\]]*)\\]")
                                          .arg(QRegularExpression::escape(shortcut)));
        // The escaped shortcut name must be the first field of a tuple; the capture is the text
        // inside its keys array, the seventh field.
        const QRegularExpressionMatch match = info.match(QString::fromUtf8(infos));
        if (!match.hasMatch())
            continue;
        holding << component.captured(1);
        if (keys) {
            QList<int> codes;
            // Array text like "1, 2" becomes {1, 2}; an empty array gives an empty list, which is
            // still appended.
            for (const QString &code : match.captured(1).split(u',', Qt::SkipEmptyParts))
                codes << code.trimmed().toInt();
            keys->append(codes);
        }
    }
    return holding;
}

QList<QList<int>> KdeSession::globalShortcutKeys(const QString &shortcut)
{
    QList<QList<int>> keys;
    // The component paths are dropped; only the keys come back, one list per component that holds
    // the shortcut.
    componentsHolding(shortcut, &keys);
    return keys;
}

bool KdeSession::invokeGlobalShortcut(const QString &shortcut)
{
    const QStringList components = componentsHolding(shortcut, nullptr);
    // Refuses when no component or more than one holds the name, since there would be no single
    // component to fire.
    if (components.size() != 1)
        return false;
    // The name alone: with a context argument kglobalaccel looks in that context only.
    return run(gdbusCall(components.first(), QStringLiteral("org.kde.kglobalaccel.Component.invokeShortcut")) << shortcut) == 0;
}

} // namespace kavelo::test
