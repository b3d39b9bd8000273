#include "FakeUpstream.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <fstream>
#include <sstream>

namespace kavelo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
}

struct FakeUpstream::State
{
    asio::io_context ioc{2};
    tcp::acceptor acceptor{ioc};
    std::unique_ptr<asio::ssl::context> tls;

    mutable std::mutex mutex;
    Behaviour behaviour = Behaviour::complete;
    unsigned status = 500;
    std::chrono::milliseconds delay{0};
    std::string completion = FakeUpstream::recordedCompletion();
    int requests = 0;
    std::string lastBody;
    std::string lastAuthorization;
    std::string lastTarget;

    template <class Stream>
    asio::awaitable<void> serve(Stream &stream)
    {
        beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(256u << 20);
            auto [readError, n] = co_await http::async_read(stream, buffer, parser, kTuple);
            if (readError)
                co_return;
            auto request = parser.release();
            Behaviour mode;
            unsigned answerStatus;
            std::chrono::milliseconds wait;
            std::string body;
            {
                std::lock_guard lock(mutex);
                ++requests;
                lastBody = request.body();
                lastAuthorization = std::string(request[http::field::authorization]);
                lastTarget = std::string(request.target());
                mode = behaviour;
                if (mode == Behaviour::alternate)
                    mode = (requests % 2 == 1) ? Behaviour::complete : Behaviour::status;
                answerStatus = behaviour == Behaviour::alternate ? 500 : status;
                wait = delay;
                body = completion;
            }
            if (wait.count() > 0) {
                asio::steady_timer timer(co_await asio::this_coro::executor, wait);
                co_await timer.async_wait(kTuple);
            }
            switch (mode) {
            case Behaviour::closeConnection:
                co_return;
            case Behaviour::notHttp: {
                static const std::string junk = "this is not an HTTP answer\r\n\r\n";
                co_await asio::async_write(stream, asio::buffer(junk), kTuple);
                co_return;
            }
            default:
                break;
            }
            http::response<http::string_body> response{http::status::ok, request.version()};
            response.set(http::field::content_type, "application/json");
            if (mode == Behaviour::status) {
                response.result(answerStatus);
                response.body() = R"({"error":{"message":"upstream failure","type":"server_error"}})";
            } else if (mode == Behaviour::garbageBody) {
                response.body() = "<html>definitely not a completion</html>";
            } else {
                response.body() = body;
            }
            response.keep_alive(request.keep_alive());
            response.prepare_payload();
            auto [writeError, written] = co_await http::async_write(stream, response, kTuple);
            if (writeError || !response.keep_alive())
                co_return;
        }
    }

    asio::awaitable<void> session(tcp::socket socket)
    {
        if (tls) {
            beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
            auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, kTuple);
            if (!ec)
                co_await serve(stream);
        } else {
            beast::tcp_stream stream(std::move(socket));
            co_await serve(stream);
        }
    }

    // The coroutines hold the state by plain pointer: it owns the io_context their frames wait in,
    // so a shared one would keep itself alive past the fake's end (the frames still pending when the
    // io_context stops are destroyed with it, in ~State).
    asio::awaitable<void> acceptLoop()
    {
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(ioc), kTuple);
            if (ec)
                co_return;
            tcp::socket connection(std::move(socket));
            auto executor = connection.get_executor();
            asio::co_spawn(executor, [this, c = std::move(connection)]() mutable -> asio::awaitable<void> {
                co_await session(std::move(c));
            }, asio::detached);
        }
    }
};

FakeUpstream::FakeUpstream(const std::string &certFile, const std::string &keyFile)
    : m_state(std::make_shared<State>())
{
    if (!certFile.empty()) {
        m_state->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        m_state->tls->use_certificate_chain_file(certFile);
        m_state->tls->use_private_key_file(keyFile, asio::ssl::context::pem);
    }
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    m_state->acceptor.open(endpoint.protocol());
    m_state->acceptor.set_option(asio::socket_base::reuse_address(true));
    m_state->acceptor.bind(endpoint);
    m_state->acceptor.listen(asio::socket_base::max_listen_connections);
    asio::co_spawn(m_state->ioc, m_state->acceptLoop(), asio::detached);
    for (int i = 0; i < 2; ++i)
        m_threads.emplace_back([state = m_state] { state->ioc.run(); });
}

FakeUpstream::~FakeUpstream()
{
    m_state->ioc.stop();
    for (auto &thread : m_threads)
        thread.join();
    // Closed while its io_context still exists; the state (and the frames waiting in it) goes with
    // the last owner, which is now this object.
    m_state->acceptor.close();
}

std::uint16_t FakeUpstream::port() const
{
    return m_state->acceptor.local_endpoint().port();
}

std::string FakeUpstream::baseUrl(const std::string &host) const
{
    return std::string(m_state->tls ? "https://" : "http://") + host + ":" + std::to_string(port()) + "/v1";
}

void FakeUpstream::setBehaviour(Behaviour behaviour, unsigned status)
{
    std::lock_guard lock(m_state->mutex);
    m_state->behaviour = behaviour;
    m_state->status = status;
}

void FakeUpstream::setDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_state->mutex);
    m_state->delay = delay;
}

void FakeUpstream::setCompletion(std::string body)
{
    std::lock_guard lock(m_state->mutex);
    m_state->completion = std::move(body);
}

int FakeUpstream::requestCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

std::string FakeUpstream::lastBody() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastBody;
}

std::string FakeUpstream::lastAuthorization() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastAuthorization;
}

std::string FakeUpstream::lastTarget() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastTarget;
}

std::string FakeUpstream::recordedCompletion()
{
    std::ifstream file(KAVELO_SERVER_FIXTURES "/chat-completion.json", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace kavelo
