#pragma once

#include "server/UpstreamEndpoint.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kavelo {

struct UpstreamReply
{
    unsigned status = 0;
    std::string contentType;
    std::string body;
};

// Posts chat completions to the configured OpenAI-compatible endpoint, one connection per call.
// TLS peers are verified against the system trust store (plus an optional CA file) and the host
// name; the whole exchange, name resolution included, has one deadline. Errors are UpstreamError
// and never mention the key.
class UpstreamClient
{
public:
    UpstreamClient(UpstreamEndpoint endpoint, const std::string &apiKey, std::chrono::milliseconds timeout,
                   const std::string &caFile);

    // Runs on the caller's executor. Returns whatever HTTP answer came back, any status.
    boost::asio::awaitable<UpstreamReply> postChatCompletion(std::string body);

private:
    UpstreamEndpoint m_endpoint;
    std::optional<boost::asio::ip::address> m_address; // set when the host is an address literal
    std::uint16_t m_portNumber = 0;
    std::string m_authorization;
    std::chrono::milliseconds m_timeout;
    boost::asio::ssl::context m_tls;
};

} // namespace kavelo
