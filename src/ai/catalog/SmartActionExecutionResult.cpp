/*
 * Builds execution results through one named factory per case. Each factory wraps its payload in
 * the matching variant alternative, so kind() follows from the variant index. Because the
 * constructor is private, these factories are the only way to create a result.
 */
#include "ai/catalog/SmartActionExecutionResult.h"

namespace kavelo {

SmartActionExecutionResult SmartActionExecutionResult::copiedToClipboard(std::optional<QString> content)
{
    return SmartActionExecutionResult(Value(CopiedToClipboard{std::move(content)}));
}

SmartActionExecutionResult SmartActionExecutionResult::markdownResponse(QString markdown)
{
    return SmartActionExecutionResult(Value(MarkdownResponse{std::move(markdown)}));
}

SmartActionExecutionResult SmartActionExecutionResult::fromImage(QImage image)
{
    // std::in_place_type picks the alternative by type, so the payload is moved straight into the
    // variant.
    return SmartActionExecutionResult(Value(std::in_place_type<QImage>, std::move(image)));
}

SmartActionExecutionResult SmartActionExecutionResult::fromContact(ExtractedContact contact)
{
    return SmartActionExecutionResult(Value(std::in_place_type<ExtractedContact>, std::move(contact)));
}

SmartActionExecutionResult SmartActionExecutionResult::fromCalendarEvent(ExtractedCalendarEvent event)
{
    return SmartActionExecutionResult(Value(std::in_place_type<ExtractedCalendarEvent>, std::move(event)));
}

SmartActionExecutionResult SmartActionExecutionResult::fromLinearIssue(ExtractedIssue issue)
{
    return SmartActionExecutionResult(Value(std::in_place_type<ExtractedIssue>, std::move(issue)));
}

} // namespace kavelo
