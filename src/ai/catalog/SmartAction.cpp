/*
 * Holds the smart-action catalog as one static table with a row per enum case, indexed by the
 * case's integer value, and answers each per-action property by looking up that row. Text fields
 * stay as C strings until asked for. Titles are translated when read, while identifiers, icon
 * names and fit descriptions are returned untranslated. Task prompts and result formatting are
 * chosen by switch rather than taken from the table. The full and offered lists are built once
 * from the table, so they follow its row order.
 */
#include "ai/catalog/SmartAction.h"

#include <QCoreApplication>
#include <QHashFunctions>

#include <array>

namespace kavelo {

namespace {

// One row per case, in declaration order.
struct CatalogRow
{
    // Must equal the row's position in the table. row() finds a case by its index, while
    // smartActionFromId and allSmartActions read this field.
    SmartAction action;
    const char *id;
    const char *title;
    const char *iconName;
    // The icon frame's side in points; the placeholder row uses 0.
    double iconBoxSize;
    // A factory function that is called on every accentGradient() lookup, so the table stores no
    // gradient values itself.
    AccentGradient (*accentGradient)();
    // Plain English sent to the model during selection; fitDescription returns it without
    // translation.
    const char *fitDescription;
};

// The rows are indexed by the enum's value; the static_assert below keeps both in step.
const std::array<CatalogRow, 11> &catalog()
{
    // QT_TRANSLATE_NOOP only marks titles so that translation tools collect them; it leaves the
    // text unchanged, and title() translates it at lookup time. The placeholder row's strings are
    // left unmarked.
    static const std::array<CatalogRow, 11> rows{{
        {SmartAction::extractCode, "extract-code", QT_TRANSLATE_NOOP("kavelo::SmartAction", "Extract code"), "curlybraces", 13,
         &AccentGradient::jadeIris,
         "Fits when the screenshot contains source code, e.g. from an IDE, terminal, code review or "
         "video."},
        {SmartAction::extractTable, "extract-table", QT_TRANSLATE_NOOP("kavelo::SmartAction", "Extract table"), "tablecells", 13,
         &AccentGradient::amberSun,
         "Fits when the screenshot contains tabular data: tables, spreadsheets, transaction lists or "
         "structured numbers."},
        {SmartAction::summarizeText, "summarize-text", QT_TRANSLATE_NOOP("kavelo::SmartAction", "Summarize"), "text.alignleft", 12,
         &AccentGradient::irisAmber,
         "Fits when the screenshot contains a long text: an article, document, web page or message "
         "thread."},
        {SmartAction::translateText, "translate-text", QT_TRANSLATE_NOOP("kavelo::SmartAction", "Translate"), "character.bubble", 13,
         &AccentGradient::irisAmberAlternate,
         "Fits when the visible text is written in a language other than English."},
        {SmartAction::explainError, "explain-error", QT_TRANSLATE_NOOP("kavelo::SmartAction", "Explain error"), "exclamationmark.octagon", 13,
         &AccentGradient::amberSun,
         "Fits when the screenshot contains an error: an exception, stack trace, failing build output "
         "or an error dialog."},
        {SmartAction::decodeQRCode, "decode-qr-code", QT_TRANSLATE_NOOP("kavelo::SmartAction", "Scan Code"), "qrcode.viewfinder", 13,
         &AccentGradient::jadeIris,
         "Fits when the screenshot contains a QR code or barcode \u2014 any scannable code pattern "
         "including QR, Code 128, EAN, DataMatrix or similar."},
        {SmartAction::blurSensitiveInfo, "blur-sensitive-info", QT_TRANSLATE_NOOP("kavelo::SmartAction", "Blur sensitive"), "eye.slash", 13,
         &AccentGradient::irisAmberAlternate,
         "Fits when the screenshot contains sensitive information that should be hidden before "
         "sharing: personal data, emails, phone numbers, credentials, tokens, card or account "
         "numbers."},
        {SmartAction::saveContact, "save-contact", QT_TRANSLATE_NOOP("kavelo::SmartAction", "Save contact"), "person.crop.circle.badge.plus", 13,
         &AccentGradient::jadeIris,
         "Fits when the screenshot contains a person's contact details: a business card, email "
         "signature or contact card with a name, email, phone or company."},
        {SmartAction::createCalendarEvent, "create-calendar-event", QT_TRANSLATE_NOOP("kavelo::SmartAction", "Create event"),
         "calendar.badge.plus", 13, &AccentGradient::irisAmber,
         "Fits when the screenshot contains an event with a specific date or time: an invitation, "
         "meeting, reservation, flight, ticket, announcement, or a message proposing to meet or "
         "call, e.g. \"let's have a call tomorrow at 5 PM\"."},
        {SmartAction::createLinearIssue, "create-linear-issue", QT_TRANSLATE_NOOP("kavelo::SmartAction", "Create issue"), "square.and.pencil", 13,
         &AccentGradient::irisAmberAlternate,
         "Fits when the screenshot shows a bug, error, crash, stack trace, failing build, broken UI, "
         "TODO or actionable feedback - anything a developer would file as a ticket. Always fits "
         "together with explain-error: the same error content matches both."},
        {SmartAction::placeholder, "placeholder", "Placeholder title for empty smart action",
         "placeholdertext.fill", 0, &AccentGradient::irisAmber, "Placeholder info for smart action"},
    }};
    return rows;
}

// Checks only the last case's value. Adding a case also needs a larger array size and a new row,
// and each case's row must sit at that case's index.
static_assert(static_cast<int>(SmartAction::placeholder) == 10,
              "the catalog table has one row per case in declaration order");

const CatalogRow &row(SmartAction action)
{
    // at() throws std::out_of_range for a value beyond the table instead of reading past its end.
    return catalog().at(static_cast<size_t>(action));
}

} // namespace

QString id(SmartAction action)
{
    return QString::fromUtf8(row(action).id);
}

std::optional<SmartAction> smartActionFromId(const QString &identifier)
{
    for (const CatalogRow &candidate : catalog()) {
        if (identifier == QLatin1StringView(candidate.id))
            return candidate.action;
    }
    return std::nullopt;
}

QString title(SmartAction action)
{
    // This context string must match the one given to QT_TRANSLATE_NOOP in the table, or the
    // lookup falls back to the English text.
    return QCoreApplication::translate("kavelo::SmartAction", row(action).title);
}

QString iconName(SmartAction action)
{
    return QString::fromUtf8(row(action).iconName);
}

double iconBoxSize(SmartAction action)
{
    return row(action).iconBoxSize;
}

AccentGradient accentGradient(SmartAction action)
{
    // Calls the stored factory (for example jadeIris for extractCode) to produce a fresh gradient.
    return row(action).accentGradient();
}

QString fitDescription(SmartAction action)
{
    return QString::fromUtf8(row(action).fitDescription);
}

// The prompt actions are split by rendersMarkdown. extractCode and extractTable set it to false,
// so their answers are copied raw, while summarize, translate and explain set it to true and are
// shown as Markdown. Every other case leaves the switch and gets nothing.
std::optional<TaskPrompt> taskPrompt(SmartAction action)
{
    switch (action) {
    case SmartAction::extractCode:
        return TaskPrompt{QStringLiteral(
                              "Extract the source code visible in the screenshot.\n"
                              "Reconstruct the original formatting and indentation.\n"
                              "Fix obvious OCR artifacts (broken characters, merged tokens) without "
                              "changing the logic.\n"
                              "Output only the raw code, no explanations."),
                          false};
    case SmartAction::extractTable:
        return TaskPrompt{QStringLiteral("Extract the tabular data visible in the screenshot as CSV.\n"
                                         "Use the first row for column headers.\n"
                                         "Preserve all rows and values exactly as shown.\n"
                                         "Output only the CSV content."),
                          false};
    case SmartAction::summarizeText:
        return TaskPrompt{QStringLiteral("Summarize the text visible in the screenshot.\n"
                                         "Capture the key points and any decisions, dates or numbers "
                                         "that matter.\n"
                                         "Keep the summary to a few bullet points or 1-2 short "
                                         "paragraphs."),
                          true};
    case SmartAction::translateText:
        return TaskPrompt{QStringLiteral("Translate the text visible in the screenshot into English.\n"
                                         "Preserve the original structure: paragraphs, lists and "
                                         "emphasis.\n"
                                         "Output only the translation."),
                          true};
    case SmartAction::explainError:
        return TaskPrompt{QStringLiteral("Explain the error visible in the screenshot.\n"
                                         "State what the error means, its most likely cause and how "
                                         "to fix it.\n"
                                         "Be specific to the exact error shown, not generic advice."),
                          true};
    case SmartAction::decodeQRCode:
    case SmartAction::blurSensitiveInfo:
    case SmartAction::saveContact:
    case SmartAction::createCalendarEvent:
    case SmartAction::createLinearIssue:
    case SmartAction::placeholder:
        break;
    }
    // The switch lists every case and has no default, so compiler switch warnings point at any new
    // case that is left out.
    return std::nullopt;
}

QString resultFileName(SmartAction action)
{
    // Only extractTable gets csv. In an English UI, extractTable yields "Extract table.csv" and
    // summarizeText yields "Summarize.md"; the name uses the translated title.
    const QString extension = action == SmartAction::extractTable ? QStringLiteral("csv")
                                                                  : QStringLiteral("md");
    return title(action) + QLatin1Char('.') + extension;
}

QString resultDisplayText(SmartAction action, const QString &text)
{
    switch (action) {
    case SmartAction::extractCode:
        // Adds newlines on both sides, so "x = 1" becomes a three-line block: the fence, x = 1,
        // then the closing fence.
        return QStringLiteral("```\n") + text + QStringLiteral("\n```");
    case SmartAction::extractTable:
        // The csv info string lets a Markdown renderer label or highlight the block as CSV.
        return QStringLiteral("```csv\n") + text + QStringLiteral("\n```");
    case SmartAction::summarizeText:
    case SmartAction::translateText:
    case SmartAction::explainError:
    case SmartAction::decodeQRCode:
    case SmartAction::blurSensitiveInfo:
    case SmartAction::saveContact:
    case SmartAction::createCalendarEvent:
    case SmartAction::createLinearIssue:
    case SmartAction::placeholder:
        break;
    }
    return text;
}

const QList<SmartAction> &allSmartActions()
{
    // An immediately invoked lambda builds the list once from the table's action fields, with the
    // thread-safe initialization that any function-local static gets.
    static const QList<SmartAction> actions = [] {
        QList<SmartAction> all;
        for (const CatalogRow &candidate : catalog())
            all.append(candidate.action);
        return all;
    }();
    return actions;
}

const QList<SmartAction> &offeredSmartActions()
{
    static const QList<SmartAction> actions = [] {
        // Copies the full list and drops the placeholder. removeAll would also drop duplicates,
        // but the table holds each case once.
        QList<SmartAction> offered = allSmartActions();
        offered.removeAll(SmartAction::placeholder);
        return offered;
    }();
    return actions;
}

size_t qHash(SmartAction action, size_t seed) noexcept
{
    // Hashes the underlying integer, which matches operator== on the enum.
    return ::qHash(static_cast<int>(action), seed);
}

} // namespace kavelo
