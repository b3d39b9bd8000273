#pragma once

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kavelo::test {

// A real headless desktop for one test executable, brought up and torn down by its script next to
// this file (`SCRIPT start DIR ...`, `SCRIPT run DIR COMMAND...`, `SCRIPT stop DIR`), which keeps
// the desktop's processes, sockets and logs in DIR. Every wait is bounded.
class DesktopSession
{
public:
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    // Empty when the desktop runs; otherwise why not, with the end of the desktop's logs when it
    // failed to come up. `lacksSomething` tells a machine without the packages (the test skips)
    // from a desktop that failed to come up (the test fails).
    QString problem() const { return m_problem; }
    bool lacksSomething() const { return m_lacking; }

    QString folder() const { return m_dir.path(); }
    // Runs `arguments` inside the session and waits (bounded) for it to end; returns its exit code
    // (-1 when it crashed or outlived `timeout`) and, when asked, its standard output.
    int run(const QStringList &arguments, QByteArray *output = nullptr, int timeout = 15000);
    // Starts `arguments` inside the session, for the caller to watch.
    void start(QProcess &process, const QStringList &arguments, const QStringList &environment = {});

protected:
    // `name` as the problems say it ("GNOME"); `script` the session script's path.
    DesktopSession(QString name, QString script);
    ~DesktopSession();

    // Brings the desktop up with the script's extra start arguments; false (and a problem) when
    // it does not come up.
    bool startDesktop(const QStringList &arguments = {});
    const QString &script() const { return m_script; }
    void setProblem(const QString &problem) { m_problem = problem; }

    QTemporaryDir m_dir;

private:
    QString logTails() const;

    QString m_name;
    QString m_script;
    QString m_problem;
    bool m_lacking = false;
    bool m_started = false;
};

// The pointer steps the desktops' input helpers take (gnome-input, wlpointer): "move:X,Y",
// "down", "up", "wait:MS".
QString pointerAt(int x, int y);
// A press, two moves and a release, with pauses a hand would make.
QStringList dragSteps(QPoint from, QPoint to);

} // namespace kavelo::test
