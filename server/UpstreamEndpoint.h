#pragma once

#include <string>
#include <string_view>

namespace kavelo {

// The base URL of an OpenAI-compatible API ("https://api.example.com/v1"), split into what a
// connection needs. Only http and https without user info, query or fragment are accepted.
class UpstreamEndpoint
{
public:
    static UpstreamEndpoint parse(std::string_view url); // throws SettingsError

    bool usesTls() const { return m_tls; }
    const std::string &host() const { return m_host; }
    const std::string &port() const { return m_port; }
    // Host header value: the host, with the port when it is not the scheme's default.
    std::string hostHeader() const;
    // "<base path>/chat/completions"
    std::string chatCompletionsTarget() const;
    // "<base path>/models", the cheap request a readiness probe sends
    std::string modelsTarget() const;
    // 127.0.0.0/8, ::1 or "localhost": the only places plain http may go.
    bool isLoopback() const;

private:
    bool m_tls = true;
    std::string m_host;
    std::string m_port;
    std::string m_basePath;
};

} // namespace kavelo
