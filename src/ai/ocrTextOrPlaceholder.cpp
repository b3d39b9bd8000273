/*
 * Returns the OCR text, or a fixed notice when the text is empty.
 */
#include "ai/ocrTextOrPlaceholder.h"

namespace kavelo {

QString ocrTextOrPlaceholder(const QString &ocrText)
{
    return ocrText.isEmpty() ? QStringLiteral("(No OCR text detected.)") : ocrText;
}

} // namespace kavelo
