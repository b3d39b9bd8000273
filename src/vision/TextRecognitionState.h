#pragma once

#include "vision/TextRecognitionResult.h"

#include <optional>

namespace kavelo {

// Where recognition of one capture stands: it starts `recognizing` and moves once to `recognized`
// (with its result) or `failed`.
class TextRecognitionState
{
public:
    enum class Kind { recognizing, recognized, failed };

    static TextRecognitionState recognizing() { return TextRecognitionState(Kind::recognizing, {}); }
    static TextRecognitionState failed() { return TextRecognitionState(Kind::failed, {}); }
    static TextRecognitionState recognized(TextRecognitionResult result)
    {
        return TextRecognitionState(Kind::recognized, std::move(result));
    }

    Kind kind() const noexcept { return m_kind; }
    // The result when `recognized`, nothing otherwise.
    const std::optional<TextRecognitionResult> &result() const noexcept { return m_result; }

    friend bool operator==(const TextRecognitionState &, const TextRecognitionState &) = default;

private:
    TextRecognitionState(Kind kind, std::optional<TextRecognitionResult> result)
        : m_kind(kind)
        , m_result(std::move(result))
    {
    }

    Kind m_kind;
    std::optional<TextRecognitionResult> m_result;
};

} // namespace kavelo
