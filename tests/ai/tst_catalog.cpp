/*
 * Data-driven Qt Test cases pin down the catalog of smart and quick actions and the value types
 * that carry their results. Each slot ending in _data adds typed columns and rows. QTest then runs
 * the slot of the same name once per row, and there QFETCH declares a local for each column by
 * name and type. So the column names, their types and the order of values streamed into each row
 * must all agree. The checks cover per-action literals, identifier parsing, prompt and display
 * text, result equality and kinds, and the JSON record decoders, whose failures must surface as
 * DecodingError with a case and a key path.
 */
#include "ai/catalog/ExtractedCalendarEvent.h"
#include "ai/catalog/ExtractedContact.h"
#include "ai/catalog/ExtractedIssue.h"
#include "ai/catalog/LinearCreatedIssue.h"
#include "ai/catalog/LinearTeam.h"
#include "ai/catalog/QuickAction.h"
#include "ai/catalog/SmartAction.h"
#include "ai/catalog/SmartActionExecutionResult.h"
#include "ai/catalog/SmartActionResult.h"
#include "ai/catalog/SmartActionSuggestion.h"
#include "core/DecodingError.h"
#include "core/JsonDecoding.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace kavelo;

// The catalog's literals, each copied once from the product text, checked as one table per type.
class CatalogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each _data slot pairs with the slot of the same name without the suffix; QTest calls it
    // first to build the rows, so the two names must stay in step.
    void smartActionCatalog_data();
    void smartActionCatalog();
    void cataloguedOrder();
    void accentGradientGroups();
    void taskPrompts_data();
    void taskPrompts();
    void parsingIdentifiers_data();
    void parsingIdentifiers();
    void resultFileNames_data();
    void resultFileNames();
    void resultDisplayText_data();
    void resultDisplayText();
    void quickActions_data();
    void quickActions();
    void suggestionIdentity();
    void resultEquality();
    void executionResultCases();
    void recordsDecode();
    void recordsRejectMalformedJson_data();
    void recordsRejectMalformedJson();
    void calendarEventUsesInjectedDateParser();
    void linearTeamRoundTrip();
};

// One row per SmartAction, placeholder included, eleven rows in all; each row streams its values
// in column order: action, id, title, iconName, iconBoxSize, gradientFrom, gradientTo,
// fitDescription.
void CatalogTest::smartActionCatalog_data()
{
    // addColumn needs each column type to be usable as a Qt meta type, so SmartAction and every
    // other enum or record used as a column must be one.
    QTest::addColumn<SmartAction>("action");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("iconName");
    // iconBoxSize is a double column, so every row streams a double literal such as 13.0; an int
    // literal would not match the declared column type.
    QTest::addColumn<double>("iconBoxSize");
    QTest::addColumn<QString>("gradientFrom");
    QTest::addColumn<QString>("gradientTo");
    QTest::addColumn<QString>("fitDescription");

    // Most icon boxes are 13.0; summarizeText uses 12.0 and placeholder 0.0, and iconBoxSize must
    // return exactly these.
    QTest::newRow("extractCode") << SmartAction::extractCode << QStringLiteral("extract-code") << QStringLiteral("Extract code")
        << QStringLiteral("curlybraces") << 13.0 << QStringLiteral("KaveloJade") << QStringLiteral("KaveloIris")
        << QStringLiteral("Fits when the screenshot contains source code, e.g. from an IDE, terminal, code review or video.");
    QTest::newRow("extractTable") << SmartAction::extractTable << QStringLiteral("extract-table") << QStringLiteral("Extract table")
        << QStringLiteral("tablecells") << 13.0 << QStringLiteral("KaveloAmber") << QStringLiteral("KaveloSun")
        << QStringLiteral("Fits when the screenshot contains tabular data: tables, spreadsheets, transaction lists or structured numbers.");
    QTest::newRow("summarizeText") << SmartAction::summarizeText << QStringLiteral("summarize-text") << QStringLiteral("Summarize")
        << QStringLiteral("text.alignleft") << 12.0 << QStringLiteral("KaveloIris") << QStringLiteral("KaveloAmber")
        << QStringLiteral("Fits when the screenshot contains a long text: an article, document, web page or message thread.");
    QTest::newRow("translateText") << SmartAction::translateText << QStringLiteral("translate-text") << QStringLiteral("Translate")
        << QStringLiteral("character.bubble") << 13.0 << QStringLiteral("KaveloIris") << QStringLiteral("KaveloAmber")
        << QStringLiteral("Fits when the visible text is written in a language other than English.");
    QTest::newRow("explainError") << SmartAction::explainError << QStringLiteral("explain-error") << QStringLiteral("Explain error")
        << QStringLiteral("exclamationmark.octagon") << 13.0 << QStringLiteral("KaveloAmber") << QStringLiteral("KaveloSun")
        << QStringLiteral("Fits when the screenshot contains an error: an exception, stack trace, failing build output or an error dialog.");
    QTest::newRow("decodeQRCode") << SmartAction::decodeQRCode << QStringLiteral("decode-qr-code") << QStringLiteral("Scan Code")
        << QStringLiteral("qrcode.viewfinder") << 13.0 << QStringLiteral("KaveloJade") << QStringLiteral("KaveloIris")
        << QStringLiteral("Fits when the screenshot contains a QR code or barcode — any scannable code pattern including QR, Code 128, EAN, DataMatrix or similar.");
    QTest::newRow("blurSensitiveInfo") << SmartAction::blurSensitiveInfo << QStringLiteral("blur-sensitive-info") << QStringLiteral("Blur sensitive")
        << QStringLiteral("eye.slash") << 13.0 << QStringLiteral("KaveloIris") << QStringLiteral("KaveloAmber")
        << QStringLiteral("Fits when the screenshot contains sensitive information that should be hidden before sharing: personal data, emails, phone numbers, credentials, tokens, card or account numbers.");
    QTest::newRow("saveContact") << SmartAction::saveContact << QStringLiteral("save-contact") << QStringLiteral("Save contact")
        << QStringLiteral("person.crop.circle.badge.plus") << 13.0 << QStringLiteral("KaveloJade") << QStringLiteral("KaveloIris")
        << QStringLiteral("Fits when the screenshot contains a person's contact details: a business card, email signature or contact card with a name, email, phone or company.");
    QTest::newRow("createCalendarEvent") << SmartAction::createCalendarEvent << QStringLiteral("create-calendar-event") << QStringLiteral("Create event")
        << QStringLiteral("calendar.badge.plus") << 13.0 << QStringLiteral("KaveloIris") << QStringLiteral("KaveloAmber")
        << QStringLiteral("Fits when the screenshot contains an event with a specific date or time: an invitation, meeting, reservation, flight, ticket, announcement, or a message proposing to meet or call, e.g. \"let's have a call tomorrow at 5 PM\".");
    QTest::newRow("createLinearIssue") << SmartAction::createLinearIssue << QStringLiteral("create-linear-issue") << QStringLiteral("Create issue")
        << QStringLiteral("square.and.pencil") << 13.0 << QStringLiteral("KaveloIris") << QStringLiteral("KaveloAmber")
        << QStringLiteral("Fits when the screenshot shows a bug, error, crash, stack trace, failing build, broken UI, TODO or actionable feedback - anything a developer would file as a ticket. Always fits together with explain-error: the same error content matches both.");
    // placeholder has an id, title, icon and gradient like the others; its zero icon box and
    // generic texts set it apart, and cataloguedOrder keeps it out of the offered list.
    QTest::newRow("placeholder") << SmartAction::placeholder << QStringLiteral("placeholder") << QStringLiteral("Placeholder title for empty smart action")
        << QStringLiteral("placeholdertext.fill") << 0.0 << QStringLiteral("KaveloIris") << QStringLiteral("KaveloAmber")
        << QStringLiteral("Placeholder info for smart action");
}

void CatalogTest::smartActionCatalog()
{
    QFETCH(SmartAction, action);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, iconName);
    QFETCH(double, iconBoxSize);
    QFETCH(QString, gradientFrom);
    QFETCH(QString, gradientTo);
    QFETCH(QString, fitDescription);

    // Calls are qualified with kavelo:: because QFETCH declared locals named id, title, iconName,
    // iconBoxSize and fitDescription, which would otherwise hide the free functions of the same
    // names.
    QCOMPARE(kavelo::id(action), id);
    QCOMPARE(kavelo::title(action), title);
    QCOMPARE(kavelo::iconName(action), iconName);
    // QCOMPARE on doubles uses Qt Test's fuzzy floating-point comparison rather than exact bit
    // equality.
    QCOMPARE(kavelo::iconBoxSize(action), iconBoxSize);
    // Here the gradient is checked only by its two colour-name strings; accentGradientGroups shows
    // that equal colours alone do not make two gradient values equal.
    QCOMPARE(accentGradient(action).fromColor, gradientFrom);
    QCOMPARE(accentGradient(action).toColor, gradientTo);
    QCOMPARE(kavelo::fitDescription(action), fitDescription);
    // Parsing the expected id must give back the same action, so each row also checks that id and
    // smartActionFromId are inverses.
    QCOMPARE(smartActionFromId(id), std::optional<SmartAction>(action));
}

void CatalogTest::cataloguedOrder()
{
    // The expected declaration order; allSmartActions must return exactly these eleven in this
    // order, with placeholder last.
    const QList<SmartAction> all{SmartAction::extractCode,      SmartAction::extractTable,
                                 SmartAction::summarizeText,    SmartAction::translateText,
                                 SmartAction::explainError,     SmartAction::decodeQRCode,
                                 SmartAction::blurSensitiveInfo, SmartAction::saveContact,
                                 SmartAction::createCalendarEvent, SmartAction::createLinearIssue,
                                 SmartAction::placeholder};
    QCOMPARE(allSmartActions(), all);
    // first(10) drops only the trailing placeholder, so this expectation holds only while
    // placeholder stays last in the catalog.
    QCOMPARE(offeredSmartActions(), all.first(10));
    // States the exclusion directly, independent of where placeholder sits in the list.
    QVERIFY(!offeredSmartActions().contains(SmartAction::placeholder));
}

void CatalogTest::accentGradientGroups()
{
    // Three distinct gradients; Iris→Amber exists twice, as two values with the same colours.
    const AccentGradient summarize = accentGradient(SmartAction::summarizeText);
    const AccentGradient translate = accentGradient(SmartAction::translateText);
    // Calendar and placeholder share the summarize value, and blur and issue share the translate
    // value. Within each group the values compare equal, yet summarize != translate although their
    // colours match, so AccentGradient equality is expected to look at more than fromColor and
    // toColor.
    QCOMPARE(accentGradient(SmartAction::createCalendarEvent), summarize);
    QCOMPARE(accentGradient(SmartAction::placeholder), summarize);
    QCOMPARE(accentGradient(SmartAction::blurSensitiveInfo), translate);
    QCOMPARE(accentGradient(SmartAction::createLinearIssue), translate);
    QVERIFY(summarize != translate);
    QCOMPARE(summarize.fromColor, translate.fromColor);
    QCOMPARE(summarize.toColor, translate.toColor);

    // The other two groups: Jade to Iris for code, QR code and contact, and Amber to Sun for table
    // and error.
    QCOMPARE(accentGradient(SmartAction::extractCode), accentGradient(SmartAction::decodeQRCode));
    QCOMPARE(accentGradient(SmartAction::extractCode), accentGradient(SmartAction::saveContact));
    QCOMPARE(accentGradient(SmartAction::extractTable), accentGradient(SmartAction::explainError));

    // Each gradient is flattened to "from>to" so a set can count colour pairs whatever value they
    // came from: KaveloJade>KaveloIris, KaveloAmber>KaveloSun and KaveloIris>KaveloAmber give 3,
    // with both Iris-to-Amber values collapsing into one key.
    QSet<QString> distinctColourPairs;
    for (SmartAction action : allSmartActions())
        distinctColourPairs.insert(accentGradient(action).fromColor + QLatin1Char('>')
                                   + accentGradient(action).toColor);
    QCOMPARE(distinctColourPairs.size(), 3);
}

// Only the five prompt-driven actions get rows. Code and table expect rendersMarkdown false, and
// resultDisplayText fences their raw text; summary, translation and error explanation expect
// Markdown rendering.
void CatalogTest::taskPrompts_data()
{
    QTest::addColumn<SmartAction>("action");
    QTest::addColumn<bool>("rendersMarkdown");
    QTest::addColumn<QString>("prompt");

    // Prompts are multi-line strings joined with \n and compared exactly, so any change of wording
    // or line break in the catalog must be mirrored here.
    QTest::newRow("extractCode") << SmartAction::extractCode << false
        << QStringLiteral("Extract the source code visible in the screenshot.\nReconstruct the original formatting and indentation.\nFix obvious OCR artifacts (broken characters, merged tokens) without changing the logic.\nOutput only the raw code, no explanations.");
    QTest::newRow("extractTable") << SmartAction::extractTable << false
        << QStringLiteral("Extract the tabular data visible in the screenshot as CSV.\nUse the first row for column headers.\nPreserve all rows and values exactly as shown.\nOutput only the CSV content.");
    QTest::newRow("summarizeText") << SmartAction::summarizeText << true
        << QStringLiteral("Summarize the text visible in the screenshot.\nCapture the key points and any decisions, dates or numbers that matter.\nKeep the summary to a few bullet points or 1-2 short paragraphs.");
    QTest::newRow("translateText") << SmartAction::translateText << true
        << QStringLiteral("Translate the text visible in the screenshot into English.\nPreserve the original structure: paragraphs, lists and emphasis.\nOutput only the translation.");
    QTest::newRow("explainError") << SmartAction::explainError << true
        << QStringLiteral("Explain the error visible in the screenshot.\nState what the error means, its most likely cause and how to fix it.\nBe specific to the exact error shown, not generic advice.");
}

void CatalogTest::taskPrompts()
{
    QFETCH(SmartAction, action);
    QFETCH(bool, rendersMarkdown);
    QFETCH(QString, prompt);

    // taskPrompt returns an optional; has_value is verified first, because using -> on an empty
    // optional is undefined behaviour.
    const std::optional<TaskPrompt> task = taskPrompt(action);
    QVERIFY(task.has_value());
    QCOMPARE(task->prompt, prompt);
    QCOMPARE(task->rendersMarkdown, rendersMarkdown);

    // Only these five have a prompt; every other case is dispatched by case.
    static const QSet<SmartAction> withPrompt{SmartAction::extractCode, SmartAction::extractTable,
                                              SmartAction::summarizeText, SmartAction::translateText,
                                              SmartAction::explainError};
    // This sweep runs inside every row, so it repeats five times; of the eleven actions it expects
    // the six outside withPrompt, placeholder among them, to return no prompt.
    for (SmartAction other : allSmartActions())
        QCOMPARE(taskPrompt(other).has_value(), withPrompt.contains(other));
}

// Identifiers parse only on an exact, case-sensitive match of the hyphenated id. The rows reject
// capitalised and upper-case forms, underscores, the enum case name, a leading space and an empty
// string, while placeholder parses like any other id.
void CatalogTest::parsingIdentifiers_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<std::optional<SmartAction>>("expected");

    QTest::newRow("exact") << QStringLiteral("explain-error") << std::optional(SmartAction::explainError);
    QTest::newRow("placeholder parses") << QStringLiteral("placeholder")
                                        << std::optional(SmartAction::placeholder);
    QTest::newRow("capitalised") << QStringLiteral("Extract-Code") << std::optional<SmartAction>();
    QTest::newRow("upper case") << QStringLiteral("SAVE-CONTACT") << std::optional<SmartAction>();
    QTest::newRow("underscore") << QStringLiteral("extract_code") << std::optional<SmartAction>();
    QTest::newRow("case name") << QStringLiteral("extractCode") << std::optional<SmartAction>();
    QTest::newRow("surrounding space") << QStringLiteral(" extract-code") << std::optional<SmartAction>();
    // QString() is a null string, and the expected nullopt means it matches no action.
    QTest::newRow("empty") << QString() << std::optional<SmartAction>();
}

void CatalogTest::parsingIdentifiers()
{
    QFETCH(QString, identifier);
    QFETCH(std::optional<SmartAction>, expected);
    QCOMPARE(smartActionFromId(identifier), expected);
}

// Expected file names are the action title plus an extension: ".csv" for the table and ".md" for
// the other rows, e.g. "Extract table" gives "Extract table.csv" and "Scan Code" gives "Scan
// Code.md".
void CatalogTest::resultFileNames_data()
{
    QTest::addColumn<SmartAction>("action");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("summary") << SmartAction::summarizeText << QStringLiteral("Summarize.md");
    QTest::newRow("table") << SmartAction::extractTable << QStringLiteral("Extract table.csv");
    QTest::newRow("code") << SmartAction::extractCode << QStringLiteral("Extract code.md");
    QTest::newRow("qr code") << SmartAction::decodeQRCode << QStringLiteral("Scan Code.md");
    QTest::newRow("error") << SmartAction::explainError << QStringLiteral("Explain error.md");
}

void CatalogTest::resultFileNames()
{
    QFETCH(SmartAction, action);
    QFETCH(QString, fileName);
    QCOMPARE(resultFileName(action), fileName);
}

// Code and table output is wrapped in a Markdown fence, with a newline on each side of the text;
// only the table gets a language tag.
void CatalogTest::resultDisplayText_data()
{
    QTest::addColumn<SmartAction>("action");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("displayed");

    // Worked case: "int x = 1;\nreturn x;" becomes "```\n" + text + "\n```", with nothing after
    // the opening backticks.
    QTest::newRow("code fenced, no tag")
        << SmartAction::extractCode << QStringLiteral("int x = 1;\nreturn x;")
        << QStringLiteral("```\nint x = 1;\nreturn x;\n```");
    QTest::newRow("table fenced as csv")
        << SmartAction::extractTable << QStringLiteral("a,b\n1,2") << QStringLiteral("```csv\na,b\n1,2\n```");
    // Empty text still gets both fences, leaving one empty line between them.
    QTest::newRow("empty code") << SmartAction::extractCode << QString() << QStringLiteral("```\n\n```");
    // Output that is already Markdown, and a scanned payload, pass through unchanged.
    QTest::newRow("summary unchanged")
        << SmartAction::summarizeText << QStringLiteral("- **one**\n- two") << QStringLiteral("- **one**\n- two");
    QTest::newRow("qr payload unchanged")
        << SmartAction::decodeQRCode << QStringLiteral("https://example.com") << QStringLiteral("https://example.com");
}

void CatalogTest::resultDisplayText()
{
    QFETCH(SmartAction, action);
    QFETCH(QString, text);
    QFETCH(QString, displayed);
    QCOMPARE(kavelo::resultDisplayText(action, text), displayed);
}

// Four quick actions. Each row gives the shortcut key as a lower-case QChar and two help texts:
// one with the default Ctrl+ form and one with a modifier symbol supplied by the caller.
void CatalogTest::quickActions_data()
{
    QTest::addColumn<QuickAction>("action");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("iconName");
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QString>("helpText");
    QTest::addColumn<QString>("commandHelpText");

    QTest::newRow("copyText") << QuickAction::copyText << QStringLiteral("copy-text") << QStringLiteral("Copy text")
        << QStringLiteral("text.viewfinder") << QChar(u'c') << QStringLiteral("Copy text (Ctrl+C)")
        << QStringLiteral("Copy text (⌘C)");
    QTest::newRow("copyImage") << QuickAction::copyImage << QStringLiteral("copy-image") << QStringLiteral("Copy image")
        << QStringLiteral("photo.on.rectangle") << QChar(u'i') << QStringLiteral("Copy image (Ctrl+I)")
        << QStringLiteral("Copy image (⌘I)");
    QTest::newRow("save") << QuickAction::save << QStringLiteral("save") << QStringLiteral("Save")
        << QStringLiteral("square.and.arrow.down") << QChar(u's') << QStringLiteral("Save (Ctrl+S)")
        << QStringLiteral("Save (⌘S)");
    QTest::newRow("askAI") << QuickAction::askAI << QStringLiteral("ask-ai") << QStringLiteral("Ask AI")
        << QStringLiteral("sparkles") << QChar(u'k') << QStringLiteral("Ask AI (Ctrl+K)")
        << QStringLiteral("Ask AI (⌘K)");
}

void CatalogTest::quickActions()
{
    QFETCH(QuickAction, action);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, iconName);
    QFETCH(QChar, key);
    QFETCH(QString, helpText);
    QFETCH(QString, commandHelpText);

    QCOMPARE(kavelo::id(action), id);
    QCOMPARE(quickActionFromId(id), std::optional(action));
    QCOMPARE(kavelo::title(action), title);
    QCOMPARE(kavelo::iconName(action), iconName);
    QCOMPARE(keyboardShortcutKey(action), key);
    // The shortcut must equal the sequence built from "Ctrl+" and the upper-cased key, e.g. 'k'
    // gives "Ctrl+K".
    QCOMPARE(keyboardShortcut(action), QKeySequence(QStringLiteral("Ctrl+") + key.toUpper()));
    QCOMPARE(kavelo::helpText(action), helpText);
    // A supplied modifier replaces "Ctrl+" as a whole, with no plus after it: "Ask AI (⌘K)"
    // against the default "Ask AI (Ctrl+K)".
    QCOMPARE(kavelo::helpText(action, QStringLiteral("⌘")), commandHelpText);

    // The full list is checked inside every row, so it is evaluated four times; its order is copy
    // text, copy image, save, ask AI.
    QCOMPARE(allQuickActions(), (QList<QuickAction>{QuickAction::copyText, QuickAction::copyImage,
                                                   QuickAction::save, QuickAction::askAI}));
    // A title never parses as an id; even "Save", which differs from the id "save" only in case,
    // gives nullopt.
    QCOMPARE(quickActionFromId(title), std::optional<QuickAction>());
}

void CatalogTest::suggestionIdentity()
{
    // The suggestion's id comes from its action alone: a second suggestion with a different
    // context string still has the id "extract-table".
    const SmartActionSuggestion suggestion(SmartAction::extractTable, QStringLiteral("3 rows"), 40);
    QCOMPARE(suggestion.id(), QStringLiteral("extract-table"));
    QCOMPARE(suggestion.context(), QStringLiteral("3 rows"));
    QCOMPARE(suggestion.maximumSubtitleLength(), 40);
    QCOMPARE(SmartActionSuggestion(SmartAction::extractTable, QStringLiteral("other"), 40).id(),
             suggestion.id());
}

void CatalogTest::resultEquality()
{
    // Two 4x4 images of different solid colours. blue starts as a copy of red and is then
    // refilled, so red keeps its pixels and the two differ only in content.
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue = red.copy();
    blue.fill(Qt::blue);
    const ExtractedIssue issue{QStringLiteral("Crash"), QStringLiteral("On launch")};

    // Results built from equal text, equal images or equal issues compare equal, and changing one
    // field of the issue makes them unequal.
    QCOMPARE(SmartActionResult::fromText(QStringLiteral("a")), SmartActionResult::fromText(QStringLiteral("a")));
    QVERIFY(SmartActionResult::fromText(QStringLiteral("a")) != SmartActionResult::fromText(QStringLiteral("b")));
    QCOMPARE(SmartActionResult::fromImage(red), SmartActionResult::fromImage(red));
    QVERIFY(SmartActionResult::fromImage(red) != SmartActionResult::fromImage(blue));
    QCOMPARE(SmartActionResult::fromLinearIssue(issue), SmartActionResult::fromLinearIssue(issue));
    QVERIFY(SmartActionResult::fromLinearIssue(issue)
            != SmartActionResult::fromLinearIssue({issue.title, QStringLiteral("other")}));
    // Same payload text in different cases never compares equal.
    QVERIFY(SmartActionResult::fromText(QStringLiteral("Crash"))
            != SmartActionResult::fromLinearIssue({QStringLiteral("Crash"), QString()}));

    // ExtractedContact is built in field order givenName, familyName, organization, jobTitle,
    // emails, phoneNumbers, with every field but the given name empty.
    const SmartActionResult contact = SmartActionResult::fromContact({QStringLiteral("Ada"), {}, {}, {}, {}, {}});
    QCOMPARE(contact.kind(), SmartActionResult::Kind::contact);
    // Payload accessors return pointers: contact() points at the stored contact, while text() is
    // null for a non-text result, so callers check the kind or null before dereferencing.
    QCOMPARE(contact.contact()->givenName, QStringLiteral("Ada"));
    QVERIFY(contact.text() == nullptr);
}

void CatalogTest::executionResultCases()
{
    // copiedToClipboard carries optional content; passing nullopt still gives the
    // copiedToClipboard kind, holding an empty optional.
    const auto copied = SmartActionExecutionResult::copiedToClipboard(QStringLiteral("x"));
    QCOMPARE(copied.kind(), SmartActionExecutionResult::Kind::copiedToClipboard);
    QCOMPARE(copied.copied()->content, std::optional<QString>(QStringLiteral("x")));
    QCOMPARE(SmartActionExecutionResult::copiedToClipboard(std::nullopt).copied()->content,
             std::optional<QString>());
    const auto markdown = SmartActionExecutionResult::markdownResponse(QStringLiteral("# Hi"));
    QCOMPARE(markdown.kind(), SmartActionExecutionResult::Kind::markdownResponse);
    QCOMPARE(markdown.markdown()->markdown, QStringLiteral("# Hi"));
    // As with SmartActionResult, the accessor for a kind other than the stored one returns
    // nullptr.
    QVERIFY(markdown.copied() == nullptr);
    // The kind follows the factory alone: a null QImage and a default-built issue still give image
    // and linearIssue results.
    QCOMPARE(SmartActionExecutionResult::fromImage(QImage()).kind(), SmartActionExecutionResult::Kind::image);
    QCOMPARE(SmartActionExecutionResult::fromLinearIssue({}).kind(),
             SmartActionExecutionResult::Kind::linearIssue);
}

// Builds test input from a literal. QJsonDocument::fromJson returns a null document on a parse
// error, and object() of that is empty, so a typo in a literal here gives {} silently instead of
// throwing as parseJsonObject does.
static QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

void CatalogTest::recordsDecode()
{
    // The unknown "extra" key is ignored, and the empty phoneNumbers array decodes to an empty
    // list.
    const ExtractedContact contact = ExtractedContact::fromJson(object(
        R"({"givenName":"Ada","familyName":"Lovelace","organization":"Analytical Engines",
            "jobTitle":"Programmer","emails":["ada@example.com"],"phoneNumbers":[],"extra":1})"));
    QCOMPARE(contact, (ExtractedContact{QStringLiteral("Ada"), QStringLiteral("Lovelace"),
                                        QStringLiteral("Analytical Engines"), QStringLiteral("Programmer"),
                                        {QStringLiteral("ada@example.com")}, {}}));
    // toJson followed by fromJson must give back an equal contact.
    QCOMPARE(ExtractedContact::fromJson(contact.toJson()), contact);

    // The empty description decodes to a value equal to QString(), since QString treats null and
    // empty strings as equal.
    QCOMPARE(ExtractedIssue::fromJson(object(R"({"title":"T","description":""})")),
             (ExtractedIssue{QStringLiteral("T"), QString()}));

    const LinearCreatedIssue created = LinearCreatedIssue::fromJson(
        object(R"({"identifier":"ENG-12","title":"Crash","url":"https://linear.app/acme/issue/ENG-12"})"));
    QCOMPARE(created.identifier, QStringLiteral("ENG-12"));
    // url is decoded into a QUrl and compared with one built from the same text.
    QCOMPARE(created.url, QUrl(QStringLiteral("https://linear.app/acme/issue/ENG-12")));
}

using Decoder = std::function<void(const QJsonObject &)>;
// Registers the std::function alias as a meta type so it can be a QTest column, letting one table
// drive four different decoders.
Q_DECLARE_METATYPE(Decoder)

void CatalogTest::recordsRejectMalformedJson_data()
{
    QTest::addColumn<Decoder>("decode");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<DecodingError::Case>("errorCase");
    QTest::addColumn<QString>("key");

    // Each lambda discards the decoded value; only whether it throws, and with what, matters.
    const Decoder contact = [](const QJsonObject &o) { ExtractedContact::fromJson(o); };
    const Decoder issue = [](const QJsonObject &o) { ExtractedIssue::fromJson(o); };
    const Decoder created = [](const QJsonObject &o) { LinearCreatedIssue::fromJson(o); };
    const Decoder team = [](const QJsonObject &o) { LinearTeam::fromJson(o); };
    using C = DecodingError::Case;

    // Expected mapping: a missing key is keyNotFound, a value of the wrong JSON type is
    // typeMismatch, null is valueNotFound and a string that cannot become a URL is dataCorrupted.
    // The key column holds the path, so a bad array element is reported as "emails[1]".
    QTest::newRow("contact missing phoneNumbers")
        << contact << QByteArray(R"({"givenName":"","familyName":"","organization":"","jobTitle":"","emails":[]})")
        << C::keyNotFound << QStringLiteral("phoneNumbers");
    QTest::newRow("contact emails not an array")
        << contact
        << QByteArray(R"({"givenName":"","familyName":"","organization":"","jobTitle":"","emails":"a@b","phoneNumbers":[]})")
        << C::typeMismatch << QStringLiteral("emails");
    QTest::newRow("contact number among emails")
        << contact
        << QByteArray(R"({"givenName":"","familyName":"","organization":"","jobTitle":"","emails":["a@b",7],"phoneNumbers":[]})")
        << C::typeMismatch << QStringLiteral("emails[1]");
    QTest::newRow("contact null name")
        << contact
        << QByteArray(R"({"givenName":null,"familyName":"","organization":"","jobTitle":"","emails":[],"phoneNumbers":[]})")
        << C::valueNotFound << QStringLiteral("givenName");
    QTest::newRow("issue title number") << issue << QByteArray(R"({"title":1,"description":""})")
                                        << C::typeMismatch << QStringLiteral("title");
    // Keys match case-sensitively: "Title" does not satisfy title, which is reported as missing.
    QTest::newRow("issue key in other case") << issue << QByteArray(R"({"Title":"x","description":""})")
                                             << C::keyNotFound << QStringLiteral("title");
    // A URL containing a space and an empty URL string are both rejected as dataCorrupted under
    // "url".
    QTest::newRow("created issue bad url")
        << created << QByteArray(R"({"identifier":"A-1","title":"t","url":"http://exa mple.com"})")
        << C::dataCorrupted << QStringLiteral("url");
    QTest::newRow("created issue empty url") << created << QByteArray(R"({"identifier":"A-1","title":"t","url":""})")
                                             << C::dataCorrupted << QStringLiteral("url");
    QTest::newRow("team missing key") << team << QByteArray(R"({"id":"1","name":"Eng"})") << C::keyNotFound
                                      << QStringLiteral("key");
}

void CatalogTest::recordsRejectMalformedJson()
{
    QFETCH(Decoder, decode);
    QFETCH(QByteArray, json);
    QFETCH(DecodingError::Case, errorCase);
    QFETCH(QString, key);

    try {
        // The input goes through parseJsonObject rather than object, so a malformed literal in the
        // table throws instead of silently becoming {}.
        decode(parseJsonObject(json));
        // Reached only if decode returned normally; QFAIL records the failure and returns from the
        // slot.
        QFAIL("decoding succeeded");
    } catch (const DecodingError &error) {
        QCOMPARE(error.errorCase(), errorCase);
        QCOMPARE(error.key(), key);
        // The description must mention the same key path the error reports.
        QVERIFY(error.description().contains(key));
    }
}

void CatalogTest::calendarEventUsesInjectedDateParser()
{
    // The date parser is passed in, so the test limits parsing to ISO 8601; any other text gives
    // nullopt.
    const ExtractedCalendarEvent::DateParser isoOnly = [](const QString &text) -> std::optional<QDateTime> {
        const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
        return date.isValid() ? std::optional(date) : std::nullopt;
    };
    const QJsonObject json = object(R"({"title":"Call","startDate":"2025-03-01T17:00:00Z",
        "endDate":"2025-03-01T17:30:00Z","location":"","notes":""})");
    const ExtractedCalendarEvent event = ExtractedCalendarEvent::fromJson(json, isoOnly);
    QCOMPARE(event.title, QStringLiteral("Call"));
    // The trailing Z makes the parsed start a UTC time, equal to the expected value built with
    // Qt::UTC.
    QCOMPARE(event.startDate, QDateTime(QDate(2025, 3, 1), QTime(17, 0), Qt::UTC));
    // secsTo counts from endDate to startDate, so a 17:00 start and a 17:30 end give -1800, an
    // event thirty minutes long.
    QCOMPARE(event.endDate.secsTo(event.startDate), -1800);

    QJsonObject badDate = json;
    // The value is still a string, so text the ISO-only parser cannot read must be reported as
    // dataCorrupted at endDate, not as a type mismatch.
    badDate[QStringLiteral("endDate")] = QStringLiteral("tomorrow at 5");
    try {
        ExtractedCalendarEvent::fromJson(badDate, isoOnly);
        QFAIL("an undated end decoded");
    } catch (const DecodingError &error) {
        QCOMPARE(error.errorCase(), DecodingError::Case::dataCorrupted);
        QCOMPARE(error.key(), QStringLiteral("endDate"));
    }

    QJsonObject noNotes = json;
    noNotes.remove(QStringLiteral("notes"));
    // notes is required even though its value may be an empty string, so removing the key must
    // throw.
    QVERIFY_THROWS_EXCEPTION(DecodingError, ExtractedCalendarEvent::fromJson(noNotes, isoOnly));
}

void CatalogTest::linearTeamRoundTrip()
{
    // The name holds embedded double quotes so the round trip must carry them intact; the braced
    // values are given in the order id, name, key.
    const LinearTeam team{QStringLiteral("9cfb482a"), QStringLiteral("Engineering \"Core\""), QStringLiteral("ENG")};
    const QJsonObject json = team.toJson();
    // QJsonObject keeps its keys sorted, so keys() lists id, key, name alphabetically; the
    // comparison also pins the object to exactly these three keys.
    QCOMPARE(json.keys(), (QStringList{QStringLiteral("id"), QStringLiteral("key"), QStringLiteral("name")}));
    QCOMPARE(LinearTeam::fromJson(json), team);
    // A copy must hash the same as the original, so equal teams can live in hashed containers.
    QCOMPARE(qHash(team), qHash(LinearTeam(team)));
    // Changing only key is enough to make two teams unequal.
    QVERIFY(team != (LinearTeam{team.id, team.name, QStringLiteral("OPS")}));
}

// QTEST_MAIN supplies main() with a GUI-capable application object, whereas the decoding tests use
// the GUI-less variant.
QTEST_MAIN(CatalogTest)
#include "tst_catalog.moc"
