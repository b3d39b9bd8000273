// Real zxing-cpp on fixture images: payloads, order and joining, no-code and bad images, and the
// isolation that keeps zxing's assertions from taking the process down.
#include "platform/vision/ZXingBarcodeReader.h"
#include "vision/QRCodeDecodingError.h"
#include "vision/VisionQRCodeDecodingService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace kavelo;

namespace {

QImage fixture(const char *name)
{
    const QImage image(QStringLiteral(KAVELO_FIXTURES_DIR "/vision/") + QLatin1String(name));
    Q_ASSERT(!image.isNull());
    return image;
}

// The processes this one started and has not reaped.
QList<pid_t> childProcesses()
{
    QList<pid_t> children;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : file.readAll().split(' ')) {
            if (!pid.trimmed().isEmpty())
                children.append(pid_t(pid.trimmed().toInt()));
        }
    }
    return children;
}

} // namespace

class CodeDecodingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // ctest names the helper built beside kavelo-app.
        m_helper = qgetenv("KAVELO_DECODE_CODES");
        QVERIFY2(!m_helper.isEmpty(), "KAVELO_DECODE_CODES must name kavelo-decode-codes");
    }

    void decodes_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QString>("expected");
        QTest::addRow("QR with a URL") << fixture("qr-url.png") << QStringLiteral("https://shop.example.com/raven/3693");
        // zxing reports the linear code first on this image; its order is the one we keep.
        QTest::addRow("QR and EAN-13, blank line between")
            << fixture("qr-and-ean13.png") << QStringLiteral("4038299484764\n\nhttps://docs.example.org/cedar/velvet");
        QTest::addRow("two identical codes give the payload twice")
            << fixture("two-identical-qr.png")
            << QStringLiteral("https://pay.example.com/prism/pebble\n\nhttps://pay.example.com/prism/pebble");
        QTest::addRow("light-on-dark QR") << fixture("qr-light-on-dark.png")
                                          << QStringLiteral("https://shop.example.com/indigo#saffron");
        // Linear codes with 3 px modules in images of 500 px and more: what makes zxing 1.4 abort
        // with its default hints.
        QTest::addRow("Code 128, 3 px modules") << fixture("code128-3px.png") << QStringLiteral("SN-277232");
        QTest::addRow("EAN-13, 3 px modules") << fixture("ean13-3px.png") << QStringLiteral("5015604518160");
        QTest::addRow("ITF, 3 px modules") << fixture("itf-3px.png") << QStringLiteral("721679229027");
        // zxing's Aztec detector looks only around the centre of what it is given, and its
        // bull's-eye check steps three pixels, more than a 2 px module.
        QTest::addRow("Aztec, 2 px modules, beside text in a card")
            << fixture("aztec-2px-card.png") << QStringLiteral("M1ROSSI/LARS ER43DZC MADJFKLH 7916 241Y008B0001");
        QTest::addRow("light-on-dark Aztec off-centre in a dark card")
            << fixture("aztec-light-on-dark-card.png") << QStringLiteral("Umber locker 77");
        // A frame around the bars (bearer bars) hides the quiet zone; 2.7 px modules, anti-aliased.
        QTest::addRow("ITF-14 framed by bearer bars")
            << fixture("itf14-bearer-bars.png") << QStringLiteral("10012345678902");
        QTest::addRow("QR beside an Aztec") << fixture("qr-beside-aztec.png")
                                           << QStringLiteral("https://example.com/q/1\n\nAztec beside QR");
        QTest::addRow("EAN-13, QR and Data Matrix in one capture")
            << fixture("three-symbologies.png") << QStringLiteral("4006381333931\n\nThird one\n\nData 12");
        // zxing reads one Data Matrix per call, found from the centre lines.
        QTest::addRow("two Data Matrix codes side by side on a dark page")
            << fixture("two-datamatrix-dark.png") << QStringLiteral("left dm\n\nright dm");
    }

    void decodes()
    {
        QFETCH(QImage, image);
        QFETCH(QString, expected);
        // One service for every row: its helper is kept and given one image after another.
        static VisionQRCodeDecodingService service;
        QCOMPARE(service.decodePayload(image), expected);
    }

    void reportsWhatIsNotThere_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("errorCase");
        QTest::addRow("no code") << fixture("no-code.png") << int(QRCodeDecodingError::Case::notValidQRCode);
        QImage single(1, 1, QImage::Format_RGB32);
        single.fill(Qt::black);
        QTest::addRow("1×1") << single << int(QRCodeDecodingError::Case::notValidQRCode);
        QImage transparent(200, 200, QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        QTest::addRow("fully transparent") << transparent << int(QRCodeDecodingError::Case::notValidQRCode);
        QTest::addRow("null image") << QImage() << int(QRCodeDecodingError::Case::decodingFailed);
        QImage huge(8000, 7000, QImage::Format_Grayscale8);
        huge.fill(255);
        QTest::addRow("too large") << huge << int(QRCodeDecodingError::Case::imageTooLarge);
    }

    void reportsWhatIsNotThere()
    {
        QFETCH(QImage, image);
        QFETCH(int, errorCase);
        VisionQRCodeDecodingService service;
        try {
            service.decodePayload(image);
            QFAIL("decoding should have failed");
        } catch (const QRCodeDecodingError &error) {
            QCOMPARE(int(error.errorCase()), errorCase);
            QVERIFY(!error.description().isEmpty());
        }
    }

    void messagesAreTheUsersText()
    {
        QCOMPARE(QRCodeDecodingError(QRCodeDecodingError::Case::notValidQRCode).description(),
                 QStringLiteral("No valid QR code was found."));
        QCOMPARE(QRCodeDecodingError(QRCodeDecodingError::Case::decodingFailed).description(),
                 QStringLiteral("Failed to decode the QR code."));
    }

    // With zxing's own downscaling on, these images trip its compiled-in assertion (abort()). The
    // reader must lose only that pass, and this process must live on.
    void survivesTheLibraryAborting()
    {
        ZXingBarcodeReader::Options options;
        options.tryDownscale = true;
        const ZXingBarcodeReader reader(options);
        int failed = 0;
        for (const char *name : {"code128-3px.png", "ean13-3px.png", "itf-3px.png"})
            failed += reader.read(fixture(name)).failedPasses;
        QVERIFY2(failed > 0, "expected zxing 1.4 to abort on at least one of these images");
    }

    // The helper program that runs zxing may be missing, crash at once, hang, or answer nonsense:
    // the read ends in time with nothing (never a made-up code) and this process carries on.
    void survivesABrokenHelper_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no program at all
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("hangs"); // runs into the deadline
        QTest::addRow("missing") << QByteArray() << true << false;
        QTest::addRow("aborts at once") << QByteArrayLiteral("#!/bin/sh\nkill -ABRT $$\n") << false << false;
        QTest::addRow("hangs") << QByteArrayLiteral("#!/bin/sh\nexec sleep 30\n") << false << true;
        QTest::addRow("answers nonsense")
            << QByteArrayLiteral("#!/bin/sh\necho 'code 0 1 2 3 4 5 6 7 8 zz'\necho 'done 99'\necho 'code x'\n"
                                 "exec cat >/dev/null\n")
            << false << true;
    }

    void survivesABrokenHelper()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, missing);
        QFETCH(bool, hangs);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("kavelo-decode-codes"));
        if (!script.isEmpty()) {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(script);
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        ZXingBarcodeReader::Options options;
        options.helperPath = program;
        options.deadlineMilliseconds = 1500;
        QElapsedTimer clock;
        clock.start();
        const ZXingBarcodeReader::Outcome outcome = ZXingBarcodeReader(options).read(fixture("qr-url.png"));
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(outcome.barcodes.isEmpty());
        QVERIFY(outcome.failedPasses > 0);
        QCOMPARE(outcome.helperMissing, missing);

        // The service says decoding failed, not that there is no code (its deadline is longer).
        if (hangs)
            return;
        qputenv("KAVELO_DECODE_CODES", QFile::encodeName(program));
        try {
            VisionQRCodeDecodingService service;
            service.decodePayload(fixture("qr-url.png"));
            QFAIL("decoding should have failed");
        } catch (const QRCodeDecodingError &error) {
            QCOMPARE(error.errorCase(), QRCodeDecodingError::Case::decodingFailed);
        }
        qputenv("KAVELO_DECODE_CODES", m_helper);
    }

    // The kept helper may end while it waits (killed, out of memory): the next read starts a
    // fresh one and loses nothing.
    void replacesAKeptHelperThatEnded()
    {
        const QList<pid_t> before = childProcesses();
        ZXingBarcodeReader reader;
        reader.prestart();
        QList<pid_t> helpers = childProcesses();
        helpers.removeIf([&](pid_t pid) { return before.contains(pid); });
        QCOMPARE(helpers.size(), 1);
        ::kill(helpers.constFirst(), SIGKILL);
        const ZXingBarcodeReader::Outcome outcome = reader.read(fixture("qr-url.png"));
        QCOMPARE(outcome.failedPasses, 0);
        QCOMPARE(outcome.barcodes.size(), 1);
        QCOMPARE(outcome.barcodes.constFirst().payload, QStringLiteral("https://shop.example.com/raven/3693"));
    }

    void deadlineEndsALongRun()
    {
        ZXingBarcodeReader::Options options;
        options.deadlineMilliseconds = 1;
        const ZXingBarcodeReader::Outcome outcome = ZXingBarcodeReader(options).read(fixture("no-code.png"));
        QVERIFY(outcome.barcodes.isEmpty());
        QVERIFY(outcome.failedPasses > 0);
    }

private:
    QByteArray m_helper;
};

QTEST_GUILESS_MAIN(CodeDecodingTest)
#include "tst_codedecoding.moc"
