#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavelo::test {

// A child process whose output lines the test reads as they come; stopped (bounded) when the
// object goes, however the test ends.
class WatchedProcess
{
public:
    WatchedProcess() = default;
    ~WatchedProcess();
    WatchedProcess(const WatchedProcess &) = delete;
    WatchedProcess &operator=(const WatchedProcess &) = delete;

    QProcess &process() { return m_process; }
    // The next line starting with `prefix` after those already consumed; empty after `timeout` ms.
    QString waitForLine(const QString &prefix, int timeout = 10000);
    // Takes out the first line not yet consumed that `matches`, waiting for it up to `timeout` ms;
    // empty when none came. The lines after it keep their turn.
    QString takeLine(const std::function<bool(const QString &)> &matches, int timeout = 10000);
    // Every line so far.
    QStringList lines();
    bool waitForExit(int timeout = 10000);
    int exitCode() const { return m_process.exitCode(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

private:
    void readLines();

    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    qsizetype m_consumed = 0;
};

} // namespace kavelo::test
