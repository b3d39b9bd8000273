/*
 * A loopback HTTP server that answers three routes for the tests. handle dispatches every request.
 * /register mints a token and remembers it. /assist and /usage accept only a bearer token from
 * that set. /assist pops the next scripted Answer, or falls back to a completion saying "ok".
 * /usage returns the configured body. Tests script answers and tokens before running a command,
 * then inspect the recorded requests; reset() clears everything between tests except the usage
 * body.
 */
#pragma once

#include "support/FixtureHttpServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace kavelo::test {

// A stand-in for kavelo-server on loopback speaking its contract: POST /register hands out tokens,
// POST /assist and GET /usage demand a known bearer token (401 otherwise). Answers of /assist come
// from a script of recorded completions; the model itself is never involved.
class FixtureBackend
{
public:
    // One scripted /assist reply: the HTTP status, the raw body, and how long the server waits
    // before sending it.
    struct Answer
    {
        int status = 200;
        QByteArray body;
        int delayMilliseconds = 0;
    };

    FixtureBackend()
    {
        m_server.setHandler([this](const FixtureHttpServer::Request &request) { return handle(request); });
    }

    bool start() { return m_server.start(); }
    // Forgets every token, scripted answer, count and recorded request.
    void reset()
    {
        m_server.clearRequests();
        m_assistAnswers.clear();
        m_tokens.clear();
        // m_usageBody is not touched, so a body set with setUsageBody survives reset.
        m_registrations = 0;
    }
    QString baseUrl() const { return m_server.baseUrl().toString(); }
    FixtureHttpServer &server() { return m_server; }
    const QList<FixtureHttpServer::Request> &requests() const { return m_server.requests(); }

    // A chat-completion answer whose first choice says `content`.
    static QByteArray completion(const QString &content)
    {
        const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                                  {QStringLiteral("content"), content}};
        const QJsonArray choices{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}};
        return QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("chatcmpl-fixture")},
                                         {QStringLiteral("choices"), choices}})
            .toJson(QJsonDocument::Compact);
    }
    // A well-formed answer with an empty choices array.
    static QByteArray noChoices() { return QByteArrayLiteral(R"({"id":"chatcmpl-fixture","choices":[]})"); }
    // A recorded completion from tests/fixtures/ai.
    static QByteArray recorded(const QString &name)
    {
        QFile file(QStringLiteral(KAVELO_FIXTURES_DIR "/ai/") + name);
        // A missing or unreadable fixture file gives an empty body instead of an error.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Scripted answers are used first in, first out, one for each accepted /assist request.
    void answerAssist(Answer answer) { m_assistAnswers.append(std::move(answer)); }
    void answerAssistWith(const QString &content) { answerAssist({200, completion(content)}); }
    void acceptToken(const QString &token) { m_tokens.insert(token); }
    void forgetTokens() { m_tokens.clear(); }
    void setUsageBody(QByteArray body) { m_usageBody = std::move(body); }

    int registrations() const { return m_registrations; }
    // Compares only the target, so requests of every method to that path are returned.
    QList<FixtureHttpServer::Request> requestsTo(const QByteArray &target) const
    {
        QList<FixtureHttpServer::Request> matching;
        for (const auto &request : m_server.requests())
            if (request.target == target)
                matching.append(request);
        return matching;
    }
    // The request payloads sent to /assist, parsed.
    QList<QJsonObject> assistPayloads() const
    {
        QList<QJsonObject> payloads;
        for (const auto &request : requestsTo("/assist"))
            payloads.append(QJsonDocument::fromJson(request.body).object());
        return payloads;
    }
    // The user text of the n-th /assist request.
    QString userText(qsizetype index = 0) const
    {
        const QJsonObject payload = assistPayloads().value(index);
        // Reads messages[1].content[0].text. An index past the recorded payloads gives an empty
        // object, and any missing level along the path ends in an empty string.
        return payload[QStringLiteral("messages")][1][QStringLiteral("content")][0][QStringLiteral("text")].toString();
    }
    QString systemPrompt(qsizetype index = 0) const
    {
        const QJsonObject payload = assistPayloads().value(index);
        // The same path under messages[0], where the system text sits.
        return payload[QStringLiteral("messages")][0][QStringLiteral("content")][0][QStringLiteral("text")].toString();
    }

private:
    FixtureHttpServer::Response handle(const FixtureHttpServer::Request &request)
    {
        if (request.method == "POST" && request.target == "/register") {
            ++m_registrations;
            // Tokens look like dev<count>.fixture.<hash of the request body>, so the first
            // registration after reset gets a token that starts with dev1.
            const QString token = QStringLiteral("dev%1.fixture.%2").arg(m_registrations).arg(qHash(request.body));
            m_tokens.insert(token);
            return FixtureHttpServer::Response::json(
                200, QJsonDocument(QJsonObject{{QStringLiteral("deviceToken"), token}}).toJson(QJsonDocument::Compact));
        }
        const QByteArray authorization = request.header("Authorization");
        // Only the exact "Bearer " prefix is recognized; mid(7) skips those seven characters to
        // reach the token.
        const bool known = authorization.startsWith("Bearer ")
            && m_tokens.contains(QString::fromUtf8(authorization.mid(7)));
        if (request.method == "POST" && request.target == "/assist") {
            if (!known)
                return FixtureHttpServer::Response::json(401, R"({"error":"unknown device"})");
            // With no scripted answer left, /assist still succeeds with the text "ok" and no
            // delay.
            const Answer answer = m_assistAnswers.isEmpty() ? Answer{200, completion(QStringLiteral("ok"))}
                                                            : m_assistAnswers.takeFirst();
            FixtureHttpServer::Response response = FixtureHttpServer::Response::json(answer.status, answer.body);
            response.delayMilliseconds = answer.delayMilliseconds;
            return response;
        }
        if (request.method == "GET" && request.target == "/usage") {
            if (!known)
                return FixtureHttpServer::Response::json(401, R"({"error":"unknown device"})");
            return FixtureHttpServer::Response::json(200, m_usageBody);
        }
        // Any other method or path is a 404, including a GET to /assist or a POST to /usage.
        return FixtureHttpServer::Response::json(404, R"({"error":"not found"})");
    }

    FixtureHttpServer m_server;
    QList<Answer> m_assistAnswers;
    QSet<QString> m_tokens;
    QByteArray m_usageBody = R"({"month":"2025-06","actionsUsed":12,"actionsLimit":50,"selectionsUsed":3,"selectionsLimit":200})";
    int m_registrations = 0;
};

} // namespace kavelo::test
