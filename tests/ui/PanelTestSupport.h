#pragma once

// Shared by the panel's tests: a capture that looks like one, the QML warnings seen while a test
// runs, and waiting for a condition while the event loop turns.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

#include <functional>

namespace kavelo::test {

// Collects every warning Qt and QML report (binding errors, failed imports, type errors), so that
// a test fails on any of them instead of letting them scroll by.
class WarningCollector
{
public:
    // Install from initTestCase(): Qt Test sets its own handler when the test starts, and this one
    // passes everything on to it.
    static void install() { s_previous = qInstallMessageHandler(&WarningCollector::handle); }

    static QStringList take()
    {
        QMutexLocker lock(&s_mutex);
        QStringList taken = s_warnings;
        s_warnings.clear();
        return taken;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The offscreen platform cannot raise windows; that is no fault of the views.
        if (type != QtDebugMsg && type != QtInfoMsg && !message.startsWith(QLatin1String("This plugin does not support"))) {
            QMutexLocker lock(&s_mutex);
            s_warnings << message;
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_warnings;
};

inline bool waitUntil(const std::function<bool()> &condition, int milliseconds = 3000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// A plausible capture: a code editor with a few coloured lines.
inline QImage sampleCapture(int width = 640, int height = 400)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x1e, 0x22, 0x2a));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(0, 0, width, 28, QColor(0x2a, 0x2f, 0x3a));
    const QColor dots[] = {QColor(0xff, 0x5f, 0x57), QColor(0xfe, 0xbc, 0x2e), QColor(0x28, 0xc8, 0x40)};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(dots[i]);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(16 + i * 18, 14), 5, 5);
    }
    const QColor palette[] = {QColor(0xc6, 0x78, 0xdd), QColor(0x61, 0xaf, 0xef), QColor(0x98, 0xc3, 0x79),
                              QColor(0xe5, 0xc0, 0x7b), QColor(0xab, 0xb2, 0xbf)};
    int y = 48;
    for (int line = 0; y < height - 16; ++line, y += 22) {
        int x = 24 + ((line * 7) % 4) * 24;
        for (int token = 0; token < 3 + line % 4 && x < width - 40; ++token) {
            const int length = 30 + ((line * 13 + token * 29) % 90);
            painter.setBrush(palette[(line + token) % 5]);
            painter.drawRoundedRect(QRectF(x, y, length, 9), 3, 3);
            x += length + 10;
        }
    }
    return image;
}

// Puts a desktop-like wallpaper behind a panel's view, so that a grab shows the translucent cards
// and their shadows as they look over other windows.
inline void addBackdrop(QQuickWindow *window, QQmlEngine *engine, bool dark)
{
    QQmlComponent component(engine);
    component.setData(QByteArrayLiteral("import QtQuick\n"
                                        "Rectangle {\n"
                                        "    property bool dark\n"
                                        "    gradient: Gradient {\n"
                                        "        orientation: Gradient.Horizontal\n"
                                        "        GradientStop { position: 0; color: dark ? '#2b3345' : '#c9d6e8' }\n"
                                        "        GradientStop { position: 1; color: dark ? '#1a1d26' : '#ebe4f2' }\n"
                                        "    }\n"
                                        "}\n"),
                      QUrl(QStringLiteral("backdrop.qml")));
    auto *backdrop = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{QStringLiteral("dark"), dark}}));
    if (!backdrop)
        return;
    backdrop->setParent(window->contentItem());
    backdrop->setParentItem(window->contentItem());
    backdrop->setZ(-100);
    backdrop->setSize(window->size());
}

} // namespace kavelo::test
