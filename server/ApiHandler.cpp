#include "server/ApiHandler.h"

#include "server/ApiError.h"
#include "server/AssistPayload.h"
#include "server/Clock.h"
#include "server/DeviceRegistry.h"
#include "server/RegistrationLimiter.h"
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
    boost::system::error_code ec;
    const json::value document = json::parse(body, ec);
    if (ec || !document.is_object())
        return false;
    const auto *choices = document.get_object().if_contains("choices");
    return choices && choices->is_array();
}

} // namespace

ApiHandler::ApiHandler(const ServerSettings &settings, const Clock &clock, DeviceRegistry &devices,
                       UsageLedger &ledger, RegistrationLimiter &limiter, UpstreamClient *upstream)
    : m_settings(settings)
    , m_clock(clock)
    , m_devices(devices)
    , m_ledger(ledger)
    , m_limiter(limiter)
    , m_upstream(upstream)
{
}

HttpResponse ApiHandler::errorResponse(unsigned status, const std::string &message)
{
    auto response = jsonResponse(status, {{"error", message}});
    if (status == 401)
        response.set(http::field::www_authenticate, "Bearer");
    return response;
}

boost::asio::awaitable<ApiOutcome> ApiHandler::handle(const HttpRequest &request, const std::string &clientAddress)
{
    ApiOutcome outcome;
    try {
        const std::string_view target = request.target();
        const std::string_view path = target.substr(0, target.find('?'));
        const auto method = request.method();
        const char *allowed = nullptr;
        if (path == "/register") {
            if (method == http::verb::post)
                outcome.response = registerDevice(request, clientAddress);
            else
                allowed = "POST";
        } else if (path == "/assist") {
            if (method == http::verb::post)
                outcome.response = co_await assist(request, outcome);
            else
                allowed = "POST";
        } else if (path == "/usage") {
            if (method == http::verb::get)
                outcome.response = usage(request, outcome);
            else
                allowed = "GET";
        } else {
            throw ApiError(404, "no such endpoint");
        }
        if (allowed) {
            outcome.response = errorResponse(405, "method not allowed");
            outcome.response.set(http::field::allow, allowed);
        }
    } catch (const ApiError &error) {
        outcome.response = errorResponse(error.status(), error.what());
    } catch (const StorageError &error) {
        outcome.response = errorResponse(503, "storage is unavailable, try again later");
        outcome.error = error.what();
    } catch (const UpstreamError &error) {
        outcome.response = errorResponse(502, "the model service failed, try again later");
        outcome.error += outcome.error.empty() ? error.what() : std::string("; ") + error.what();
    } catch (const std::exception &error) {
        outcome.response = errorResponse(500, "internal error");
        outcome.error = error.what();
    }
    co_return outcome;
}

std::string ApiHandler::authenticate(const HttpRequest &request)
{
    const auto header = request.find(http::field::authorization);
    if (header == request.end())
        throw ApiError(401, "missing bearer token");
    std::string_view value = header->value();
    constexpr std::string_view scheme = "bearer ";
    if (value.size() <= scheme.size()
        || !std::equal(scheme.begin(), scheme.end(), value.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        throw ApiError(401, "malformed Authorization header, expected a bearer token");
    value.remove_prefix(scheme.size());
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    const auto device = m_devices.authenticate(value);
    if (!device)
        throw ApiError(401, "unknown or revoked device token");
    return *device;
}

HttpResponse ApiHandler::registerDevice(const HttpRequest &request, const std::string &clientAddress)
{
    if (!m_limiter.admit(clientAddress))
        throw ApiError(429, "too many registrations from this address, try again in a minute");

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
    const auto &id = hardwareId->get_string();
    if (id.empty() || id.size() > kMaxHardwareIdLength)
        throw ApiError(400, "\"hardwareId\" must hold 1 to 256 characters");

    const std::string token = m_devices.registerDevice(std::string(id));
    return jsonResponse(200, {{"deviceToken", token}});
}

boost::asio::awaitable<HttpResponse> ApiHandler::assist(const HttpRequest &request, ApiOutcome &outcome)
{
    outcome.device = authenticate(request);
    AssistPayload payload = AssistPayload::parse(request.body(), m_settings.modelMap);
    if (!m_upstream)
        throw UpstreamError("no upstream is configured");

    const UsageKind kind = payload.kind();
    const std::string month = UsageLedger::monthOf(m_clock.now());
    const std::int64_t limit = kind == UsageKind::action ? m_settings.actionsLimit : m_settings.selectionsLimit;
    if (!m_ledger.reserve(outcome.device, month, kind, limit))
        throw ApiError(429, kind == UsageKind::action ? "monthly smart action allowance is used up"
                                                      : "monthly selection allowance is used up");

    // From here on the reserved unit must be given back unless the upstream delivered.
    std::string failure;
    UpstreamReply reply;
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

    if (!failure.empty()) {
        try {
            m_ledger.release(outcome.device, month, kind);
        } catch (const StorageError &error) {
            outcome.error = std::string("reserved unit could not be given back: ") + error.what();
        }
        throw UpstreamError(failure);
    }

    HttpResponse response{http::status::ok, 11};
    response.result(reply.status);
    response.set(http::field::content_type, reply.contentType.empty() ? "application/json" : reply.contentType);
    response.set(http::field::cache_control, "no-store");
    response.body() = std::move(reply.body);
    co_return response;
}

HttpResponse ApiHandler::usage(const HttpRequest &request, ApiOutcome &outcome)
{
    outcome.device = authenticate(request);
    const std::string month = UsageLedger::monthOf(m_clock.now());
    const UsageCounts counts = m_ledger.usage(outcome.device, month);
    return jsonResponse(200, {{"month", month},
                              {"actionsUsed", counts.actionsUsed},
                              {"actionsLimit", m_settings.actionsLimit},
                              {"selectionsUsed", counts.selectionsUsed},
                              {"selectionsLimit", m_settings.selectionsLimit}});
}

} // namespace kavelo
