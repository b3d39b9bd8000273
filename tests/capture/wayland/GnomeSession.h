#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kavelo::test {

// A real headless GNOME 43 desktop with the Screenshot portal for one test executable (see the
// gnome-session script next to this file), with helpers to drive and read it: pointer and keys
// through mutter's RemoteDesktop (gnome-input), the shell's window list and its own screenshot,
// and the portal's permission store. Every wait is bounded.
class GnomeSession
{
public:
    // With `binding` and `command`, a custom keyboard shortcut runs the command.
    GnomeSession(const QString &binding = {}, const QString &command = {});
    ~GnomeSession();

    // Empty when the desktop runs; otherwise why not. `lacksSomething` tells a machine without the
    // packages (the test skips) from a desktop that failed to come up (the test fails).
    QString problem() const { return m_problem; }
    bool lacksSomething() const { return m_lacking; }

    QString folder() const { return m_dir.path(); }
    int run(const QStringList &arguments, QByteArray *output = nullptr, int timeout = 15000);
    void start(QProcess &process, const QStringList &arguments, const QStringList &environment = {});

    // gnome-input steps ("move:X,Y", "down", "up", "key:super+shift+s", "wait:MS").
    bool input(const QStringList &steps);
    // The titles of the windows GNOME Shell shows.
    QStringList windowTitles();
    // The title of the window that has the keyboard focus, empty if none does.
    QString focusedWindowTitle();
    // The whole desktop as the shell itself sees it (not through the portal).
    QImage shellScreenshot();
    // The stored answer to "Allow Applications to Take Screenshots?": "yes", "no", or none (ask).
    bool setScreenshotPermission(const QString &answer);

private:
    QTemporaryDir m_dir;
    QString m_problem;
    bool m_lacking = false;
    bool m_started = false;
    int m_shots = 0;
};

} // namespace kavelo::test
