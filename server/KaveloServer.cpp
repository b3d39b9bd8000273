#include "server/KaveloServer.h"

#include "server/ApiHandler.h"
#include "server/Database.h"
#include "server/DeviceRegistry.h"
#include "server/RegistrationLimiter.h"
#include "server/SchemaMigrations.h"
#include "server/SettingsError.h"
#include "server/SystemClock.h"
#include "server/UpstreamClient.h"
#include "server/UpstreamEndpoint.h"
#include "server/UsageLedger.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <stdexcept>
#include <type_traits>

namespace kavelo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
// How long a connection is kept after an early error answer, so the client can read the answer
// before the connection closes instead of running into a reset while it still sends.
constexpr auto kLingerTime = std::chrono::seconds(2);

std::string clientAddress(const tcp::socket &socket)
{
    boost::system::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    if (ec)
        return "unknown";
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

std::string pathOf(std::string_view target)
{
    return std::string(target.substr(0, target.find('?')));
}

bool isMalformedRequest(const beast::error_code &ec)
{
    // Errors of the HTTP parser, other than the connection simply ending.
    return ec.category() == http::make_error_code(http::error::bad_target).category()
           && ec != http::error::end_of_stream && ec != http::error::partial_message;
}

} // namespace

// Counts a request as in flight for the drain at shutdown.
class KaveloServer::ActiveRequest
{
public:
    explicit ActiveRequest(KaveloServer &server)
        : m_server(server)
    {
        ++m_server.m_activeRequests;
    }
    ~ActiveRequest()
    {
        if (--m_server.m_activeRequests == 0 && m_server.m_stopping) {
            std::lock_guard lock(m_server.m_drainMutex);
            m_server.m_drained.notify_all();
        }
    }
    ActiveRequest(const ActiveRequest &) = delete;
    ActiveRequest &operator=(const ActiveRequest &) = delete;

private:
    KaveloServer &m_server;
};

KaveloServer::KaveloServer(ServerSettings settings, std::shared_ptr<const Clock> clock, RequestLogger::Sink logSink)
    : m_settings(std::move(settings))
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
    , m_logger(std::move(logSink))
{
}

KaveloServer::~KaveloServer()
{
    shutdown();
    // Coroutine frames still parked in the io_context (idle keep-alive connections) are destroyed
    // with it, while the services they refer to are still alive.
    m_acceptor.reset();
    m_contexts.clear();
}

void KaveloServer::start()
{
    if (m_started.exchange(true))
        throw std::logic_error("KaveloServer::start called twice");
    const unsigned threads = m_settings.threads ? m_settings.threads
                                                : std::max(1u, std::thread::hardware_concurrency());

    m_database = Database::open(m_settings.database, threads, m_settings.storageTimeout);
    SchemaMigrations::apply(*m_database);
    m_devices = std::make_unique<DeviceRegistry>(*m_database, *m_clock);
    m_ledger = std::make_unique<UsageLedger>(*m_database);
    m_limiter = std::make_unique<RegistrationLimiter>(*m_database, *m_clock, m_settings.registerRate);
    if (!m_settings.upstreamUrl.empty()) {
        m_upstream = std::make_unique<UpstreamClient>(UpstreamEndpoint::parse(m_settings.upstreamUrl),
                                                      m_settings.upstreamKey, m_settings.upstreamTimeout,
                                                      m_settings.upstreamCaFile);
    }
    m_handler = std::make_unique<ApiHandler>(m_settings, *m_clock, *m_devices, *m_ledger, *m_limiter,
                                             m_upstream.get());

    if (!m_settings.tlsCert.empty()) {
        m_tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        m_tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
                           | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1
                           | asio::ssl::context::no_tlsv1_1);
        boost::system::error_code ec;
        m_tls->use_certificate_chain_file(m_settings.tlsCert, ec);
        if (ec)
            throw SettingsError("cannot load TLS certificate " + m_settings.tlsCert + ": " + ec.message());
        m_tls->use_private_key_file(m_settings.tlsKey, asio::ssl::context::pem, ec);
        if (ec)
            throw SettingsError("cannot load TLS key " + m_settings.tlsKey + ": " + ec.message());
    }

    // One single-threaded io_context per thread: a connection lives on one thread from accept to
    // close, so its completions never wake another thread (which cost more than the request itself).
    for (unsigned i = 0; i < threads; ++i)
        m_contexts.push_back(std::make_unique<asio::io_context>(1));
    asio::io_context &first = *m_contexts.front();
    boost::system::error_code ec;
    auto address = asio::ip::make_address(m_settings.listenHost, ec);
    tcp::endpoint endpoint;
    if (ec) {
        tcp::resolver resolver(first);
        const auto results = resolver.resolve(m_settings.listenHost, std::to_string(m_settings.listenPort));
        endpoint = results.begin()->endpoint();
    } else {
        endpoint = tcp::endpoint(address, m_settings.listenPort);
    }
    m_acceptor = std::make_unique<tcp::acceptor>(first);
    m_acceptor->open(endpoint.protocol());
    m_acceptor->set_option(asio::socket_base::reuse_address(true));
    m_acceptor->bind(endpoint);
    m_acceptor->listen(asio::socket_base::max_listen_connections);
    m_port = m_acceptor->local_endpoint().port();

    asio::co_spawn(first, acceptLoop(), asio::detached);
    for (auto &context : m_contexts) {
        m_threads.emplace_back([io = context.get()] {
            auto work = asio::make_work_guard(*io);
            io->run();
        });
    }
    m_running = true;

    std::string upstream = "none (POST /assist answers 502)";
    if (m_upstream) {
        const auto parsed = UpstreamEndpoint::parse(m_settings.upstreamUrl);
        upstream = (parsed.usesTls() ? "https://" : "http://") + parsed.hostHeader() + parsed.chatCompletionsTarget();
    }
    m_logger.note("kavelo-server listening on " + endpoint.address().to_string() + ":" + std::to_string(m_port)
                  + (m_tls ? " (TLS)" : "") + "; storage " + m_database->describe() + "; upstream " + upstream);
}

void KaveloServer::shutdown()
{
    // Nothing to stop when start() never got as far as running the threads.
    if (!m_running || m_shutDown.exchange(true))
        return;
    m_stopping = true;
    asio::post(*m_contexts.front(), [this] {
        boost::system::error_code ignored;
        m_acceptor->close(ignored);
    });
    {
        // A request in flight may be waiting for the upstream; it either commits its unit or gives
        // it back, so wait for it rather than cut it off.
        std::unique_lock lock(m_drainMutex);
        const auto limit = m_settings.upstreamTimeout + m_settings.bodyTimeout + std::chrono::seconds(5);
        if (!m_drained.wait_for(lock, limit, [this] { return m_activeRequests == 0; }))
            m_logger.note("shutdown: requests still running after the drain time, stopping anyway");
    }
    for (auto &context : m_contexts)
        context->stop();
    for (auto &thread : m_threads)
        thread.join();
    m_threads.clear();
    m_logger.note("kavelo-server stopped");
}

asio::awaitable<void> KaveloServer::acceptLoop()
{
    for (;;) {
        asio::io_context &target = *m_contexts[m_nextContext++ % m_contexts.size()];
        auto [ec, socket] = co_await m_acceptor->async_accept(target, kTuple);
        if (ec) {
            if (!m_acceptor->is_open() || m_stopping)
                co_return;
            // Out of descriptors or similar: give the running connections a moment to finish.
            asio::steady_timer pause(*m_contexts.front(), std::chrono::milliseconds(50));
            co_await pause.async_wait(kTuple);
            continue;
        }
        asio::co_spawn(target, session(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> KaveloServer::session(tcp::socket socket)
{
    const std::string client = clientAddress(socket);
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    try {
        if (m_tls) {
            beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *m_tls);
            beast::get_lowest_layer(stream).expires_after(m_settings.headerTimeout);
            auto [handshakeError] = co_await stream.async_handshake(asio::ssl::stream_base::server, kTuple);
            if (handshakeError)
                co_return;
            co_await serve(stream, client);
            beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
            co_await stream.async_shutdown(kTuple);
        } else {
            beast::tcp_stream stream(std::move(socket));
            co_await serve(stream, client);
            stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
    } catch (const std::exception &error) {
        m_logger.note(std::string("connection from ") + client + " dropped: " + error.what());
    }
}

template <class Stream>
asio::awaitable<void> KaveloServer::serve(Stream &stream, const std::string &client)
{
    auto &transport = beast::get_lowest_layer(stream);
    beast::flat_buffer buffer;

    // Answers and closes; for plain TCP the rest of what the client sends is read and dropped for
    // a moment so it sees the answer rather than a reset.
    auto answerAndClose = [&](RequestLogEntry &entry, unsigned version, unsigned status,
                              const std::string &message, std::chrono::steady_clock::time_point started)
        -> asio::awaitable<void> {
        HttpResponse response = ApiHandler::errorResponse(status, message);
        response.version(version);
        response.keep_alive(false);
        response.prepare_payload();
        transport.expires_after(std::chrono::seconds(5));
        co_await http::async_write(stream, response, kTuple);
        entry.status = status;
        entry.duration = std::chrono::steady_clock::now() - started;
        m_logger.log(entry);
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            boost::system::error_code ignored;
            transport.socket().shutdown(tcp::socket::shutdown_send, ignored);
            transport.expires_after(kLingerTime);
            char discard[64 * 1024];
            for (;;) {
                auto [ec, n] = co_await transport.async_read_some(asio::buffer(discard), kTuple);
                if (ec)
                    break;
            }
        }
    };

    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(kHeaderLimit);
        parser.body_limit(m_settings.maxBody);
        transport.expires_after(m_settings.headerTimeout);
        auto [headerError, headerBytes] = co_await http::async_read_header(stream, buffer, parser, kTuple);
        const auto started = std::chrono::steady_clock::now();
        RequestLogEntry entry;
        entry.client = client;
        if (headerError == http::error::body_limit) {
            // Content-Length is over the limit: refuse before reading a single body byte.
            entry.method = std::string(parser.get().method_string());
            entry.path = pathOf(parser.get().target());
            co_await answerAndClose(entry, 11, 413, "request body is too large", started);
            co_return;
        }
        if (headerError) {
            if (isMalformedRequest(headerError)) {
                entry.method = "-";
                entry.path = "-";
                entry.error = "malformed request header";
                co_await answerAndClose(entry, 11, 400, "malformed HTTP request", started);
            }
            co_return; // the client closed, went quiet or never finished its header in time
        }

        const auto &header = parser.get();
        entry.method = std::string(header.method_string());
        entry.path = pathOf(header.target());
        const unsigned version = header.version();
        ActiveRequest active(*this);
        if (m_stopping) {
            co_await answerAndClose(entry, version, 503, "the server is shutting down", started);
            co_return;
        }
        if (parser.content_length() && *parser.content_length() > m_settings.maxBody) {
            co_await answerAndClose(entry, version, 413, "request body is too large", started);
            co_return;
        }
        if (beast::iequals(header[http::field::expect], "100-continue")) {
            http::response<http::empty_body> proceed{http::status::continue_, version};
            auto [continueError, continueBytes] = co_await http::async_write(stream, proceed, kTuple);
            if (continueError)
                co_return;
        }

        transport.expires_after(m_settings.bodyTimeout);
        auto [bodyError, bodyBytes] = co_await http::async_read(stream, buffer, parser, kTuple);
        if (bodyError) {
            if (bodyError == http::error::body_limit) {
                co_await answerAndClose(entry, version, 413, "request body is too large", started);
            } else if (isMalformedRequest(bodyError)) {
                co_await answerAndClose(entry, version, 400, "malformed HTTP request body", started);
            } else {
                entry.status = 400;
                entry.error = "connection ended before the request body was complete";
                entry.duration = std::chrono::steady_clock::now() - started;
                m_logger.log(entry);
            }
            co_return;
        }
        transport.expires_never();

        HttpRequest request = parser.release();
        ApiOutcome outcome = co_await m_handler->handle(request, client);
        HttpResponse &response = outcome.response;
        response.version(version);
        response.keep_alive(request.keep_alive() && !m_stopping);
        response.prepare_payload();
        transport.expires_after(m_settings.bodyTimeout);
        auto [writeError, written] = co_await http::async_write(stream, response, kTuple);

        entry.status = response.result_int();
        entry.device = outcome.device;
        entry.error = writeError ? (outcome.error.empty() ? "" : outcome.error + "; ") + "client went away"
                                 : outcome.error;
        entry.duration = std::chrono::steady_clock::now() - started;
        m_logger.log(entry);
        if (writeError || !response.keep_alive())
            co_return;
    }
}

} // namespace kavelo
