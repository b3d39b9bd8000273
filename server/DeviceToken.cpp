/*
 * Makes, parses and checks device tokens with OpenSSL. Random bytes become a UUID-shaped public id
 * and a base64url secret, and parse accepts only text of exactly that shape. Secrets are stored
 * and compared as hex SHA-256 digests, compared in constant time. Token text is the public id, a
 * dot, and the secret.
 */
#include "server/DeviceToken.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

namespace kavelo {

namespace {

// 16 bytes as 32 hex digits plus 4 dashes.
constexpr std::size_t kPublicIdLength = 36;
constexpr std::size_t kSecretLength = 43; // 32 bytes in unpadded base64url

// Throws instead of returning bytes when OpenSSL's generator reports failure.
template <std::size_t N>
std::array<unsigned char, N> randomBytes()
{
    std::array<unsigned char, N> bytes{};
    if (RAND_bytes(bytes.data(), int(N)) != 1)
        throw std::runtime_error("random generator failed");
    return bytes;
}

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isBase64Url(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

DeviceToken::DeviceToken(std::string publicId, std::string secret)
    : m_publicId(std::move(publicId))
    , m_secret(std::move(secret))
{
}

std::string DeviceToken::newPublicId()
{
    auto bytes = randomBytes<16>();
    bytes[6] = (bytes[6] & 0x0f) | 0x40; // version 4
    bytes[8] = (bytes[8] & 0x3f) | 0x80; // RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(kPublicIdLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, which puts them at text positions 8, 13, 18 and
        // 23, the positions parse checks.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

std::string DeviceToken::newSecret()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const auto bytes = randomBytes<32>();
    std::string text;
    text.reserve(kSecretLength);
    std::uint32_t buffer = 0;
    int bits = 0;
    // Bits enter 8 at a time and leave 6 at a time; only the low bits are read, so the buffer
    // wrapping as it shifts does no harm. 32 bytes give 42 full characters with 4 bits left over.
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text.push_back(alphabet[(buffer >> bits) & 0x3f]);
        }
    }
    // The last 4 bits are padded with 2 zero bits into a 43rd character, matching kSecretLength.
    if (bits > 0)
        text.push_back(alphabet[(buffer << (6 - bits)) & 0x3f]);
    return text;
}

std::optional<DeviceToken> DeviceToken::parse(std::string_view text)
{
    // Total length must be 36 + 1 + 43 = 80, with the dot at index 36.
    if (text.size() != kPublicIdLength + 1 + kSecretLength || text[kPublicIdLength] != '.')
        return std::nullopt;
    const auto publicId = text.substr(0, kPublicIdLength);
    const auto secret = text.substr(kPublicIdLength + 1);
    for (std::size_t i = 0; i < publicId.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Only lowercase hex is accepted, so an upper-case copy of an id is no token.
        if (dash ? publicId[i] != '-' : !isLowerHex(publicId[i]))
            return std::nullopt;
    }
    for (char c : secret) {
        if (!isBase64Url(c))
            return std::nullopt;
    }
    return DeviceToken(std::string(publicId), std::string(secret));
}

std::string DeviceToken::hashSecret(std::string_view secret)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(secret.data()), secret.size(), digest);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // Yields 64 lowercase hex characters, the form hashesEqual compares.
    text.reserve(2 * SHA256_DIGEST_LENGTH);
    for (unsigned char byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

bool DeviceToken::hashesEqual(std::string_view a, std::string_view b)
{
    // Different lengths return at once; equal lengths are compared in full whatever the content.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string DeviceToken::text() const
{
    return m_publicId + "." + m_secret;
}

} // namespace kavelo
