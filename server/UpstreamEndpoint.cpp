/*
 * Parses an upstream base URL into TLS flag, host, port and base path, throwing SettingsError on
 * anything outside plain http or https URLs. The remaining methods derive what a request needs
 * from those fields: the Host header, the two request targets, and whether the host is loopback.
 */
#include "server/UpstreamEndpoint.h"

#include "server/SettingsError.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>

namespace kavelo {

UpstreamEndpoint UpstreamEndpoint::parse(std::string_view url)
{
    UpstreamEndpoint endpoint;
    std::string_view rest;
    if (url.starts_with("https://")) {
        endpoint.m_tls = true;
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        endpoint.m_tls = false;
        rest = url.substr(7);
    } else {
        throw SettingsError("upstream URL must start with https:// or http://");
    }
    // Checked on everything after the scheme, so these characters are refused in the path as well.
    if (rest.find_first_of("?#@ ") != std::string_view::npos)
        throw SettingsError("upstream URL must not contain user info, a query or a fragment");

    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    while (path.ends_with('/'))
        path.remove_suffix(1);

    std::string_view host;
    std::string_view port;
    // Bracketed IPv6: "[::1]:8080" gives host "::1" and port "8080"; the brackets are not stored.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            throw SettingsError("upstream URL has an unterminated IPv6 address");
        host = authority.substr(1, close - 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(':'))
                throw SettingsError("upstream URL has a malformed port");
            port = after.substr(1);
        }
    } else {
        // The last colon separates the port. With no colon, substr(0, npos) keeps the whole
        // authority as the host. "h:" leaves an empty port, which later takes the default.
        const auto colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos)
            port = authority.substr(colon + 1);
    }
    if (host.empty())
        throw SettingsError("upstream URL has no host");
    // The length check runs before stoul so the conversion cannot overflow. "99999" passes the
    // digit check but is over 65535; "0" is refused too.
    if (!port.empty()
        && (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })
            || std::stoul(std::string(port)) == 0 || std::stoul(std::string(port)) > 65535))
        throw SettingsError("upstream URL has a malformed port");

    endpoint.m_host = std::string(host);
    endpoint.m_port = port.empty() ? (endpoint.m_tls ? "443" : "80") : std::string(port);
    endpoint.m_basePath = std::string(path);
    return endpoint;
}

std::string UpstreamEndpoint::hostHeader() const
{
    // A stored host containing a colon can only be an IPv6 literal, so it gets its brackets back.
    const bool ipv6 = m_host.find(':') != std::string::npos;
    std::string header = ipv6 ? "[" + m_host + "]" : m_host;
    if (m_port != (m_tls ? "443" : "80"))
        header += ":" + m_port;
    return header;
}

std::string UpstreamEndpoint::chatCompletionsTarget() const
{
    return m_basePath + "/chat/completions";
}

std::string UpstreamEndpoint::modelsTarget() const
{
    return m_basePath + "/models";
}

bool UpstreamEndpoint::isLoopback() const
{
    // Only the exact name "localhost" is treated as loopback without parsing; every other host
    // must be a loopback IP literal.
    if (m_host == "localhost")
        return true;
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(m_host, ec);
    return !ec && address.is_loopback();
}

} // namespace kavelo
