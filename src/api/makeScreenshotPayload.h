#pragma once

#include "api/OpenAIChatCompletionPayload.h"

#include <QImage>

namespace kavelo {

// The one composition step of every AI request: the system prompt, then the user text followed by
// the capture as a lossless PNG data URL. Throws OpenAIChatCompletionError when the image cannot be
// encoded (nothing is sent then).
OpenAIChatCompletionPayload makeScreenshotPayload(const QString &model, const QString &systemPrompt,
                                                  const QString &userText, const QImage &screenshot,
                                                  std::optional<OpenAIResponseFormat> responseFormat = std::nullopt);

// The PNG bytes of an image at its full pixel size; empty when it cannot be encoded.
QByteArray encodePng(const QImage &image);

} // namespace kavelo
