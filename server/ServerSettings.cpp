/*
 * Turns command-line arguments, environment variables and an optional config file into a
 * ServerSettings, throwing SettingsError on the first unusable value. parse first gathers raw
 * strings into one name-to-value map, writing the file, then the environment, then the command
 * line, so later sources overwrite earlier ones. It then converts each given setting into its
 * field with range checks and checks some settings against each other. kOptions is the one list of
 * names accepted from all three sources.
 */
#include "server/ServerSettings.h"

#include "server/SettingsError.h"
#include "server/UpstreamEndpoint.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <tuple>
#include <charconv>
#include <fstream>
#include <set>

namespace kavelo {

namespace {

struct Option
{
    const char *name;        // command-line name without dashes, also the config-file key
    const char *environment; // environment variable
};

// A name missing from this table is rejected on the command line and in the file, and it is never
// read from the environment. A new setting also needs its conversion in parse. "config" is
// honoured only from the command line or its variable.
const Option kOptions[] = {
    {"config", "KAVELO_CONFIG"},
    {"listen", "KAVELO_LISTEN"},
    {"database", "KAVELO_DATABASE"},
    {"upstream-url", "KAVELO_UPSTREAM_URL"},
    {"upstream-key", "KAVELO_UPSTREAM_KEY"},
    {"upstream-ca", "KAVELO_UPSTREAM_CA"},
    {"upstream-timeout", "KAVELO_UPSTREAM_TIMEOUT"},
    {"model-map", "KAVELO_MODEL_MAP"},
    {"actions-limit", "KAVELO_ACTIONS_LIMIT"},
    {"selections-limit", "KAVELO_SELECTIONS_LIMIT"},
    {"max-body", "KAVELO_MAX_BODY"},
    {"register-rate", "KAVELO_REGISTER_RATE"},
    {"tls-cert", "KAVELO_TLS_CERT"},
    {"tls-key", "KAVELO_TLS_KEY"},
    {"threads", "KAVELO_THREADS"},
    {"max-tokens", "KAVELO_MAX_TOKENS"},
    {"trusted-proxy", "KAVELO_TRUSTED_PROXY"},
    {"max-connections", "KAVELO_MAX_CONNECTIONS"},
    {"max-connections-per-address", "KAVELO_MAX_CONNECTIONS_PER_ADDRESS"},
    {"max-body-memory", "KAVELO_MAX_BODY_MEMORY"},
    {"metrics-listen", "KAVELO_METRICS_LISTEN"},
};

std::string trim(std::string_view text)
{
    // Input made only of spaces, tabs and line ends gives an empty string; otherwise both ends are
    // stripped, so "  a b \r\n" becomes "a b".
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::int64_t parseCount(const std::string &name, const std::string &text, std::int64_t maximum)
{
    std::int64_t value = 0;
    // from_chars takes no leading whitespace or '+', and the end check rejects trailing text. So
    // "12" passes, while " 12", "+12", "12s" and the empty string fail. Too many digits set ec,
    // and "-1" parses but fails the sign test. The message says --name even for a value from the
    // environment or the file.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > maximum)
        throw SettingsError("--" + name + " must be a whole number from 0 to " + std::to_string(maximum));
    return value;
}

// "<address>:<port>" with an optional [] around an IPv6 address.
std::pair<std::string, std::uint16_t> parseListen(const std::string &name, const std::string &text)
{
    // The last colon splits host from port, so "[::1]:8787" gives host "::1" and port 8787.
    // ":8787" is refused, an empty port fails in parseCount, and the host is not checked here.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw SettingsError("--" + name + " must be <address>:<port>, e.g. 127.0.0.1:8787");
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return {host, std::uint16_t(parseCount(name, text.substr(colon + 1), 65535))};
}

const Option *findOption(std::string_view name)
{
    for (const auto &option : kOptions) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

void readConfigFile(const std::string &path, std::map<std::string, std::string> &values)
{
    std::ifstream file(path);
    if (!file)
        throw SettingsError("cannot read config file " + path);
    std::string line;
    // number counts every line read, blank and comment lines included, so an error names the
    // file's real line.
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const std::string text = trim(line);
        if (text.empty() || text.front() == '#')
            continue;
        const auto equals = text.find('=');
        const std::string key = trim(text.substr(0, equals));
        // Without '=', substr(0, npos) takes the whole line as the key, but the npos test still
        // rejects it. "config" is refused so a file cannot name another file.
        if (equals == std::string::npos || !findOption(key) || key == "config")
            throw SettingsError(path + ":" + std::to_string(number) + ": expected <setting> = <value>");
        // A repeated key keeps its last value. An empty value such as "listen =" is stored here
        // and judged later in parse.
        values[key] = trim(text.substr(equals + 1));
    }
}

} // namespace

std::map<std::string, std::string> ServerSettings::parseModelMap(const std::string &text)
{
    std::map<std::string, std::string> map;
    std::size_t start = 0;
    // The loop runs while start <= size, so the text after the last comma is still read. With no
    // comma left, comma becomes the size and start moves past the end. Example: "a=b,,c=d" yields
    // {a: b, c: d} with the empty middle entry skipped, and empty text yields an empty map.
    while (start <= text.size()) {
        const auto comma = std::min(text.find(',', start), text.size());
        const std::string entry = trim(std::string_view(text).substr(start, comma - start));
        start = comma + 1;
        if (entry.empty())
            continue;
        const auto equals = entry.find('=');
        // Only the first '=' splits, so "x=y=z" maps x to "y=z". A missing '=' or an empty side
        // throws, and a repeated requested name keeps its last target.
        const std::string from = equals == std::string::npos ? std::string() : trim(entry.substr(0, equals));
        const std::string to = equals == std::string::npos ? std::string() : trim(entry.substr(equals + 1));
        if (from.empty() || to.empty())
            throw SettingsError("--model-map entries must look like requested=served, separated by commas");
        map[from] = to;
    }
    return map;
}

std::string ServerSettings::defaultDatabasePath(const Environment &environment)
{
    std::string base;
    // XDG_DATA_HOME counts only when it starts with '/'. Otherwise HOME=/home/u gives
    // /home/u/.local/share/kavelo-server/kavelo-server.sqlite3, and with neither the path is
    // relative to the working directory.
    if (const char *data = environment("XDG_DATA_HOME"); data && *data == '/')
        base = data;
    else if (const char *home = environment("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = ".";
    return base + "/kavelo-server/kavelo-server.sqlite3";
}

ServerSettings ServerSettings::parse(const std::vector<std::string> &arguments, const Environment &environment)
{
    std::map<std::string, std::string> fromCommandLine;
    // An option is either "--name=value" or "--name value". In the second form the next argument
    // is the value even if it starts with "--". A repeated option keeps its last value.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (!argument.starts_with("--"))
            throw SettingsError("unexpected argument " + argument + " (see --help)");
        std::string name = argument.substr(2);
        std::string value;
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        } else {
            if (i + 1 >= arguments.size())
                throw SettingsError("--" + name + " needs a value");
            value = arguments[++i];
        }
        if (!findOption(name))
            throw SettingsError("unknown option --" + name + " (see --help)");
        fromCommandLine[name] = value;
    }

    // Precedence: command line, then environment, then config file.
    std::map<std::string, std::string> values;
    // The file cannot set its own path, so it comes from the command line or KAVELO_CONFIG. An
    // empty environment variable counts as unset everywhere below, but an empty command-line value
    // is kept and then checked.
    std::string configPath;
    if (auto it = fromCommandLine.find("config"); it != fromCommandLine.end())
        configPath = it->second;
    else if (const char *env = environment("KAVELO_CONFIG"); env && *env)
        configPath = env;
    if (!configPath.empty())
        readConfigFile(configPath, values);
    for (const auto &option : kOptions) {
        if (const char *env = environment(option.environment); env && *env)
            values[option.name] = env;
    }
    for (const auto &[name, value] : fromCommandLine)
        values[name] = value;

    ServerSettings settings;
    // Gives a pointer into values, or nullptr when no source named the setting, so each field
    // keeps its default unless supplied.
    auto value = [&values](const char *name) -> const std::string * {
        const auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    };

    if (const auto *listen = value("listen"))
        std::tie(settings.listenHost, settings.listenPort) = parseListen("listen", *listen);
    // An empty metrics-listen, possible from the command line or the file, leaves the metrics
    // listener off instead of failing in parseListen.
    if (const auto *listen = value("metrics-listen"); listen && !listen->empty())
        std::tie(settings.metricsHost, settings.metricsPort) = parseListen("metrics-listen", *listen);
    settings.database = value("database") ? *value("database") : defaultDatabasePath(environment);
    if (const auto *url = value("upstream-url")) {
        settings.upstreamUrl = *url;
        const auto endpoint = UpstreamEndpoint::parse(*url);
        // An API key and the users' screenshots must not cross a network in clear text.
        if (!endpoint.usesTls() && !endpoint.isLoopback())
            throw SettingsError("plain http is only allowed for a loopback upstream; use https://");
    }
    if (const auto *key = value("upstream-key"))
        settings.upstreamKey = *key;
    if (const auto *ca = value("upstream-ca"))
        settings.upstreamCaFile = *ca;
    if (const auto *seconds = value("upstream-timeout")) {
        // Whole seconds from 1 to 3600 are stored in a millisecond field, so 30 becomes 30000 ms.
        const auto parsed = parseCount("upstream-timeout", *seconds, 3600);
        if (parsed == 0)
            throw SettingsError("--upstream-timeout must be at least 1 second");
        settings.upstreamTimeout = std::chrono::seconds(parsed);
    }
    if (const auto *map = value("model-map"))
        settings.modelMap = parseModelMap(*map);
    if (const auto *limit = value("actions-limit"))
        settings.actionsLimit = parseCount("actions-limit", *limit, 1'000'000'000'000);
    if (const auto *limit = value("selections-limit"))
        settings.selectionsLimit = parseCount("selections-limit", *limit, 1'000'000'000'000);
    if (const auto *bytes = value("max-body")) {
        // The cap is 2^40 and 0 is refused below, so the range is 1 byte to 1 TiB.
        settings.maxBody = std::uint64_t(parseCount("max-body", *bytes, std::int64_t(1) << 40));
        if (settings.maxBody == 0)
            throw SettingsError("--max-body must be at least 1 byte");
    }
    if (const auto *rate = value("register-rate"))
        settings.registerRate = parseCount("register-rate", *rate, 1'000'000'000);
    if (const auto *cert = value("tls-cert"))
        settings.tlsCert = *cert;
    if (const auto *key = value("tls-key"))
        settings.tlsKey = *key;
    // A given but empty value counts as unset here, so both files must be named or neither.
    if (settings.tlsCert.empty() != settings.tlsKey.empty())
        throw SettingsError("--tls-cert and --tls-key go together");
    if (const auto *threads = value("threads"))
        settings.threads = unsigned(parseCount("threads", *threads, 256));
    if (const auto *tokens = value("max-tokens")) {
        settings.maxTokens = parseCount("max-tokens", *tokens, 1'000'000);
        if (settings.maxTokens == 0)
            throw SettingsError("--max-tokens must be at least 1");
    }
    if (const auto *proxies = value("trusted-proxy")) {
        std::size_t start = 0;
        // Entries are split on commas as in parseModelMap, with empty entries skipped.
        while (start <= proxies->size()) {
            const auto comma = std::min(proxies->find(',', start), proxies->size());
            const std::string entry = trim(std::string_view(*proxies).substr(start, comma - start));
            start = comma + 1;
            if (entry.empty())
                continue;
            boost::system::error_code ec;
            // Only numeric IPv4 or IPv6 text parses, so a hostname throws. Storing to_string
            // output rather than the entry gives one spelling per address: "0:0::1" is kept as
            // "::1". Duplicates are kept.
            const auto address = boost::asio::ip::make_address(entry, ec);
            if (ec)
                throw SettingsError("--trusted-proxy takes IP addresses separated by commas, not " + entry);
            // Peers are compared in their IPv4 form when they come over an IPv4-mapped address.
            if (address.is_v6() && address.to_v6().is_v4_mapped())
                settings.trustedProxies.push_back(
                    boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).to_string());
            else
                settings.trustedProxies.push_back(address.to_string());
        }
    }
    if (const auto *count = value("max-connections")) {
        // Both connection limits run from 1 to 1000000, which fits unsigned, so the casts keep the
        // value.
        settings.maxConnections = unsigned(parseCount("max-connections", *count, 1'000'000));
        if (settings.maxConnections == 0)
            throw SettingsError("--max-connections must be at least 1");
    }
    if (const auto *count = value("max-connections-per-address")) {
        settings.maxConnectionsPerAddress = unsigned(parseCount("max-connections-per-address", *count, 1'000'000));
        if (settings.maxConnectionsPerAddress == 0)
            throw SettingsError("--max-connections-per-address must be at least 1");
    }
    if (const auto *bytes = value("max-body-memory"))
        settings.bodyMemory = std::uint64_t(parseCount("max-body-memory", *bytes, std::int64_t(1) << 42));
    // This runs after both values are final, defaults included. --max-body 536870912 with the
    // default body memory of 268435456 is refused, since one largest body would exceed the shared
    // budget.
    if (settings.bodyMemory < settings.maxBody)
        throw SettingsError("--max-body-memory must be at least --max-body");
    return settings;
}

// The text is kept by hand, so a setting added to kOptions must also be described here.
std::string ServerSettings::helpText()
{
    return R"(Usage: kavelo-server [options]

The Kavelo backend: device registration (POST /register), the chat-completion proxy to an
OpenAI-compatible model endpoint (POST /assist) and the monthly usage meter (GET /usage).

Each option can also be set by the environment variable in brackets or, as "name = value"
lines, in a config file. The command line wins over the environment, which wins over the file.

  --config FILE             [KAVELO_CONFIG] read settings from FILE (keep it private: it may
                            hold the upstream key)
  --listen ADDR:PORT        [KAVELO_LISTEN] address to serve on (default 127.0.0.1:8787)
  --database PATH|URL       [KAVELO_DATABASE] SQLite file (default
                            $XDG_DATA_HOME/kavelo-server/kavelo-server.sqlite3) or a
                            postgresql:// URL; instances sharing one PostgreSQL act as one
  --upstream-url URL        [KAVELO_UPSTREAM_URL] OpenAI-compatible base URL such as
                            https://api.openai.com/v1; requests go to <URL>/chat/completions.
                            Plain http:// is accepted for loopback hosts only
  --upstream-key KEY        [KAVELO_UPSTREAM_KEY] API key sent to the upstream as a bearer token
                            (prefer the environment or the config file: the command line is
                            visible to other users)
  --upstream-ca FILE        [KAVELO_UPSTREAM_CA] extra CA certificate(s) to trust for the upstream
  --upstream-timeout SECS   [KAVELO_UPSTREAM_TIMEOUT] deadline of one upstream call (default 55)
  --model-map LIST          [KAVELO_MODEL_MAP] rename requested models, e.g.
                            gpt-4o=llava,gpt-4o-mini=llava
  --actions-limit N         [KAVELO_ACTIONS_LIMIT] smart actions per device per month (default 50)
  --selections-limit N      [KAVELO_SELECTIONS_LIMIT] action selections per device per month
                            (default 500)
  --max-body BYTES          [KAVELO_MAX_BODY] largest request body accepted (default 33554432)
  --register-rate N         [KAVELO_REGISTER_RATE] registrations per minute per client address
                            (default 30, 0 = unlimited)
  --tls-cert FILE           [KAVELO_TLS_CERT] serve HTTPS with this certificate chain (PEM)
  --tls-key FILE            [KAVELO_TLS_KEY] private key of the certificate (PEM)
  --threads N               [KAVELO_THREADS] worker threads (default: one per CPU)
  --max-tokens N            [KAVELO_MAX_TOKENS] longest answer asked of the model, in tokens
                            (default 4096)
  --trusted-proxy LIST      [KAVELO_TRUSTED_PROXY] IP addresses of reverse proxies, separated by
                            commas; only for these is the client address taken from
                            X-Forwarded-For
  --max-connections N       [KAVELO_MAX_CONNECTIONS] open client connections in total
                            (default 1024)
  --max-connections-per-address N
                            [KAVELO_MAX_CONNECTIONS_PER_ADDRESS] open connections per client
                            address (default 32; trusted proxies are not limited)
  --max-body-memory BYTES   [KAVELO_MAX_BODY_MEMORY] request bodies held in memory at once
                            (default 268435456); further uploads wait for room
  --metrics-listen ADDR:PORT
                            [KAVELO_METRICS_LISTEN] serve Prometheus metrics at /metrics on this
                            separate address (default: off)
  --version                 print the version
  --help                    show this text

Commands for the operator (same settings, above all --database):
  kavelo-server devices list               devices, their tokens, limits and this month's usage
  kavelo-server devices revoke ID          revoke a device (by the Device ID the app shows)
  kavelo-server devices reset-usage ID     set this month's usage of a device back to zero
  kavelo-server devices set-limit ID N     monthly smart actions of one device ("default" to
                                           go back to --actions-limit)

GET /healthz answers 200 while the process runs; GET /readyz answers 200 when the database and
the model endpoint answer, 503 otherwise. Months are UTC calendar months. One log line per
request goes to standard output. SIGTERM or SIGINT stops accepting connections, lets running
requests finish, then exits. SIGHUP reloads the TLS certificate and key.
)";
}

std::string ServerSettings::version()
{
    // KAVELO_SERVER_VERSION is not defined in this file, so the build or an included header must
    // supply it.
    return KAVELO_SERVER_VERSION;
}

} // namespace kavelo
