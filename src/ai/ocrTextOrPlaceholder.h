#pragma once

#include <QString>

namespace kavelo {

// The OCR text as every AI request quotes it: unchanged, or "(No OCR text detected.)" when it is
// the empty string (a text of blanks counts as text).
QString ocrTextOrPlaceholder(const QString &ocrText);

} // namespace kavelo
