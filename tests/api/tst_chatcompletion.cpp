/*
 * Tests the chat-completion request built from a screenshot and the decoding of its response.
 * makeScreenshotPayload returns a coroutine task that encodes the image as a PNG data URL inside a
 * two-message JSON body. resultOf waits for that task and either yields the payload or throws its
 * error. payloadPng digs the PNG back out of the encoded JSON. The generated images span several
 * pixel formats and sizes, so each round trip through PNG can be compared pixel for pixel. The
 * last tests decode response bodies and check which shapes are accepted and what firstContent
 * returns.
 */
#include "api/OpenAIChatCompletionError.h"
#include "api/OpenAIChatCompletionResponse.h"
#include "api/makeScreenshotPayload.h"
#include "core/DecodingError.h"
#include "support/TaskRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTimer>
#include <QTest>

using namespace kavelo;
using kavelo::test::resultOf;

namespace {

// The PNG bytes the payload's data URL carries.
QByteArray payloadPng(const OpenAIChatCompletionPayload &payload)
{
    const QJsonObject root = QJsonDocument::fromJson(payload.encoded()).object();
    // The path follows the shape payloadHasTheWireShape checks: the user message comes second, and
    // its image part second within it.
    const QJsonArray parts = root[QStringLiteral("messages")].toArray()[1].toObject()[QStringLiteral("content")].toArray();
    const QString url = parts[1].toObject()[QStringLiteral("image_url")].toObject()[QStringLiteral("url")].toString();
    // Sectioning from field 1 keeps everything after the first comma, which drops the data-URL
    // header. The abort flag stops invalid Base64 characters from being skipped silently.
    return QByteArray::fromBase64(url.section(QLatin1Char(','), 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
}

// A screen of interface: flat areas and sharp text-like edges.
QImage interfaceImage(QImage::Format format)
{
    QImage image(333, 121, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 247));
    QPainter painter(&image);
    painter.fillRect(0, 0, 333, 24, QColor(40, 44, 52));
    // Thirty-five dark 5×9 blocks, 9 pixels apart, whose tops shift by x % 5 so the row is not one
    // flat band.
    for (int x = 8; x < 320; x += 9)
        painter.fillRect(x, 40 + (x % 5), 5, 9, QColor(20, 20, 20));
    painter.end();
    // Drawing happens in RGB32 and is converted only at the end, so each format row holds the same
    // picture in a different storage layout.
    return image.convertToFormat(format);
}

// A photograph-like image: smooth gradients with a little grain, where filtering pays off.
QImage photographicImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 grain = 7;
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A fixed linear congruential step from seed 7, so the grain is identical on every
            // run.
            grain = grain * 1664525u + 1013904223u;
            // The top three bits give a noise of 0…7 added to each gradient.
            const int noise = int(grain >> 29);
            // & 0xff wraps each sum into one byte. Red follows x, green follows y, and blue
            // follows the diagonal.
            row[x] = qRgb((x * 255 / width + noise) & 0xff, (y * 255 / height + noise) & 0xff, ((x + y) / 3) & 0xff);
        }
    }
    return image;
}

} // namespace

class TestChatCompletion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void payloadHasTheWireShape()
    {
        QImage image(37, 21, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Alpha 180 on a transparent ground: the comparison below requires partial alpha to
        // survive the round trip exactly.
        QPainter(&image).fillRect(3, 4, 10, 9, QColor(12, 200, 99, 180));

        const auto payload = resultOf(makeScreenshotPayload(QStringLiteral("gpt-4o"), QStringLiteral("Be brief."),
                                                            QStringLiteral("Text: a/b \"q\""), image,
                                                            OpenAIResponseFormat::jsonObject()));
        const QByteArray encoded = payload.encoded();
        // The body must be compact JSON, with no line breaks and no space after a key's colon.
        QVERIFY(!encoded.contains('\n') && !encoded.contains("\": "));

        const QJsonObject root = QJsonDocument::fromJson(encoded).object();
        // QJsonObject::keys is sorted, so this checks which keys exist, not their order on the
        // wire.
        QCOMPARE(root.keys(), (QStringList{QStringLiteral("messages"), QStringLiteral("model"), QStringLiteral("response_format")}));
        QCOMPARE(root[QStringLiteral("model")].toString(), QStringLiteral("gpt-4o"));
        QCOMPARE(root[QStringLiteral("response_format")].toObject(), (QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}}));

        const QJsonArray messages = root[QStringLiteral("messages")].toArray();
        QCOMPARE(messages.size(), 2);
        const QJsonObject system = messages[0].toObject();
        QCOMPARE(system[QStringLiteral("role")].toString(), QStringLiteral("system"));
        QVERIFY(system[QStringLiteral("content")].isArray());
        // Even a single system text is sent as an array of typed parts, not as a bare string.
        QCOMPARE(system[QStringLiteral("content")].toArray(),
                 (QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QStringLiteral("Be brief.")}}}));

        const QJsonObject user = messages[1].toObject();
        QCOMPARE(user[QStringLiteral("role")].toString(), QStringLiteral("user"));
        const QJsonArray parts = user[QStringLiteral("content")].toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].toObject()[QStringLiteral("type")].toString(), QStringLiteral("text"));
        // Quotes and the slash must come back unchanged after JSON escaping.
        QCOMPARE(parts[0].toObject()[QStringLiteral("text")].toString(), QStringLiteral("Text: a/b \"q\""));
        QCOMPARE(parts[1].toObject()[QStringLiteral("type")].toString(), QStringLiteral("image_url"));

        // The data URL carries an unbroken Base64 PNG that decodes to the very same pixels.
        const QString url = parts[1].toObject()[QStringLiteral("image_url")].toObject()[QStringLiteral("url")].toString();
        const QString prefix = QStringLiteral("data:image/png;base64,");
        QVERIFY(url.startsWith(prefix));
        const QString base64 = url.mid(prefix.size());
        QVERIFY(!base64.contains(QLatin1Char('\n')) && !base64.contains(QLatin1Char('\r')));
        const QByteArray png = QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The leading bytes are the PNG signature, so the image was encoded as PNG and not some
        // other format.
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage decoded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(decoded, image);
    }

    void payloadWithoutFormatHasTwoKeys()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        // Without a response format argument the key is left out entirely, not sent as null.
        const auto payload = resultOf(makeScreenshotPayload(QStringLiteral("gpt-4o-mini"), QStringLiteral("s"), QStringLiteral("u"), image));
        QCOMPARE(QJsonDocument::fromJson(payload.encoded()).object().keys(),
                 (QStringList{QStringLiteral("messages"), QStringLiteral("model")}));
    }

    void unencodableImageFails()
    {
        try {
            // A null image has no pixels to encode. resultOf rethrows the task's error, and the
            // catch checks it.
            resultOf(makeScreenshotPayload(QStringLiteral("gpt-4o"), QStringLiteral("s"), QStringLiteral("u"), QImage()));
            QFAIL("a null image must not be sent");
        } catch (const OpenAIChatCompletionError &error) {
            QCOMPARE(error.description(), QStringLiteral("Failed to convert screenshot for sending."));
        }
    }

    void payloadImageDecodesToTheSamePixels_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addRow("interface, 32-bit") << interfaceImage(QImage::Format_RGB32);
        QTest::addRow("interface, 24-bit") << interfaceImage(QImage::Format_RGB888);
        QTest::addRow("interface, premultiplied alpha") << interfaceImage(QImage::Format_ARGB32_Premultiplied);
        QTest::addRow("interface, grey") << interfaceImage(QImage::Format_Grayscale8);
        QTest::addRow("interface, indexed") << interfaceImage(QImage::Format_Indexed8);
        QTest::addRow("photograph") << photographicImage(517, 301);
        // The smallest sizes check that encoding copes with a single pixel and a single row.
        QTest::addRow("one pixel") << photographicImage(1, 1);
        QTest::addRow("one row") << photographicImage(900, 1);
        QImage translucent(19, 7, QImage::Format_ARGB32);
        // Alpha i * 17 % 256 steps through many levels, including 0 at i = 0, and the colours are
        // stored in straight, non-premultiplied form.
        for (int i = 0; i < 19 * 7; ++i)
            translucent.setPixel(i % 19, i / 19, qRgba(i * 7 % 256, i * 13 % 256, i * 29 % 256, i * 17 % 256));
        QTest::addRow("straight alpha") << translucent;
        // Sixteen bits a channel: no precision may be lost on the way.
        QImage deep(23, 5, QImage::Format_RGBA64);
        // Every channel stays in range. At the last index, i = 114, red is 58026, green 24054 and
        // blue 54477.
        for (int i = 0; i < 23 * 5; ++i)
            deep.setPixelColor(i % 23, i / 23, QColor::fromRgba64(QRgba64::fromRgba64(i * 509, i * 211, 65535 - i * 97, 65535)));
        QTest::addRow("16 bits a channel") << deep;
    }

    void payloadImageDecodesToTheSamePixels()
    {
        QFETCH(QImage, image);
        const QByteArray png =
            payloadPng(resultOf(makeScreenshotPayload(QStringLiteral("gpt-4o"), QStringLiteral("s"), QStringLiteral("u"), image)));
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage decoded = QImage::fromData(png, "PNG");
        QCOMPARE(decoded.size(), image.size());
        // Sixteen-bit images are compared at full depth. Every other format is compared after
        // conversion to ARGB32, so grey, indexed and 24-bit rows need the same colours, not the
        // same layout.
        if (image.format() == QImage::Format_RGBA64)
            QCOMPARE(decoded.convertToFormat(QImage::Format_RGBA64), image);
        else
            QCOMPARE(decoded.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
    }

    void composingLeavesTheCallerFree()
    {
        // The capture is encoded elsewhere: the caller gets its task back at once and goes on
        // with its own events until the payload is there.
        const QImage screen = photographicImage(1600, 900);
        QCoro::Task<OpenAIChatCompletionPayload> composing =
            makeScreenshotPayload(QStringLiteral("gpt-4o"), QStringLiteral("s"), QStringLiteral("u"), screen);
        // Right after the call the task is not ready, so the encoding did not run inline on the
        // caller's stack.
        QVERIFY(!composing.isReady());
        bool eventHandled = false;
        // A zero-delay timer fires only when the event loop runs, which here can happen only while
        // resultOf waits.
        QTimer::singleShot(0, [&] { eventHandled = true; });
        const QImage decoded = QImage::fromData(payloadPng(resultOf(std::move(composing))), "PNG");
        // Proves the wait kept the event loop turning instead of blocking it.
        QVERIFY(eventHandled);
        // screen is RGB32, so the decoded image is brought to that format before comparing.
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), screen);
    }

    void responseDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("firstContent"); // null: no first choice

        QTest::addRow("one choice") << QByteArray(R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":"hi"}}]})") << true << QStringLiteral("hi");
        // An empty choices array is valid: the response decodes but has no first content.
        QTest::addRow("empty choices") << QByteArray(R"({"choices":[]})") << true << QString();
        // A null content is a decoding error, not an absent value.
        QTest::addRow("null content") << QByteArray(R"({"choices":[{"message":{"content":null}}]})") << false << QString();
        QTest::addRow("missing content") << QByteArray(R"({"choices":[{"message":{}}]})") << false << QString();
        // A body without a choices key, such as an error object, does not decode.
        QTest::addRow("no choices") << QByteArray(R"({"error":"x"})") << false << QString();
        QTest::addRow("not json") << QByteArray("upstream exploded") << false << QString();
    }

    void responseDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(QString, firstContent);
        try {
            const auto response = OpenAIChatCompletionResponse::decode(body);
            QVERIFY(decodes);
            // value_or(QString()) turns an absent content into a null string. The next line tells
            // an absent content apart from an empty one.
            QCOMPARE(response.firstContent().value_or(QString()), firstContent);
            QCOMPARE(response.firstContent().has_value(), !firstContent.isNull());
        } catch (const DecodingError &) {
            // A throw is correct only for rows marked as not decoding. A row that should fail but
            // decodes stops at QVERIFY(decodes) above.
            QVERIFY(!decodes);
        }
    }
};

QTEST_GUILESS_MAIN(TestChatCompletion)
#include "tst_chatcompletion.moc"
