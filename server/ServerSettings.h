#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kavelo {

// Everything the server is configured with. Each documented setting can come from the command
// line, the environment or a config file, in that order of precedence; the timeouts below the
// line are fixed for users and exist as fields so tests can shorten them.
struct ServerSettings
{
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = 8787;
    std::string database;                  // SQLite path or postgresql:// URL
    std::string upstreamUrl;               // OpenAI-compatible base URL
    std::string upstreamKey;
    std::string upstreamCaFile;            // extra trusted CA for the upstream, beside the system store
    std::map<std::string, std::string> modelMap;
    std::chrono::milliseconds upstreamTimeout{55000}; // under the app's 60 s, so it sees our 502
    std::int64_t actionsLimit = 50;
    std::int64_t selectionsLimit = 500;
    std::uint64_t maxBody = 32ull << 20;
    std::int64_t registerRate = 30;        // per minute per client address; 0 = unlimited
    std::string tlsCert;
    std::string tlsKey;
    unsigned threads = 0;                  // 0 = one per CPU
    std::int64_t maxTokens = 4096;         // answer length cap sent to the upstream
    std::vector<std::string> trustedProxies; // peers whose X-Forwarded-For names the client
    unsigned maxConnections = 1024;        // open client connections in total
    unsigned maxConnectionsPerAddress = 32;
    std::uint64_t bodyMemory = 256ull << 20; // request bodies held in memory at once
    std::string metricsHost;               // metrics listener; empty = none
    std::uint16_t metricsPort = 0;

    std::chrono::milliseconds headerTimeout{15000}; // also the keep-alive idle time
    std::chrono::milliseconds bodyTimeout{60000};
    std::chrono::milliseconds storageTimeout{5000}; // lock wait or statement time before a 503
    std::chrono::milliseconds sweepInterval{5000};  // how often expired usage reservations are settled

    using Environment = std::function<const char *(const char *)>;

    // Throws SettingsError. "--help" is not handled here (main checks for it first).
    static ServerSettings parse(const std::vector<std::string> &arguments, const Environment &environment);
    static std::string helpText();
    static std::string defaultDatabasePath(const Environment &environment);
    static std::map<std::string, std::string> parseModelMap(const std::string &text);
    static std::string version();
};

} // namespace kavelo
