#pragma once

#include "server/UsageLedger.h"

#include <map>
#include <string>
#include <string_view>

namespace kavelo {

// A chat-completion request from the app, checked just enough to forward it: a JSON object with
// a model name and a non-empty message list. It is a selection when a system message carries the
// smart-action selection prompt word for word; everything else is an action.
class AssistPayload
{
public:
    // Throws ApiError(400) for anything that is not such a request. A model listed in modelMap is
    // replaced by its mapped name; otherwise the body is forwarded byte for byte.
    static AssistPayload parse(std::string_view body, const std::map<std::string, std::string> &modelMap);

    static const std::string &selectionPrompt();

    UsageKind kind() const { return m_kind; }
    const std::string &upstreamBody() const { return m_upstreamBody; }
    std::string takeUpstreamBody() { return std::move(m_upstreamBody); }

private:
    UsageKind m_kind = UsageKind::action;
    std::string m_upstreamBody;
};

} // namespace kavelo
