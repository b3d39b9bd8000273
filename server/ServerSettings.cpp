#include "server/ServerSettings.h"

#include "server/SettingsError.h"
#include "server/UpstreamEndpoint.h"

#include <algorithm>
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
};

std::string trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::int64_t parseCount(const std::string &name, const std::string &text, std::int64_t maximum)
{
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > maximum)
        throw SettingsError("--" + name + " must be a whole number from 0 to " + std::to_string(maximum));
    return value;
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
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const std::string text = trim(line);
        if (text.empty() || text.front() == '#')
            continue;
        const auto equals = text.find('=');
        const std::string key = trim(text.substr(0, equals));
        if (equals == std::string::npos || !findOption(key) || key == "config")
            throw SettingsError(path + ":" + std::to_string(number) + ": expected <setting> = <value>");
        values[key] = trim(text.substr(equals + 1));
    }
}

} // namespace

std::map<std::string, std::string> ServerSettings::parseModelMap(const std::string &text)
{
    std::map<std::string, std::string> map;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = std::min(text.find(',', start), text.size());
        const std::string entry = trim(std::string_view(text).substr(start, comma - start));
        start = comma + 1;
        if (entry.empty())
            continue;
        const auto equals = entry.find('=');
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
    auto value = [&values](const char *name) -> const std::string * {
        const auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    };

    if (const auto *listen = value("listen")) {
        const auto colon = listen->rfind(':');
        if (colon == std::string::npos || colon == 0)
            throw SettingsError("--listen must be <address>:<port>, e.g. 127.0.0.1:8787");
        std::string host = listen->substr(0, colon);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        settings.listenHost = host;
        settings.listenPort = std::uint16_t(parseCount("listen", listen->substr(colon + 1), 65535));
    }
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
    if (settings.tlsCert.empty() != settings.tlsKey.empty())
        throw SettingsError("--tls-cert and --tls-key go together");
    if (const auto *threads = value("threads"))
        settings.threads = unsigned(parseCount("threads", *threads, 256));
    return settings;
}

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
  --help                    show this text

Months are UTC calendar months. One log line per request goes to standard output.
SIGTERM or SIGINT stops accepting connections, lets running requests finish, then exits.
)";
}

} // namespace kavelo
