// The clients against servers that misbehave: answers that trickle in, never end, never come, break
// off or make no sense. Every exchange ends within its deadline with the error the user sees, and
// none of them keeps reading a body larger than its caller can use.
#include "api/DeviceConnectionService.h"
#include "api/KaveloAPIClient.h"
#include "api/NetworkTransportError.h"
#include "api/UsageFetchingService.h"
#include "api/awaitBoundedReply.h"
#include "core/DecodingError.h"
#include "integrations/KeychainStorageService.h"
#include "integrations/LinearConnectionService.h"
#include "integrations/LinearGraphQLDocument.h"
#include "integrations/LinearTeamsResponseData.h"
#include "support/HostileHttpServer.h"
#include "support/StdoutCapture.h"
#include "support/TaskRunner.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

using namespace kavelo;
using kavelo::test::HostileHttpServer;
using kavelo::test::runTask;

namespace {

// Short enough to try a slow server in a second or two; every deadline case must end within it
// plus this slack.
constexpr int deadlineMilliseconds = 2000;
constexpr int slackMilliseconds = 2500;
const QString tokenKey = QStringLiteral("pebvti-ydrpvh-jpgkl");

enum class Expected { timedOut, tooLarge, decoding, transport };

struct Ending
{
    bool finished = false;
    std::exception_ptr error;
    qint64 elapsedMilliseconds = 0;
};

template<typename T>
Ending finish(QCoro::Task<T> task)
{
    QElapsedTimer clock;
    clock.start();
    kavelo::test::StdoutCapture log; // decoding failures are logged; keep the test's output readable
    const auto outcome = runTask(std::move(task), 30'000);
    return {outcome.finished, outcome.error, clock.elapsed()};
}

} // namespace

Q_DECLARE_METATYPE(Expected)

class TestHostileBackend : public QObject
{
    Q_OBJECT

    // A fresh server (and port) per case: no connection a client kept from an earlier case
    // carries over.
    std::unique_ptr<HostileHttpServer> m_hostile;
    std::shared_ptr<KeychainStorageService> m_keychain;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("KAVELO_REQUEST_TIMEOUT_MS", QByteArray::number(deadlineMilliseconds));
        m_keychain = std::make_shared<KeychainStorageService>(
            QStringLiteral("app.kavelo.tests.hostile.%1").arg(QCoreApplication::applicationPid()));
    }
    void cleanupTestCase() { m_keychain->deleteValue(tokenKey); }
    void init()
    {
        m_hostile = std::make_unique<HostileHttpServer>();
        QVERIFY(m_hostile->start());
        qputenv("KAVELO_LINEAR_API_URL", m_hostile->baseUrl().toString().toUtf8());
        // Each server hands out the same token; the connector registers anew with each.
        m_keychain->deleteValue(tokenKey);
    }
    void cleanup() { m_hostile.reset(); }

    void misbehavingServers_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<HostileHttpServer::Behaviour>("behaviour");
        QTest::addColumn<bool>("announcesLength");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Expected>("expected");
        QTest::addColumn<QString>("message");

        using B = HostileHttpServer::Behaviour;
        const QString timedOut = QStringLiteral("The request timed out.");
        const QString tooLarge = QStringLiteral("The server's answer is larger than expected.");
        const QByteArray none;
        for (const QString &client : {QStringLiteral("chat completion"), QStringLiteral("usage"), QStringLiteral("Linear teams")}) {
            const QByteArray label = client.toUtf8();
            QTest::addRow("%s: slow drip", label.constData()) << client << B::drip << true << none << Expected::timedOut << timedOut;
            QTest::addRow("%s: no answer", label.constData()) << client << B::silent << true << none << Expected::timedOut << timedOut;
            QTest::addRow("%s: huge body, announced", label.constData())
                << client << B::flood << true << none << Expected::tooLarge << tooLarge;
            QTest::addRow("%s: huge body, until close", label.constData())
                << client << B::flood << false << none << Expected::tooLarge << tooLarge;
            QTest::addRow("%s: closed after the headers", label.constData())
                << client << B::closeAfterHeaders << true << none << Expected::transport
                << QStringLiteral("The connection closed before the whole answer arrived.");
            QTest::addRow("%s: garbage", label.constData())
                << client << B::answer << true << QByteArray("\x89PNG\r\n\x1a\n<html>not json") << Expected::decoding << QString();
            QTest::addRow("%s: wrong types", label.constData())
                << client << B::answer << true
                << QByteArray(R"({"choices":"none","actionsUsed":"many","month":7,"data":{"teams":{"nodes":"x"}}})")
                << Expected::decoding << QString();
        }
    }

    void misbehavingServers()
    {
        QFETCH(QString, client);
        QFETCH(HostileHttpServer::Behaviour, behaviour);
        QFETCH(bool, announcesLength);
        QFETCH(QByteArray, body);
        QFETCH(Expected, expected);
        QFETCH(QString, message);

        m_hostile->setBehaviour(behaviour);
        m_hostile->setAnswer(200, body);
        m_hostile->setFloodAnnouncesLength(announcesLength);
        const QString base = m_hostile->baseUrl().toString();
        const auto connector = std::make_shared<DeviceConnectionService>(tokenKey, m_keychain, base);

        Ending ending;
        qint64 cap = 0;
        if (client == QLatin1String("chat completion")) {
            KaveloAPIClient backend(connector, base);
            OpenAIChatCompletionPayload payload;
            payload.model = QStringLiteral("gpt-4o-mini");
            ending = finish(backend.sendChatCompletion(payload));
            cap = 4 * 1024 * 1024;
        } else if (client == QLatin1String("usage")) {
            UsageFetchingService usage(connector, base);
            ending = finish(usage.fetchUsage());
            cap = 64 * 1024;
        } else {
            LinearConnectionService linear;
            ending = finish(linear.performQuery<LinearTeamsResponseData>(LinearGraphQLDocument::teamList(),
                                                                         QStringLiteral("lin_api_hostile")));
            cap = 1024 * 1024;
        }

        QVERIFY2(ending.finished, "the exchange never ended");
        QVERIFY(ending.error);
        // The clients do not retry. Qt's HTTP stack may resend a request once by itself when a
        // kept-alive connection breaks before the answer has begun, which a busy machine can make
        // of a connection that closes right after the headers.
        const int allowedRequests = behaviour == HostileHttpServer::Behaviour::closeAfterHeaders ? 2 : 1;
        if (m_hostile->requestCount() < 1 || m_hostile->requestCount() > allowedRequests) {
            try {
                std::rethrow_exception(ending.error);
            } catch (const std::exception &error) {
                QFAIL(qPrintable(QStringLiteral("%1 requests; failed with: %2").arg(m_hostile->requestCount()).arg(describeException(error))));
            }
        }
        QVERIFY2(ending.elapsedMilliseconds < deadlineMilliseconds + slackMilliseconds,
                 qPrintable(QString::number(ending.elapsedMilliseconds)));
        try {
            std::rethrow_exception(ending.error);
        } catch (const NetworkTransportError &error) {
            QVERIFY2(expected != Expected::decoding, qPrintable(error.description()));
            if (!message.isEmpty())
                QCOMPARE(error.description(), message);
            if (expected == Expected::timedOut) {
                QCOMPARE(error.networkError(), QNetworkReply::TimeoutError);
                QVERIFY(ending.elapsedMilliseconds >= deadlineMilliseconds - 100);
            }
            if (expected == Expected::tooLarge) {
                // The client hung up soon after its limit: what was sent beyond it is no more than
                // what sits in the server's queue and the loopback buffers.
                QVERIFY2(m_hostile->bodyBytesSent() < cap + 32 * 1024 * 1024, qPrintable(QString::number(m_hostile->bodyBytesSent())));
            }
        } catch (const DecodingError &error) {
            QVERIFY2(expected == Expected::decoding, qPrintable(error.description()));
        } catch (const std::exception &error) {
            QFAIL(qPrintable(QStringLiteral("unexpected failure: ") + describeException(error)));
        }
        // The client has let go of the misbehaving connection.
        QTRY_COMPARE_WITH_TIMEOUT(m_hostile->openConnections() <= 1, true, 3000);
    }

    void aBusyClientHoldsNoMoreThanItsLimit_data()
    {
        QTest::addColumn<bool>("announcesLength");
        QTest::newRow("announced") << true;
        QTest::newRow("until close") << false;
    }

    void aBusyClientHoldsNoMoreThanItsLimit()
    {
        // Qt reads HTTP in a thread of its own. While this thread is too busy to look at what has
        // arrived (a loaded machine, a sanitized build), that thread must still stop reading at
        // the limit, or the body piles up in memory however soon it is refused afterwards. The
        // server floods from a thread of its own, so only the client's flow control can stop it.
        QFETCH(bool, announcesLength);
        constexpr qint64 limit = 4 * 1024 * 1024;
        // What the server's queue and the loopback buffers hold beyond what the client took.
        constexpr qint64 buffers = 32 * 1024 * 1024;
        QThread serverThread;
        QObject inServerThread;
        inServerThread.moveToThread(&serverThread);
        serverThread.start();
        HostileHttpServer *flood = nullptr;
        QUrl url;
        QMetaObject::invokeMethod(&inServerThread, [&] {
            flood = new HostileHttpServer;
            flood->setBehaviour(HostileHttpServer::Behaviour::flood);
            flood->setFloodAnnouncesLength(announcesLength);
            if (flood->start())
                url = flood->baseUrl().resolved(QUrl(QStringLiteral("/v1/chat/completions")));
        }, Qt::BlockingQueuedConnection);
        const auto stopServer = qScopeGuard([&] {
            QMetaObject::invokeMethod(&inServerThread, [flood] { delete flood; }, Qt::BlockingQueuedConnection);
            serverThread.quit();
            serverThread.wait();
        });
        QVERIFY(url.isValid());

        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // A body, as a chat completion has: such a request starts from the event loop.
        std::unique_ptr<QNetworkReply> reply(manager.post(request, QByteArray(64 * 1024, 'x')));
        bool wasBusy = false;
        connect(reply.get(), &QNetworkReply::uploadProgress, this, [&](qint64 sent, qint64 total) {
            if (wasBusy || total <= 0 || sent < total)
                return;
            // The request is out and the answer is coming: this thread stays away for a while, or
            // until the server has plainly sent more than the client may hold.
            wasBusy = true;
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 3000 && flood->bodyBytesSent() < limit + buffers)
                QThread::msleep(10);
        });
        const auto outcome = runTask(awaitBoundedReply(reply.get(), std::chrono::seconds(20), limit));
        QVERIFY(outcome.finished);
        QVERIFY(wasBusy);
        QCOMPARE(*outcome.value, BoundedReplyEnd::bodyTooLarge);
        QVERIFY2(flood->bodyBytesSent() < limit + buffers, qPrintable(QString::number(flood->bodyBytesSent())));
    }

    void answerWithinTheLimitsIsRead()
    {
        // The bounds do not cut off an ordinary answer that arrives in many small pieces.
        m_hostile->setBehaviour(HostileHttpServer::Behaviour::answer);
        const QByteArray content(200'000, 'a');
        m_hostile->setAnswer(200, R"({"choices":[{"index":0,"message":{"role":"assistant","content":")" + content + R"("}}]})");
        const QString base = m_hostile->baseUrl().toString();
        KaveloAPIClient backend(std::make_shared<DeviceConnectionService>(tokenKey, m_keychain, base), base);
        OpenAIChatCompletionPayload payload;
        payload.model = QStringLiteral("gpt-4o-mini");
        const auto outcome = runTask(backend.sendChatCompletion(payload));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->choices.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHostileBackend)
#include "tst_hostilebackend.moc"
