#pragma once

#include "server/UsageLedger.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kavelo {

// A chat-completion request from the app, checked and rebuilt before it goes to the model
// endpoint with the operator's key: one of the two models the app uses (renamed through the model
// map), system and user messages made of text and image parts, an optional JSON-object response
// format, one choice and a capped answer length. Every other field is dropped.
//
// It is a selection only when it is shaped exactly like the app's action selection: the
// selection's model, the JSON-object response format, the selection prompt as the one system
// message and one user message. Everything else counts as an action.
class AssistPayload
{
public:
    // The models the app asks for; anything else is refused.
    static constexpr std::string_view kActionModel = "gpt-4o";
    static constexpr std::string_view kSelectionModel = "gpt-4o-mini";

    // Throws ApiError(400) for anything that is not such a request.
    static AssistPayload parse(std::string_view body, const std::map<std::string, std::string> &modelMap,
                               std::int64_t maxTokens);

    static const std::string &selectionPrompt();

    UsageKind kind() const { return m_kind; }
    const std::string &upstreamBody() const { return m_upstreamBody; }
    std::string takeUpstreamBody() { return std::move(m_upstreamBody); }

private:
    UsageKind m_kind = UsageKind::action;
    std::string m_upstreamBody;
};

} // namespace kavelo
