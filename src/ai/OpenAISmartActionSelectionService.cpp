/*
 * Asks the backend's chat completion which of the offered smart actions suit a capture.
 * catalogText lists each offered action's id and fit description ahead of the OCR text.
 * selectActions sends that with the screenshot and asks for a JSON object, and decodeSelection
 * reads the items. Items are capped first and then dropped when their id names no offered action.
 * Each remaining context is trimmed and given to SmartActionSuggestion with the maximum context
 * length.
 */
#include "ai/OpenAISmartActionSelectionService.h"

#include "ai/SmartActionSelectionError.h"
#include "ai/ocrTextOrPlaceholder.h"
#include "ai/requestScreenshotAnswer.h"
#include "core/JsonDecoding.h"

namespace kavelo {

namespace {

// One decoded item: the action id as the model wrote it and its free-text context, neither checked
// yet.
struct SelectionItem
{
    QString actionId;
    QString context;
};

// The model's answer: {"suggestions": [{"actionId", "context"}]}, every key required.
QList<SelectionItem> decodeSelection(const QByteArray &body)
{
    const QJsonObject root = parseJsonObject(body);
    const QString key = QStringLiteral("suggestions");
    const QJsonArray items = requireArray(root, key);
    QList<SelectionItem> result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = requireObjectElement(items, i, key);
        result.append(SelectionItem{requireString(item, QStringLiteral("actionId")),
                                    requireString(item, QStringLiteral("context"))});
    }
    return result;
}

} // namespace

OpenAISmartActionSelectionService::OpenAISmartActionSelectionService(QString systemPrompt, int maximumSuggestionsCount,
                                                                     int maximumContextLength, QString model,
                                                                     std::shared_ptr<KaveloAPIClient> apiClient)
    : m_systemPrompt(std::move(systemPrompt))
    , m_maximumSuggestionsCount(maximumSuggestionsCount)
    , m_maximumContextLength(maximumContextLength)
    , m_model(std::move(model))
    , m_apiClient(std::move(apiClient))
{
}

QString OpenAISmartActionSelectionService::catalogText(const QList<SmartAction> &offeredActions, const QString &ocrText)
{
    QStringList lines;
    // Each offered action becomes "- <id>: <fit description>"; an empty offer list leaves the
    // heading with nothing under it.
    for (const SmartAction action : offeredActions)
        lines.append(QStringLiteral("- ") + id(action) + QStringLiteral(": ") + fitDescription(action));
    return QStringLiteral("Available actions:\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nOCR text:\n")
        + ocrTextOrPlaceholder(ocrText);
}

QCoro::Task<QList<SmartActionSuggestion>> OpenAISmartActionSelectionService::selectActions(
    QImage screenshot, QString ocrText, QList<SmartAction> offeredActions)
{
    const std::shared_ptr<KaveloAPIClient> client = m_apiClient;
    // The limits are copied into the coroutine frame before suspending, so the code after resuming
    // reads only locals.
    const int maximumSuggestions = m_maximumSuggestionsCount;
    const int maximumContextLength = m_maximumContextLength;
    QCoro::Task<std::optional<QString>> asking = requestScreenshotAnswer(
        client, m_model, m_systemPrompt, catalogText(offeredActions, ocrText), std::move(screenshot),
        OpenAIResponseFormat::jsonObject());
    const std::optional<QString> answer = co_await asking;
    if (!answer)
        throw SmartActionSelectionError(SmartActionSelectionError::Case::invalidResponse);

    // Only the model's first items count: an unusable one among them is not replaced by a later one.
    const QList<SelectionItem> items = decodeSelection(answer->toUtf8()).mid(0, qMax(0, maximumSuggestions));
    QList<SmartActionSuggestion> suggestions;
    for (const SelectionItem &item : items) {
        const std::optional<SmartAction> action = smartActionFromId(item.actionId);
        // Duplicates are not removed: an offered action named twice yields two suggestions.
        if (!action || !offeredActions.contains(*action))
            continue;
        suggestions.append(SmartActionSuggestion(*action, item.context.trimmed(), maximumContextLength));
    }
    co_return suggestions;
}

} // namespace kavelo
