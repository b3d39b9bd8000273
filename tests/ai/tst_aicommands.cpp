/*
 * Runs the command-line commands end to end against the loopback backend, with the real text
 * recognizer and code decoder and the services wired as the application wires them. Each test
 * starts clean: init deletes the stored token, resets the backend and swaps in a new recording
 * clipboard. A test scripts the backend's answers, runs a command through capture, and checks the
 * exit status, what was printed, and which requests the backend saw. Across the tests, 0 means
 * success or help, 1 a service failure, and 2 bad arguments or input, and in that last case no
 * request is sent.
 */
#include "ai/CoreImageBlurringService.h"
#include "ai/FixtureBackend.h"
#include "ai/OpenAICalendarEventExtractionService.h"
#include "ai/OpenAIContactExtractionService.h"
#include "ai/OpenAIIssueExtractionService.h"
#include "ai/OpenAIScreenshotAssistanceService.h"
#include "ai/OpenAISensitiveRegionDetectionService.h"
#include "ai/OpenAISmartActionSelectionService.h"
#include "ai/SmartActionExecutionService.h"
#include "ai/SystemPrompts.h"
#include "ai/parseFlexibleDate.h"
#include "api/DeviceConnectionService.h"
#include "api/UsageFetchingService.h"
#include "cli/AskCommand.h"
#include "cli/DeviceIdCommand.h"
#include "cli/RunCommand.h"
#include "cli/SuggestCommand.h"
#include "cli/UsageCommand.h"
#include "integrations/ClipboardCopier.h"
#include "integrations/KeychainStorageService.h"
#include "platform/vision/TesseractTextEngine.h"
#include "support/TaskRunner.h"
#include "vision/VisionQRCodeDecodingService.h"
#include "vision/VisionTextRecognitionService.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace kavelo;
using kavelo::test::FixtureBackend;

namespace {

// Key under which the device token is kept in the keychain. It is deleted before each test, so the
// first command of a test has no token.
const QString tokenKey = QStringLiteral("pebvti-ydrpvh-jpgkl");

// Collects copied texts in memory instead of using the system clipboard, and ignores images.
class RecordingClipboardCopier final : public ClipboardCopier
{
public:
    QStringList texts;
    void copyTextToClipboard(const QString &text) override { texts.append(text); }
    void copyImageToClipboard(const QImage &) override {}
};

QString fixture(const char *name)
{
    return QStringLiteral(KAVELO_FIXTURES_DIR "/") + QString::fromUtf8(name);
}

// What a command printed and returned.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

} // namespace

// The command functions with the concrete services wired as the application wires them, against
// the loopback backend; the text comes from the real recognizer.
class TestAICommands : public QObject
{
    Q_OBJECT

    FixtureBackend m_backend;
    std::shared_ptr<KeychainStorageService> m_keychain;
    std::shared_ptr<RecordingClipboardCopier> m_clipboard;
    QStringList m_keptClipboardTexts;

    std::shared_ptr<DeviceConnectionService> connector(const QString &base)
    {
        // Every call makes a new connector, but each one uses the same keychain service and key.
        return std::make_shared<DeviceConnectionService>(tokenKey, m_keychain, base);
    }
    std::shared_ptr<KaveloAPIClient> apiClient(const QString &base)
    {
        return std::make_shared<KaveloAPIClient>(connector(base), base);
    }
    VisionTextRecognitionService recognizer()
    {
        // A default-constructed configuration: accurate level, en-US, language correction on, and
        // no minimum text height.
        return VisionTextRecognitionService(TextRecognitionConfiguration{}, TesseractTextEngine::processWide());
    }
    SmartActionExecutionService executor(const QString &base)
    {
        // Every service that talks to the backend gets its own API client, all pointed at the same
        // base URL.
        return SmartActionExecutionService(
            clipboardResultOutputRules(), markdownResultOutputRules(), QStringLiteral("gpt-4o"),
            std::make_shared<VisionQRCodeDecodingService>(),
            std::make_shared<OpenAISensitiveRegionDetectionService>(sensitiveRegionDetectionPrompt(), QStringLiteral("gpt-4o"),
                                                                    apiClient(base)),
            std::make_shared<CoreImageBlurringService>(QColor::fromRgbF(0.1f, 0.1f, 0.1f), 4.0),
            std::make_shared<OpenAIContactExtractionService>(contactExtractionPrompt(), QStringLiteral("gpt-4o"), apiClient(base)),
            std::make_shared<OpenAICalendarEventExtractionService>(calendarEventExtractionPrompt(), QStringLiteral("gpt-4o"),
                                                                   apiClient(base), &parseFlexibleDate),
            std::make_shared<OpenAIIssueExtractionService>(issueExtractionPrompt(), QStringLiteral("gpt-4o"), apiClient(base)),
            apiClient(base));
    }

    template<typename Start>
    Run capture(Start start)
    {
        Run run;
        QTextStream out(&run.out);
        QTextStream err(&run.err);
        // out and err write into the Run's strings; resultOf waits on the command's task with
        // 60'000 as its limit.
        run.status = kavelo::test::resultOf(start(out, err), 60'000);
        return run;
    }

    Run suggest(QStringList arguments, QString base = {})
    {
        // A null base means the fixture backend; serviceFailuresAreExitStatusOne passes a
        // different one.
        base = base.isNull() ? m_backend.baseUrl() : base;
        auto text = recognizer();
        OpenAISmartActionSelectionService selector(smartActionSelectionPrompt(), 3, 40, QStringLiteral("gpt-4o-mini"),
                                                   apiClient(base));
        // The lambda captures the local recognizer and selector by reference; capture waits for
        // the command before this function returns and destroys them.
        return capture([&](QTextStream &out, QTextStream &err) {
            return runSuggestCommand(arguments, text, selector, out, err);
        });
    }
    Run run(QStringList arguments)
    {
        auto text = recognizer();
        auto service = executor(m_backend.baseUrl());
        return capture([&](QTextStream &out, QTextStream &err) {
            return runRunCommand(arguments, text, service, *m_clipboard, out, err,
                                 [this](const QString &copied) { m_keptClipboardTexts.append(copied); });
        });
    }
    Run ask(QStringList arguments)
    {
        auto text = recognizer();
        OpenAIScreenshotAssistanceService assistant(screenshotAssistancePrompt(), QStringLiteral("gpt-4o-mini"),
                                                    apiClient(m_backend.baseUrl()));
        return capture([&](QTextStream &out, QTextStream &err) {
            return runAskCommand(arguments, text, assistant, out, err);
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Started once for the whole class; per-test state is cleared in init.
        QVERIFY(m_backend.start());
        m_keychain = std::make_shared<KeychainStorageService>(
            QStringLiteral("app.kavelo.tests.commands.%1").arg(QCoreApplication::applicationPid()));
    }
    void cleanupTestCase() { m_keychain->deleteValue(tokenKey); }
    void init()
    {
        m_keychain->deleteValue(tokenKey);
        m_backend.reset();
        m_clipboard = std::make_shared<RecordingClipboardCopier>();
        m_keptClipboardTexts.clear();
    }

    void suggestPrintsOneLinePerSuggestion()
    {
        // The recorded selection file decides the three suggestions the output check below
        // expects.
        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("selection-traceback.json"))});
        const Run result = suggest({fixture("vision/text-dark.png")});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("explain-error\tPython traceback\ncreate-linear-issue\tKeyError in handler\n"
                                            "extract-code\t12 lines of Python\n"));
        // The recognized text went along with the catalog.
        const QString sent = m_backend.userText();
        QVERIFY(sent.contains(QStringLiteral("OCR text:\n")));
        // Not ending with the no-text marker shows that the recognizer found text in the image.
        QVERIFY(!sent.endsWith(QStringLiteral("(No OCR text detected.)")));
        // One registration in total: the token obtained for the command is reused rather than
        // registered again.
        QCOMPARE(m_backend.registrations(), 1);
    }

    void badInputIsExitStatusTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("no image") << QStringList{};
        QTest::addRow("two images") << QStringList{fixture("vision/text-dark.png"), fixture("vision/text-dark.png")};
        QTest::addRow("missing file") << QStringList{fixture("ai/absent.png")};
        QTest::addRow("truncated image") << QStringList{fixture("vision/truncated.png")};
        QTest::addRow("not an image") << QStringList{fixture("ai/table-csv.json")};
        QTest::addRow("unknown option") << QStringList{QStringLiteral("--fast"), fixture("vision/text-dark.png")};
    }
    void badInputIsExitStatusTwo()
    {
        QFETCH(QStringList, arguments);
        const Run result = suggest(arguments);
        QCOMPARE(result.status, 2);
        QVERIFY(!result.err.isEmpty());
        // No recorded request at all, not even /register: bad input is rejected before the device
        // connects.
        QVERIFY(m_backend.requests().isEmpty());
    }

    void serviceFailuresAreExitStatusOne()
    {
        // Listening and then closing leaves a port that nothing serves, so connecting to it fails.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        Run result = suggest({fixture("vision/text-dark.png")}, nowhere);
        QCOMPARE(result.status, 1);
        QCOMPARE(result.err, QStringLiteral("Could not connect to the server.\n"));

        // A 429 from /assist is reported as the monthly limit, with status 1 and nothing on
        // stdout.
        m_backend.answerAssist({429, "{}"});
        result = suggest({fixture("vision/text-dark.png")});
        QCOMPARE(result.status, 1);
        QCOMPARE(result.err, QStringLiteral("You've reached your monthly usage limit. It resets at the start of the next month.\n"));
        QVERIFY(result.out.isEmpty());
    }

    void runCopiesAndKeepsTheClipboardText()
    {
        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("table-csv.json"))});
        const Run result = run({QStringLiteral("extract-table"), fixture("vision/text-dark.png")});
        QCOMPARE(result.status, 0);
        const QString csv = QStringLiteral("Name,Amount\nCoffee,3.50\nBagel,2.25\n");
        QCOMPARE(result.out, csv);
        // The copier received the CSV, and the keep callback was given the same text.
        QCOMPARE(m_clipboard->texts, QStringList{csv});
        QCOMPARE(m_keptClipboardTexts, QStringList{csv});
    }

    void runEmptyAnswer()
    {
        // An empty content string inside an otherwise valid completion.
        m_backend.answerAssistWith(QString());
        const Run result = run({QStringLiteral("extract-code"), fixture("vision/text-dark.png")});
        QCOMPARE(result.status, 1);
        QVERIFY(result.err.endsWith(QStringLiteral("The AI service returned an empty response.\n")));
        QVERIFY(m_clipboard->texts.isEmpty());
        QVERIFY(m_keptClipboardTexts.isEmpty());
    }

    void runPrintsRecordsAsJson()
    {
        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("event-offset-and-local.json"))});
        Run result = run({QStringLiteral("create-calendar-event"), fixture("vision/text-dark.png")});
        QCOMPARE(result.status, 0);
        QJsonObject json = QJsonDocument::fromJson(result.out.toUtf8()).object();
        QCOMPARE(json[QStringLiteral("title")].toString(), QStringLiteral("Design review"));
        // Printed with a zone designator: the same instant as the answer's, whatever the local zone.
        const QDateTime start = QDateTime::fromString(json[QStringLiteral("startDate")].toString(), Qt::ISODate);
        QCOMPARE(start.toUTC(), QDateTime(QDate(2025, 7, 1), QTime(7, 0), Qt::UTC));
        const QDateTime end = QDateTime::fromString(json[QStringLiteral("endDate")].toString(), Qt::ISODate);
        // Unlike the start, the end is checked as a wall-clock time in the system zone.
        QCOMPARE(end, QDateTime(QDate(2025, 7, 1), QTime(10, 0), QTimeZone::systemTimeZone()));

        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("contact-business-card.json"))});
        result = run({QStringLiteral("save-contact"), fixture("vision/text-dark.png")});
        QCOMPARE(result.status, 0);
        json = QJsonDocument::fromJson(result.out.toUtf8()).object();
        QCOMPARE(json[QStringLiteral("familyName")].toString(), QStringLiteral("Lovelace"));

        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("event-date-only.json"))});
        result = run({QStringLiteral("create-calendar-event"), fixture("vision/text-dark.png")});
        // A date-only event is rejected as an unexpected format, with status 1.
        QCOMPARE(result.status, 1);
        QVERIFY(result.err.endsWith(QStringLiteral("The AI service returned an event date in an unexpected format.\n")));
    }

    void runRedactionWritesThePng()
    {
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("covered.png"));
        m_backend.answerAssistWith(QStringLiteral(R"({"sensitiveLineIndices":[0]})"));
        const Run result = run({QStringLiteral("blur-sensitive-info"), fixture("vision/text-dark.png"),
                                QStringLiteral("--output"), output});
        QCOMPARE(result.status, 0);
        const QImage original(fixture("vision/text-dark.png"));
        const QImage covered(output);
        QCOMPARE(covered.size(), original.size());
        // The original is converted to the output's format first, so the inequality comes from
        // pixel changes and not from a format mismatch.
        QVERIFY(covered != original.convertToFormat(covered.format()));
    }

    void runArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("unknown action") << QStringList{QStringLiteral("make-coffee"), fixture("vision/text-dark.png")};
        // Redaction needs --output, and a text action refuses it; each mistake is an argument
        // error.
        QTest::addRow("redaction without output") << QStringList{QStringLiteral("blur-sensitive-info"), fixture("vision/text-dark.png")};
        QTest::addRow("output for a text action")
            << QStringList{QStringLiteral("summarize-text"), fixture("vision/text-dark.png"), QStringLiteral("--output"),
                           QStringLiteral("/tmp/x.png")};
        // A missing image is an argument error for run as well, with no request sent.
        QTest::addRow("unreadable image") << QStringList{QStringLiteral("summarize-text"), fixture("ai/absent.png")};
    }
    void runArguments()
    {
        QFETCH(QStringList, arguments);
        const Run result = run(arguments);
        QCOMPARE(result.status, 2);
        QVERIFY(m_backend.requests().isEmpty());
    }

    void runPlaceholderIsAServiceError()
    {
        // placeholder is accepted as an action name but fails when it executes, so it gets status
        // 1, where an unknown action gets 2.
        const Run result = run({QStringLiteral("placeholder"), fixture("vision/text-dark.png")});
        QCOMPARE(result.status, 1);
        QVERIFY(result.err.endsWith(QStringLiteral("This smart action is not supported yet.\n")));
    }

    void askSendsBlankQuestionsAsTyped()
    {
        m_backend.answerAssistWith(QStringLiteral("## Answer"));
        Run result = ask({fixture("vision/text-dark.png"), QStringLiteral("   ")});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("## Answer\n"));
        // The whitespace-only question reaches the backend untrimmed.
        QVERIFY(m_backend.userText().startsWith(QStringLiteral("User question:\n   \n\nOCR text:\n")));

        // A null or missing question is an argument error; the /assist count stays at one.
        result = ask({fixture("vision/text-dark.png"), QString()});
        QCOMPARE(result.status, 2);
        result = ask({fixture("vision/text-dark.png")});
        QCOMPARE(result.status, 2);
        QCOMPARE(m_backend.requestsTo("/assist").size(), 1);
    }

    void usageAndDeviceId()
    {
        auto device = connector(m_backend.baseUrl());
        UsageFetchingService usage(device, m_backend.baseUrl());
        Run result = capture([&](QTextStream &out, QTextStream &err) { return runUsageCommand({}, usage, out, err); });
        QCOMPARE(result.status, 0);
        // Built from the default usage body, whose counts are 12 of 50.
        QCOMPARE(result.out, QStringLiteral("12 of 50 smart actions used this month\n"));
        result = capture([&](QTextStream &out, QTextStream &err) {
            return runUsageCommand({QStringLiteral("--json")}, usage, out, err);
        });
        QCOMPARE(QJsonDocument::fromJson(result.out.toUtf8()).object()[QStringLiteral("selectionsLimit")].toInt(), 200);

        result = capture([&](QTextStream &out, QTextStream &err) { return runDeviceIdCommand({}, *device, out, err); });
        QCOMPARE(result.status, 0);
        // Prints dev1, the part of the registered token before its first dot.
        QCOMPARE(result.out, QStringLiteral("dev1\n"));
        QCOMPARE(m_backend.registrations(), 1);

        // A device the backend no longer knows: usage reports it and keeps the token.
        m_backend.forgetTokens();
        result = capture([&](QTextStream &out, QTextStream &err) { return runUsageCommand({}, usage, out, err); });
        QCOMPARE(result.status, 1);
        QCOMPARE(result.err, QStringLiteral("This device could not be verified. Please try again, and contact support "
                                            "if the problem persists.\n"));
        QVERIFY(m_keychain->readValue(tokenKey).value_or(QString()).startsWith(QStringLiteral("dev1.")));
    }

    void helpIsExitStatusZero()
    {
        auto device = connector(m_backend.baseUrl());
        UsageFetchingService usage(device, m_backend.baseUrl());
        QCOMPARE(suggest({QStringLiteral("--help")}).status, 0);
        QCOMPARE(run({QStringLiteral("--help")}).status, 0);
        QCOMPARE(ask({QStringLiteral("--help")}).status, 0);
        QCOMPARE(capture([&](QTextStream &o, QTextStream &e) { return runUsageCommand({QStringLiteral("--help")}, usage, o, e); }).status, 0);
        QCOMPARE(capture([&](QTextStream &o, QTextStream &e) { return runDeviceIdCommand({QStringLiteral("-h")}, *device, o, e); }).status, 0);
        // Help for every command sends no request, not even a registration.
        QVERIFY(m_backend.requests().isEmpty());
    }
};

// Starts a QCoreApplication and no GUI; the network and task work needs only its event loop.
QTEST_GUILESS_MAIN(TestAICommands)
#include "tst_aicommands.moc"
