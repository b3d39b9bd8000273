#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavelo {

// A device token "<publicId>.<secret>". The public id is a random UUID that stays with the device
// across renewals (the app shows it as the Device ID); the secret is 256 random bits in base64url,
// of which the server stores only a SHA-256.
class DeviceToken
{
public:
    DeviceToken(std::string publicId, std::string secret);

    static std::string newPublicId();
    static std::string newSecret();
    // Accepts exactly the shape newPublicId() and newSecret() produce; anything else is no token.
    static std::optional<DeviceToken> parse(std::string_view text);
    static std::string hashSecret(std::string_view secret);
    // Constant-time comparison of two hashes, so response timing tells nothing about the stored one.
    static bool hashesEqual(std::string_view a, std::string_view b);

    const std::string &publicId() const { return m_publicId; }
    const std::string &secret() const { return m_secret; }
    std::string text() const;

private:
    std::string m_publicId;
    std::string m_secret;
};

} // namespace kavelo
