#include "api/makeScreenshotPayload.h"

#include "api/OpenAIChatCompletionError.h"

#include <QBuffer>

namespace kavelo {

QByteArray encodePng(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Fast compression: the image travels once and is never cached; size matters less than latency.
    if (!image.save(&buffer, "PNG", 80))
        return {};
    return bytes;
}

OpenAIChatCompletionPayload makeScreenshotPayload(const QString &model, const QString &systemPrompt,
                                                  const QString &userText, const QImage &screenshot,
                                                  std::optional<OpenAIResponseFormat> responseFormat)
{
    const QByteArray png = encodePng(screenshot);
    if (png.isEmpty())
        throw OpenAIChatCompletionError(OpenAIChatCompletionError::Case::imageConvertingFailed);

    const QString imageURL = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    return OpenAIChatCompletionPayload{
        model,
        {
            OpenAIChatMessage{QStringLiteral("system"), {OpenAIChatMessageContent::text(systemPrompt)}},
            OpenAIChatMessage{QStringLiteral("user"),
                              {OpenAIChatMessageContent::text(userText), OpenAIChatMessageContent::imageURL(imageURL)}},
        },
        std::move(responseFormat),
    };
}

} // namespace kavelo
