/*
 * Exercises the AI-backed services against a local FixtureBackend: action selection, screenshot
 * questions, the contact, event and issue extractors, sensitive-line detection, and the
 * SmartActionExecutionService that combines them. Each test queues canned assist answers on
 * m_backend and builds a fresh service whose API client points at the backend's base URL. It runs
 * the service's task to completion with runTask, then checks the Outcome's value or typed error
 * along with the payload, system prompt and user text the backend recorded. Queued answers are
 * used in the order they were queued, one per request, so each test queues its answers in the
 * order its calls are made.
 */
#include "ai/CalendarEventExtractionError.h"
#include "ai/ContactExtractionError.h"
#include "ai/CoreImageBlurringService.h"
#include "ai/FixtureBackend.h"
#include "ai/OpenAICalendarEventExtractionService.h"
#include "ai/OpenAIContactExtractionService.h"
#include "ai/OpenAIIssueExtractionService.h"
#include "ai/OpenAIScreenshotAssistanceService.h"
#include "ai/OpenAISensitiveRegionDetectionService.h"
#include "ai/OpenAISmartActionSelectionService.h"
#include "ai/ScreenshotAssistanceError.h"
#include "ai/SensitiveRegionDetectionError.h"
#include "ai/SmartActionExecutionError.h"
#include "ai/SmartActionExecutionService.h"
#include "ai/SmartActionSelectionError.h"
#include "ai/SystemPrompts.h"
#include "ai/parseFlexibleDate.h"
#include "api/APIClientError.h"
#include "api/DeviceConnectionService.h"
#include "core/DecodingError.h"
#include "integrations/KeychainStorageService.h"
#include "support/TaskRunner.h"
#include "vision/VisionQRCodeDecodingService.h"

#include <QTest>
#include <QTimeZone>

using namespace kavelo;
using kavelo::test::FixtureBackend;
using kavelo::test::runTask;

namespace {

// Keychain key that is handed to every DeviceConnectionService, read by init and deleted by
// cleanupTestCase.
const QString tokenKey = QStringLiteral("pebvti-ydrpvh-jpgkl");

QImage capture()
{
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Builds an OCR line with a fresh UUID and confidence 0.9; box is a normalized rectangle, and the
// redaction test shows its y is measured up from the bottom edge of the image.
RecognizedTextLine line(const QString &text, QRectF box = {0.1, 0.1, 0.5, 0.2})
{
    return RecognizedTextLine{QUuid::createUuid(), text, 0.9f, box};
}

// Turns UTF-8 literals into a QStringList for data rows, keeping their order and duplicates.
QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

template<typename E>
QString failure(const test::Outcome<auto> &outcome)
{
    const E *error = outcome.template errorAs<E>();
    return error ? error->description() : QStringLiteral("<no %1>").arg(QString::fromLatin1(typeid(E).name()));
}

} // namespace

// One test object for the whole run: m_backend and m_keychain live across tests, while the helper
// methods build new clients and services on every call so that no service state leaks between
// tests.
class TestAIServices : public QObject
{
    Q_OBJECT

    FixtureBackend m_backend;
    // Created in initTestCase under a service name that ends in the process id, so concurrent test
    // processes use separate keychain entries.
    std::shared_ptr<KeychainStorageService> m_keychain;

    // Every call makes a new client and connection service, both aimed at the fixture's base URL
    // and sharing tokenKey in m_keychain.
    std::shared_ptr<KaveloAPIClient> apiClient()
    {
        return std::make_shared<KaveloAPIClient>(
            std::make_shared<DeviceConnectionService>(tokenKey, m_keychain, m_backend.baseUrl()), m_backend.baseUrl());
    }
    // The tests below show what 3 and 40 do: at most three suggestions survive, and each
    // suggestion reports a maximumSubtitleLength of 40.
    OpenAISmartActionSelectionService selector()
    {
        return OpenAISmartActionSelectionService(smartActionSelectionPrompt(), 3, 40, QStringLiteral("gpt-4o-mini"),
                                                 apiClient());
    }
    // The clock is pinned to 16:05:09 at UTC+2 (an offset of 7200 s), so the user text reports
    // 14:05:09Z; parseFlexibleDate is the date parser under test in flexibleDates.
    std::shared_ptr<OpenAICalendarEventExtractionService> eventExtractor()
    {
        return std::make_shared<OpenAICalendarEventExtractionService>(
            calendarEventExtractionPrompt(), QStringLiteral("gpt-4o"), apiClient(), &parseFlexibleDate,
            [] { return QDateTime(QDate(2025, 6, 30), QTime(16, 5, 9), QTimeZone(7200)); });
    }
    // Wires every dependency the executor can reach; the QR decoder runs locally, while detection,
    // the three extractors and the executor's own prompts each get an API client to the same
    // backend. The blur colour (0.1, 0.1, 0.1) is the pixel the redaction test expects.
    std::shared_ptr<SmartActionExecutionService> executor()
    {
        return std::make_shared<SmartActionExecutionService>(
            clipboardResultOutputRules(), markdownResultOutputRules(), QStringLiteral("gpt-4o"),
            std::make_shared<VisionQRCodeDecodingService>(),
            std::make_shared<OpenAISensitiveRegionDetectionService>(sensitiveRegionDetectionPrompt(),
                                                                    QStringLiteral("gpt-4o"), apiClient()),
            std::make_shared<CoreImageBlurringService>(QColor::fromRgbF(0.1f, 0.1f, 0.1f), 4.0),
            std::make_shared<OpenAIContactExtractionService>(contactExtractionPrompt(), QStringLiteral("gpt-4o"),
                                                             apiClient()),
            eventExtractor(),
            std::make_shared<OpenAIIssueExtractionService>(issueExtractionPrompt(), QStringLiteral("gpt-4o"),
                                                           apiClient()),
            apiClient());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here aborts the whole run, since every test needs the backend's URL.
        QVERIFY(m_backend.start());
        m_keychain = std::make_shared<KeychainStorageService>(
            QStringLiteral("app.kavelo.tests.ai.%1").arg(QCoreApplication::applicationPid()));
    }
    // Removes the token left behind in the real keychain once all tests have run.
    void cleanupTestCase() { m_keychain->deleteValue(tokenKey); }
    // The stored token is read before reset; acceptToken then hands it to the reset backend. When
    // nothing is stored yet, no token is accepted up front.
    void init()
    {
        // Registered once per test through the fixture; the token is what the backend knows.
        const std::optional<QString> token = m_keychain->readValue(tokenKey);
        // Clears the recorded requests, which is why several tests can assert that requests() is
        // empty.
        m_backend.reset();
        if (token)
            m_backend.acceptToken(*token);
    }

    // Selection ------------------------------------------------------------------------------

    void selectionRequest()
    {
        // An empty suggestions array is a success with an empty list, not an error.
        m_backend.answerAssistWith(QStringLiteral(R"({"suggestions":[]})"));
        auto service = selector();
        const auto outcome = runTask(service.selectActions(capture(), QStringLiteral("hello"), offeredSmartActions()));
        QVERIFY(outcome.value);
        QVERIFY(outcome.value->isEmpty());

        const QJsonObject payload = m_backend.assistPayloads().constFirst();
        QCOMPARE(payload[QStringLiteral("model")].toString(), QStringLiteral("gpt-4o-mini"));
        QCOMPARE(payload[QStringLiteral("response_format")].toObject(),
                 QJsonObject({{QStringLiteral("type"), QStringLiteral("json_object")}}));
        // The length pins the exact prompt text, so any edit to smartActionSelectionPrompt has to
        // update this count. The same holds for the other size checks below.
        QCOMPARE(m_backend.systemPrompt().size(), 1103);
        const QString text = m_backend.userText();
        // Each catalog line is "- id: " followed by fitDescription; offeredSmartActions lists ten
        // actions, starting with extract-code and ending with create-linear-issue.
        QVERIFY(text.startsWith(QStringLiteral("Available actions:\n- extract-code: ") + fitDescription(SmartAction::extractCode)
                                + QStringLiteral("\n- extract-table: ")));
        QVERIFY(text.endsWith(QStringLiteral("\n- create-linear-issue: ") + fitDescription(SmartAction::createLinearIssue)
                              + QStringLiteral("\n\nOCR text:\nhello")));
        // The heading, ten catalog lines and the OCR heading.
        QCOMPARE(text.count(QLatin1Char('\n')), 1 + 9 + 3);
        // The placeholder action is never offered to the model.
        QVERIFY(!text.contains(QStringLiteral("placeholder")));
    }

    void selectionOfEmptyText()
    {
        // A null OCR string is replaced by the fixed "(No OCR text detected.)" notice, and an
        // empty action list still keeps the heading.
        QCOMPARE(OpenAISmartActionSelectionService::catalogText({SmartAction::decodeQRCode}, QString()),
                 QStringLiteral("Available actions:\n- decode-qr-code: ") + fitDescription(SmartAction::decodeQRCode)
                     + QStringLiteral("\n\nOCR text:\n(No OCR text detected.)"));
        // Whitespace-only OCR text is not treated as empty: " \n" is sent verbatim after the
        // heading.
        QVERIFY(OpenAISmartActionSelectionService::catalogText({}, QStringLiteral(" \n"))
                    .endsWith(QStringLiteral("OCR text:\n \n")));
    }

    void selectionAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        // Each expected entry is "actionId|context", so one string holds both fields for the
        // comparison.
        QTest::addColumn<QStringList>("expected"); // "id|context"
        // The cap is applied to the raw list: only the first three items are kept, before anything
        // is filtered.
        QTest::addRow("four valid items keep the first three")
            << QStringLiteral(R"({"suggestions":[{"actionId":"extract-code","context":"a"},{"actionId":"extract-table","context":"b"},{"actionId":"summarize-text","context":"c"},{"actionId":"translate-text","context":"d"}]})")
            << strings({"extract-code|a", "extract-table|b", "summarize-text|c"});
        // Since the cap comes first, dropping the unknown id leaves two results; the fourth item
        // is not promoted.
        QTest::addRow("unknown first item is not replaced")
            << QStringLiteral(R"({"suggestions":[{"actionId":"make-coffee","context":"a"},{"actionId":"extract-table","context":"b"},{"actionId":"summarize-text","context":"c"},{"actionId":"translate-text","context":"d"}]})")
            << strings({"extract-table|b", "summarize-text|c"});
        // Ids must match a known action exactly; a case variant is rejected, and so is
        // placeholder.
        QTest::addRow("placeholder and wrong case are dropped")
            << QStringLiteral(R"({"suggestions":[{"actionId":"placeholder","context":"a"},{"actionId":"Extract-Code","context":"b"},{"actionId":"save-contact","context":"c"}]})")
            << strings({"save-contact|c"});
        // Contexts are trimmed, and repeated ids are not merged.
        QTest::addRow("context trimmed, duplicates kept")
            << QStringLiteral(R"({"suggestions":[{"actionId":"extract-table","context":"  12-row table\n"},{"actionId":"extract-table","context":"x"}]})")
            << strings({"extract-table|12-row table", "extract-table|x"});
        // A null answer is the marker that makes selectionAnswers serve the recorded file instead
        // of inline JSON.
        QTest::addRow("recorded traceback answer") << QString()
                                                    << strings({"explain-error|Python traceback",
                                                                   "create-linear-issue|KeyError in handler",
                                                                   "extract-code|12 lines of Python"});
    }
    void selectionAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        // isNull rather than isEmpty, so only the recorded row takes this branch.
        if (answer.isNull())
            m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("selection-traceback.json"))});
        else
            m_backend.answerAssistWith(answer);
        auto service = selector();
        const auto outcome = runTask(service.selectActions(capture(), QStringLiteral("text"), offeredSmartActions()));
        QVERIFY(outcome.value);
        QStringList got;
        for (const SmartActionSuggestion &suggestion : *outcome.value) {
            got.append(suggestion.id() + QLatin1Char('|') + suggestion.context());
            QCOMPARE(suggestion.maximumSubtitleLength(), 40);
        }
        QCOMPARE(got, expected);
    }

    // One service, four queued answers, each queued just before the call that uses it. No choices
    // maps to SmartActionSelectionError, prose and a suggestion without context fail JSON
    // decoding, and HTTP 429 comes back as the unwrapped APIClientError.
    void selectionFailures()
    {
        auto service = selector();
        m_backend.answerAssist({200, FixtureBackend::noChoices()});
        QCOMPARE(failure<SmartActionSelectionError>(runTask(service.selectActions(capture(), {}, offeredSmartActions()))),
                 QStringLiteral("The AI service returned an invalid selection response."));
        m_backend.answerAssistWith(QStringLiteral("I think extract-code fits best."));
        QVERIFY(runTask(service.selectActions(capture(), {}, offeredSmartActions())).errorAs<DecodingError>());
        m_backend.answerAssistWith(QStringLiteral(R"({"suggestions":[{"actionId":"extract-code"}]})"));
        QVERIFY(runTask(service.selectActions(capture(), {}, offeredSmartActions())).errorAs<DecodingError>());
        m_backend.answerAssist({429, R"({"error":"quota"})"});
        const auto quota = runTask(service.selectActions(capture(), {}, offeredSmartActions()));
        QVERIFY(quota.errorAs<APIClientError>());
        QCOMPARE(quota.errorAs<APIClientError>()->errorCase(), APIClientError::Case::tooManyRequests);
    }

    // Ask AI -----------------------------------------------------------------------------------

    void askSendsTheQuestionAsTyped()
    {
        // Unlike selection, this service sends no response_format, and the payload check below
        // proves it.
        OpenAIScreenshotAssistanceService assistant(screenshotAssistancePrompt(), QStringLiteral("gpt-4o-mini"), apiClient());
        m_backend.answerAssistWith(QStringLiteral(" "));
        m_backend.answerAssistWith(QStringLiteral("**Second**"));
        // The question is neither trimmed nor rejected, and a whitespace-only answer (" ") counts
        // as a success.
        const auto first = runTask(assistant.answerQuestion(QStringLiteral("What is this?\n"), capture(), QString()));
        QCOMPARE(first.value, std::optional<QString>(QStringLiteral(" ")));
        const auto second = runTask(assistant.answerQuestion(QStringLiteral("   "), capture(), QStringLiteral("ocr")));
        QCOMPARE(second.value, std::optional<QString>(QStringLiteral("**Second**")));

        // "What is this?\n" plus the two-newline separator gives three newlines before the OCR
        // heading; a null OCR string again becomes the notice.
        QCOMPARE(m_backend.userText(0), QStringLiteral("User question:\nWhat is this?\n\n\nOCR text:\n(No OCR text detected.)"));
        QCOMPARE(m_backend.userText(1), QStringLiteral("User question:\n   \n\nOCR text:\nocr"));
        const QJsonObject payload = m_backend.assistPayloads().at(1);
        // QJsonObject::keys is sorted, so exactly these two keys means nothing else was sent.
        QCOMPARE(payload.keys(), (QStringList{QStringLiteral("messages"), QStringLiteral("model")}));
        QCOMPARE(payload[QStringLiteral("model")].toString(), QStringLiteral("gpt-4o-mini"));
        QCOMPARE(m_backend.systemPrompt(1), screenshotAssistancePrompt());
        QCOMPARE(screenshotAssistancePrompt().size(), 1178);
    }

    // An empty content string and a response with no choices both map to the same "empty response"
    // error, one queued answer for each loop pass.
    void askEmptyAnswers()
    {
        OpenAIScreenshotAssistanceService assistant(screenshotAssistancePrompt(), QStringLiteral("gpt-4o-mini"), apiClient());
        m_backend.answerAssistWith(QString());
        m_backend.answerAssist({200, FixtureBackend::noChoices()});
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(failure<ScreenshotAssistanceError>(runTask(assistant.answerQuestion(QStringLiteral("q"), capture(), {}))),
                     QStringLiteral("The AI service returned an empty response."));
        }
    }

    // Extractors -------------------------------------------------------------------------------

    void contactExtraction()
    {
        OpenAIContactExtractionService extractor(contactExtractionPrompt(), QStringLiteral("gpt-4o"), apiClient());
        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("contact-business-card.json"))});
        // The recorded answer keeps an empty string inside emails and an empty jobTitle, so the
        // service does not filter blank values.
        const auto outcome = runTask(extractor.extractContact(capture(), QString()));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->givenName, QStringLiteral("Ada"));
        QCOMPARE(outcome.value->jobTitle, QString());
        QCOMPARE(outcome.value->emails, (QStringList{QStringLiteral("ada@example.com"), QString()}));
        QCOMPARE(m_backend.userText(), QStringLiteral("OCR text:\n(No OCR text detected.)"));
        QCOMPARE(m_backend.assistPayloads().constFirst()[QStringLiteral("response_format")][QStringLiteral("type")].toString(),
                 QStringLiteral("json_object"));
        QCOMPARE(m_backend.systemPrompt().size(), 730);

        // A fenced answer is not JSON; a missing key fails decoding; no choices is invalidResponse.
        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("contact-fenced.json"))});
        QVERIFY(runTask(extractor.extractContact(capture(), QStringLiteral("x"))).errorAs<DecodingError>());
        // This JSON lacks jobTitle, so every key is required.
        m_backend.answerAssistWith(QStringLiteral(R"({"givenName":"A","familyName":"B","organization":"","emails":[],"phoneNumbers":[]})"));
        QVERIFY(runTask(extractor.extractContact(capture(), QStringLiteral("x"))).errorAs<DecodingError>());
        m_backend.answerAssist({200, FixtureBackend::noChoices()});
        QCOMPARE(failure<ContactExtractionError>(runTask(extractor.extractContact(capture(), QStringLiteral("x")))),
                 QStringLiteral("The AI service returned an invalid contact response."));
    }

    void eventExtraction()
    {
        auto extractor = eventExtractor();
        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("event-offset-and-local.json"))});
        const auto outcome = runTask(extractor->extractEvent(capture(), QString()));
        QVERIFY(outcome.value);
        // A timestamp with an offset keeps its instant, so comparing in UTC gives 07:00Z.
        QCOMPARE(outcome.value->startDate.toUTC(), QDateTime(QDate(2025, 7, 1), QTime(7, 0), Qt::UTC));
        // A timestamp without an offset is read as wall-clock time in the system time zone, not in
        // the injected clock's UTC+2.
        QCOMPARE(outcome.value->endDate,
                 QDateTime(QDate(2025, 7, 1), QTime(10, 0), QTimeZone::systemTimeZone()));
        QCOMPARE(outcome.value->location, QStringLiteral("Room 4"));
        // The injected clock time is sent in UTC followed by the system zone id, so the result
        // depends on the host zone only through that id.
        QCOMPARE(m_backend.userText(), QStringLiteral("Current date and time: 2025-06-30T14:05:09Z (")
                                           + QString::fromUtf8(QTimeZone::systemTimeZoneId())
                                           + QStringLiteral(")\n\nOCR text:\n(No OCR text detected.)"));
        QCOMPARE(m_backend.systemPrompt().size(), 1112);

        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("event-date-only.json"))});
        const auto dateOnly = runTask(extractor->extractEvent(capture(), QString()));
        // A date without a time is rejected with the invalidDateFormat case, which agrees with the
        // date-only row in flexibleDates.
        QCOMPARE(failure<CalendarEventExtractionError>(dateOnly),
                 QStringLiteral("The AI service returned an event date in an unexpected format."));
        QCOMPARE(dateOnly.errorAs<CalendarEventExtractionError>()->errorCase(),
                 CalendarEventExtractionError::Case::invalidDateFormat);

        m_backend.answerAssist({200, FixtureBackend::noChoices()});
        QCOMPARE(failure<CalendarEventExtractionError>(runTask(extractor->extractEvent(capture(), QString()))),
                 QStringLiteral("The AI service returned an invalid event response."));
    }

    void flexibleDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Only full-seconds timestamps with a T separator are accepted, with a Z, an offset or no
        // zone; every looser form below is rejected.
        QTest::addRow("zulu") << "2025-06-30T17:00:00Z" << true;
        QTest::addRow("offset") << "2025-06-30T17:00:00+02:00" << true;
        QTest::addRow("local wall clock") << "2025-06-30T17:00:00" << true;
        QTest::addRow("date only") << "2025-06-30" << false;
        QTest::addRow("fractional seconds") << "2025-06-30T17:00:00.5Z" << false;
        QTest::addRow("no seconds") << "2025-06-30T17:00" << false;
        QTest::addRow("space separator") << "2025-06-30 17:00:00" << false;
        QTest::addRow("prose") << "tomorrow at 5" << false;
    }
    void flexibleDates()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(parseFlexibleDate(text).has_value(), accepted);
    }

    void issueExtraction()
    {
        OpenAIIssueExtractionService extractor(issueExtractionPrompt(), QStringLiteral("gpt-4o"), apiClient());
        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("issue-extra-keys.json"))});
        const auto outcome = runTask(extractor.extractIssue(capture(), QStringLiteral("KeyError")));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->title, QStringLiteral("Fix crash when saving a contact"));
        QCOMPARE(m_backend.userText(), QStringLiteral("OCR text:\nKeyError"));
        QCOMPARE(m_backend.systemPrompt().size(), 777);
    }

    // Secret detection ------------------------------------------------------------------------

    void detection()
    {
        OpenAISensitiveRegionDetectionService detector(sensitiveRegionDetectionPrompt(), QStringLiteral("gpt-4o"), apiClient());
        const QList<RecognizedTextLine> lines{line(QStringLiteral("Login")), line(QStringLiteral("user: ada")),
                                              line(QStringLiteral("password: hunter2")), line(QStringLiteral("ok")),
                                              line(QStringLiteral("IBAN DE89 3704"))};
        m_backend.answerAssistWith(QStringLiteral(R"({"sensitiveLineIndices":[2,2,99,-1,4]})"));
        const auto outcome = runTask(detector.detectSensitiveLines(capture(), lines));
        QCOMPARE(outcome.value, std::optional<QList<RecognizedTextLine>>({lines[2], lines[2], lines[4]}));
        // Lines are numbered from 0 in the order given, which is what the returned indices refer
        // to.
        QCOMPARE(m_backend.userText(), QStringLiteral("Text lines:\n0: Login\n1: user: ada\n2: password: hunter2\n3: ok\n4: IBAN DE89 3704"));
        QCOMPARE(m_backend.systemPrompt().size(), 1069);

        m_backend.answerAssistWith(QStringLiteral(R"({"sensitiveLineIndices":[]})"));
        const auto none = runTask(detector.detectSensitiveLines(capture(), lines));
        QVERIFY(none.value && none.value->isEmpty());
        m_backend.answerAssist({200, FixtureBackend::noChoices()});
        QCOMPARE(failure<SensitiveRegionDetectionError>(runTask(detector.detectSensitiveLines(capture(), lines))),
                 QStringLiteral("The AI service returned an invalid response."));
        // A JSON object without the sensitiveLineIndices key fails decoding rather than giving an
        // empty result.
        m_backend.answerAssistWith(QStringLiteral(R"({"indices":[1]})"));
        QVERIFY(runTask(detector.detectSensitiveLines(capture(), lines)).errorAs<DecodingError>());

        // No lines: nothing is asked.
        const qsizetype before = m_backend.requests().size();
        // With no lines, the service returns an empty list without sending a request, so the
        // request count is unchanged.
        const auto noLines = runTask(detector.detectSensitiveLines(capture(), {}));
        QVERIFY(noLines.value && noLines.value->isEmpty());
        QCOMPARE(m_backend.requests().size(), before);
    }

    // Execution ------------------------------------------------------------------------------

    void copyingTaskReturnsExactlyTheAnswerToCopy()
    {
        auto service = executor();
        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("table-csv.json"))});
        // extractTable goes to the model and comes back as a clipboard result holding the answer
        // text exactly.
        const auto outcome = runTask(service->execute(SmartAction::extractTable, capture(), QString(), {}));
        QVERIFY(outcome.value);
        const QString csv = QStringLiteral("Name,Amount\nCoffee,3.50\nBagel,2.25\n");
        QCOMPARE(*outcome.value, SmartActionExecutionResult::copiedToClipboard(csv));

        const QJsonObject payload = m_backend.assistPayloads().constFirst();
        QCOMPARE(payload[QStringLiteral("model")].toString(), QStringLiteral("gpt-4o"));
        // Free-text tasks send no json_object response format, unlike the extractors.
        QVERIFY(!payload.contains(QStringLiteral("response_format")));
        // The system prompt is a fixed preamble, then the task's own prompt, a blank line and the
        // rules for the output kind.
        QCOMPARE(m_backend.systemPrompt(),
                 QStringLiteral("You perform one specific task on a screenshot.\nThe user provides a screenshot image and OCR "
                                "text extracted from it.\nBase the result on the screenshot and OCR text.\n\nTask:\n")
                     + taskPrompt(SmartAction::extractTable)->prompt + QStringLiteral("\n\n") + clipboardResultOutputRules());
        QCOMPARE(m_backend.userText(), QStringLiteral("OCR text:\n(No OCR text detected.)"));
    }

    void modelTaskAnswers_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("copied");
        // The action is stored as an int and cast back with SmartAction(action) in
        // modelTaskAnswers.
        QTest::addRow("summary is shown, not copied") << int(SmartAction::summarizeText) << "- one\n- two" << false;
        // Clipboard answers pass through untouched, both whitespace-only and fenced ones.
        QTest::addRow("blank code answer is copied as is") << int(SmartAction::extractCode) << "  \n" << true;
        QTest::addRow("fenced code kept") << int(SmartAction::extractCode) << "```\nx = 1\n```" << true;
        QTest::addRow("explanation") << int(SmartAction::explainError) << "It means **x**." << false;
    }
    void modelTaskAnswers()
    {
        QFETCH(int, action);
        QFETCH(QString, answer);
        QFETCH(bool, copied);
        m_backend.answerAssistWith(answer);
        const auto outcome = runTask(executor()->execute(SmartAction(action), capture(), QStringLiteral("t"), {}));
        QVERIFY(outcome.value);
        QCOMPARE(*outcome.value, copied ? SmartActionExecutionResult::copiedToClipboard(answer)
                                        : SmartActionExecutionResult::markdownResponse(answer));
        // The output rules at the end of the prompt match the result kind, clipboard or markdown.
        QVERIFY(m_backend.systemPrompt().endsWith(copied ? clipboardResultOutputRules() : markdownResultOutputRules()));
    }

    void emptyAnswerIsAnError()
    {
        auto service = executor();
        // Three answers are queued: empty content and no choices each give "empty response" in the
        // loop, and the third call gets the 429.
        m_backend.answerAssistWith(QString());
        m_backend.answerAssist({200, FixtureBackend::noChoices()});
        m_backend.answerAssist({429, "{}"});
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(failure<SmartActionExecutionError>(runTask(service->execute(SmartAction::extractTable, capture(), {}, {}))),
                     QStringLiteral("The AI service returned an empty response."));
        }
        const auto quota = runTask(service->execute(SmartAction::extractCode, capture(), {}, {}));
        // The rate-limit error is passed through as APIClientError instead of being wrapped.
        QCOMPARE(quota.errorAs<APIClientError>()->errorCase(), APIClientError::Case::tooManyRequests);
    }

    void placeholderIsUnsupported()
    {
        // The placeholder action fails before any request is made, as the next check shows.
        QCOMPARE(failure<SmartActionExecutionError>(runTask(executor()->execute(SmartAction::placeholder, capture(), {}, {}))),
                 QStringLiteral("This smart action is not supported yet."));
        QVERIFY(m_backend.requests().isEmpty());
    }

    void redactionThroughTheExecutor()
    {
        auto service = executor();
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);

        // Without recognized lines the capture comes back as it was, and nothing is asked.
        const auto unchanged = runTask(service->execute(SmartAction::blurSensitiveInfo, image, {}, {}));
        QVERIFY(unchanged.value && unchanged.value->image());
        QCOMPARE(unchanged.value->image()->cacheKey(), image.cacheKey());
        QVERIFY(m_backend.requests().isEmpty());

        // Line 1 (top half of the image) is chosen twice, the out-of-range index ignored.
        const QList<RecognizedTextLine> lines{line(QStringLiteral("user"), {0.1, 0.1, 0.3, 0.2}),
                                              line(QStringLiteral("token sk-123"), {0.5, 0.6, 0.3, 0.2})};
        m_backend.answerAssistWith(QStringLiteral(R"({"sensitiveLineIndices":[1,1,7]})"));
        const auto covered = runTask(service->execute(SmartAction::blurSensitiveInfo, image, QStringLiteral("x"), lines));
        QVERIFY(covered.value && covered.value->image());
        const QImage result = *covered.value->image();
        QCOMPARE(result.pixel(120, 30), QColor::fromRgbF(0.1f, 0.1f, 0.1f).rgb());
        QCOMPARE(result.pixel(40, 80), qRgb(255, 255, 255));
    }

    void codesAreDecodedOnTheDevice()
    {
        // A real QR image from the fixtures directory, because decoding runs locally and no
        // backend answer is involved.
        const QImage code(QStringLiteral(KAVELO_FIXTURES_DIR "/vision/qr-url.png"));
        QVERIFY(!code.isNull());
        const auto outcome = runTask(executor()->execute(SmartAction::decodeQRCode, code, {}, {}));
        QVERIFY(outcome.value && outcome.value->markdown());
        QVERIFY(outcome.value->markdown()->markdown.startsWith(QStringLiteral("http")));
        // The decoded text comes back as markdown without any request to the backend.
        QVERIFY(m_backend.requests().isEmpty());
    }

    void extractorsThroughTheExecutor()
    {
        auto service = executor();
        // The three answers are used in call order: the contact, then the event, then the issue.
        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("contact-business-card.json"))});
        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("event-offset-and-local.json"))});
        m_backend.answerAssist({200, FixtureBackend::recorded(QStringLiteral("issue-extra-keys.json"))});
        QCOMPARE(runTask(service->execute(SmartAction::saveContact, capture(), {}, {})).value->kind(),
                 SmartActionExecutionResult::Kind::contact);
        QCOMPARE(runTask(service->execute(SmartAction::createCalendarEvent, capture(), {}, {})).value->kind(),
                 SmartActionExecutionResult::Kind::calendarEvent);
        QCOMPARE(runTask(service->execute(SmartAction::createLinearIssue, capture(), {}, {})).value->kind(),
                 SmartActionExecutionResult::Kind::linearIssue);
    }
};

// Runs under QCoreApplication with no GUI; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestAIServices)
#include "tst_aiservices.moc"
