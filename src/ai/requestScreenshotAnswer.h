#pragma once

#include "api/KaveloAPIClient.h"
#include "api/OpenAIChatCompletionPayload.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace kavelo {

// One AI request about a capture: the system prompt, the user text and the capture go out, and the
// first choice's text comes back, or nothing when the reply holds none. The capture is let go as
// soon as it is encoded, so only the payload's copy lives while the request is under way. The
// backend client's errors pass through.
QCoro::Task<std::optional<QString>> requestScreenshotAnswer(
    std::shared_ptr<KaveloAPIClient> client, QString model, QString systemPrompt, QString userText, QImage screenshot,
    std::optional<OpenAIResponseFormat> responseFormat = std::nullopt);

} // namespace kavelo
