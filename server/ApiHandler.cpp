/*
 * Serves the HTTP endpoints in two steps: admit looks only at the request header to pick the
 * route, the body size limit and the authenticated device, or else returns a refusal, and handle
 * then runs that route on the read body and turns every thrown failure into a JSON error answer.
 * Database work goes through onStorage onto the storage pool while the route coroutine stays
 * suspended. The assist route reserves one unit of the device's monthly allowance before calling
 * the model endpoint, then commits it on a usable answer or releases it on failure. handle expects
 * an Admission that admit returned without a refusal, since the assist and usage routes
 * dereference its device.
 */
#include "server/ApiHandler.h"

#include "server/ApiError.h"
#include "server/AssistPayload.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/RegistrationLimiter.h"
#include "server/ServerMetrics.h"
#include "server/ServerSettings.h"
#include "server/StorageError.h"
#include "server/UpstreamClient.h"
#include "server/UpstreamError.h"
#include "server/UsageLedger.h"

#include <boost/json.hpp>

namespace kavelo {

namespace http = boost::beast::http;
namespace json = boost::json;

namespace {

// The app sends a 64-hex-digit id or, on machines without a stable id, a 36-character UUID.
constexpr std::size_t kMaxHardwareIdLength = 256;
// How long past the upstream deadline a reservation is kept before a sweep gives it back.
constexpr auto kReservationGrace = std::chrono::seconds(30);

// Builds an HTTP/1.1 answer (11 is Beast's code for version 1.1) with a serialized JSON body;
// no-store keeps answers such as device tokens and usage figures out of caches.
HttpResponse jsonResponse(unsigned status, const json::object &body)
{
    HttpResponse response{http::int_to_status(status), 11};
    response.set(http::field::content_type, "application/json");
    response.set(http::field::cache_control, "no-store");
    response.body() = json::serialize(body);
    return response;
}

bool isSuccess(unsigned status)
{
    return status >= 200 && status < 300;
}

// A 2xx answer is passed on only when it is a chat completion the app can read.
bool looksLikeChatCompletion(const std::string &body)
{
    // A parse error or a non-object document, such as a bare array, means the answer is not a chat
    // completion.
    boost::system::error_code ec;
    const json::value document = json::parse(body, ec);
    if (ec || !document.is_object())
        return false;
    // Only the presence of a "choices" array is checked; its entries are passed on unread.
    const auto *choices = document.get_object().if_contains("choices");
    return choices && choices->is_array();
}

// Returns what follows a case-insensitive "Bearer " scheme, with extra leading spaces dropped; the
// view points into the header, so it is valid only while the header is.
std::string_view bearerToken(const HttpRequestHeader &header)
{
    const auto field = header.find(http::field::authorization);
    if (field == header.end())
        throw ApiError(401, "missing bearer token");
    std::string_view value = field->value();
    constexpr std::string_view scheme = "bearer ";
    // Needing more characters than the scheme makes a bare "Bearer " a 401; each scheme character,
    // already lower case, is compared with the lowered header character, so "BEARER abc" is
    // accepted.
    if (value.size() <= scheme.size()
        || !std::equal(scheme.begin(), scheme.end(), value.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        throw ApiError(401, "malformed Authorization header, expected a bearer token");
    value.remove_prefix(scheme.size());
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    return value;
}

} // namespace

// Keeps references to the shared services, which must outlive the handler; upstream is null when
// no model endpoint is configured, and owner is passed to every reservation.
ApiHandler::ApiHandler(const ServerSettings &settings, const Clock &clock, Database &database, DeviceRegistry &devices,
                       UsageLedger &ledger, RegistrationLimiter &limiter, UpstreamClient *upstream,
                       StorageExecutor storage, ServerMetrics &metrics, std::string owner)
    : m_settings(settings)
    , m_clock(clock)
    , m_database(database)
    , m_devices(devices)
    , m_ledger(ledger)
    , m_limiter(limiter)
    , m_upstream(upstream)
    , m_storage(std::move(storage))
    , m_metrics(metrics)
    , m_owner(std::move(owner))
{
}

// A 401 answer carries WWW-Authenticate: Bearer, as HTTP requires for that status.
HttpResponse ApiHandler::errorResponse(unsigned status, const std::string &message)
{
    auto response = jsonResponse(status, {{"error", message}});
    if (status == 401)
        response.set(http::field::www_authenticate, "Bearer");
    return response;
}

boost::asio::awaitable<Admission> ApiHandler::admit(const HttpRequestHeader &header)
{
    Admission admission;
    // Every endpoint starts with the small limit; only assist is raised to the configured maxBody
    // below.
    admission.bodyLimit = kSmallBodyLimit;
    const std::string_view target = header.target();
    // The query string is cut off before matching, so "/usage?x=1" matches "/usage".
    const std::string_view path = target.substr(0, target.find('?'));
    const auto method = header.method();
    struct Endpoint
    {
        std::string_view path;
        http::verb method;
        Admission::Route route;
        bool authenticated;
    };
    static constexpr Endpoint endpoints[] = {
        {"/register", http::verb::post, Admission::Route::registerDevice, false},
        {"/assist", http::verb::post, Admission::Route::assist, true},
        {"/usage", http::verb::get, Admission::Route::usage, true},
        {"/healthz", http::verb::get, Admission::Route::healthz, false},
        {"/readyz", http::verb::get, Admission::Route::readyz, false},
    };
    const Endpoint *endpoint = nullptr;
    // The loop does not stop at a match; the paths are distinct, so at most one entry can match.
    for (const auto &candidate : endpoints) {
        if (candidate.path == path)
            endpoint = &candidate;
    }
    ApiOutcome refusal;
    try {
        if (!endpoint)
            throw ApiError(404, "no such endpoint");
        // A known path with the wrong method gets 405 with an Allow header naming its one method,
        // returned directly rather than thrown.
        if (method != endpoint->method) {
            refusal.response = errorResponse(405, "method not allowed");
            refusal.response.set(http::field::allow, http::to_string(endpoint->method));
            admission.refusal = std::move(refusal);
            co_return admission;
        }
        admission.route = endpoint->route;
        if (endpoint->route == Admission::Route::assist)
            admission.bodyLimit = m_settings.maxBody;
        if (endpoint->authenticated) {
            // The token is checked from the header alone: nobody without one gets a body read.
            const std::string token(bearerToken(header));
            // The lookup runs on the storage pool; the token is captured by reference, and this
            // coroutine stays suspended until the work ends.
            admission.device = co_await onStorage([&, this] { return m_devices.authenticate(token); });
            if (!admission.device)
                throw ApiError(401, "unknown or revoked device token");
        }
        co_return admission;
    } catch (const ApiError &error) {
        refusal.response = errorResponse(error.status(), error.what());
    } catch (const StorageError &error) {
        // The client gets a generic 503 while the storage error text goes only into refusal.error
        // for the log.
        refusal.response = errorResponse(503, "storage is unavailable, try again later");
        refusal.error = error.what();
    }
    admission.refusal = std::move(refusal);
    co_return admission;
}

boost::asio::awaitable<ApiOutcome> ApiHandler::handle(HttpRequest &request, const std::string &clientAddress,
                                                      const Admission &admission)
{
    ApiOutcome outcome;
    // The device id is recorded before dispatch so the log names the device even when the route
    // throws.
    if (admission.device)
        outcome.device = admission.device->publicId;
    try {
        switch (admission.route) {
        case Admission::Route::registerDevice:
            outcome.response = co_await registerDevice(request, clientAddress);
            break;
        case Admission::Route::assist:
            // assist receives the outcome so it can note a failed release, which the catch blocks
            // below extend rather than overwrite.
            outcome.response = co_await assist(request, *admission.device, outcome);
            break;
        case Admission::Route::usage:
            outcome.response = co_await usage(*admission.device);
            break;
        case Admission::Route::healthz:
            outcome.response = jsonResponse(200, {{"status", "ok"}});
            break;
        case Admission::Route::readyz:
            outcome.response = co_await readiness();
            break;
        }
    } catch (const ApiError &error) {
        outcome.response = errorResponse(error.status(), error.what());
        // Retry-After goes out only for a 503 that carries a positive wait, as the registration
        // limiter's refusal does.
        if (error.status() == 503 && error.retryAfter().count() > 0)
            outcome.response.set(http::field::retry_after, std::to_string(error.retryAfter().count()));
    } catch (const StorageError &error) {
        outcome.response = errorResponse(503, "storage is unavailable, try again later");
        outcome.error += outcome.error.empty() ? error.what() : std::string("; ") + error.what();
    } catch (const UpstreamError &error) {
        outcome.response = errorResponse(502, "the model service failed, try again later");
        // Appending with "; " keeps a note assist already stored: after a failed release the log
        // shows the sweep note, then the upstream failure.
        outcome.error += outcome.error.empty() ? error.what() : std::string("; ") + error.what();
    } catch (const std::exception &error) {
        outcome.response = errorResponse(500, "internal error");
        // Any other exception becomes a bare 500; its text goes only to the log.
        outcome.error = error.what();
    }
    co_return outcome;
}

boost::asio::awaitable<HttpResponse> ApiHandler::registerDevice(const HttpRequest &request,
                                                                const std::string &clientAddress)
{
    // The per-address rate check runs before the body is parsed, so an address over its rate is
    // refused whatever it sends.
    const auto wait = co_await onStorage([&, this] { return m_limiter.admit(clientAddress); });
    // Not 429: the app reads 429 as "monthly usage limit reached", which would not be true here.
    if (wait.count() > 0)
        throw ApiError(503, "too many registrations from this address, try again later", wait);

    // Each check below ends in a 400 naming the field; a 300-character id, for example, fails the
    // length rule.
    boost::system::error_code ec;
    const json::value document = json::parse(request.body(), ec);
    if (ec)
        throw ApiError(400, "request body is not valid JSON");
    const auto *object = document.if_object();
    if (!object)
        throw ApiError(400, "request body must be a JSON object");
    const auto *hardwareId = object->if_contains("hardwareId");
    if (!hardwareId || !hardwareId->is_string())
        throw ApiError(400, "\"hardwareId\" must be a string");
    const std::string id(hardwareId->get_string());
    if (id.empty() || id.size() > kMaxHardwareIdLength)
        throw ApiError(400, "\"hardwareId\" must hold 1 to 256 characters");
    if (id.find('\0') != std::string::npos)
        throw ApiError(400, "\"hardwareId\" must not contain NUL characters");

    const auto token = co_await onStorage([&, this] { return m_devices.registerDevice(id); });
    // No token comes back for a revoked device, which is answered with 403.
    if (!token)
        throw ApiError(403, "this device has been revoked by the operator");
    co_return jsonResponse(200, {{"deviceToken", *token}});
}

boost::asio::awaitable<HttpResponse> ApiHandler::assist(HttpRequest &request, const AuthenticatedDevice &device,
                                                        ApiOutcome &outcome)
{
    // Parsing comes first, so a malformed request gets its 400 without touching the ledger and
    // even when no upstream is configured.
    AssistPayload payload = AssistPayload::parse(request.body(), m_settings.modelMap, m_settings.maxTokens);
    // Only the upstream form is kept while the model works (a capture can be megabytes).
    std::string().swap(request.body());
    if (!m_upstream)
        throw ApiError(503, "no model endpoint is configured on this server");

    const UsageKind kind = payload.kind();
    const auto now = m_clock.now();
    const std::string month = UsageLedger::monthOf(now);
    // Actions use the device's own limit when the operator set one, else the server default;
    // selections always use the server-wide limit.
    const std::int64_t limit = kind == UsageKind::action ? device.actionsLimit.value_or(m_settings.actionsLimit)
                                                         : m_settings.selectionsLimit;
    // The reservation covers the whole upstream wait plus the grace: with a 60-second upstream
    // timeout, a reservation made at 12:00:00 is held until 12:01:30 before a sweep may give it
    // back.
    const auto deadline = now + m_settings.upstreamTimeout + kReservationGrace;
    const auto reservation = co_await onStorage([&, this] {
        return m_ledger.reserve(device.publicId, month, kind, limit, m_owner, deadline);
    });
    // An empty reservation means this month's allowance of this kind is used up.
    if (!reservation)
        throw ApiError(429, kind == UsageKind::action ? "monthly smart action allowance is used up"
                                                      : "monthly selection allowance is used up");

    // From here on the reserved unit must be given back unless the upstream delivered.
    std::string failure;
    UpstreamReply reply;
    const auto called = std::chrono::steady_clock::now();
    // Every failure, thrown or an unusable answer, lands in failure, so the release below is
    // reached in each case.
    try {
        reply = co_await m_upstream->postChatCompletion(payload.takeUpstreamBody());
        if (!isSuccess(reply.status))
            failure = "upstream answered status " + std::to_string(reply.status);
        else if (!looksLikeChatCompletion(reply.body))
            failure = "upstream answer is not a chat completion";
    } catch (const UpstreamError &error) {
        failure = error.what();
    } catch (const std::exception &error) {
        failure = std::string("upstream call failed: ") + error.what();
    }
    // Latency is recorded for failed calls too; success means a 2xx chat-completion answer.
    m_metrics.observeUpstream(std::chrono::steady_clock::now() - called, failure.empty());

    if (!failure.empty()) {
        try {
            co_await onStorage([&, this] { m_ledger.release(*reservation); });
        } catch (const StorageError &error) {
            // The reservation stays recorded; the sweep gives it back once storage answers again.
            outcome.error = std::string("reserved unit left for the sweep: ") + error.what();
        }
        // The client gets a 502 whether or not the release succeeded.
        throw UpstreamError(failure);
    }

    // Counted before the answer leaves: when storage fails here the answer is not delivered
    // (503), and the reservation is given back by the sweep, so the count stays exact.
    co_await onStorage([&, this] { m_ledger.commit(*reservation); });
    // The metric counts the unit only after the commit succeeded.
    m_metrics.countUnit(kind);

    HttpResponse response{http::status::ok, 11};
    // The upstream's own 2xx status and content type pass through, with JSON assumed when it sent
    // none.
    response.result(reply.status);
    response.set(http::field::content_type, reply.contentType.empty() ? "application/json" : reply.contentType);
    response.set(http::field::cache_control, "no-store");
    response.body() = std::move(reply.body);
    co_return response;
}

boost::asio::awaitable<HttpResponse> ApiHandler::usage(const AuthenticatedDevice &device)
{
    // The counts are for the month that UsageLedger::monthOf derives from the clock, the same key
    // assist reserves under.
    const std::string month = UsageLedger::monthOf(m_clock.now());
    const UsageCounts counts = co_await onStorage([&, this] { return m_ledger.usage(device.publicId, month); });
    co_return jsonResponse(200, {{"month", month},
                                 {"actionsUsed", counts.actionsUsed},
                                 {"actionsLimit", device.actionsLimit.value_or(m_settings.actionsLimit)},
                                 {"selectionsUsed", counts.selectionsUsed},
                                 {"selectionsLimit", m_settings.selectionsLimit}});
}

boost::asio::awaitable<HttpResponse> ApiHandler::readiness()
{
    std::string database = "ok";
    try {
        // Any exception counts as unavailable, so a failing database yields a 503 readiness answer
        // rather than an error answer.
        co_await onStorage([this] { m_database.execute("SELECT 1"); });
    } catch (const std::exception &) {
        database = "unavailable";
    }
    std::string upstream = "not configured";
    // Without a model endpoint the server is never ready: "not configured" is not "ok", so
    // readiness answers 503.
    if (m_upstream)
        upstream = (co_await m_upstream->probe()) ? "ok" : "unavailable";
    const bool ready = database == "ok" && upstream == "ok";
    co_return jsonResponse(ready ? 200 : 503,
                           {{"status", ready ? "ready" : "not ready"}, {"database", database}, {"upstream", upstream}});
}

} // namespace kavelo
