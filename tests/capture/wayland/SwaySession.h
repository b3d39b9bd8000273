#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kavelo::test {

// A real headless sway desktop with the Screenshot portal for one test executable (see the
// sway-session script next to this file), with helpers to drive and inspect it: a virtual pointer
// (wlpointer), keys (wtype), sway's window tree (swaymsg). Every wait is bounded.
class SwaySession
{
public:
    // `config` is the whole sway configuration.
    explicit SwaySession(const QString &config);
    ~SwaySession();

    // Empty when the desktop runs; otherwise why not. `lacking` tells a machine without the
    // packages (the test skips) from a desktop that failed to come up (the test fails).
    QString problem() const { return m_problem; }
    bool lacksSomething() const { return m_lacking; }

    // A folder the session's user may write, inside the session's own.
    QString writableFolder() const;
    // Runs `arguments` inside the session and waits (bounded) for it to end; returns its exit code
    // and, when asked, its standard output.
    int run(const QStringList &arguments, QByteArray *output = nullptr, int timeout = 10000);
    // Starts `arguments` inside the session, for the caller to watch.
    void start(QProcess &process, const QStringList &arguments, const QStringList &environment = {});

    // Pointer steps of wlpointer ("move:X,Y", "down", "up", "wait:MS") over a layout of `extent`.
    bool pointer(const QSize &extent, const QStringList &steps);
    bool key(const QStringList &wtypeArguments);
    bool swaymsg(const QString &command);
    // The windows in sway's tree whose title is `name`, with their rectangles, in tree order.
    QList<QRect> windowsNamed(const QString &name);
    QJsonObject tree();
    // The title of the window that has the focus, empty when none has.
    QString focusedWindowName();

private:
    QTemporaryDir m_dir;
    QString m_problem;
    bool m_lacking = false;
    bool m_started = false;
};

// One process of the session whose output lines the test reads as they come.
class SessionProcess
{
public:
    ~SessionProcess();
    QProcess &process() { return m_process; }
    // The next line starting with `prefix` after those already consumed; empty after `timeout` ms.
    QString waitForLine(const QString &prefix, int timeout = 10000);
    QStringList lines();
    bool waitForExit(int timeout = 10000);
    int exitCode() const { return m_process.exitCode(); }

private:
    void readLines();

    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    qsizetype m_consumed = 0;
};

} // namespace kavelo::test
