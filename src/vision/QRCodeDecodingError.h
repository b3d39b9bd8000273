#pragma once

#include "core/Error.h"

namespace kavelo {

// Why the scan-code action produced no payload.
class QRCodeDecodingError : public Error
{
public:
    enum class Case { notValidQRCode, decodingFailed, imageTooLarge };

    explicit QRCodeDecodingError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
