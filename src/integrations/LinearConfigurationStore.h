#pragma once

#include "ai/catalog/LinearTeam.h"

#include <QString>

#include <optional>

namespace kavelo {

// The Linear connection: the user's API key and the default team. Half of it (only one part
// stored) reads as not configured. Synchronous.
class LinearConfigurationStore
{
public:
    virtual ~LinearConfigurationStore() = default;

    virtual std::optional<QString> apiKey() = 0;
    // None when nothing is stored or the stored data does not decode.
    virtual std::optional<LinearTeam> defaultTeam() = 0;
    // True only when both the key and the team are present.
    virtual bool isConfigured() = 0;

    virtual void saveAPIKey(const QString &apiKey) = 0;
    virtual void saveDefaultTeam(const LinearTeam &team) = 0;
    // Removes the key, then the team; fine when nothing is stored.
    virtual void clearConfiguration() = 0;
};

} // namespace kavelo
