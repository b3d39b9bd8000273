/*
 * An Error thrown when a screenshot cannot be turned into the image part of a chat request.
 */
#pragma once

#include "core/Error.h"

namespace kavelo {

class OpenAIChatCompletionError : public Error
{
public:
    enum class Case { imageConvertingFailed };

    // The message is fixed because imageConvertingFailed is the only case.
    explicit OpenAIChatCompletionError(Case errorCase)
        : Error(QStringLiteral("Failed to convert screenshot for sending."))
        , m_case(errorCase)
    {
    }

    Case errorCase() const noexcept { return m_case; }

private:
    Case m_case;
};

} // namespace kavelo
