#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavelo {

// A loopback stand-in for an OpenAI-compatible model endpoint: answers POST
// <anything>/chat/completions with a recorded completion, or misbehaves on request (error status,
// garbage, a closed connection, delay). Runs its own threads; safe to reconfigure between requests.
class FakeUpstream
{
public:
    enum class Behaviour {
        complete,        // 200 with the recorded completion
        status,          // the configured status with a small JSON error body
        garbageBody,     // 200 with a body that is not a chat completion
        notHttp,         // bytes that are not HTTP at all
        closeConnection, // close without answering
        alternate,       // complete and status (500) by turns, starting with complete
    };

    // With certificate and key files the endpoint speaks HTTPS.
    explicit FakeUpstream(const std::string &certFile = {}, const std::string &keyFile = {});
    ~FakeUpstream();

    FakeUpstream(const FakeUpstream &) = delete;
    FakeUpstream &operator=(const FakeUpstream &) = delete;

    std::uint16_t port() const;
    // "<scheme>://<host>:<port>/v1"
    std::string baseUrl(const std::string &host = "127.0.0.1") const;

    void setBehaviour(Behaviour behaviour, unsigned status = 500);
    void setDelay(std::chrono::milliseconds delay);
    void setCompletion(std::string body);

    int requestCount() const;
    std::string lastBody() const;
    std::string lastAuthorization() const;
    std::string lastTarget() const;

    static std::string recordedCompletion();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::vector<std::thread> m_threads;
};

} // namespace kavelo
