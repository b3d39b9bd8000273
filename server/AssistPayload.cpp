#include "server/AssistPayload.h"

#include "server/ApiError.h"

#include "ai/SmartActionSelectionPromptText.h"

#include <boost/json.hpp>

namespace kavelo {

namespace json = boost::json;

namespace {

// The app's selection service sends this text, unchanged, as its system prompt.
const std::string kSelectionPrompt = smartActionSelectionPromptText;

[[noreturn]] void reject(const std::string &why)
{
    throw ApiError(400, why);
}

bool isSelectionPrompt(const json::value &content)
{
    if (const auto *text = content.if_string())
        return *text == kSelectionPrompt;
    const auto *parts = content.if_array();
    if (!parts || parts->size() != 1)
        return false;
    const auto *part = parts->front().if_object();
    if (!part)
        return false;
    const auto *type = part->if_contains("type");
    const auto *text = part->if_contains("text");
    return type && type->is_string() && type->get_string() == "text" && text && text->is_string()
           && text->get_string() == kSelectionPrompt;
}

} // namespace

const std::string &AssistPayload::selectionPrompt()
{
    return kSelectionPrompt;
}

AssistPayload AssistPayload::parse(std::string_view body, const std::map<std::string, std::string> &modelMap)
{
    boost::system::error_code ec;
    json::value document = json::parse(body, ec);
    if (ec)
        reject("request body is not valid JSON");
    auto *object = document.if_object();
    if (!object)
        reject("request body must be a JSON object");

    auto *model = object->if_contains("model");
    if (!model || !model->is_string() || model->get_string().empty())
        reject("\"model\" must be a non-empty string");
    const auto *messages = object->if_contains("messages");
    if (!messages || !messages->is_array() || messages->get_array().empty())
        reject("\"messages\" must be a non-empty array");
    if (const auto *stream = object->if_contains("stream"); stream && !(stream->is_bool() && !stream->get_bool()))
        reject("streamed completions are not supported");

    AssistPayload payload;
    for (const auto &entry : messages->get_array()) {
        const auto *message = entry.if_object();
        if (!message)
            reject("every message must be an object");
        const auto *role = message->if_contains("role");
        const auto *content = message->if_contains("content");
        if (!role || !role->is_string() || !content || !(content->is_string() || content->is_array()))
            reject("every message needs a string \"role\" and a \"content\"");
        if (role->get_string() == "system" && isSelectionPrompt(*content))
            payload.m_kind = UsageKind::selection;
    }

    const auto mapped = modelMap.find(std::string(model->get_string()));
    if (mapped == modelMap.end()) {
        payload.m_upstreamBody = std::string(body);
    } else {
        *model = mapped->second;
        payload.m_upstreamBody = json::serialize(document);
    }
    return payload;
}

} // namespace kavelo
