/*
 * Checks a chat-completion request from the app and rebuilds it as the body sent upstream, keeping
 * only checked fields and throwing ApiError(400) through reject at the first problem. parse checks
 * the top-level fields first (model, messages, stream, response format), then each message, whose
 * content cleanContent and cleanPart copy part by part. Once the messages are rebuilt, parse
 * decides whether the request has the app's selection shape by comparing its system prompt with
 * kSelectionPrompt, then renames the model and adds n and max_tokens.
 */
#include "server/AssistPayload.h"

#include "server/ApiError.h"

#include "ai/SmartActionSelectionPromptText.h"

#include <boost/json.hpp>

namespace kavelo {

namespace json = boost::json;

namespace {

// The app's selection service sends this text, unchanged, as its system prompt.
const std::string kSelectionPrompt = smartActionSelectionPromptText;

// The app sends two messages; a few more leave room without letting a client pile up context.
constexpr std::size_t kMaxMessages = 8;
// Caps the parts in one message's content array; a ninth part is refused with a 400.
constexpr std::size_t kMaxParts = 8;

// Being [[noreturn]] lets reject end a function that must return a value, as at the end of
// cleanPart.
[[noreturn]] void reject(const std::string &why)
{
    throw ApiError(400, why);
}

// Returns null both when the key is absent and when its value is not a string, so callers treat
// both alike.
const json::string *stringField(const json::object &object, std::string_view key)
{
    const auto *value = object.if_contains(key);
    return value ? value->if_string() : nullptr;
}

// Rebuilds one content part from the fields the model needs; refuses any other kind of part.
json::object cleanPart(const json::value &entry)
{
    const auto *part = entry.if_object();
    if (!part)
        reject("every content part must be an object");
    const auto *type = stringField(*part, "type");
    if (type && *type == "text") {
        const auto *text = stringField(*part, "text");
        if (!text)
            reject("a text part needs a string \"text\"");
        // Only type and text are copied, so any extra keys in the part are dropped.
        return {{"type", "text"}, {"text", *text}};
    }
    if (type && *type == "image_url") {
        const auto *image = part->if_contains("image_url");
        const auto *imageObject = image ? image->if_object() : nullptr;
        const auto *url = imageObject ? stringField(*imageObject, "url") : nullptr;
        if (!url)
            reject("an image part needs \"image_url\": {\"url\": ...}");
        // Only the url survives; other keys inside image_url are dropped.
        return {{"type", "image_url"}, {"image_url", {{"url", *url}}}};
    }
    reject("content parts must be of type \"text\" or \"image_url\"");
}

json::value cleanContent(const json::value &content)
{
    // Plain string content is kept as is; only arrays are rebuilt.
    if (const auto *text = content.if_string())
        return *text;
    const auto *parts = content.if_array();
    if (!parts || parts->empty() || parts->size() > kMaxParts)
        reject("\"content\" must be a string or 1 to 8 parts");
    json::array cleaned;
    cleaned.reserve(parts->size());
    for (const auto &part : *parts)
        cleaned.push_back(cleanPart(part));
    return cleaned;
}

bool isSelectionPrompt(const json::value &content)
{
    if (const auto *text = content.if_string())
        return *text == kSelectionPrompt;
    const auto *parts = content.if_array();
    if (!parts || parts->size() != 1)
        return false;
    // These parts were rebuilt by cleanPart, so each is an object with a string type; the text
    // lookup runs only once the type is "text", so an image part returns false without throwing.
    const auto &part = parts->front().get_object();
    return part.at("type").get_string() == "text" && part.at("text").get_string() == kSelectionPrompt;
}

} // namespace

const std::string &AssistPayload::selectionPrompt()
{
    return kSelectionPrompt;
}

AssistPayload AssistPayload::parse(std::string_view body, const std::map<std::string, std::string> &modelMap,
                                   std::int64_t maxTokens)
{
    boost::system::error_code ec;
    const json::value document = json::parse(body, ec);
    if (ec)
        reject("request body is not valid JSON");
    const auto *object = document.if_object();
    if (!object)
        reject("request body must be a JSON object");

    const auto *model = stringField(*object, "model");
    if (!model || model->empty())
        reject("\"model\" must be a non-empty string");
    // Only the app's two names are accepted here, before any renaming through the model map.
    if (*model != kActionModel && *model != kSelectionModel)
        reject("\"model\" must be gpt-4o or gpt-4o-mini");
    const auto *messagesValue = object->if_contains("messages");
    const auto *messages = messagesValue ? messagesValue->if_array() : nullptr;
    if (!messages || messages->empty())
        reject("\"messages\" must be a non-empty array");
    if (messages->size() > kMaxMessages)
        reject("\"messages\" holds too many messages");
    // stream may be absent or false; true, or any non-boolean such as "no", is refused.
    if (const auto *stream = object->if_contains("stream"); stream && !(stream->is_bool() && !stream->get_bool()))
        reject("streamed completions are not supported");
    bool jsonObjectFormat = false;
    if (const auto *format = object->if_contains("response_format")) {
        const auto *formatObject = format->if_object();
        const auto *type = formatObject ? stringField(*formatObject, "type") : nullptr;
        if (!type || (*type != "json_object" && *type != "text"))
            reject("\"response_format\" must be {\"type\": \"json_object\"} or {\"type\": \"text\"}");
        // type is not null here, since reject never returns.
        jsonObjectFormat = *type == "json_object";
    }

    json::array cleanedMessages;
    cleanedMessages.reserve(messages->size());
    // Counted for the selection test below, which needs exactly one system message.
    int systemMessages = 0;
    for (const auto &entry : *messages) {
        const auto *message = entry.if_object();
        if (!message)
            reject("every message must be an object");
        const auto *role = stringField(*message, "role");
        const auto *content = message->if_contains("content");
        if (!role || !content)
            reject("every message needs a string \"role\" and a \"content\"");
        if (*role != "system" && *role != "user")
            reject("message roles must be \"system\" or \"user\"");
        if (*role == "system")
            ++systemMessages;
        cleanedMessages.push_back(json::object{{"role", *role}, {"content", cleanContent(*content)}});
    }

    AssistPayload payload;
    const auto &first = cleanedMessages.front().get_object();
    // For example, gpt-4o-mini with json_object format and [system: the selection prompt, user:
    // ...] is a selection; the same with gpt-4o, a second user message or no response_format
    // counts as an action.
    if (*model == kSelectionModel && jsonObjectFormat && cleanedMessages.size() == 2 && systemMessages == 1
        && first.at("role").get_string() == "system" && isSelectionPrompt(first.at("content"))
        && cleanedMessages.back().get_object().at("role").get_string() == "user")
        payload.m_kind = UsageKind::selection;

    const auto mapped = modelMap.find(std::string(*model));
    json::object upstream;
    // Names missing from the map go upstream unchanged.
    upstream["model"] = mapped == modelMap.end() ? std::string(*model) : mapped->second;
    upstream["messages"] = std::move(cleanedMessages);
    if (jsonObjectFormat)
        upstream["response_format"] = {{"type", "json_object"}};
    // One choice is asked for, and the answer length is the server's maxTokens whatever the client
    // sent.
    upstream["n"] = 1;
    upstream["max_tokens"] = maxTokens;
    payload.m_upstreamBody = json::serialize(upstream);
    return payload;
}

} // namespace kavelo
