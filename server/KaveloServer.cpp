/*
 * Runs the HTTP(S) API server. start opens storage and builds the components, binds the listeners
 * and runs one single-threaded io_context per thread. The accept loop checks the total and
 * per-address limits and hands each connection to the next context. serve reads a request header,
 * lets ApiHandler admit it, reserves its body from a shared memory budget, reads the body and has
 * ApiHandler answer. A metrics listener and a sweep loop run alongside. shutdown closes the
 * listeners, waits for requests in flight, then stops and joins the threads.
 */
#include "server/KaveloServer.h"

#include "server/ApiHandler.h"
#include "server/Database.h"
#include "server/DeviceRegistry.h"
#include "server/RegistrationLimiter.h"
#include "server/SchemaMigrations.h"
#include "server/ServerMetrics.h"
#include "server/SettingsError.h"
#include "server/StorageError.h"
#include "server/SystemClock.h"
#include "server/UpstreamClient.h"
#include "server/UpstreamEndpoint.h"
#include "server/UsageLedger.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <stdexcept>
#include <type_traits>

#include <sys/resource.h>
#include <unistd.h>

namespace kavelo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Awaited operations return their error code in a tuple instead of throwing, so each call site
// decides what an error means.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// A header over 16 KiB makes the parser fail with header_limit, which isMalformedRequest counts as
// malformed, so the client gets 400.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
// How long a connection is kept after an early error answer, so the client can read the answer
// before the connection closes instead of running into a reset while it still sends.
constexpr auto kLingerTime = std::chrono::seconds(2);
// Descriptors kept free for the database, the upstream, log files and the listeners.
constexpr unsigned kReservedDescriptors = 64;

std::string normalAddress(asio::ip::address address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

template <class Socket>
std::string peerAddress(const Socket &socket)
{
    boost::system::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    // A peer that is already gone yields "unknown", so all such connections share one per-address
    // count.
    return ec ? std::string("unknown") : normalAddress(endpoint.address());
}

std::string pathOf(std::string_view target)
{
    // Drops the query: "/assist?x=1" gives "/assist"; a target without '?' stays whole.
    return std::string(target.substr(0, target.find('?')));
}

bool isMalformedRequest(const beast::error_code &ec)
{
    // Errors of the HTTP parser, other than the connection simply ending.
    return ec.category() == http::make_error_code(http::error::bad_target).category()
           && ec != http::error::end_of_stream && ec != http::error::partial_message;
}

std::string hostName()
{
    char name[256] = {};
    // The zero-filled buffer and size - 1 keep a terminating nul even if the name is truncated; an
    // empty name also falls back to localhost.
    if (::gethostname(name, sizeof name - 1) != 0 || !*name)
        return "localhost";
    return name;
}

// As many connections as descriptors allow: the soft limit is raised to the hard one first.
unsigned connectionLimit(unsigned wanted, std::string &note)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    // Raising the soft limit to the hard one needs no privilege; the second getrlimit reads back
    // what actually applies, even if setrlimit failed.
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    // No limit, or enough descriptors, keeps the wanted count and leaves note empty.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= rlim_t(wanted) + kReservedDescriptors)
        return wanted;
    // Example: wanting 10000 connections with a limit of 1024 gives 1024 - 64 = 960; with a limit
    // of 100, not above 128, it gives 50.
    const unsigned possible = limit.rlim_cur > kReservedDescriptors * 2 ? unsigned(limit.rlim_cur) - kReservedDescriptors
                                                                        : unsigned(limit.rlim_cur / 2);
    note = "connection limit lowered to " + std::to_string(possible) + " by the open-file limit "
           + std::to_string(limit.rlim_cur);
    // At least one connection is allowed even under a tiny descriptor limit.
    return std::max(1u, possible);
}

// Written raw to refused sockets before any request is read; the body with its trailing CRLF is 34
// bytes, matching Content-Length.
const char kTooManyConnections[] = "HTTP/1.1 503 Service Unavailable\r\n"
                                   "Content-Type: application/json\r\n"
                                   "Retry-After: 1\r\n"
                                   "Connection: close\r\n"
                                   "Content-Length: 34\r\n\r\n"
                                   "{\"error\":\"too many connections\"}\r\n";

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
        // The notify happens under m_drainMutex, so it cannot fall between shutdown's check of the
        // count and its wait.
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

// One open client connection, counted against the limits until it closes.
class KaveloServer::ConnectionSlot
{
public:
    ConnectionSlot(KaveloServer &server, std::string address, bool perAddress)
        : m_server(server)
        , m_address(std::move(address))
        , m_perAddress(perAddress)
    {
    }
    // Undoes admitConnection's counts; an address entry is erased when it reaches 0, so the map
    // holds only addresses with open connections.
    ~ConnectionSlot()
    {
        std::lock_guard lock(m_server.m_connectionsMutex);
        --m_server.m_connections;
        --m_server.m_metrics->openConnections;
        if (m_perAddress) {
            auto it = m_server.m_connectionsPerAddress.find(m_address);
            if (it != m_server.m_connectionsPerAddress.end() && --it->second == 0)
                m_server.m_connectionsPerAddress.erase(it);
        }
    }
    ConnectionSlot(const ConnectionSlot &) = delete;
    ConnectionSlot &operator=(const ConnectionSlot &) = delete;

private:
    KaveloServer &m_server;
    std::string m_address;
    bool m_perAddress;
};

// A null clock falls back to the system clock; nothing is opened or bound until start.
KaveloServer::KaveloServer(ServerSettings settings, std::shared_ptr<const Clock> clock, RequestLogger::Sink logSink)
    : m_settings(std::move(settings))
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
    , m_logger(std::move(logSink))
    , m_metrics(std::make_unique<ServerMetrics>())
{
}

KaveloServer::~KaveloServer()
{
    shutdown();
    // Tasks on the storage pool may still be running; joining waits for them before the objects
    // they use are destroyed.
    if (m_storage)
        m_storage->join();
    // Kept upstream connections and coroutine frames still parked in the io_contexts (idle
    // keep-alive connections) are destroyed while the services they refer to are still alive.
    if (m_upstream)
        m_upstream->dropIdleConnections();
    // The acceptors belong to the first io_context, so they are destroyed before the contexts are
    // cleared.
    m_acceptor.reset();
    m_metricsAcceptor.reset();
    m_contexts.clear();
}

std::shared_ptr<asio::ssl::context> KaveloServer::loadTls() const
{
    auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
                     | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    boost::system::error_code ec;
    // Either file failing to load throws SettingsError with the path and reason; at start this
    // aborts startup, and reloadTls catches it.
    tls->use_certificate_chain_file(m_settings.tlsCert, ec);
    if (ec)
        throw SettingsError("cannot load TLS certificate " + m_settings.tlsCert + ": " + ec.message());
    tls->use_private_key_file(m_settings.tlsKey, asio::ssl::context::pem, ec);
    if (ec)
        throw SettingsError("cannot load TLS key " + m_settings.tlsKey + ": " + ec.message());
    return tls;
}

std::shared_ptr<asio::ssl::context> KaveloServer::currentTls() const
{
    std::lock_guard lock(m_tlsMutex);
    // Each connection takes a shared_ptr copy under the lock, so a reload serves later connections
    // while existing ones keep the old context.
    return m_tls;
}

bool KaveloServer::reloadTls()
{
    // With no TLS configured there is nothing to reload, and that counts as success.
    if (m_settings.tlsCert.empty())
        return true;
    try {
        auto tls = loadTls();
        {
            std::lock_guard lock(m_tlsMutex);
            m_tls = std::move(tls);
        }
        m_logger.note("TLS certificate reloaded");
        return true;
    } catch (const std::exception &error) {
        m_logger.note(std::string("TLS reload failed, the current certificate stays in use: ") + error.what());
        return false;
    }
}

std::uint64_t KaveloServer::upstreamConnectionsOpened() const
{
    return m_upstream ? m_upstream->connectionsOpened() : 0;
}

void KaveloServer::start()
{
    // The exchange makes a second call throw even when the first one failed part way.
    if (m_started.exchange(true))
        throw std::logic_error("KaveloServer::start called twice");
    // 0 threads means one per hardware thread; hardware_concurrency may return 0, hence the
    // minimum of 1.
    const unsigned threads = m_settings.threads ? m_settings.threads
                                                : std::max(1u, std::thread::hardware_concurrency());

    m_database = Database::open(m_settings.database, threads, m_settings.storageTimeout);
    // Migrations run before any component that reads or writes the tables is built.
    SchemaMigrations::apply(*m_database);
    m_devices = std::make_unique<DeviceRegistry>(*m_database, *m_clock);
    m_ledger = std::make_unique<UsageLedger>(*m_database);
    m_limiter = std::make_unique<RegistrationLimiter>(*m_database, *m_clock, m_settings.registerRate);
    if (!m_settings.upstreamUrl.empty()) {
        m_upstream = std::make_unique<UpstreamClient>(UpstreamEndpoint::parse(m_settings.upstreamUrl),
                                                      m_settings.upstreamKey, m_settings.upstreamTimeout,
                                                      m_settings.upstreamCaFile);
    }
    if (!m_settings.tlsCert.empty())
        m_tls = loadTls();
    std::string limitNote;
    // Any note is held until the startup line below, which is logged once the threads run.
    m_connectionLimit = connectionLimit(m_settings.maxConnections, limitNote);

    // One single-threaded io_context per thread: a connection lives on one thread from accept to
    // close, so its completions never wake another thread (which cost more than the request itself).
    for (unsigned i = 0; i < threads; ++i)
        m_contexts.push_back(std::make_unique<asio::io_context>(1));
    asio::io_context &first = *m_contexts.front();
    // A literal address is used as given; anything else is resolved and its first result taken,
    // and resolve throws when the name does not resolve.
    auto bind = [&first](const std::string &host, std::uint16_t port) {
        boost::system::error_code ec;
        auto address = asio::ip::make_address(host, ec);
        tcp::endpoint endpoint;
        if (ec) {
            tcp::resolver resolver(first);
            endpoint = resolver.resolve(host, std::to_string(port)).begin()->endpoint();
        } else {
            endpoint = tcp::endpoint(address, port);
        }
        auto acceptor = std::make_unique<tcp::acceptor>(first);
        acceptor->open(endpoint.protocol());
        // reuse_address lets a restart bind the port again while connections of the previous
        // process linger in TIME_WAIT.
        acceptor->set_option(asio::socket_base::reuse_address(true));
        acceptor->bind(endpoint);
        acceptor->listen(asio::socket_base::max_listen_connections);
        return acceptor;
    };
    m_acceptor = bind(m_settings.listenHost, m_settings.listenPort);
    // The bound port is read back, so a configured port of 0 reports the port the system chose,
    // and m_owner uses that port.
    m_port = m_acceptor->local_endpoint().port();
    if (!m_settings.metricsHost.empty()) {
        m_metricsAcceptor = bind(m_settings.metricsHost, m_settings.metricsPort);
        m_metricsPort = m_metricsAcceptor->local_endpoint().port();
    }

    // Only one process can hold this port, so reservations recorded under this name belong to an
    // earlier life of this instance (ended by a crash or a kill) and are given back now.
    m_owner = hostName() + ":" + std::to_string(m_port);
    try {
        // A storage failure here is only logged and startup goes on; the sweep loop's settle with
        // no owner then covers only expired reservations.
        const auto released = m_ledger->settle(m_owner, m_clock->now());
        if (released > 0)
            m_logger.note("gave back " + std::to_string(released) + " usage units reserved by requests that never finished");
    } catch (const StorageError &error) {
        m_logger.note(std::string("usage reservations not settled yet: ") + error.what());
    }

    // A separate pool for blocking storage calls, sized like the io threads; ApiHandler gets its
    // executor.
    m_storage = std::make_unique<asio::thread_pool>(threads);
    m_handler = std::make_unique<ApiHandler>(m_settings, *m_clock, *m_database, *m_devices, *m_ledger, *m_limiter,
                                             m_upstream.get(), m_storage->get_executor(), *m_metrics, m_owner);

    // The accept, sweep and metrics loops all run on the first context; accepted connections are
    // spread over all contexts.
    asio::co_spawn(first, acceptLoop(), asio::detached);
    asio::co_spawn(first, sweepLoop(), asio::detached);
    if (m_metricsAcceptor)
        asio::co_spawn(first, metricsLoop(), asio::detached);
    for (auto &context : m_contexts) {
        m_threads.emplace_back([io = context.get()] {
            // The work guard keeps run() from returning while a context has nothing queued, such
            // as a quiet one waiting for connections.
            auto work = asio::make_work_guard(*io);
            io->run();
        });
    }
    // Set only after the threads exist, so shutdown has threads to join.
    m_running = true;

    std::string upstream = "none (POST /assist answers 503 until --upstream-url is set)";
    if (m_upstream) {
        const auto parsed = UpstreamEndpoint::parse(m_settings.upstreamUrl);
        upstream = (parsed.usesTls() ? "https://" : "http://") + parsed.hostHeader() + parsed.chatCompletionsTarget();
    }
    if (!limitNote.empty())
        m_logger.note(limitNote);
    m_logger.note("kavelo-server " + ServerSettings::version() + " listening on "
                  + m_acceptor->local_endpoint().address().to_string() + ":" + std::to_string(m_port)
                  + (m_tls ? " (TLS)" : "") + "; storage " + m_database->describe() + "; upstream " + upstream
                  + (m_metricsAcceptor ? "; metrics on " + m_metricsAcceptor->local_endpoint().address().to_string()
                                             + ":" + std::to_string(m_metricsPort)
                                       : std::string()));
}

void KaveloServer::shutdown()
{
    // Nothing to stop when start() never got as far as running the threads.
    if (!m_running || m_shutDown.exchange(true))
        return;
    m_stopping = true;
    // The acceptors are closed from the first context's thread, the one their accept loops run on;
    // pending accepts then fail and the loops return.
    asio::post(*m_contexts.front(), [this] {
        boost::system::error_code ignored;
        m_acceptor->close(ignored);
        if (m_metricsAcceptor)
            m_metricsAcceptor->close(ignored);
    });
    {
        // A request in flight may be waiting for the upstream; it either commits its unit or gives
        // it back, so wait for it rather than cut it off.
        std::unique_lock lock(m_drainMutex);
        // Example: an upstream timeout of 60 s and a body timeout of 30 s give a wait of at most
        // 95 s.
        const auto limit = m_settings.upstreamTimeout + m_settings.bodyTimeout + std::chrono::seconds(5);
        if (!m_drained.wait_for(lock, limit, [this] { return m_activeRequests == 0; }))
            m_logger.note("shutdown: requests still running after the drain time, stopping anyway");
    }
    // Stopping the contexts abandons coroutines still suspended, such as idle keep-alive
    // connections; their frames go when the destructor clears the contexts.
    for (auto &context : m_contexts)
        context->stop();
    for (auto &thread : m_threads)
        thread.join();
    m_threads.clear();
    m_logger.note("kavelo-server stopped");
}

std::shared_ptr<KaveloServer::ConnectionSlot> KaveloServer::admitConnection(const std::string &peer)
{
    // A reverse proxy carries many clients over its connections; only the total applies to it.
    const bool perAddress = !isTrustedProxy(peer);
    std::lock_guard lock(m_connectionsMutex);
    // The total is checked before the per-address count, so a refusal changes no count.
    if (m_connections >= m_connectionLimit)
        return nullptr;
    if (perAddress) {
        auto &count = m_connectionsPerAddress[peer];
        if (count >= m_settings.maxConnectionsPerAddress) {
            // With maxConnectionsPerAddress of 0, the entry operator[] just inserted is removed
            // again, so refused addresses leave nothing in the map.
            if (count == 0)
                m_connectionsPerAddress.erase(peer);
            return nullptr;
        }
        ++count;
    }
    ++m_connections;
    ++m_metrics->openConnections;
    // The slot gives both counts back when its last owner, the session coroutine, ends.
    return std::make_shared<ConnectionSlot>(*this, peer, perAddress);
}

bool KaveloServer::isTrustedProxy(const std::string &address) const
{
    return std::find(m_settings.trustedProxies.begin(), m_settings.trustedProxies.end(), address)
           != m_settings.trustedProxies.end();
}

std::string KaveloServer::clientOf(const std::string &peer, const std::string &forwardedFor) const
{
    // X-Forwarded-For counts only when the direct peer is a trusted proxy; otherwise the peer
    // itself is the client.
    if (forwardedFor.empty() || !isTrustedProxy(peer))
        return peer;
    // Each proxy appends the address it received from; read from the right, the first address
    // that is not one of our proxies is the client. Anything unreadable ends the trust there.
    std::string client = peer;
    std::size_t end = forwardedFor.size();
    for (;;) {
        const auto comma = forwardedFor.rfind(',', end == 0 ? 0 : end - 1);
        const std::size_t start = comma == std::string::npos ? 0 : comma + 1;
        std::string entry = forwardedFor.substr(start, end - start);
        // Spaces and tabs around an entry are trimmed before it is parsed.
        entry.erase(0, entry.find_first_not_of(" \t"));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        boost::system::error_code ec;
        const auto address = asio::ip::make_address(entry, ec);
        // An unparsable entry returns the last good address, which may still be a proxy's.
        if (ec)
            return client;
        client = normalAddress(address);
        // When the leftmost entry is itself a trusted proxy, that proxy's address is returned.
        if (!isTrustedProxy(client) || comma == std::string::npos)
            return client;
        end = comma;
    }
}

void KaveloServer::record(const RequestLogEntry &entry)
{
    // Every finished request passes through here, so metrics and the request log count the same
    // entries.
    m_metrics->countRequest(entry.path, entry.status);
    m_logger.log(entry);
}

asio::awaitable<void> KaveloServer::acceptLoop()
{
    for (;;) {
        // Contexts are taken round robin; accepting into target creates the socket there, so the
        // whole session runs on that context's thread while this loop stays on the first.
        asio::io_context &target = *m_contexts[m_nextContext++ % m_contexts.size()];
        auto [ec, socket] = co_await m_acceptor->async_accept(target, kTuple);
        if (ec) {
            // A closed acceptor or a stopping server ends the loop.
            if (!m_acceptor->is_open() || m_stopping)
                co_return;
            // Out of descriptors or similar: give the running connections a moment to finish.
            asio::steady_timer pause(*m_contexts.front(), std::chrono::milliseconds(50));
            co_await pause.async_wait(kTuple);
            continue;
        }
        std::string peer = peerAddress(socket);
        auto slot = admitConnection(peer);
        if (!slot) {
            // Over a limit: a short answer when it fits into the socket buffer, then close. No
            // byte is read and no coroutine is started for it.
            ++m_metrics->refusedConnections;
            boost::system::error_code ignored;
            // With TLS the client expects a handshake, so no plain answer is sent. The
            // non-blocking write_some never waits on the client: if the socket buffer cannot take
            // it, the answer is cut short or lost.
            if (!m_tls) {
                socket.non_blocking(true, ignored);
                // sizeof - 1 leaves out the array's terminating nul.
                socket.write_some(asio::buffer(kTooManyConnections, sizeof kTooManyConnections - 1), ignored);
            }
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            continue;
        }
        // The slot moves into the session, which keeps the connection counted until it ends.
        asio::co_spawn(target, session(std::move(socket), std::move(peer), std::move(slot)), asio::detached);
    }
}

asio::awaitable<void> KaveloServer::sweepLoop()
{
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!m_stopping) {
        timer.expires_after(m_settings.sweepInterval);
        // Each round waits one sweepInterval; an error from the timer or a stopping server ends
        // the loop.
        auto [ec] = co_await timer.async_wait(kTuple);
        if (ec || m_stopping)
            co_return;
        try {
            // Storage work stays off the connection threads.
            const auto released = co_await asio::co_spawn(
                *m_storage,
                // Only expired ones: this instance's own reservations belong to running requests.
                [this]() -> asio::awaitable<std::size_t> { co_return m_ledger->settle({}, m_clock->now()); },
                asio::use_awaitable);
            // Only a round that gave something back is logged, so quiet rounds leave no trace.
            if (released > 0)
                m_logger.note("gave back " + std::to_string(released) + " usage units whose requests passed their deadline");
        } catch (const std::exception &) {
            // Storage is away; the next round tries again.
        }
    }
}

asio::awaitable<void> KaveloServer::metricsLoop()
{
    for (;;) {
        // Accept errors other than a closed acceptor are skipped without acceptLoop's pause.
        auto [ec, socket] = co_await m_metricsAcceptor->async_accept(kTuple);
        if (ec) {
            if (!m_metricsAcceptor->is_open() || m_stopping)
                co_return;
            continue;
        }
        // Metrics sessions run on the first context and are not counted against the connection
        // limits.
        asio::co_spawn(m_metricsAcceptor->get_executor(), metricsSession(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> KaveloServer::metricsSession(tcp::socket socket)
{
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request<http::empty_body> request;
    // One header timeout covers reading the whole request.
    stream.expires_after(m_settings.headerTimeout);
    auto [readError, read] = co_await http::async_read(stream, buffer, request, kTuple);
    if (readError)
        co_return;
    // Answers a single request per connection with the request's HTTP version, then closes.
    http::response<http::string_body> response{http::status::ok, request.version()};
    if (pathOf(request.target()) == "/metrics" && request.method() == http::verb::get) {
        // version=0.0.4 marks the Prometheus text exposition format.
        response.set(http::field::content_type, "text/plain; version=0.0.4");
        response.body() = m_metrics->render();
    } else {
        response.result(http::status::not_found);
        response.set(http::field::content_type, "text/plain");
        response.body() = "metrics are at GET /metrics\n";
    }
    response.keep_alive(false);
    response.prepare_payload();
    co_await http::async_write(stream, response, kTuple);
    boost::system::error_code ignored;
    // Half-closes the sending side after the answer; the socket closes when stream goes out of
    // scope.
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<bool> KaveloServer::reserveBodyMemory(std::uint64_t bytes, std::chrono::steady_clock::time_point deadline)
{
    asio::steady_timer timer(co_await asio::this_coro::executor);
    auto wait = std::chrono::milliseconds(2);
    for (;;) {
        std::uint64_t held = m_bodyMemory.load();
        // On failure compare_exchange_weak reloads held, so the loop checks the budget again
        // against the current total; it leaves on success or when the bytes no longer fit.
        while (held + bytes <= m_settings.bodyMemory) {
            if (m_bodyMemory.compare_exchange_weak(held, held + bytes)) {
                m_metrics->bodyBytesHeld += std::int64_t(bytes);
                co_return true;
            }
        }
        // Waits grow 2, 4, 8, 16, 32, then 50 ms each round. A request gives up when the next wait
        // would pass its deadline or the server is stopping; a body larger than the whole budget
        // never fits and ends this way.
        if (std::chrono::steady_clock::now() + wait > deadline || m_stopping)
            co_return false;
        // Uploads over the budget wait (their senders are held back by TCP) until bodies in
        // memory are done with.
        timer.expires_after(wait);
        co_await timer.async_wait(kTuple);
        wait = std::min(wait * 2, std::chrono::milliseconds(50));
    }
}

asio::awaitable<void> KaveloServer::session(tcp::socket socket, std::string peer, std::shared_ptr<ConnectionSlot> slot)
{
    // slot is held, and the connection counted, until this coroutine ends.
    (void)slot;
    boost::system::error_code ignored;
    // no_delay sends small answers at once instead of holding them back to merge with later
    // writes.
    socket.set_option(tcp::no_delay(true), ignored);
    try {
        // currentTls is null when no certificate is configured, which selects plain TCP.
        if (auto tls = currentTls()) {
            beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
            // The handshake gets the same time allowance as a request header.
            beast::get_lowest_layer(stream).expires_after(m_settings.headerTimeout);
            auto [handshakeError] = co_await stream.async_handshake(asio::ssl::stream_base::server, kTuple);
            if (handshakeError)
                co_return;
            co_await serve(stream, peer);
            // The TLS close exchange is limited to 2 seconds, and its result is ignored.
            beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
            co_await stream.async_shutdown(kTuple);
        } else {
            beast::tcp_stream stream(std::move(socket));
            co_await serve(stream, peer);
            stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
    } catch (const std::exception &error) {
        // An exception ends only this connection; it is logged with the peer, and the slot still
        // gives back its counts.
        m_logger.note(std::string("connection from ") + peer + " dropped: " + error.what());
    }
}

template <class Stream>
asio::awaitable<void> KaveloServer::serve(Stream &stream, const std::string &peer)
{
    auto &transport = beast::get_lowest_layer(stream);
    beast::flat_buffer buffer;

    // Answers and closes; for plain TCP the rest of what the client sends is read and dropped for
    // a moment so it sees the answer rather than a reset.
    auto answerAndClose = [&](RequestLogEntry &entry, unsigned version, HttpResponse response,
                              std::chrono::steady_clock::time_point started) -> asio::awaitable<void> {
        // Early answers always close the connection, and serve returns right after each one.
        response.version(version);
        response.keep_alive(false);
        response.prepare_payload();
        // A 5-second write limit keeps a client that does not read from holding the connection.
        transport.expires_after(std::chrono::seconds(5));
        co_await http::async_write(stream, response, kTuple);
        entry.status = response.result_int();
        entry.duration = std::chrono::steady_clock::now() - started;
        record(entry);
        // TLS streams skip the draining; plain TCP half-closes, then reads and drops whatever
        // arrives until the client closes or kLingerTime runs out.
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
    auto refuse = [&](RequestLogEntry &entry, unsigned version, unsigned status, const std::string &message,
                      std::chrono::steady_clock::time_point started,
                      std::chrono::seconds retryAfter = {}) -> asio::awaitable<void> {
        HttpResponse response = ApiHandler::errorResponse(status, message);
        // A retryAfter of 0, the default, adds no Retry-After header.
        if (retryAfter.count() > 0)
            response.set(http::field::retry_after, std::to_string(retryAfter.count()));
        co_await answerAndClose(entry, version, std::move(response), started);
    };

    for (;;) {
        // Each request on a keep-alive connection gets a fresh parser; buffer carries bytes
        // already read past the previous request.
        http::request_parser<http::string_body> parser;
        parser.header_limit(kHeaderLimit);
        // maxBody applies until admission sets the route's own limit below.
        parser.body_limit(m_settings.maxBody);
        // The header timeout also covers the idle wait before the next request on a kept-alive
        // connection.
        transport.expires_after(m_settings.headerTimeout);
        auto [headerError, headerBytes] = co_await http::async_read_header(stream, buffer, parser, kTuple);
        // started is taken after the header, so logged durations leave out the time the client
        // took to send it.
        const auto started = std::chrono::steady_clock::now();
        RequestLogEntry entry;
        entry.client = peer;
        if (headerError == http::error::body_limit) {
            // Content-Length is over the limit: refuse before reading a single body byte.
            entry.method = std::string(parser.get().method_string());
            entry.path = pathOf(parser.get().target());
            co_await refuse(entry, 11, 413, "request body is too large", started);
            co_return;
        }
        if (headerError) {
            // Only parse errors are answered; a timeout or a closed connection ends silently, with
            // no log entry.
            if (isMalformedRequest(headerError)) {
                entry.method = "-";
                entry.path = "-";
                entry.error = "malformed request header";
                co_await refuse(entry, 11, 400, "malformed HTTP request", started);
            }
            co_return; // the client closed, went quiet or never finished its header in time
        }

        const auto &header = parser.get();
        entry.method = std::string(header.method_string());
        entry.path = pathOf(header.target());
        const unsigned version = header.version();
        std::string forwardedFor;
        // Several X-Forwarded-For fields are joined with commas in the order they appear, giving
        // one list for clientOf.
        for (auto [field, last] = header.equal_range("X-Forwarded-For"); field != last; ++field)
            forwardedFor += (forwardedFor.empty() ? "" : ",") + std::string(field->value());
        const std::string client = clientOf(peer, forwardedFor);
        entry.client = client;
        // A request is counted only once its header has arrived, so idle connections do not hold
        // up the drain. Counting before the m_stopping check means shutdown either waits for this
        // request or the request sees the stop and is refused.
        ActiveRequest active(*this);
        if (m_stopping) {
            co_await refuse(entry, version, 503, "the server is shutting down", started);
            co_return;
        }

        // Route and token from the header alone; a refused request never has its body read.
        Admission admission = co_await m_handler->admit(header);
        // A refusal from admission is answered and the connection closed, with its error in the
        // log entry.
        if (admission.refusal) {
            entry.error = admission.refusal->error;
            co_await answerAndClose(entry, version, std::move(admission.refusal->response), started);
            co_return;
        }
        if (admission.device)
            entry.device = admission.device->publicId;
        // A declared Content-Length over the route's limit gets 413 at once.
        if (parser.content_length() && *parser.content_length() > admission.bodyLimit) {
            co_await refuse(entry, version, 413, "request body is too large", started);
            co_return;
        }
        parser.body_limit(admission.bodyLimit);

        // The body is held in memory: take its room from the shared budget first.
        const std::uint64_t bodyBytes = parser.content_length() ? *parser.content_length() : admission.bodyLimit;
        // The wait for budget counts against bodyTimeout measured from the header's arrival.
        if (!co_await reserveBodyMemory(bodyBytes, started + m_settings.bodyTimeout)) {
            entry.error = "body memory budget exhausted";
            co_await refuse(entry, version, 503, "the server is busy, try again shortly", started,
                            std::chrono::seconds(1));
            co_return;
        }
        struct BodyMemory
        {
            KaveloServer &server;
            std::uint64_t bytes;
            // Gives the reserved bytes back on every exit from this iteration, including co_return
            // and exceptions, after the answer has been written.
            ~BodyMemory()
            {
                server.m_bodyMemory -= bytes;
                server.m_metrics->bodyBytesHeld -= std::int64_t(bytes);
            }
        } heldMemory{*this, bodyBytes};

        // 100-continue goes out only after admission and the memory reservation succeed, so a
        // refused client is never told to send its body.
        if (beast::iequals(header[http::field::expect], "100-continue")) {
            http::response<http::empty_body> proceed{http::status::continue_, version};
            auto [continueError, continueBytes] = co_await http::async_write(stream, proceed, kTuple);
            if (continueError)
                co_return;
        }

        // bodyTimeout is a deadline for reading the whole body, not for each read.
        transport.expires_after(m_settings.bodyTimeout);
        auto [bodyError, bodyRead] = co_await http::async_read(stream, buffer, parser, kTuple);
        if (bodyError) {
            if (bodyError == http::error::body_limit) {
                co_await refuse(entry, version, 413, "request body is too large", started);
            } else if (isMalformedRequest(bodyError)) {
                co_await refuse(entry, version, 400, "malformed HTTP request body", started);
            } else {
                // The peer ended or stalled mid-body, so nothing can be sent; the request is only
                // logged, as 400.
                entry.status = 400;
                entry.error = "connection ended before the request body was complete";
                entry.duration = std::chrono::steady_clock::now() - started;
                record(entry);
            }
            co_return;
        }
        // The handler's work is not cut off by the connection timer.
        transport.expires_never();

        HttpRequest request = parser.release();
        const bool keepAlive = request.keep_alive();
        ApiOutcome outcome = co_await m_handler->handle(request, client, admission);
        request = {}; // the body's memory goes back before the answer is written
        HttpResponse &response = outcome.response;
        response.version(version);
        // During shutdown every answer closes its connection, so no further request starts on it.
        response.keep_alive(keepAlive && !m_stopping);
        response.prepare_payload();
        transport.expires_after(m_settings.bodyTimeout);
        auto [writeError, written] = co_await http::async_write(stream, response, kTuple);

        entry.status = response.result_int();
        // Example: handler error "upstream timeout" with a failed write is logged as "upstream
        // timeout; client went away".
        entry.error = writeError ? (outcome.error.empty() ? "" : outcome.error + "; ") + "client went away"
                                 : outcome.error;
        entry.duration = std::chrono::steady_clock::now() - started;
        record(entry);
        // After a failed write or a closing answer the coroutine returns; otherwise the loop reads
        // the next request on the same connection.
        if (writeError || !response.keep_alive())
            co_return;
    }
}

} // namespace kavelo
