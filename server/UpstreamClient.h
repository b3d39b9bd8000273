#pragma once

#include "server/UpstreamEndpoint.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kavelo {

struct UpstreamReply
{
    unsigned status = 0;
    std::string contentType;
    std::string body;
};

// Posts chat completions to the configured OpenAI-compatible endpoint. Connections are kept alive
// and reused, per worker thread (a connection stays on the thread that opened it); a reused
// connection the peer has closed meanwhile is replaced by a fresh one once. TLS peers are verified
// against the system trust store (plus an optional CA file) and the host name; the whole exchange,
// name resolution included, has one deadline. Errors are UpstreamError and never mention the key.
class UpstreamClient
{
public:
    UpstreamClient(UpstreamEndpoint endpoint, const std::string &apiKey, std::chrono::milliseconds timeout,
                   const std::string &caFile);
    ~UpstreamClient();

    // Runs on the caller's executor. Returns whatever HTTP answer came back, any status.
    boost::asio::awaitable<UpstreamReply> postChatCompletion(std::string body);
    // True when the endpoint gives any HTTP answer to GET <base>/models within a few seconds.
    boost::asio::awaitable<bool> probe();
    // Closes the kept connections; call before the io_contexts they belong to go away.
    void dropIdleConnections();

    std::uint64_t connectionsOpened() const;

private:
    struct Connection;
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    boost::asio::awaitable<std::unique_ptr<Connection>> connect(std::chrono::steady_clock::time_point deadline);
    boost::asio::awaitable<UpstreamReply> exchange(Connection &connection, Request &request,
                                                   std::chrono::steady_clock::time_point deadline, bool &reusable,
                                                   bool &nothingReceived);
    std::unique_ptr<Connection> takeIdle(const void *context);
    void keep(const void *context, std::unique_ptr<Connection> connection);
    Request makeRequest(boost::beast::http::verb method, const std::string &target) const;

    UpstreamEndpoint m_endpoint;
    std::optional<boost::asio::ip::address> m_address; // set when the host is an address literal
    std::uint16_t m_portNumber = 0;
    std::string m_authorization;
    std::chrono::milliseconds m_timeout;
    boost::asio::ssl::context m_tls;

    mutable std::mutex m_poolMutex;
    std::map<const void *, std::vector<std::unique_ptr<Connection>>> m_idle;
    std::uint64_t m_opened = 0;
};

} // namespace kavelo
