/*
 * Sends chat-completion requests to one upstream endpoint over HTTP/1.1, with or without TLS, and
 * runs a readiness probe. postChatCompletion sets a single deadline and first tries kept
 * connections taken from a pool keyed by the calling executor's execution context; only if none
 * answers does it connect afresh. connect resolves or uses the cached address literal, opens TCP
 * and, for https, does the verified TLS handshake; exchange writes one request and reads one
 * response, reporting whether the connection can be kept and whether any answer bytes arrived.
 * m_idle and m_opened are shared between coroutines on different threads and are only touched
 * under m_poolMutex. probe always uses a fresh, non-kept connection with a shorter deadline.
 */
#include "server/UpstreamClient.h"

#include "server/UpstreamError.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/query.hpp>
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

// Completion token that makes each awaited operation return its error_code inside a tuple instead
// of throwing, so every call site checks the error itself and chooses the message.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// A completion is text plus some JSON; anything near this size is not a completion.
constexpr std::uint64_t kMaxReplyBytes = 64ull << 20;
// Kept connections per worker thread, and how long one may sit unused (servers close idle
// connections after a while; a connection older than this is not worth the retry).
constexpr std::size_t kMaxIdlePerThread = 32;
constexpr auto kMaxIdleTime = std::chrono::seconds(30);
// The probe deadline is the smaller of this and m_timeout: a 2 s timeout gives 2 s, a 60 s timeout
// gives 5 s.
constexpr auto kProbeTimeout = std::chrono::seconds(5);

// A stream whose deadline has expired reports beast::error::timeout, and a cancelled operation
// reports operation_aborted; both become the same "timed out" message. Any other error is reported
// with the stage name and the error text only, never with request data.
[[noreturn]] void failWith(const beast::error_code &ec, const char *stage)
{
    if (ec == beast::error::timeout || ec == asio::error::operation_aborted)
        throw UpstreamError("upstream timed out");
    throw UpstreamError(std::string("upstream ") + stage + " failed: " + ec.message());
}

// The address of the executor's execution context is used only as an identity, the pool key, so a
// kept connection is handed back only to coroutines running on the same context that owns its
// socket.
const void *contextOf(const asio::any_io_executor &executor)
{
    return &asio::query(executor, asio::execution::context);
}

} // namespace

// connect sets exactly one of the two streams: plain for http, secure for https. idleSince is
// stamped by keep and read by takeIdle.
struct UpstreamClient::Connection
{
    std::optional<beast::tcp_stream> plain;
    std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> secure;
    std::chrono::steady_clock::time_point idleSince;

    // Gives the underlying TCP stream either way, so deadlines can be set in one place. Requires
    // that one of the two streams is set.
    beast::tcp_stream &lowest() { return secure ? beast::get_lowest_layer(*secure) : *plain; }
};

UpstreamClient::UpstreamClient(UpstreamEndpoint endpoint, const std::string &apiKey,
                               std::chrono::milliseconds timeout, const std::string &caFile)
    : m_endpoint(std::move(endpoint))
    , m_authorization(apiKey.empty() ? std::string() : "Bearer " + apiKey)
    , m_timeout(timeout)
    , m_tls(asio::ssl::context::tls_client)
{
    // When the host parses as an IP address, it is cached so connect can skip the resolver; a name
    // leaves m_address empty.
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(m_endpoint.host(), ec);
    if (!ec)
        m_address = address;
    // An endpoint built by parse always has a port from 1 to 65535, or the scheme's default, so
    // stoul succeeds and the narrowing keeps the value.
    m_portNumber = std::uint16_t(std::stoul(m_endpoint.port()));
    m_tls.set_default_verify_paths();
    if (!caFile.empty())
        m_tls.load_verify_file(caFile);
    // With verify_peer, a handshake whose chain does not verify against the default paths or the
    // optional CA file fails.
    m_tls.set_verify_mode(asio::ssl::verify_peer);
}

UpstreamClient::~UpstreamClient() = default;

void UpstreamClient::dropIdleConnections()
{
    std::lock_guard lock(m_poolMutex);
    // Destroying the kept connections closes their sockets, which needs their io_contexts to still
    // be alive.
    m_idle.clear();
}

std::uint64_t UpstreamClient::connectionsOpened() const
{
    std::lock_guard lock(m_poolMutex);
    // Read under the same mutex that connect holds when it increments the counter.
    return m_opened;
}

// Pops from the back, so the most recently kept connection is tried first. Entries idle for
// kMaxIdleTime or longer are destroyed and the loop goes on: one kept 10 s ago is returned, one
// kept 31 s ago is dropped. operator[] creates an empty list for a context not seen before.
// Returns null when nothing usable is left.
std::unique_ptr<UpstreamClient::Connection> UpstreamClient::takeIdle(const void *context)
{
    std::lock_guard lock(m_poolMutex);
    auto &idle = m_idle[context];
    const auto now = std::chrono::steady_clock::now();
    while (!idle.empty()) {
        auto connection = std::move(idle.back());
        idle.pop_back();
        if (now - connection->idleSince < kMaxIdleTime)
            return connection;
    }
    return nullptr;
}

// The timestamp is set before the lock is taken. When the context already holds kMaxIdlePerThread
// connections, this one is not stored and closes when the argument is destroyed.
void UpstreamClient::keep(const void *context, std::unique_ptr<Connection> connection)
{
    connection->idleSince = std::chrono::steady_clock::now();
    std::lock_guard lock(m_poolMutex);
    auto &idle = m_idle[context];
    if (idle.size() < kMaxIdlePerThread)
        idle.push_back(std::move(connection));
}

// Builds an HTTP/1.1 request (version 11) with Host from hostHeader; Authorization is added only
// when an API key was given. Callers set any body and call prepare_payload themselves.
UpstreamClient::Request UpstreamClient::makeRequest(http::verb method, const std::string &target) const
{
    Request request{method, target, 11};
    request.set(http::field::host, m_endpoint.hostHeader());
    request.set(http::field::user_agent, "kavelo-server");
    request.set(http::field::accept, "application/json");
    if (!m_authorization.empty())
        request.set(http::field::authorization, m_authorization);
    return request;
}

// Opens one new connection within the deadline: resolve if needed, TCP connect, disable Nagle,
// count it, then do the TLS handshake for https. Every failure throws UpstreamError.
asio::awaitable<std::unique_ptr<UpstreamClient::Connection>>
UpstreamClient::connect(std::chrono::steady_clock::time_point deadline)
{
    const auto executor = co_await asio::this_coro::executor;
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
        // The || operator runs both operations and cancels the loser. The result is a variant
        // whose index says which one finished first.
        auto resolved = co_await (resolver.async_resolve(m_endpoint.host(), m_endpoint.port(), kTuple)
                                  || timer.async_wait(kTuple));
        // Index 1 means the timer fired before resolution finished.
        if (resolved.index() == 1)
            throw UpstreamError("upstream timed out");
        auto [resolveError, results] = std::get<0>(std::move(resolved));
        if (resolveError)
            throw UpstreamError("upstream host cannot be resolved: " + resolveError.message());
        // The same absolute deadline also bounds connecting, which tries each resolved endpoint in
        // turn.
        tcpStream.expires_at(deadline);
        auto [error, endpoint] = co_await tcpStream.async_connect(results, kTuple);
        connectError = error;
    }
    if (connectError)
        failWith(connectError, "connection");
    // Failure to set TCP_NODELAY is ignored because it only affects latency, not correctness.
    boost::system::error_code ignored;
    tcpStream.socket().set_option(tcp::no_delay(true), ignored);
    {
        std::lock_guard lock(m_poolMutex);
        // Counted before the TLS handshake, so a connection whose handshake later fails still
        // counts as opened.
        ++m_opened;
    }

    auto connection = std::make_unique<Connection>();
    if (!m_endpoint.usesTls()) {
        connection->plain.emplace(std::move(tcpStream));
        co_return connection;
    }
    // The TCP stream is moved into the TLS stream. The expiry set on it before the move still
    // bounds the handshake's reads and writes.
    connection->secure = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(std::move(tcpStream), m_tls);
    auto &tlsStream = *connection->secure;
    boost::system::error_code addressError;
    // make_address is called only to find out whether the host is an IP literal; an error means it
    // is a name.
    asio::ip::make_address(m_endpoint.host(), addressError);
    // SNI only for names; an IP literal is checked against the certificate's IP entries.
    if (addressError && !SSL_set_tlsext_host_name(tlsStream.native_handle(), m_endpoint.host().c_str()))
        throw UpstreamError("upstream TLS setup failed");
    // Combined with verify_peer, the certificate must also match the endpoint's host, not only
    // chain to a trusted root.
    tlsStream.set_verify_callback(asio::ssl::host_name_verification(m_endpoint.host()));
    auto [handshakeError] = co_await tlsStream.async_handshake(asio::ssl::stream_base::client, kTuple);
    if (handshakeError)
        failWith(handshakeError, "TLS handshake");
    co_return connection;
}

// Sends one request and reads one response on an open connection. Both flags are reset first, so
// they hold meaningful values even when this throws; callers read them in their catch handler. The
// single expiry on the TCP layer covers both the write and the read.
asio::awaitable<UpstreamReply> UpstreamClient::exchange(Connection &connection, Request &request,
                                                        std::chrono::steady_clock::time_point deadline,
                                                        bool &reusable, bool &nothingReceived)
{
    reusable = false;
    nothingReceived = true;
    connection.lowest().expires_at(deadline);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(kMaxReplyBytes);
    beast::error_code writeError;
    beast::error_code readError;
    if (connection.secure) {
        std::tie(writeError, std::ignore) = co_await http::async_write(*connection.secure, request, kTuple);
        if (!writeError)
            std::tie(readError, std::ignore) = co_await http::async_read(*connection.secure, buffer, parser, kTuple);
    } else {
        std::tie(writeError, std::ignore) = co_await http::async_write(*connection.plain, request, kTuple);
        if (!writeError)
            std::tie(readError, std::ignore) = co_await http::async_read(*connection.plain, buffer, parser, kTuple);
    }
    // Computed before any throw: true means not a single answer byte was parsed, which is the only
    // case the caller retries.
    nothingReceived = !parser.got_some();
    if (writeError)
        failWith(writeError, "request");
    if (readError) {
        // An answer larger than kMaxReplyBytes gets its own message rather than the generic read
        // failure.
        if (readError == http::error::body_limit)
            throw UpstreamError("upstream answer is too large");
        failWith(readError, "answer");
    }
    auto response = parser.release();
    // Kept only when the server allows keep-alive and no bytes beyond this response are left in
    // the buffer; leftover bytes would be mixed into the next response on this connection.
    reusable = response.keep_alive() && buffer.size() == 0;
    UpstreamReply reply;
    reply.status = response.result_int();
    reply.contentType = std::string(response[http::field::content_type]);
    reply.body = std::move(response.body());
    co_return reply;
}

asio::awaitable<UpstreamReply> UpstreamClient::postChatCompletion(std::string body)
{
    const auto executor = co_await asio::this_coro::executor;
    const void *context = contextOf(executor);
    // One deadline covers every attempt, pooled and fresh, so retries never extend the total time.
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;

    Request request = makeRequest(http::verb::post, m_endpoint.chatCompletionsTarget());
    request.set(http::field::content_type, "application/json");
    request.body() = std::move(body);
    // Sets Content-Length from the body, so the same request object can be sent again unchanged on
    // another connection.
    request.prepare_payload();

    // A kept connection first; when the peer closed it meanwhile (nothing came back), once more
    // on a fresh one.
    for (auto connection = takeIdle(context); connection; connection = takeIdle(context)) {
        // Kept connections are tried one after another until one answers or the pool for this
        // context is empty; each failed one is destroyed when the loop takes the next.
        bool reusable = false;
        bool nothingReceived = true;
        try {
            UpstreamReply reply = co_await exchange(*connection, request, deadline, reusable, nothingReceived);
            if (reusable)
                keep(context, std::move(connection));
            co_return reply;
        } catch (const UpstreamError &) {
            // Only a failure before any answer byte, with time left, moves on to another
            // connection. Once bytes have arrived, or the deadline has passed, the error
            // propagates.
            if (!nothingReceived || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
    }
    // No kept connection produced an answer, so one fresh connection is tried. Its errors are not
    // retried.
    auto connection = co_await connect(deadline);
    bool reusable = false;
    bool nothingReceived = true;
    UpstreamReply reply = co_await exchange(*connection, request, deadline, reusable, nothingReceived);
    if (reusable)
        keep(context, std::move(connection));
    co_return reply;
}

// Any HTTP answer counts as ready, whatever its status; any exception, including a timeout or TLS
// failure, gives false.
asio::awaitable<bool> UpstreamClient::probe()
{
    try {
        const auto deadline = std::chrono::steady_clock::now()
                              + std::min<std::chrono::steady_clock::duration>(kProbeTimeout, m_timeout);
        auto connection = co_await connect(deadline);
        Request request = makeRequest(http::verb::get, m_endpoint.modelsTarget());
        // The probe's connection never enters the pool, so it asks the server not to keep it open.
        request.keep_alive(false);
        request.prepare_payload();
        bool reusable = false;
        bool nothingReceived = true;
        co_await exchange(*connection, request, deadline, reusable, nothingReceived);
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}

} // namespace kavelo
