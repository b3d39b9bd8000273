#include "api/OpenAIChatCompletionError.h"
#include "api/OpenAIChatCompletionResponse.h"
#include "api/makeScreenshotPayload.h"
#include "core/DecodingError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

using namespace kavelo;

class TestChatCompletion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void payloadHasTheWireShape()
    {
        QImage image(37, 21, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(3, 4, 10, 9, QColor(12, 200, 99, 180));

        const auto payload = makeScreenshotPayload(QStringLiteral("gpt-4o"), QStringLiteral("Be brief."),
                                                   QStringLiteral("Text: a/b \"q\""), image,
                                                   OpenAIResponseFormat::jsonObject());
        const QByteArray encoded = payload.encoded();
        QVERIFY(!encoded.contains('\n') && !encoded.contains("\": "));

        const QJsonObject root = QJsonDocument::fromJson(encoded).object();
        QCOMPARE(root.keys(), (QStringList{QStringLiteral("messages"), QStringLiteral("model"), QStringLiteral("response_format")}));
        QCOMPARE(root[QStringLiteral("model")].toString(), QStringLiteral("gpt-4o"));
        QCOMPARE(root[QStringLiteral("response_format")].toObject(), (QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}}));

        const QJsonArray messages = root[QStringLiteral("messages")].toArray();
        QCOMPARE(messages.size(), 2);
        const QJsonObject system = messages[0].toObject();
        QCOMPARE(system[QStringLiteral("role")].toString(), QStringLiteral("system"));
        QVERIFY(system[QStringLiteral("content")].isArray());
        QCOMPARE(system[QStringLiteral("content")].toArray(),
                 (QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QStringLiteral("Be brief.")}}}));

        const QJsonObject user = messages[1].toObject();
        QCOMPARE(user[QStringLiteral("role")].toString(), QStringLiteral("user"));
        const QJsonArray parts = user[QStringLiteral("content")].toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].toObject()[QStringLiteral("type")].toString(), QStringLiteral("text"));
        QCOMPARE(parts[0].toObject()[QStringLiteral("text")].toString(), QStringLiteral("Text: a/b \"q\""));
        QCOMPARE(parts[1].toObject()[QStringLiteral("type")].toString(), QStringLiteral("image_url"));

        // The data URL carries an unbroken Base64 PNG that decodes to the very same pixels.
        const QString url = parts[1].toObject()[QStringLiteral("image_url")].toObject()[QStringLiteral("url")].toString();
        const QString prefix = QStringLiteral("data:image/png;base64,");
        QVERIFY(url.startsWith(prefix));
        const QString base64 = url.mid(prefix.size());
        QVERIFY(!base64.contains(QLatin1Char('\n')) && !base64.contains(QLatin1Char('\r')));
        const QByteArray png = QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage decoded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(decoded, image);
    }

    void payloadWithoutFormatHasTwoKeys()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        const auto payload = makeScreenshotPayload(QStringLiteral("gpt-4o-mini"), QStringLiteral("s"), QStringLiteral("u"), image);
        QCOMPARE(QJsonDocument::fromJson(payload.encoded()).object().keys(),
                 (QStringList{QStringLiteral("messages"), QStringLiteral("model")}));
    }

    void unencodableImageFails()
    {
        try {
            makeScreenshotPayload(QStringLiteral("gpt-4o"), QStringLiteral("s"), QStringLiteral("u"), QImage());
            QFAIL("a null image must not be sent");
        } catch (const OpenAIChatCompletionError &error) {
            QCOMPARE(error.description(), QStringLiteral("Failed to convert screenshot for sending."));
        }
    }

    void responseDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("firstContent"); // null: no first choice

        QTest::addRow("one choice") << QByteArray(R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":"hi"}}]})") << true << QStringLiteral("hi");
        QTest::addRow("empty choices") << QByteArray(R"({"choices":[]})") << true << QString();
        QTest::addRow("null content") << QByteArray(R"({"choices":[{"message":{"content":null}}]})") << false << QString();
        QTest::addRow("missing content") << QByteArray(R"({"choices":[{"message":{}}]})") << false << QString();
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
            QCOMPARE(response.firstContent().value_or(QString()), firstContent);
            QCOMPARE(response.firstContent().has_value(), !firstContent.isNull());
        } catch (const DecodingError &) {
            QVERIFY(!decodes);
        }
    }
};

QTEST_GUILESS_MAIN(TestChatCompletion)
#include "tst_chatcompletion.moc"
