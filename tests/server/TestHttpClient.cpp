#include "TestHttpClient.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/json.hpp>

#include <algorithm>

namespace kavelo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

template <class Stream>
TestResponse exchange(Stream &stream, http::request<http::string_body> &request)
{
    TestResponse result;
    beast::error_code ec;
    http::write(stream, request, ec);
    // A server that rejects early may close while we still write; its answer can still be read.
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(512u << 20);
    beast::error_code readError;
    http::read(stream, buffer, parser, readError);
    if (readError) {
        result.error = (ec ? ec.message() + "; " : std::string()) + readError.message();
        return result;
    }
    auto response = parser.release();
    result.status = response.result_int();
    result.body = std::move(response.body());
    for (const auto &field : response) {
        std::string name(field.name_string());
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        result.headers[name] = std::string(field.value());
    }
    return result;
}

} // namespace

TestHttpClient::TestHttpClient(std::uint16_t port, std::string caFile, std::string sourceAddress)
    : m_port(port)
    , m_caFile(std::move(caFile))
    , m_sourceAddress(std::move(sourceAddress))
{
}

TestResponse TestHttpClient::request(const std::string &method, const std::string &target, const std::string &body,
                                     const std::map<std::string, std::string> &headers) const
{
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    beast::error_code ec;
    stream.expires_after(std::chrono::seconds(30));
    if (!m_sourceAddress.empty()) {
        stream.socket().open(tcp::v4(), ec);
        if (!ec)
            stream.socket().bind(tcp::endpoint(asio::ip::make_address(m_sourceAddress), 0), ec);
        if (ec)
            return TestResponse{0, {}, {}, ec.message()};
    }
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port), ec);
    if (ec)
        return TestResponse{0, {}, {}, ec.message()};

    http::request<http::string_body> request;
    request.method_string(method);
    request.target(target);
    request.version(11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(m_port));
    request.keep_alive(false);
    for (const auto &[name, value] : headers)
        request.set(name, value);
    if (!body.empty() || method == "POST") {
        if (request.find(http::field::content_type) == request.end())
            request.set(http::field::content_type, "application/json");
        request.body() = body;
        if (beast::iequals(request[http::field::transfer_encoding], "chunked"))
            request.chunked(true);
        else
            request.prepare_payload();
    }

    if (m_caFile.empty())
        return exchange(stream, request);

    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.load_verify_file(m_caFile);
    tls.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> secure(std::move(stream), tls);
    secure.set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
    secure.handshake(asio::ssl::stream_base::client, ec);
    if (ec)
        return TestResponse{0, {}, {}, ec.message()};
    return exchange(secure, request);
}

TestResponse TestHttpClient::registerDevice(const std::string &hardwareId) const
{
    boost::json::object body{{"hardwareId", hardwareId}};
    return request("POST", "/register", boost::json::serialize(body));
}

std::string TestHttpClient::newToken(const std::string &hardwareId) const
{
    const TestResponse response = registerDevice(hardwareId);
    if (response.status != 200)
        return {};
    boost::system::error_code ec;
    const auto document = boost::json::parse(response.body, ec);
    if (ec || !document.is_object())
        return {};
    const auto *token = document.get_object().if_contains("deviceToken");
    return token && token->is_string() ? std::string(token->get_string()) : std::string();
}

TestResponse TestHttpClient::usage(const std::string &token) const
{
    return request("GET", "/usage", {}, {{"Authorization", "Bearer " + token}});
}

TestResponse TestHttpClient::assist(const std::string &token, const std::string &body) const
{
    return request("POST", "/assist", body, {{"Authorization", "Bearer " + token}});
}

} // namespace kavelo
