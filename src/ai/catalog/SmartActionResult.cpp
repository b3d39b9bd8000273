/*
 * Supplies one factory per result case, each moving its payload into the variant alternative whose
 * index matches Kind.
 */
#include "ai/catalog/SmartActionResult.h"

namespace kavelo {

SmartActionResult SmartActionResult::fromText(QString text)
{
    // Naming the alternative by type makes the choice exact, with no overload resolution among the
    // variant's alternatives.
    return SmartActionResult(Value(std::in_place_type<QString>, std::move(text)));
}

SmartActionResult SmartActionResult::fromImage(QImage image)
{
    return SmartActionResult(Value(std::in_place_type<QImage>, std::move(image)));
}

SmartActionResult SmartActionResult::fromContact(ExtractedContact contact)
{
    return SmartActionResult(Value(std::in_place_type<ExtractedContact>, std::move(contact)));
}

SmartActionResult SmartActionResult::fromCalendarEvent(ExtractedCalendarEvent event)
{
    return SmartActionResult(Value(std::in_place_type<ExtractedCalendarEvent>, std::move(event)));
}

SmartActionResult SmartActionResult::fromLinearIssue(ExtractedIssue issue)
{
    return SmartActionResult(Value(std::in_place_type<ExtractedIssue>, std::move(issue)));
}

} // namespace kavelo
