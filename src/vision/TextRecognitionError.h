#pragma once

#include "core/Error.h"

namespace kavelo {

// Why text recognition could not run. The description names the remedy where there is one (the
// package that carries a missing language model).
class TextRecognitionError : public Error
{
public:
    enum class Case { engineUnavailable, invalidImage, imageTooLarge, recognitionFailed };

    TextRecognitionError(Case errorCase, QString description);

    Case errorCase() const noexcept { return m_case; }

private:
    Case m_case;
};

} // namespace kavelo
