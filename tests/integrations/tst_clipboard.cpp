// The clipboard copier on the real X11 clipboard of the test's X server. What was copied is read
// back by a second process (this executable started with --dump-clipboard), the way any other
// application would paste it, rather than from our own process's clipboard cache.
#include "integrations/ClipboardCopyingService.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <cstdio>

using namespace kavelo;

namespace {

// A paste from another X client: `mimeType`'s bytes (base64) on the first line, the offered
// formats on the second.
struct Paste
{
    QByteArray data;
    QStringList formats;
    bool ok = false;
};

Paste pasteInOtherProcess(const QString &mimeType)
{
    QProcess reader;
    reader.setProcessChannelMode(QProcess::SeparateChannels);
    reader.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--dump-clipboard"), mimeType});
    Paste paste;
    if (!reader.waitForStarted(5000))
        return paste;
    // Keep our event loop turning: the reader's request is answered by this process.
    QElapsedTimer timer;
    timer.start();
    while (reader.state() != QProcess::NotRunning && timer.elapsed() < 15000)
        QTest::qWait(20);
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished();
        return paste;
    }
    const QList<QByteArray> lines = reader.readAllStandardOutput().split('\n');
    if (reader.exitCode() != 0 || lines.size() < 2)
        return paste;
    paste.data = QByteArray::fromBase64(lines.at(0));
    paste.formats = QString::fromUtf8(lines.at(1)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    paste.ok = true;
    return paste;
}

int dumpClipboard(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString mimeType = QString::fromLocal8Bit(argv[2]);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return 2;
    std::printf("%s\n%s\n", data->data(mimeType).toBase64().constData(),
                data->formats().join(QLatin1Char(',')).toUtf8().constData());
    return 0;
}

QImage sampleImage()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    const QRgb colors[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                           qRgba(10, 20, 30, 128), qRgb(255, 255, 255), qRgb(0, 0, 0)};
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, colors[i]);
    return image;
}

QImage largeImage()
{
    QImage image(1920, 1080, QImage::Format_ARGB32);
    quint32 grain = 11;
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            grain = grain * 1664525u + 1013904223u;
            row[x] = qRgb((x / 8 + int(grain >> 30)) & 0xff, (y / 4) & 0xff, int(grain >> 24));
        }
    }
    return image;
}

} // namespace

class ClipboardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void textIsPastedAsUtf8_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("ascii") << QStringLiteral("print('hello')");
        QTest::addRow("non-latin, multi-line") << QStringLiteral("Grüße ✓\nПривет, 世界\n");
        QTest::addRow("empty") << QString();
    }

    void textIsPastedAsUtf8()
    {
        QFETCH(QString, text);
        ClipboardCopyingService copier;
        // Something else first, so an empty copy has old content to replace.
        copier.copyTextToClipboard(QStringLiteral("previous content"));
        copier.copyTextToClipboard(text);

        // Qt's reader asks for UTF8_STRING when it wants text/plain.
        const Paste paste = pasteInOtherProcess(QStringLiteral("text/plain"));
        QVERIFY(paste.ok);
        QCOMPARE(QString::fromUtf8(paste.data), text);
        QVERIFY(paste.formats.contains(QStringLiteral("text/plain")));
        QVERIFY(!paste.formats.contains(QStringLiteral("image/png")));
    }

    void imageIsPastedAsPng_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addRow("a few pixels, one translucent") << sampleImage();
        // Big enough that a paste may come while the PNG is still being made: it waits for it.
        QTest::addRow("a full HD screen") << largeImage();
    }

    void imageIsPastedAsPng()
    {
        QFETCH(QImage, image);
        ClipboardCopyingService copier;
        copier.copyTextToClipboard(QStringLiteral("previous content"));
        copier.copyImageToClipboard(image);

        const Paste paste = pasteInOtherProcess(QStringLiteral("image/png"));
        QVERIFY(paste.ok);
        QVERIFY(paste.formats.contains(QStringLiteral("image/png")));
        QVERIFY(!paste.formats.contains(QStringLiteral("text/plain"))); // the old text is gone
        QVERIFY(paste.data.startsWith("\x89PNG"));
        const QImage pasted = QImage::fromData(paste.data, "png");
        QCOMPARE(pasted.size(), image.size());
        QCOMPARE(pasted.convertToFormat(QImage::Format_ARGB32), image);
    }

    void aCopiedPartOfALargerImageIsLetGoOnceItsPngIsMade()
    {
        // A capture cut from a screen shares the screen's pixels: the clipboard, which outlives the
        // capture, keeps its PNG and lets the screen go.
        static bool screenReleased = false;
        screenReleased = false;
        auto *screen = new QImage(largeImage());
        const QRect part(100, 50, 640, 400);
        QImage shared(screen->constBits() + part.y() * screen->bytesPerLine() + part.x() * 4, part.width(), part.height(),
                      screen->bytesPerLine(), screen->format(),
                      [](void *image) {
                          delete static_cast<QImage *>(image);
                          screenReleased = true;
                      },
                      screen);
        const QImage expected = screen->copy(part);
        {
            ClipboardCopyingService copier;
            copier.copyImageToClipboard(shared);
            shared = QImage();
        }
        QTRY_VERIFY(screenReleased);

        const Paste paste = pasteInOtherProcess(QStringLiteral("image/png"));
        QVERIFY(paste.ok);
        QCOMPARE(QImage::fromData(paste.data, "png").convertToFormat(QImage::Format_ARGB32), expected);
        // Asked for in this process, the bitmap is read back from the PNG.
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32), expected);
    }

    void textReplacesImage()
    {
        ClipboardCopyingService copier;
        copier.copyImageToClipboard(sampleImage());
        copier.copyTextToClipboard(QStringLiteral("device-id"));
        const Paste paste = pasteInOtherProcess(QStringLiteral("text/plain"));
        QVERIFY(paste.ok);
        QCOMPARE(paste.data, QByteArray("device-id"));
        QVERIFY(!paste.formats.contains(QStringLiteral("image/png")));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--dump-clipboard") == 0)
        return dumpClipboard(argc, argv);
    QGuiApplication app(argc, argv);
    ClipboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clipboard.moc"
