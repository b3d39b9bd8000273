#pragma once

#include <QString>

#include <optional>

namespace kavelo {

// String secrets (the backend device token, the Linear API key) in the secure credential store.
// Synchronous; failures never reach the caller.
class KeychainStore
{
public:
    virtual ~KeychainStore() = default;

    // Replaces any value under `key`. A failure is logged, not reported.
    virtual void saveValue(const QString &value, const QString &key) = 0;
    // None when there is no value or it cannot be read for any reason.
    virtual std::optional<QString> readValue(const QString &key) = 0;
    // Removes the value if there is one; the outcome is ignored.
    virtual void deleteValue(const QString &key) = 0;
};

} // namespace kavelo
