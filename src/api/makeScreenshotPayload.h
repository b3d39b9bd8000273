#pragma once

#include "api/OpenAIChatCompletionPayload.h"

#include <QCoro/QCoroTask>
#include <QImage>

namespace kavelo {

// The one composition step of every AI request: the system prompt, then the user text followed by
// the capture as a lossless PNG data URL. The capture is encoded on a worker thread (a large screen
// takes tens of milliseconds) and the task resumes on the caller's thread. Throws
// OpenAIChatCompletionError when the image cannot be encoded (nothing is sent then).
QCoro::Task<OpenAIChatCompletionPayload> makeScreenshotPayload(
    QString model, QString systemPrompt, QString userText, QImage screenshot,
    std::optional<OpenAIResponseFormat> responseFormat = std::nullopt);

} // namespace kavelo
