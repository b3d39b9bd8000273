#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string>

namespace kavelo {

class Clock;
class DeviceRegistry;
class RegistrationLimiter;
class UpstreamClient;
class UsageLedger;
struct ServerSettings;

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

struct ApiOutcome
{
    HttpResponse response;
    std::string device; // public id of the authenticated device, for the log
    std::string error;  // internal reason of a 5xx answer, for the log
};

// The three endpoints. Turns every failure into its status: 400 bad input, 401 no valid token,
// 404/405 wrong path or method, 429 allowance or registration rate used up, 500 our fault,
// 502 upstream failure, 503 storage failure. Error bodies are {"error": "<reason>"}.
class ApiHandler
{
public:
    ApiHandler(const ServerSettings &settings, const Clock &clock, DeviceRegistry &devices, UsageLedger &ledger,
               RegistrationLimiter &limiter, UpstreamClient *upstream);

    boost::asio::awaitable<ApiOutcome> handle(const HttpRequest &request, const std::string &clientAddress);

    static HttpResponse errorResponse(unsigned status, const std::string &message);

private:
    HttpResponse registerDevice(const HttpRequest &request, const std::string &clientAddress);
    boost::asio::awaitable<HttpResponse> assist(const HttpRequest &request, ApiOutcome &outcome);
    HttpResponse usage(const HttpRequest &request, ApiOutcome &outcome);
    std::string authenticate(const HttpRequest &request);

    const ServerSettings &m_settings;
    const Clock &m_clock;
    DeviceRegistry &m_devices;
    UsageLedger &m_ledger;
    RegistrationLimiter &m_limiter;
    UpstreamClient *m_upstream;
};

} // namespace kavelo
