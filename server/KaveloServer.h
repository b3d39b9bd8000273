#pragma once

#include "server/RequestLogger.h"
#include "server/ServerSettings.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <condition_variable>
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
class UpstreamClient;
class UsageLedger;

// The HTTP(S) service: accepts connections, reads requests within the size and time limits,
// hands them to the ApiHandler and writes one log line per request. Each connection runs as a
// coroutine on one of several single-threaded io_contexts (one per worker thread), assigned in turn
// at accept. shutdown() stops accepting, lets
// requests in flight finish (their usage counts are committed or given back) and then stops.
class KaveloServer
{
public:
    // Without a clock the system clock is used; without a sink log lines go to standard output.
    explicit KaveloServer(ServerSettings settings, std::shared_ptr<const Clock> clock = {},
                          RequestLogger::Sink logSink = {});
    ~KaveloServer();

    KaveloServer(const KaveloServer &) = delete;
    KaveloServer &operator=(const KaveloServer &) = delete;

    // Opens and migrates the database, binds the listening socket and starts the threads.
    // Throws StorageError, SettingsError or a system error; nothing keeps running then.
    void start();
    // The bound port (useful with port 0).
    std::uint16_t port() const { return m_port; }
    // Blocking and idempotent; must not be called from a server thread.
    void shutdown();

private:
    class ActiveRequest;

    boost::asio::awaitable<void> acceptLoop();
    boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket socket);
    template <class Stream>
    boost::asio::awaitable<void> serve(Stream &stream, const std::string &client);

    ServerSettings m_settings;
    std::shared_ptr<const Clock> m_clock;
    RequestLogger m_logger;

    std::unique_ptr<Database> m_database;
    std::unique_ptr<DeviceRegistry> m_devices;
    std::unique_ptr<UsageLedger> m_ledger;
    std::unique_ptr<RegistrationLimiter> m_limiter;
    std::unique_ptr<UpstreamClient> m_upstream;
    std::unique_ptr<ApiHandler> m_handler;
    std::unique_ptr<boost::asio::ssl::context> m_tls;

    std::vector<std::unique_ptr<boost::asio::io_context>> m_contexts;
    std::size_t m_nextContext = 0; // touched only by the accept loop
    std::unique_ptr<boost::asio::ip::tcp::acceptor> m_acceptor;
    std::vector<std::thread> m_threads;
    std::uint16_t m_port = 0;

    std::atomic<bool> m_started{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_shutDown{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_activeRequests{0};
    std::mutex m_drainMutex;
    std::condition_variable m_drained;
};

} // namespace kavelo
