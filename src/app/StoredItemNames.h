#pragma once

#include <QString>

namespace kavelo {

// The names under which Kavelo keeps the user's secrets and choices: the keyring items (device
// token, Linear key) and the settings key of the Linear team. Shared by the composition root and
// `kavelo --reset`, which removes them.
struct StoredItemNames
{
    // The backend's device token (keyring).
    static QString deviceToken() { return QStringLiteral("pebvti-ydrpvh-jpgkl"); }
    // The Linear personal API key (keyring).
    static QString linearApiKey() { return QStringLiteral("linear-api-key"); }
    // The Linear team new issues go to (settings).
    static QString linearDefaultTeam() { return QStringLiteral("linear-default-team"); }
};

} // namespace kavelo
