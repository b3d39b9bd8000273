/*
 * Builds the request payload for a screenshot: the system prompt first, then the user text with
 * the capture attached as a PNG data URL.
 */
#include "api/makeScreenshotPayload.h"

#include "api/OpenAIChatCompletionError.h"
#include "core/encodePng.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace kavelo {

QCoro::Task<OpenAIChatCompletionPayload> makeScreenshotPayload(QString model, QString systemPrompt,
                                                               QString userText, QImage screenshot,
                                                               std::optional<OpenAIResponseFormat> responseFormat)
{
    // The Base64 text of a large capture is megabytes too: made on the worker with the PNG.
    QFuture<QString> encoding = QtConcurrent::run([image = std::move(screenshot)] {
        // An empty result from encodePng counts as a failed encoding.
        const QByteArray png = encodePng(image);
        // An empty PNG is passed on as an empty string. Any other PNG gets the non-empty prefix,
        // so the check after the await can tell the two apart.
        return png.isEmpty() ? QString()
                             : QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    });
    // The task waits here for the worker and then resumes on the caller's thread.
    const QString imageURL = co_await encoding;
    if (imageURL.isEmpty())
        throw OpenAIChatCompletionError(OpenAIChatCompletionError::Case::imageConvertingFailed);

    // The user message holds two parts, the text and then the image, matching the order the header
    // describes.
    co_return OpenAIChatCompletionPayload{
        std::move(model),
        {
            OpenAIChatMessage{QStringLiteral("system"), {OpenAIChatMessageContent::text(std::move(systemPrompt))}},
            OpenAIChatMessage{QStringLiteral("user"),
                              {OpenAIChatMessageContent::text(std::move(userText)),
                               OpenAIChatMessageContent::imageURL(imageURL)}},
        },
        std::move(responseFormat),
    };
}

} // namespace kavelo
