/*
 * Pairs the case with a caller-written description, which becomes the error message.
 */
#include "vision/TextRecognitionError.h"

namespace kavelo {

TextRecognitionError::TextRecognitionError(Case errorCase, QString description)
    : Error(std::move(description))
    , m_case(errorCase)
{
}

} // namespace kavelo
