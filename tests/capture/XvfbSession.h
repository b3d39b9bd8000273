#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace kavelo::test {

// A private X server for one test executable, started before the QGuiApplication so that the test
// never touches the user's display. Optionally split into two RandR monitors side by side (LEFT
// 1920x1080 at 0,0 and RIGHT 1280x1024 at 1920,0), which Qt reports as two screens.
class XvfbSession
{
public:
    enum class Layout { oneScreen, twoMonitors };

    explicit XvfbSession(Layout layout);
    ~XvfbSession();

    bool isRunning() const { return m_pid > 0; }
    const QString &display() const { return m_display; }
    QString error() const { return m_error; }

    // Runs a command against this display and waits for it (xdotool, xrandr).
    static int run(const QString &program, const QStringList &arguments, QString *output = nullptr);

private:
    pid_t m_pid = -1;
    QString m_display;
    QString m_error;
};

// Runs xdotool with `arguments` against the test display, waiting for it to finish.
int xdotool(const QStringList &arguments);

// Isolates preferences and caches from the user's: HOME and the XDG folders point into a
// temporary folder for the life of the process.
void isolateUserFolders();

} // namespace kavelo::test

// A main() for Qt Tests that need an X server of their own: starts Xvfb (and the monitor layout)
// before the QGuiApplication exists, then runs the test class.
#define KAVELO_XVFB_TEST_MAIN(TestClass, layout)                                                   \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        kavelo::test::isolateUserFolders();                                                        \
        kavelo::test::XvfbSession xvfb(layout);                                                    \
        if (!xvfb.isRunning()) {                                                                   \
            qWarning("Xvfb did not start: %s", qPrintable(xvfb.error()));                          \
            return 1;                                                                              \
        }                                                                                          \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                         \
        QGuiApplication app(argc, argv);                                                           \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
