#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kavelo {

struct TestResponse
{
    unsigned status = 0;   // 0 when no HTTP answer arrived
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
    std::string error;     // transport error text when status is 0

    std::string header(const std::string &lowerCaseName) const
    {
        const auto it = headers.find(lowerCaseName);
        return it == headers.end() ? std::string() : it->second;
    }
};

// A blocking HTTP/1.1 client for the server tests: one connection per request, plain or TLS
// (verified against the given CA file). Safe to use from many threads at once.
class TestHttpClient
{
public:
    // With a source address (any of 127.0.0.0/8) the connection comes from there, so a test can
    // play several client machines.
    explicit TestHttpClient(std::uint16_t port, std::string caFile = {}, std::string sourceAddress = {});

    TestResponse request(const std::string &method, const std::string &target, const std::string &body = {},
                         const std::map<std::string, std::string> &headers = {}) const;

    TestResponse registerDevice(const std::string &hardwareId) const;
    // Registers and returns the token (empty when registration failed).
    std::string newToken(const std::string &hardwareId) const;
    TestResponse usage(const std::string &token) const;
    TestResponse assist(const std::string &token, const std::string &body) const;

private:
    std::uint16_t m_port;
    std::string m_caFile;
    std::string m_sourceAddress;
};

} // namespace kavelo
