/*
 * Wraps a QProcess so a test can read the child's standard output line by line while the event
 * loop keeps turning. readLines moves whatever output has arrived into m_buffer and splits
 * complete lines off into m_lines; waitForLine, takeLine, lines and waitForExit each call it
 * first. m_consumed marks how far waitForLine has matched, so a later wait searches only the lines
 * after the last one it returned.
 */
#include "support/WatchedProcess.h"

#include <QtCore/qtestsupport_core.h>

namespace kavelo::test {

WatchedProcess::~WatchedProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // The child gets three seconds to stop after terminate before it is killed, then up to
        // three more seconds to end before the QProcess goes.
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString WatchedProcess::waitForLine(const QString &prefix, int timeout)
{
    QString found;
    (void)QTest::qWaitFor([&] {
        readLines();
        for (qsizetype i = m_consumed; i < m_lines.size(); ++i) {
            if (m_lines[i].startsWith(prefix)) {
                found = m_lines[i];
                // Unmatched lines before the match are passed over as well: the next waitForLine
                // starts after this one.
                m_consumed = i + 1;
                return true;
            }
        }
        return false;
    }, timeout);
    return found;
}

QString WatchedProcess::takeLine(const std::function<bool(const QString &)> &matches, int timeout)
{
    QString taken;
    (void)QTest::qWaitFor([&] {
        readLines();
        for (qsizetype i = m_consumed; i < m_lines.size(); ++i) {
            if (matches(m_lines[i])) {
                // Removes the line instead of moving m_consumed, so earlier unmatched lines stay
                // open to waitForLine.
                taken = m_lines.takeAt(i);
                return true;
            }
        }
        return false;
    }, timeout);
    return taken;
}

QStringList WatchedProcess::lines()
{
    readLines();
    return m_lines;
}

bool WatchedProcess::waitForExit(int timeout)
{
    const bool ended = QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    readLines();
    return ended;
}

void WatchedProcess::readLines()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype newline;
    // A trailing piece with no newline stays in m_buffer until a later read completes it.
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_buffer.left(newline));
        m_buffer.remove(0, newline + 1);
    }
}

} // namespace kavelo::test
