#include "vision/QRCodeDecodingError.h"

namespace kavelo {

QRCodeDecodingError::QRCodeDecodingError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString QRCodeDecodingError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::notValidQRCode:
        return QStringLiteral("No valid QR code was found.");
    case Case::decodingFailed:
        return QStringLiteral("Failed to decode the QR code.");
    case Case::imageTooLarge:
        return QStringLiteral("The image is too large to scan for codes.");
    }
    return {};
}

} // namespace kavelo
