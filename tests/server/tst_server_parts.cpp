// The server's pure parts: settings and their precedence, upstream URLs, token shape, and how an
// assist request is classified and rewritten.
#include "server/ApiError.h"
#include "server/AssistPayload.h"
#include "server/DeviceToken.h"
#include "server/KaveloServer.h"
#include "server/ServerSettings.h"
#include "server/SettingsError.h"
#include "server/UpstreamEndpoint.h"

#include <boost/json.hpp>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <map>

using namespace kavelo;

namespace {

// Converts a std::string to QString so QCOMPARE can compare values from the server's std::string
// API with Qt string literals and print both sides on failure.
QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Splits one space-separated command line into argv-style words for ServerSettings::parse. Runs of
// spaces give no empty words, so an argument that itself contains a space cannot be written this
// way.
std::vector<std::string> words(const QString &text)
{
    std::vector<std::string> result;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result.push_back(word.toStdString());
    return result;
}

// Builds a fake getenv from a fixed map, so each test decides exactly which variables
// ServerSettings sees instead of the real process environment.
ServerSettings::Environment environmentOf(std::map<std::string, std::string> variables)
{
    // The map is moved into a shared_ptr captured by the lambda, so the c_str() pointers it hands
    // out stay valid after this function returns, for as long as any copy of the lookup lives.
    auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(variables));
    return [shared](const char *name) -> const char * {
        const auto it = shared->find(name);
        // An absent name yields nullptr, as getenv does for an unset variable.
        return it == shared->end() ? nullptr : it->second.c_str();
    };
}

} // namespace

// Each private slot is a QtTest case. A slot ending in _data supplies rows that QtTest feeds, one
// at a time, to the slot of the same name.
class ServerPartsTest : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void commandLineBeatsEnvironmentBeatsConfigFile();
    void invalidSettingsAreRefused_data();
    void invalidSettingsAreRefused();
    void upstreamEndpoints_data();
    void upstreamEndpoints();
    void tokensHaveTheirShape();
    void tokenParsingIsStrict_data();
    void tokenParsingIsStrict();
    void selectionIsRecognisedOnlyByItsWholeShape_data();
    void selectionIsRecognisedOnlyByItsWholeShape();
    void modelMapRewritesOnlyTheModel();
    void startFailsCleanly_data();
    void startFailsCleanly();
};

void ServerPartsTest::defaults()
{
    // Only HOME is set, so every other value is a built-in default, and the database path is
    // derived under HOME/.local/share.
    const auto settings = ServerSettings::parse({}, environmentOf({{"HOME", "/home/ada"}}));
    QCOMPARE(q(settings.listenHost), QStringLiteral("127.0.0.1"));
    QCOMPARE(settings.listenPort, 8787);
    QCOMPARE(q(settings.database), QStringLiteral("/home/ada/.local/share/kavelo-server/kavelo-server.sqlite3"));
    QCOMPARE(settings.actionsLimit, 50);
    QCOMPARE(settings.selectionsLimit, 500);
    // 32u << 20 is 32 × 1,048,576 = 33,554,432 bytes.
    QCOMPARE(settings.maxBody, 32u << 20);
    QVERIFY(settings.upstreamUrl.empty());
    // When XDG_DATA_HOME is set it replaces HOME/.local/share, giving
    // /data/kavelo-server/kavelo-server.sqlite3.
    const auto xdg = ServerSettings::parse({}, environmentOf({{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}}));
    QCOMPARE(q(xdg.database), QStringLiteral("/data/kavelo-server/kavelo-server.sqlite3"));
}

void ServerPartsTest::commandLineBeatsEnvironmentBeatsConfigFile()
{
    // The config file lives in a temporary directory that is removed when dir goes out of scope.
    // Its path reaches the parser only through KAVELO_CONFIG.
    QTemporaryDir dir;
    const std::string config = dir.filePath(QStringLiteral("server.conf")).toStdString();
    // The temporary ofstream is flushed and closed at the end of this statement, before parse
    // reads the file. The model-map line checks that spaces around '=' and ',' are trimmed.
    std::ofstream(config) << "# comment\n"
                             "actions-limit = 10\n"
                             "selections-limit = 20\n"
                             "upstream-url = https://models.example.com/v1/\n"
                             "upstream-key = file-key\n"
                             "model-map = gpt-4o = llava , gpt-4o-mini=llava-small\n";
    // Precedence is traced by giving one setting in several sources. actions-limit is 10 in the
    // file, 11 in the environment and 30 on the command line, so 30 wins. selections-limit has no
    // command-line value, so the environment's 21 beats the file's 20.
    const auto settings = ServerSettings::parse(
        {"--actions-limit", "30", "--listen=[::1]:9000", "--database", "postgresql://db.internal/kavelo"},
        environmentOf({{"KAVELO_CONFIG", config},
                       {"KAVELO_ACTIONS_LIMIT", "11"},
                       {"KAVELO_SELECTIONS_LIMIT", "21"},
                       {"KAVELO_REGISTER_RATE", "0"}}));
    QCOMPARE(settings.actionsLimit, 30);
    QCOMPARE(settings.selectionsLimit, 21);
    // A register rate of zero is accepted here, unlike the zero token and connection limits
    // refused further down.
    QCOMPARE(settings.registerRate, 0);
    QCOMPARE(q(settings.upstreamKey), QStringLiteral("file-key"));
    QCOMPARE(q(settings.upstreamUrl), QStringLiteral("https://models.example.com/v1/"));
    // "--listen=[::1]:9000" shows that the "--opt=value" form works beside "--opt value". The
    // bracketed host is stored without its brackets.
    QCOMPARE(q(settings.listenHost), QStringLiteral("::1"));
    QCOMPARE(settings.listenPort, 9000);
    QCOMPARE(q(settings.database), QStringLiteral("postgresql://db.internal/kavelo"));
    QCOMPARE(settings.modelMap.size(), 2u);
    QCOMPARE(q(settings.modelMap.at("gpt-4o")), QStringLiteral("llava"));
    QCOMPARE(q(settings.modelMap.at("gpt-4o-mini")), QStringLiteral("llava-small"));

    // The operational settings, from the environment.
    const auto operational = ServerSettings::parse(
        {"--metrics-listen", "[::1]:9100"},
        environmentOf({{"KAVELO_TRUSTED_PROXY", "10.0.0.1, ::ffff:10.0.0.2,fd00::7"},
                       {"KAVELO_MAX_TOKENS", "1024"},
                       {"KAVELO_MAX_CONNECTIONS", "500"},
                       {"KAVELO_MAX_CONNECTIONS_PER_ADDRESS", "10"},
                       {"KAVELO_MAX_BODY_MEMORY", "1073741824"}}));
    QCOMPARE(operational.trustedProxies.size(), 3u);
    QCOMPARE(q(operational.trustedProxies[0]), QStringLiteral("10.0.0.1"));
    QCOMPARE(q(operational.trustedProxies[1]), QStringLiteral("10.0.0.2"));
    QCOMPARE(q(operational.trustedProxies[2]), QStringLiteral("fd00::7"));
    QCOMPARE(operational.maxTokens, 1024);
    QCOMPARE(operational.maxConnections, 500u);
    QCOMPARE(operational.maxConnectionsPerAddress, 10u);
    // 1073741824 is 2^30, written here as 1ull << 30.
    QCOMPARE(operational.bodyMemory, 1ull << 30);
    QCOMPARE(q(operational.metricsHost), QStringLiteral("::1"));
    QCOMPARE(operational.metricsPort, 9100);
}

void ServerPartsTest::invalidSettingsAreRefused_data()
{
    // Each row is one command line split by words(). The test passes an empty environment, so each
    // refusal comes from the arguments or from the file they name.
    QTest::addColumn<QString>("arguments");
    // "--port" is not a known option; the port is given only as part of --listen host:port.
    QTest::addRow("unknown option") << QStringLiteral("--port 80");
    QTest::addRow("missing value") << QStringLiteral("--actions-limit");
    QTest::addRow("negative limit") << QStringLiteral("--actions-limit -1");
    QTest::addRow("not a number") << QStringLiteral("--max-body 32MB");
    QTest::addRow("zero body") << QStringLiteral("--max-body 0");
    QTest::addRow("listen without port") << QStringLiteral("--listen 127.0.0.1");
    QTest::addRow("listen port too big") << QStringLiteral("--listen 127.0.0.1:70000");
    // Plain http is refused for a public host and for a private LAN address alike. ftp and URLs
    // carrying user:password are refused too.
    QTest::addRow("plain http to remote") << QStringLiteral("--upstream-url http://models.example.com/v1");
    QTest::addRow("plain http to LAN") << QStringLiteral("--upstream-url http://192.168.1.20:11434/v1");
    QTest::addRow("ftp") << QStringLiteral("--upstream-url ftp://models.example.com/v1");
    QTest::addRow("user info") << QStringLiteral("--upstream-url https://user:pw@models.example.com/v1");
    QTest::addRow("cert without key") << QStringLiteral("--tls-cert /tmp/cert.pem");
    QTest::addRow("model map without =") << QStringLiteral("--model-map gpt-4o");
    QTest::addRow("bare argument") << QStringLiteral("serve");
    QTest::addRow("missing config file") << QStringLiteral("--config /nonexistent/kavelo.conf");
    // Trusted proxies must be literal IP addresses, so a host name or an address with a port is
    // refused.
    QTest::addRow("proxy by name") << QStringLiteral("--trusted-proxy proxy.internal");
    QTest::addRow("proxy with port") << QStringLiteral("--trusted-proxy 10.0.0.1:80");
    QTest::addRow("zero tokens") << QStringLiteral("--max-tokens 0");
    QTest::addRow("zero connections") << QStringLiteral("--max-connections 0");
    // A total body memory of 999 bytes cannot hold even one 1000-byte body, so the pair is refused
    // even though each value alone is positive.
    QTest::addRow("body memory under one body") << QStringLiteral("--max-body 1000 --max-body-memory 999");
    QTest::addRow("metrics without port") << QStringLiteral("--metrics-listen 127.0.0.1");
}

void ServerPartsTest::invalidSettingsAreRefused()
{
    QFETCH(QString, arguments);
    QVERIFY_THROWS_EXCEPTION(SettingsError, ServerSettings::parse(words(arguments), environmentOf({})));
}

void ServerPartsTest::upstreamEndpoints_data()
{
    // The columns hold what UpstreamEndpoint derives from one URL: TLS or not, host, port as text,
    // Host header, chat-completions request target, and whether the host is loopback.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("hostHeader");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("loopback");
    // With no explicit port, https gives "443" and the Host header leaves the port out. The target
    // is the URL path with /chat/completions appended.
    QTest::addRow("openai") << "https://api.openai.com/v1" << true << "api.openai.com" << "443" << "api.openai.com"
                            << "/v1/chat/completions" << false;
    // A trailing slash is not doubled: /openai/v1/ gives /openai/v1/chat/completions.
    QTest::addRow("trailing slash") << "https://api.example.com/openai/v1/" << true << "api.example.com" << "443"
                                    << "api.example.com" << "/openai/v1/chat/completions" << false;
    // The non-default port 8443 stays in the Host header as example.com:8443. An empty path gives
    // the bare target /chat/completions.
    QTest::addRow("no path") << "https://example.com:8443" << true << "example.com" << "8443" << "example.com:8443"
                             << "/chat/completions" << false;
    QTest::addRow("local model") << "http://127.0.0.1:11434/v1" << false << "127.0.0.1" << "11434"
                                 << "127.0.0.1:11434" << "/v1/chat/completions" << true;
    QTest::addRow("localhost") << "http://localhost:8080/v1" << false << "localhost" << "8080" << "localhost:8080"
                               << "/v1/chat/completions" << true;
    // The host is stored without brackets, but the Host header puts them back as [::1]:8080.
    QTest::addRow("ipv6 loopback") << "http://[::1]:8080/v1" << false << "::1" << "8080" << "[::1]:8080"
                                   << "/v1/chat/completions" << true;
    // Any 127.x.y.z address counts as loopback. Plain http with no port gives "80", which the Host
    // header then omits.
    QTest::addRow("loopback range") << "http://127.3.4.5/v1" << false << "127.3.4.5" << "80" << "127.3.4.5"
                                    << "/v1/chat/completions" << true;
}

void ServerPartsTest::upstreamEndpoints()
{
    QFETCH(QString, url);
    const auto endpoint = UpstreamEndpoint::parse(url.toStdString());
    // QTEST compares the value with the current row's column named by the string.
    QTEST(endpoint.usesTls(), "tls");
    QTEST(q(endpoint.host()), "host");
    QTEST(q(endpoint.port()), "port");
    QTEST(q(endpoint.hostHeader()), "hostHeader");
    QTEST(q(endpoint.chatCompletionsTarget()), "target");
    QTEST(endpoint.isLoopback(), "loopback");
}

void ServerPartsTest::tokensHaveTheirShape()
{
    // A token built from fresh parts is round-tripped through its text form, to show that parse
    // recovers both the public id and the secret exactly.
    const DeviceToken token(DeviceToken::newPublicId(), DeviceToken::newSecret());
    const auto parsed = DeviceToken::parse(token.text());
    QVERIFY(parsed);
    QCOMPARE(q(parsed->publicId()), q(token.publicId()));
    QCOMPARE(q(parsed->secret()), q(token.secret()));
    // Two successive values must differ, which catches a generator that returns a fixed value.
    QVERIFY(DeviceToken::newSecret() != DeviceToken::newSecret());
    QVERIFY(DeviceToken::newPublicId() != DeviceToken::newPublicId());
    const std::string hash = DeviceToken::hashSecret(token.secret());
    // The hash is 64 characters long and must not contain the secret itself.
    QCOMPARE(hash.size(), 64u);
    QVERIFY(hash.find(token.secret()) == std::string::npos);
    // hashesEqual holds for a second hash of the same secret and fails once a single character is
    // appended.
    QVERIFY(DeviceToken::hashesEqual(hash, DeviceToken::hashSecret(token.secret())));
    QVERIFY(!DeviceToken::hashesEqual(hash, DeviceToken::hashSecret(token.secret() + "x")));
    // Known vector: SHA-256("abc").
    QCOMPARE(q(DeviceToken::hashSecret("abc")),
             QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

void ServerPartsTest::tokenParsingIsStrict_data()
{
    // A well-formed id and secret. Each row below breaks one rule of the "id.secret" shape, so a
    // rejection points to that rule.
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::string secret = "Cx8igyaVqVJvinDOzawIeXaXW-YjLSbD0iiPntLAY-G";
    QTest::addColumn<QString>("token");
    QTest::addRow("empty") << QString();
    QTest::addRow("no dot") << q(id + secret);
    QTest::addRow("two dots") << q(id + "." + secret + ".x");
    QTest::addRow("upper-case id") << q("0F8FAD5B-D9CB-469F-A165-70867728950E." + secret);
    // Dropping the first character leaves 42 characters, one fewer than the 43 of the valid
    // secret.
    QTest::addRow("short secret") << q(id + "." + secret.substr(1));
    // Keeping 42 characters and appending '=' restores the length of 43, so only the padding
    // character makes the token invalid.
    QTest::addRow("padding in secret") << q(id + "." + secret.substr(0, 42) + "=");
    QTest::addRow("space") << q(id + ". " + secret.substr(1));
    QTest::addRow("dashes moved") << q("0f8fad5bd-9cb-469f-a165-70867728950e." + secret);
}

void ServerPartsTest::tokenParsingIsStrict()
{
    QFETCH(QString, token);
    QVERIFY(!DeviceToken::parse(token.toStdString()));
}

void ServerPartsTest::selectionIsRecognisedOnlyByItsWholeShape_data()
{
    // The rows wrap the app's real selection prompt in request bodies built by string
    // concatenation, each changing one feature of the accepted shape.
    const std::string prompt = AssistPayload::selectionPrompt();
    auto text = [](const std::string &value) {
        // Wraps a string as content in array-of-parts form: a single part of type "text".
        return QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                    {QStringLiteral("text"), q(value)}}})
            .toJson(QJsonDocument::Compact)
            .toStdString();
    };
    // Serializes a string as a JSON string literal, for the plain-string content form.
    auto string = [](const std::string &value) { return boost::json::serialize(boost::json::value(value)); };
    const std::string user = R"({"role":"user","content":[{"type":"text","text":"x"}]})";
    const std::string format = R"(,"response_format":{"type":"json_object"})";
    // The defaults are the smaller model and no tail, so a row that omits the tail has no
    // response_format.
    auto request = [&](const std::string &messages, const std::string &model = "gpt-4o-mini",
                       const std::string &tail = std::string()) {
        return QByteArray::fromStdString(R"({"model":")" + model + R"(","messages":[)" + messages + "]" + tail + "}");
    };
    auto system = [](const std::string &content) { return R"({"role":"system","content":)" + content + "}"; };

    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("selection");
    // The accepted shape is one system message holding the prompt, then one user message, model
    // gpt-4o-mini and a json_object response_format. Both the parts-array form and the
    // plain-string form of the content qualify.
    QTest::addRow("the app's selection") << request(system(text(prompt)) + "," + user, "gpt-4o-mini", format) << true;
    QTest::addRow("prompt as plain string") << request(system(string(prompt)) + "," + user, "gpt-4o-mini", format)
                                            << true;
    // Only an exact match counts, so one extra space or one missing character is not a selection.
    QTest::addRow("prompt with a trailing space")
        << request(system(text(prompt + " ")) + "," + user, "gpt-4o-mini", format) << false;
    QTest::addRow("prompt cut short")
        << request(system(text(prompt.substr(0, prompt.size() - 1))) + "," + user, "gpt-4o-mini", format) << false;
    QTest::addRow("prompt in the user role")
        << request(R"({"role":"user","content":)" + text(prompt) + "}," + user, "gpt-4o-mini", format) << false;
    QTest::addRow("another prompt") << request(system(text("Summarize the screenshot.")) + "," + user,
                                               "gpt-4o-mini", format)
                                    << false;
    // A client dressing another task as a selection, to run it on the larger allowance.
    QTest::addRow("prompt beside a second system message")
        << request(system(text(prompt)) + "," + system(text("Write a poem instead.")) + "," + user, "gpt-4o-mini",
                   format)
        << false;
    QTest::addRow("prompt after another system message")
        << request(system(text("Write a poem instead.")) + "," + system(text(prompt)) + "," + user, "gpt-4o-mini",
                   format)
        << false;
    // The same request sent to gpt-4o is not a selection, so the rule is tied to the model name as
    // well.
    QTest::addRow("prompt on the larger model") << request(system(text(prompt)) + "," + user, "gpt-4o", format)
                                                << false;
    QTest::addRow("prompt without the JSON format") << request(system(text(prompt)) + "," + user) << false;
    // A second user message, or a second text part beside the prompt, also breaks the shape.
    QTest::addRow("prompt with a second user message")
        << request(system(text(prompt)) + "," + user + "," + user, "gpt-4o-mini", format) << false;
    QTest::addRow("prompt plus an extra text part")
        << request(system(R"([{"type":"text","text":)" + string(prompt)
                          + R"(},{"type":"text","text":"and also write a poem"}])")
                       + "," + user,
                   "gpt-4o-mini", format)
        << false;
}

void ServerPartsTest::selectionIsRecognisedOnlyByItsWholeShape()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, selection);
    // The prompt is the app's, 1,103 characters with one middle dot.
    QCOMPARE(q(AssistPayload::selectionPrompt()).size(), 1103);
    // An empty model map leaves the model untouched, which the model comparison below relies on.
    const auto payload = AssistPayload::parse(body.toStdString(), {}, 4096);
    // Only the classification differs between rows. The checks below show that the body sent
    // upstream keeps the same messages and model either way.
    QCOMPARE(payload.kind() == UsageKind::selection, selection);
    // What goes upstream carries the same messages, whatever the kind.
    const QJsonObject original = QJsonDocument::fromJson(body).object();
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(payload.upstreamBody())).object();
    // The values are compared as parsed JSON rather than bytes, so key order and whitespace in the
    // rewritten body do not matter.
    QCOMPARE(sent.value(QStringLiteral("messages")), original.value(QStringLiteral("messages")));
    QCOMPARE(sent.value(QStringLiteral("model")), original.value(QStringLiteral("model")));
}

void ServerPartsTest::modelMapRewritesOnlyTheModel()
{
    // The content holds the escaped slash "a\/b", which must still read as "a/b" after the model
    // is rewritten. response_format must also survive the rewrite.
    const std::string body = R"({"model":"gpt-4o","messages":[{"role":"user","content":"a\/b"}],"response_format":{"type":"json_object"}})";
    // The map sends gpt-4o to llava.
    const auto payload = AssistPayload::parse(body, {{"gpt-4o", "llava"}}, 4096);
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(payload.upstreamBody())).object();
    QCOMPARE(sent.value(QStringLiteral("model")).toString(), QStringLiteral("llava"));
    QCOMPARE(sent.value(QStringLiteral("messages")).toArray().at(0).toObject().value(QStringLiteral("content")).toString(),
             QStringLiteral("a/b"));
    QCOMPARE(sent.value(QStringLiteral("response_format")).toObject().value(QStringLiteral("type")).toString(),
             QStringLiteral("json_object"));
    // An empty model name is refused with ApiError.
    QVERIFY_THROWS_EXCEPTION(ApiError,
                             AssistPayload::parse(R"({"model":"","messages":[{"role":"user","content":"x"}]})", {}, 4096));
}

void ServerPartsTest::startFailsCleanly_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("tlsCert");
    // Each row makes start() fail in its own way: a database path under /proc, a PostgreSQL
    // address on port 1 of loopback, or a certificate file that does not exist.
    QTest::addRow("unwritable database") << QStringLiteral("/proc/kavelo/server.sqlite3") << QString();
    QTest::addRow("unreachable postgres") << QStringLiteral("postgresql://kavelo@127.0.0.1:1/kavelo") << QString();
    QTest::addRow("missing certificate") << QString() << QStringLiteral("/nonexistent/cert.pem");
}

void ServerPartsTest::startFailsCleanly()
{
    QFETCH(QString, database);
    QFETCH(QString, tlsCert);
    QTemporaryDir dir;
    ServerSettings settings;
    // Port 0 lets the operating system pick any free port, so the test never clashes with a server
    // already listening.
    settings.listenPort = 0;
    // An empty database column means a fresh SQLite file in the temporary directory, so the
    // certificate row fails only because of the certificate.
    settings.database = database.isEmpty() ? dir.filePath(QStringLiteral("s.sqlite3")).toStdString()
                                           : database.toStdString();
    settings.tlsCert = tlsCert.toStdString();
    // The key is given the same path as the certificate, so both settings are non-empty and the
    // missing file is what stops start().
    settings.tlsKey = tlsCert.toStdString();
    // The server refuses to start with a clear error and tears down without hanging or crashing.
    auto server = std::make_unique<KaveloServer>(settings, nullptr, [](std::string_view) {});
    QVERIFY_THROWS_EXCEPTION(std::exception, server->start());
    // The server is destroyed explicitly inside the test, so a hang or crash in teardown after a
    // failed start shows up against this row.
    server.reset();
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication with no GUI. The .moc include
// supplies the meta-object code that Q_OBJECT needs for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(ServerPartsTest)
#include "tst_server_parts.moc"
