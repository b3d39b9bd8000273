#pragma once

#include "server/RequestLogger.h"
#include "server/ServerSettings.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kavelo {

class ApiHandler;
class Clock;
class Database;
class DeviceRegistry;
class RegistrationLimiter;
class ServerMetrics;
class UpstreamClient;
class UsageLedger;

// The HTTP(S) service: accepts connections within the per-address and total limits, reads a
// request's header, lets the ApiHandler admit it (route and token) before a single body byte is
// read, reads the body within its endpoint's size limit and the shared body memory budget, hands
// it to the ApiHandler and writes one log line per request. Each connection runs as a coroutine
// on one of several single-threaded io_contexts (one per worker thread), assigned in turn at
// accept; storage calls run on a separate pool. Usage reservations left by an earlier life of
// this instance are settled at start, expired ones by a periodic sweep. shutdown() stops
// accepting, lets requests in flight finish (their usage counts are committed or given back) and
// then stops.
class KaveloServer
{
public:
    // Without a clock the system clock is used; without a sink log lines go to standard output.
    explicit KaveloServer(ServerSettings settings, std::shared_ptr<const Clock> clock = {},
                          RequestLogger::Sink logSink = {});
    ~KaveloServer();

    KaveloServer(const KaveloServer &) = delete;
    KaveloServer &operator=(const KaveloServer &) = delete;

    // Opens and migrates the database, binds the listening sockets and starts the threads.
    // Throws StorageError, SettingsError or a system error; nothing keeps running then.
    void start();
    // The bound ports (useful with port 0); the metrics port is 0 without a metrics listener.
    std::uint16_t port() const { return m_port; }
    std::uint16_t metricsPort() const { return m_metricsPort; }
    // Blocking and idempotent; must not be called from a server thread.
    void shutdown();
    // Loads the TLS certificate and key again for new connections. When they cannot be loaded
    // the current ones stay in use, one line is logged and false is returned.
    bool reloadTls();
    // The name this instance records as the owner of its usage reservations: host and port.
    const std::string &owner() const { return m_owner; }
    std::uint64_t upstreamConnectionsOpened() const;

private:
    class ActiveRequest;
    class ConnectionSlot;

    boost::asio::awaitable<void> acceptLoop();
    boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket socket, std::string peer,
                                         std::shared_ptr<ConnectionSlot> slot);
    template <class Stream>
    boost::asio::awaitable<void> serve(Stream &stream, const std::string &peer);
    boost::asio::awaitable<void> sweepLoop();
    boost::asio::awaitable<void> metricsLoop();
    boost::asio::awaitable<void> metricsSession(boost::asio::ip::tcp::socket socket);
    boost::asio::awaitable<bool> reserveBodyMemory(std::uint64_t bytes, std::chrono::steady_clock::time_point deadline);

    std::shared_ptr<ConnectionSlot> admitConnection(const std::string &peer);
    bool isTrustedProxy(const std::string &address) const;
    std::string clientOf(const std::string &peer, const std::string &forwardedFor) const;
    std::shared_ptr<boost::asio::ssl::context> loadTls() const;
    std::shared_ptr<boost::asio::ssl::context> currentTls() const;
    void record(const RequestLogEntry &entry);

    ServerSettings m_settings;
    std::shared_ptr<const Clock> m_clock;
    RequestLogger m_logger;
    std::string m_owner;

    std::unique_ptr<ServerMetrics> m_metrics;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<DeviceRegistry> m_devices;
    std::unique_ptr<UsageLedger> m_ledger;
    std::unique_ptr<RegistrationLimiter> m_limiter;
    std::unique_ptr<UpstreamClient> m_upstream;
    std::unique_ptr<ApiHandler> m_handler;
    std::unique_ptr<boost::asio::thread_pool> m_storage;

    mutable std::mutex m_tlsMutex;
    std::shared_ptr<boost::asio::ssl::context> m_tls;

    std::mutex m_connectionsMutex;
    std::map<std::string, unsigned> m_connectionsPerAddress;
    unsigned m_connections = 0;
    unsigned m_connectionLimit = 0;
    std::atomic<std::uint64_t> m_bodyMemory{0};

    std::vector<std::unique_ptr<boost::asio::io_context>> m_contexts;
    std::size_t m_nextContext = 0; // touched only by the accept loop
    std::unique_ptr<boost::asio::ip::tcp::acceptor> m_acceptor;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> m_metricsAcceptor;
    std::vector<std::thread> m_threads;
    std::uint16_t m_port = 0;
    std::uint16_t m_metricsPort = 0;

    std::atomic<bool> m_started{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_shutDown{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_activeRequests{0};
    std::mutex m_drainMutex;
    std::condition_variable m_drained;
};

} // namespace kavelo
