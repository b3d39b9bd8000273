// `kavelo ocr` and `kavelo scan` as the dispatcher calls them: output, exit status, bad input.
#include "cli/OcrCommand.h"
#include "cli/ScanCommand.h"
#include "platform/vision/TesseractTextEngine.h"
#include "vision/VisionQRCodeDecodingService.h"
#include "vision/VisionTextRecognitionService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kavelo;

namespace {

// Resolves a fixture name to a path under the vision fixtures directory; the directory macro is
// joined to the literal at compile time, so it must expand to a string literal.
QString fixture(const char *name)
{
    return QStringLiteral(KAVELO_FIXTURES_DIR "/vision/") + QLatin1String(name);
}

// Result of one command run: the exit status returned by the command plus everything it wrote to
// its output and error streams.
struct Run
{
    int status;
    QString out;
    QString err;
};

// Runs the ocr command in-process on the given arguments, with a freshly built recognition service
// using default options and the engine from processWide(), capturing both streams as strings.
Run ocr(const QStringList &arguments)
{
    VisionTextRecognitionService recognizer({}, TesseractTextEngine::processWide());
    Run run{0, {}, {}};
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.status = runOcrCommand(arguments, recognizer, out, err);
    return run;
}

// Same capture as ocr(), but runs the scan command with a fresh QR decoding service.
Run scan(const QStringList &arguments)
{
    VisionQRCodeDecodingService decoder;
    Run run{0, {}, {}};
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.status = runScanCommand(arguments, decoder, out, err);
    return run;
}

} // namespace

class VisionCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void ocrPrintsAssembledText()
    {
        const Run run = ocr({fixture("text-light.png")});
        QCOMPARE(run.status, 0);
        // Plain output is the recognized lines joined by newlines, with a trailing newline after
        // the last line.
        QCOMPARE(run.out, QStringLiteral("Invoice 4711 paid\nTotal 58.90\n"));
    }

    void ocrJsonHasOneObjectPerLine()
    {
        // An explicit scale of 1 is accepted alongside --json; stdout must parse as a JSON array
        // with one object per recognized line.
        const Run run = ocr({fixture("text-dark.png"), QStringLiteral("--json"), QStringLiteral("--scale"),
                             QStringLiteral("1")});
        QCOMPARE(run.status, 0);
        const QJsonArray lines = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = lines.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("text")).toString(), QStringLiteral("Invoice 4711 paid"));
        QVERIFY(first.value(QStringLiteral("confidence")).toDouble() > 0.5);
        const QJsonObject box = first.value(QStringLiteral("boundingBox")).toObject();
        QVERIFY(box.value(QStringLiteral("y")).toDouble() > 0.5); // top line, bottom-left origin
        // A width above 0.3 and a y above 0.5 only make sense as fractions of the image size, so
        // the box coordinates are normalized.
        QVERIFY(box.value(QStringLiteral("width")).toDouble() > 0.3);
    }

    void scanPrintsPayloads()
    {
        const Run run = scan({fixture("two-identical-qr.png")});
        QCOMPARE(run.status, 0);
        // Both decoded payloads are printed even though they are identical, so duplicates are not
        // collapsed; each payload is followed by a newline and consecutive payloads are separated
        // by an empty line.
        QCOMPARE(run.out, QStringLiteral("https://pay.example.com/prism/pebble\n\nhttps://pay.example.com/prism/pebble\n"));
    }

    void failuresHaveStatusAndMessage_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Status 1 means a readable image in which nothing was found.
        QTest::addRow("ocr: no text") << "ocr" << QStringList{fixture("blank-ui.png")} << 1
                                      << QStringLiteral("No text was recognized.");
        QTest::addRow("scan: no code") << "scan" << QStringList{fixture("no-code.png")} << 1
                                       << QStringLiteral("No valid QR code was found.");
        // Input and argument errors are expected identically from both commands: status 2 and the
        // given text on stderr.
        for (const QString &command : {QStringLiteral("ocr"), QStringLiteral("scan")}) {
            QTest::addRow("%s: missing file", qPrintable(command))
                << command << QStringList{fixture("does-not-exist.png")} << 2 << QStringLiteral("cannot read image");
            QTest::addRow("%s: truncated PNG", qPrintable(command))
                << command << QStringList{fixture("truncated.png")} << 2 << QStringLiteral("cannot read image");
            // An oversized image is expected to be reported as unreadable rather than processed.
            QTest::addRow("%s: 16000×16000 PNG", qPrintable(command))
                << command << QStringList{fixture("huge-16000x16000.png")} << 2 << QStringLiteral("cannot read image");
            QTest::addRow("%s: no image", qPrintable(command)) << command << QStringList{} << 2 << QStringLiteral("usage");
            // The error text must name the unknown option itself.
            QTest::addRow("%s: unknown option", qPrintable(command))
                << command << QStringList{fixture("qr-url.png"), QStringLiteral("--frobnicate")} << 2
                << QStringLiteral("frobnicate");
        }
        // A non-numeric scale is an argument error whose message names the option.
        QTest::addRow("ocr: bad scale") << "ocr"
                                        << QStringList{fixture("text-light.png"), QStringLiteral("--scale"), QStringLiteral("zero")}
                                        << 2 << QStringLiteral("--scale");
    }

    void failuresHaveStatusAndMessage()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Any command other than "ocr" runs scan.
        const Run run = command == QLatin1String("ocr") ? ocr(arguments) : scan(arguments);
        QCOMPARE(run.status, status);
        // Substring match on stderr; on failure the whole stderr is printed.
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // A failed scan must not write any partial output to stdout; ocr output is not checked
        // here.
        if (status != 0 && command == QLatin1String("scan"))
            QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(VisionCommandsTest)
#include "tst_visioncommands.moc"
