/*
 * Turns CodePass and CodeFound records into the space-separated lines of the helper protocol and
 * parses them back. Each fromLine splits the line with fields(), checks the field count and
 * leading keyword, then converts every field with number() or flag(), so a single malformed field
 * makes the whole line nullopt instead of a partial record. CodeFound carries its payload as
 * lowercase hex, so spaces, newlines or any other bytes in a code cannot break the line format.
 */
#include "platform/vision/CodePassWire.h"

#include <charconv>
#include <vector>

namespace kavelo {

namespace {

// Splits on single spaces, skipping runs of them, so leading, trailing or doubled spaces never
// produce empty fields.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        const size_t end = line.find(' ', at);
        const size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > at)
            out.push_back(line.substr(at, stop - at));
        at = stop;
    }
    return out;
}

bool number(std::string_view text, int &value)
{
    // from_chars must consume the whole text: "12x" or an empty field fails, and it takes no
    // leading '+' or whitespace.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool flag(std::string_view text, bool &value)
{
    // Only the exact texts "0" and "1" are flags; "true" or "01" reject the line.
    if (text != "0" && text != "1")
        return false;
    value = text == "1";
    return true;
}

int hexDigit(char c)
{
    // Lowercase only, matching the digits CodeFound::toLine writes; "4A" is rejected.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string CodePass::toLine() const
{
    // The formats enum is sent as its own character, e.g. "pass 3 m", so fromLine can check it
    // against the three enum values.
    std::string line = "pass " + std::to_string(index) + ' ' + char(formats);
    for (const int value : {x, y, width, height, int(inverted), int(transposed), scaleX, scaleY, int(removeBearers), region, int(thorough)})
        line += ' ' + std::to_string(value);
    return line;
}

std::optional<CodePass> CodePass::fromLine(std::string_view line)
{
    const std::vector<std::string_view> f = fields(line);
    // Fourteen fields: the keyword, index, formats and the eleven values written by toLine's loop.
    if (f.size() != 14 || f[0] != "pass" || f[2].size() != 1)
        return std::nullopt;
    CodePass pass;
    const char formats = f[2][0];
    if (formats != char(Formats::all) && formats != char(Formats::matrix) && formats != char(Formats::linear))
        return std::nullopt;
    pass.formats = Formats(formats);
    if (!number(f[1], pass.index) || !number(f[3], pass.x) || !number(f[4], pass.y) || !number(f[5], pass.width)
        || !number(f[6], pass.height) || !flag(f[7], pass.inverted) || !flag(f[8], pass.transposed)
        || !number(f[9], pass.scaleX) || !number(f[10], pass.scaleY) || !flag(f[11], pass.removeBearers)
        || !number(f[12], pass.region) || !flag(f[13], pass.thorough))
        return std::nullopt;
    // Scales stay within 1 to 8 and region -1 means no region; anything else is refused rather
    // than clamped.
    if (pass.index < 0 || pass.x < 0 || pass.y < 0 || pass.width < 1 || pass.height < 1 || pass.scaleX < 1
        || pass.scaleX > 8 || pass.scaleY < 1 || pass.scaleY > 8 || pass.region < -1)
        return std::nullopt;
    return pass;
}

std::string CodeFound::toLine() const
{
    static const char digits[] = "0123456789abcdef";
    std::string line = "code " + std::to_string(pass);
    for (const int value : corners)
        line += ' ' + std::to_string(value);
    line += ' ';
    // Each byte becomes two hex digits, high nibble first: payload "A" (0x41) is written as "41".
    for (const unsigned char c : payload) {
        line += digits[c >> 4];
        line += digits[c & 15];
    }
    return line;
}

std::optional<CodeFound> CodeFound::fromLine(std::string_view line)
{
    // An empty payload leaves a trailing space, which fields() drops, giving 10 fields.
    const std::vector<std::string_view> f = fields(line);
    // An empty payload leaves the last field out.
    if ((f.size() != 10 && f.size() != 11) || f[0] != "code")
        return std::nullopt;
    CodeFound found;
    if (!number(f[1], found.pass))
        return std::nullopt;
    for (size_t i = 0; i < 8; ++i) {
        if (!number(f[2 + i], found.corners[i]))
            return std::nullopt;
    }
    if (f.size() == 11) {
        const std::string_view hex = f[10];
        // An odd length cannot be whole bytes, so the line is refused.
        if (hex.size() % 2 != 0)
            return std::nullopt;
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int high = hexDigit(hex[i]);
            const int low = hexDigit(hex[i + 1]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // Rebuilds the byte, e.g. '4' and '1' give 4 * 16 + 1 = 65.
            found.payload += char(high * 16 + low);
        }
    }
    return found;
}

} // namespace kavelo
