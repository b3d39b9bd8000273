#include "server/UpstreamClient.h"

#include "server/UpstreamError.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace kavelo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// A completion is text plus some JSON; anything near this size is not a completion.
constexpr std::uint64_t kMaxReplyBytes = 64ull << 20;

[[noreturn]] void failWith(const beast::error_code &ec, const char *stage)
{
    if (ec == beast::error::timeout || ec == asio::error::operation_aborted)
        throw UpstreamError("upstream timed out");
    throw UpstreamError(std::string("upstream ") + stage + " failed: " + ec.message());
}

template <class Stream>
asio::awaitable<UpstreamReply> exchange(Stream &stream, http::request<http::string_body> &request)
{
    auto [writeError, written] = co_await http::async_write(stream, request, kTuple);
    if (writeError)
        failWith(writeError, "request");
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(kMaxReplyBytes);
    auto [readError, read] = co_await http::async_read(stream, buffer, parser, kTuple);
    if (readError) {
        if (readError == http::error::body_limit)
            throw UpstreamError("upstream answer is too large");
        failWith(readError, "answer");
    }
    auto response = parser.release();
    UpstreamReply reply;
    reply.status = response.result_int();
    reply.contentType = std::string(response[http::field::content_type]);
    reply.body = std::move(response.body());
    co_return reply;
}

} // namespace

UpstreamClient::UpstreamClient(UpstreamEndpoint endpoint, const std::string &apiKey,
                               std::chrono::milliseconds timeout, const std::string &caFile)
    : m_endpoint(std::move(endpoint))
    , m_authorization(apiKey.empty() ? std::string() : "Bearer " + apiKey)
    , m_timeout(timeout)
    , m_tls(asio::ssl::context::tls_client)
{
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(m_endpoint.host(), ec);
    if (!ec)
        m_address = address;
    m_portNumber = std::uint16_t(std::stoul(m_endpoint.port()));
    m_tls.set_default_verify_paths();
    if (!caFile.empty())
        m_tls.load_verify_file(caFile);
    m_tls.set_verify_mode(asio::ssl::verify_peer);
}

asio::awaitable<UpstreamReply> UpstreamClient::postChatCompletion(std::string body)
{
    const auto executor = co_await asio::this_coro::executor;
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;

    http::request<http::string_body> request{http::verb::post, m_endpoint.chatCompletionsTarget(), 11};
    request.set(http::field::host, m_endpoint.hostHeader());
    request.set(http::field::user_agent, "kavelo-server");
    request.set(http::field::content_type, "application/json");
    request.set(http::field::accept, "application/json");
    request.set(http::field::connection, "close");
    if (!m_authorization.empty())
        request.set(http::field::authorization, m_authorization);
    request.body() = std::move(body);
    request.prepare_payload();

    beast::tcp_stream tcpStream(executor);
    beast::error_code connectError;
    if (m_address) {
        // An address literal needs no resolver (whose asynchronous form costs a thread hop).
        tcpStream.expires_at(deadline);
        std::tie(connectError) = co_await tcpStream.async_connect(tcp::endpoint(*m_address, m_portNumber), kTuple);
    } else {
        // getaddrinfo cannot be bounded by the stream's timer, so race it against one of our own.
        tcp::resolver resolver(executor);
        asio::steady_timer timer(executor, deadline);
        auto resolved = co_await (resolver.async_resolve(m_endpoint.host(), m_endpoint.port(), kTuple)
                                  || timer.async_wait(kTuple));
        if (resolved.index() == 1)
            throw UpstreamError("upstream timed out");
        auto [resolveError, results] = std::get<0>(std::move(resolved));
        if (resolveError)
            throw UpstreamError("upstream host cannot be resolved: " + resolveError.message());
        tcpStream.expires_at(deadline);
        auto [error, endpoint] = co_await tcpStream.async_connect(results, kTuple);
        connectError = error;
    }
    if (connectError)
        failWith(connectError, "connection");
    tcpStream.socket().set_option(tcp::no_delay(true));

    if (!m_endpoint.usesTls()) {
        UpstreamReply reply = co_await exchange(tcpStream, request);
        beast::error_code ignored;
        tcpStream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        co_return reply;
    }

    beast::ssl_stream<beast::tcp_stream> tlsStream(std::move(tcpStream), m_tls);
    boost::system::error_code addressError;
    asio::ip::make_address(m_endpoint.host(), addressError);
    // SNI only for names; an IP literal is checked against the certificate's IP entries.
    if (addressError && !SSL_set_tlsext_host_name(tlsStream.native_handle(), m_endpoint.host().c_str()))
        throw UpstreamError("upstream TLS setup failed");
    tlsStream.set_verify_callback(asio::ssl::host_name_verification(m_endpoint.host()));
    auto [handshakeError] = co_await tlsStream.async_handshake(asio::ssl::stream_base::client, kTuple);
    if (handshakeError)
        failWith(handshakeError, "TLS handshake");
    UpstreamReply reply = co_await exchange(tlsStream, request);
    beast::get_lowest_layer(tlsStream).close();
    co_return reply;
}

} // namespace kavelo
