#pragma once

#include "server/DeviceRegistry.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <optional>
#include <string>
#include <type_traits>

namespace kavelo {

class Clock;
class Database;
class RegistrationLimiter;
class ServerMetrics;
class UpstreamClient;
class UsageLedger;
struct ServerSettings;

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;
using HttpRequestHeader = boost::beast::http::request_header<>;

struct ApiOutcome
{
    HttpResponse response;
    std::string device; // public id of the authenticated device, for the log
    std::string error;  // internal reason of a 5xx answer, for the log
};

// What the header alone decides: the endpoint, the device behind the token, how large a body
// the endpoint takes, or an answer that ends the exchange before any body byte is read.
struct Admission
{
    enum class Route { registerDevice, assist, usage, healthz, readyz };
    Route route = Route::registerDevice;
    std::optional<AuthenticatedDevice> device;
    std::uint64_t bodyLimit = 0;
    std::optional<ApiOutcome> refusal;
};

// The endpoints. Turns every failure into its status: 400 bad input, 401 no valid token, 403
// revoked device, 404/405 wrong path or method, 429 allowance used up, 500 our fault, 502
// upstream failure, 503 storage failure, no model endpoint, or registrations from one address
// over their rate (with Retry-After). Error bodies are {"error": "<reason>"}.
// Every database call runs on the storage pool, never on the connection's own thread.
class ApiHandler
{
public:
    using StorageExecutor = boost::asio::thread_pool::executor_type;

    ApiHandler(const ServerSettings &settings, const Clock &clock, Database &database, DeviceRegistry &devices,
               UsageLedger &ledger, RegistrationLimiter &limiter, UpstreamClient *upstream,
               StorageExecutor storage, ServerMetrics &metrics, std::string owner);

    boost::asio::awaitable<Admission> admit(const HttpRequestHeader &header);
    // The body of an assist request is released once it has been read into the upstream form.
    boost::asio::awaitable<ApiOutcome> handle(HttpRequest &request, const std::string &clientAddress,
                                              const Admission &admission);

    static HttpResponse errorResponse(unsigned status, const std::string &message);

    // The largest body of the endpoints that take no or a small one.
    static constexpr std::uint64_t kSmallBodyLimit = 16 * 1024;

private:
    boost::asio::awaitable<HttpResponse> registerDevice(const HttpRequest &request, const std::string &clientAddress);
    boost::asio::awaitable<HttpResponse> assist(HttpRequest &request, const AuthenticatedDevice &device,
                                                ApiOutcome &outcome);
    boost::asio::awaitable<HttpResponse> usage(const AuthenticatedDevice &device);
    boost::asio::awaitable<HttpResponse> readiness();

    // Runs blocking storage work on the storage pool and resumes on the caller's thread. The work
    // captures by reference only (the caller is suspended meanwhile): a closure that owns strings,
    // as a temporary in a co_await expression, is destroyed twice by GCC 12.
    template <class Work>
        requires std::is_trivially_destructible_v<Work>
    boost::asio::awaitable<std::invoke_result_t<Work>> onStorage(Work work)
    {
        using Result = std::invoke_result_t<Work>;
        return boost::asio::co_spawn(
            m_storage, [work = std::move(work)]() mutable -> boost::asio::awaitable<Result> { co_return work(); },
            boost::asio::use_awaitable);
    }

    const ServerSettings &m_settings;
    const Clock &m_clock;
    Database &m_database;
    DeviceRegistry &m_devices;
    UsageLedger &m_ledger;
    RegistrationLimiter &m_limiter;
    UpstreamClient *m_upstream;
    StorageExecutor m_storage;
    ServerMetrics &m_metrics;
    std::string m_owner;
};

} // namespace kavelo
