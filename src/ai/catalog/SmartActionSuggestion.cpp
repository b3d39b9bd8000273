/*
 * Stores a suggestion's action, context and subtitle limit as given, and derives its identifier
 * from the catalog.
 */
#include "ai/catalog/SmartActionSuggestion.h"

namespace kavelo {

SmartActionSuggestion::SmartActionSuggestion(SmartAction action, QString context,
                                             int maximumSubtitleLength)
    : m_action(action)
    , m_context(std::move(context))
    , m_maximumSubtitleLength(maximumSubtitleLength)
{
}

QString SmartActionSuggestion::id() const
{
    // Qualified because the member id() would otherwise hide the free function.
    return kavelo::id(m_action);
}

} // namespace kavelo
