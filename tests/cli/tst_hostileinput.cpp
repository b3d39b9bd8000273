// The real kavelo command against what an attacker or bad luck hands it: backends that trickle,
// flood, break off or talk nonsense, and files that are not the pictures they seem. Each ends in a
// clear error on standard error (never on standard output), with its exit status, in bounded time.
#include "support/HostileHttpServer.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using kavelo::test::HostileHttpServer;

namespace {

const QString kaveloProgram = QStringLiteral(KAVELO_BINARY_DIR "/src/app/kavelo");
const QString textImage = QStringLiteral(KAVELO_FIXTURES_DIR "/vision/text-dark.png");
constexpr int deadlineMilliseconds = 1500;
// How much more than the body limit the command may grow while refusing a huge body: the limit,
// the stack's headroom and the blocks the body arrived in. Under AddressSanitizer each block costs
// shadow memory for its whole size, and Qt sizes a block to the read buffer before it knows how
// much will arrive (about 52 MiB for a 4 MiB limit, measured).
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 memoryGrowthPerLimit = 24;
#else
constexpr qint64 memoryGrowthPerLimit = 4;
#endif

struct Result
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
    qint64 elapsedMilliseconds = 0;
    qint64 peakKilobytes = 0; // the command's largest resident size, when measured
};

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A well-formed grey PNG of the given size whose pixels are all black: tiny on disk, enormous once
// decoded when the size is.
QByteArray blackPng(quint32 width, quint32 height)
{
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x01\x00\x00\x00\x00", 5);
    const QByteArray row(1 + (width + 7) / 8, '\0');
    QByteArray raw;
    for (quint32 y = 0; y < std::min<quint32>(height, 4); ++y)
        raw += row;
    // Only the first rows are written: a reader that decodes before checking the size still
    // allocates the whole image.
    const QByteArray zlib = qCompress(raw).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

} // namespace

class TestHostileInput : public QObject
{
    Q_OBJECT

    HostileHttpServer m_server;
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    qint64 m_ordinaryPeakKilobytes = 0;

    QString file(const QString &name, const QByteArray &bytes)
    {
        QFile out(m_dir.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return out.fileName();
    }

    QByteArray encoded(const QImage &image, const char *format)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.write(image);
        return buffer.data();
    }

    Result run(const QStringList &arguments, int limitMilliseconds = 30'000)
    {
        // The backend answers from this process's event loop: wait without blocking it. GNU time
        // runs the command and reports its peak resident size (the kernel's count, taken when it
        // ends) on the last line of its report, passing its exit status on.
        const QString peakFile = m_dir.filePath(QStringLiteral("peak"));
        QFile::remove(peakFile);
        QProcess process;
        process.setProcessEnvironment(m_environment);
        QSignalSpy finished(&process, &QProcess::finished);
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral("/usr/bin/time"),
                      QStringList{QStringLiteral("--format=%M"), QStringLiteral("--output=") + peakFile, kaveloProgram} + arguments);
        if (!finished.wait(limitMilliseconds)) {
            process.kill();
            process.waitForFinished(2000);
            return {};
        }
        QFile peak(peakFile);
        peak.open(QIODevice::ReadOnly);
        return {true, process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError()), clock.elapsed(), peak.readAll().trimmed().split('\n').last().toLongLong()};
    }

    // The command's peak resident size in an exchange that fails on a small answer: what the
    // program needs without any body piling up.
    qint64 ordinaryPeakKilobytes()
    {
        if (m_ordinaryPeakKilobytes == 0) {
            m_server.reset();
            m_server.setBehaviour(HostileHttpServer::Behaviour::answer);
            m_server.setAnswer(200, QByteArrayLiteral("<html><body>502 Bad Gateway</body></html>"));
            m_ordinaryPeakKilobytes = run({QStringLiteral("run"), QStringLiteral("extract-code"), textImage}).peakKilobytes;
        }
        return m_ordinaryPeakKilobytes;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.start());
        QVERIFY(QFile::exists(textImage));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("KAVELO_BACKEND_URL"), m_server.baseUrl().toString());
        m_environment.insert(QStringLiteral("KAVELO_REQUEST_TIMEOUT_MS"), QString::number(deadlineMilliseconds));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    }

    void hostileBackends_data()
    {
        QTest::addColumn<HostileHttpServer::Behaviour>("behaviour");
        QTest::addColumn<bool>("announcesLength");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("err"); // the whole of standard error, or empty for "any one line"

        using B = HostileHttpServer::Behaviour;
        const QByteArray none;
        QTest::addRow("slow drip") << B::drip << true << none << QStringLiteral("The request timed out.\n");
        QTest::addRow("no answer") << B::silent << true << none << QStringLiteral("The request timed out.\n");
        QTest::addRow("huge body, announced") << B::flood << true << none
                                              << QStringLiteral("The server's answer is larger than expected.\n");
        QTest::addRow("huge body, until close") << B::flood << false << none
                                                << QStringLiteral("The server's answer is larger than expected.\n");
        QTest::addRow("closed after the headers") << B::closeAfterHeaders << true << none << QString();
        QTest::addRow("garbage") << B::answer << true << QByteArray("<html><body>502 Bad Gateway</body></html>") << QString();
        QTest::addRow("wrong types") << B::answer << true
                                     << QByteArray(R"({"choices":[{"index":"0","message":{"role":7,"content":["x"]}}]})")
                                     << QString();
    }

    void hostileBackends()
    {
        QFETCH(HostileHttpServer::Behaviour, behaviour);
        QFETCH(bool, announcesLength);
        QFETCH(QByteArray, body);
        QFETCH(QString, err);

        m_server.reset();
        m_server.setBehaviour(behaviour);
        m_server.setAnswer(200, body);
        m_server.setFloodAnnouncesLength(announcesLength);
        const Result result = run({QStringLiteral("run"), QStringLiteral("extract-code"), textImage});
        QVERIFY2(result.finished, "the command never ended");
        QCOMPARE(result.exitCode, 1);
        // Standard output is the result's alone: `kavelo run … > code.txt` gets nothing on failure.
        QCOMPARE(result.out, QString());
        if (!err.isEmpty())
            QCOMPARE(result.err, err);
        else
            QVERIFY2(!result.err.trimmed().isEmpty(), "a failure always says why");
        QCOMPARE(m_server.requestCount(), 1);
        // Recognition, start-up and the deadline: well under the minute of a real deadline.
        QVERIFY2(result.elapsedMilliseconds < 15'000, qPrintable(QString::number(result.elapsedMilliseconds)));
        // The command stops taking the body soon after its limit (4 MiB for a chat completion):
        // what was sent beyond it is no more than what the server's queue and the loopback
        // buffers hold, and its memory grows by little more than the limit, however slowly it
        // runs (a sanitized build, a loaded machine).
        constexpr qint64 limitBytes = 4 * 1024 * 1024;
        const qint64 sent = m_server.bodyBytesSent();
        if (behaviour == HostileHttpServer::Behaviour::flood) {
            const qint64 ordinary = ordinaryPeakKilobytes();
            qInfo("server sent %lld bytes; the command's peak %lld KiB, %lld KiB in an ordinary exchange", sent,
                  result.peakKilobytes, ordinary);
            QVERIFY(ordinary > 0 && result.peakKilobytes > 0);
            QVERIFY2((result.peakKilobytes - ordinary) * 1024 < memoryGrowthPerLimit * limitBytes, "the body piled up in memory");
        }
        QVERIFY2(sent < limitBytes + 28 * 1024 * 1024, qPrintable(QString::number(sent)));
    }

    void hostileImages_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("problem");

        QImage text(textImage);
        QVERIFY(!text.isNull());
        const QByteArray png = encoded(text, "png");
        const QByteArray jpeg = encoded(text, "jpeg");
        // An SVG that pulls in a file of the machine (here a capture with text) and draws text.
        const QString svg = file(QStringLiteral("reference.svg"),
                                 QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                                                "width='400' height='200'><image xlink:href='file://%1' width='400' height='200'/>"
                                                "<text x='10' y='100' font-size='40'>SECRET 1234</text></svg>")
                                     .arg(textImage)
                                     .toUtf8());
        const QString fifo = m_dir.filePath(QStringLiteral("pipe.png"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString cutPng = file(QStringLiteral("cut.png"), png.left(png.size() * 2 / 3));
        const QString cutJpeg = file(QStringLiteral("cut.jpg"), jpeg.left(jpeg.size() * 2 / 3));
        const QString empty = file(QStringLiteral("empty.png"), blackPng(0, 0));
        const QString bomb = file(QStringLiteral("bomb.png"), blackPng(60'000, 60'000));
        const QString tall = file(QStringLiteral("tall.png"), blackPng(1, 1'000'000));
        const QString renamed = m_dir.filePath(QStringLiteral("really-an-svg.png"));
        QVERIFY(QFile::copy(svg, renamed));

        const QString notRaster = QStringLiteral("not a PNG, JPEG, WebP, BMP, TIFF or GIF image");
        for (const QString &command : {QStringLiteral("ocr"), QStringLiteral("scan"), QStringLiteral("ask")}) {
            const QByteArray c = command.toUtf8();
            QTest::addRow("%s: SVG with an external reference", c.constData()) << command << svg << notRaster;
            QTest::addRow("%s: SVG named .png", c.constData()) << command << renamed << notRaster;
            QTest::addRow("%s: named pipe", c.constData()) << command << fifo << QStringLiteral("not a regular file");
            QTest::addRow("%s: /dev/zero", c.constData()) << command << QStringLiteral("/dev/zero") << QStringLiteral("not a regular file");
            QTest::addRow("%s: a folder", c.constData()) << command << m_dir.path() << QStringLiteral("not a regular file");
            QTest::addRow("%s: truncated PNG", c.constData()) << command << cutPng << QStringLiteral("the file is cut off");
            QTest::addRow("%s: truncated JPEG", c.constData()) << command << cutJpeg << QStringLiteral("the file is cut off");
            QTest::addRow("%s: 0×0", c.constData()) << command << empty << QStringLiteral("the image has no pixels");
            QTest::addRow("%s: decompression bomb", c.constData()) << command << bomb
                                                                 << QStringLiteral("the image is too large (60000×60000 pixels)");
            QTest::addRow("%s: a million rows", c.constData()) << command << tall
                                                             << QStringLiteral("the image is too large (1×1000000 pixels)");
        }
    }

    void hostileImages()
    {
        QFETCH(QString, command);
        QFETCH(QString, path);
        QFETCH(QString, problem);

        m_server.reset();
        m_server.setBehaviour(HostileHttpServer::Behaviour::answer);
        m_server.setAnswer(200, R"({"choices":[{"index":0,"message":{"role":"assistant","content":"an answer"}}]})");
        QStringList arguments{command, path};
        if (command == QLatin1String("ask"))
            arguments << QStringLiteral("What does it say?");
        const Result result = run(arguments, 10'000);
        QVERIFY2(result.finished, "the command hung on its input");
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QString());
        // The error is the last line (an image library may have printed its own complaint first).
        const QString last = result.err.trimmed().section(QLatin1Char('\n'), -1);
        const QString expected = QStringLiteral("kavelo %1: cannot read image %2: ").arg(command, path);
        QVERIFY2(last.startsWith(expected), qPrintable(result.err));
        if (!problem.isEmpty())
            QCOMPARE(result.err, expected + problem + QLatin1Char('\n'));
        // Nothing the user did not mean to send reached the network.
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY2(result.elapsedMilliseconds < 5'000, qPrintable(QString::number(result.elapsedMilliseconds)));
    }

    void rasterFormatsAreRead_data()
    {
        QTest::addColumn<QByteArray>("format");
        for (const char *format : {"png", "jpeg", "webp", "bmp", "tiff", "gif"})
            QTest::newRow(format) << QByteArray(format);
    }

    void rasterFormatsAreRead()
    {
        // The formats captures and screenshots come in still work, whatever the file is called.
        QFETCH(QByteArray, format);
        const QString path = m_dir.filePath(QStringLiteral("capture-as-") + QString::fromLatin1(format) + QStringLiteral(".img"));
        if (format == "gif") {
            // Qt writes no GIF; ImageMagick does.
            QVERIFY(QProcess::execute(QStringLiteral("convert"), {textImage, QStringLiteral("gif:") + path}) == 0);
        } else {
            file(QFileInfo(path).fileName(), encoded(QImage(textImage), format.constData()));
        }
        const Result result = run({QStringLiteral("ocr"), path}, 30'000);
        QVERIFY(result.finished);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY2(!result.out.trimmed().isEmpty(), qPrintable(result.err));
    }

    void clipboardHelperEnds_data()
    {
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("another application takes the clipboard") << true;
        QTest::newRow("nobody does: the time is up") << false;
    }

    void clipboardHelperEnds()
    {
        QFETCH(bool, takenOver);
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X server of the test session");
        const QString text = QStringLiteral("served %1").arg(takenOver);
        const QString handed = file(QStringLiteral("handoff"), text.toUtf8());
        QProcess helper;
        helper.setProcessEnvironment(m_environment);
        QSignalSpy finished(&helper, &QProcess::finished);
        QElapsedTimer clock;
        clock.start();
        helper.start(kaveloProgram, takenOver ? QStringList{QStringLiteral("serve-clipboard"), handed}
                                              : QStringList{QStringLiteral("serve-clipboard"), handed, QStringLiteral("2")});
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), text, 10'000);
        QVERIFY(!QFile::exists(handed));
        QProcess other;
        if (takenOver) {
            // Another client takes the clipboard (a second helper: a fresh X client whose claim
            // the server honours, where this test's own claim could carry a stale time stamp).
            other.setProcessEnvironment(m_environment);
            other.start(kaveloProgram, {QStringLiteral("serve-clipboard"),
                                        file(QStringLiteral("other"), QByteArrayLiteral("someone else's")), QStringLiteral("2")});
            QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("someone else's"), 10'000);
        }
        QVERIFY2(finished.count() == 1 || finished.wait(takenOver ? 3000 : 6000), "the helper stayed");
        QCOMPARE(helper.exitCode(), 0);
        if (takenOver)
            QVERIFY(other.waitForFinished(10'000));
        if (!takenOver)
            QVERIFY(clock.elapsed() >= 2000);
    }
};

QTEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
