// A full-screen window showing the capture tests' pattern on the primary screen, for desktops where
// the test cannot put one there itself (a Wayland session in another process). Prints "shown" once
// the window has been drawn, then stays until it is ended.
#include "capture/PatternWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    kavelo::test::PatternWindow window(QGuiApplication::primaryScreen());
    window.setTitle(QStringLiteral("Kavelo test pattern"));
    window.showFullScreen();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (!window.isExposed())
            return;
        poll.stop();
        // The compositor shows the frame a moment after it was handed over.
        QTimer::singleShot(500, [] {
            std::printf("shown\n");
            std::fflush(stdout);
        });
    });
    poll.start(50);
    return app.exec();
}
