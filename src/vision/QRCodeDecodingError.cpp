/*
 * Builds the scan-code error from its case alone, so the message and errorCase() always agree;
 * message() maps each case to one translatable sentence under the class's context.
 */
#include "vision/QRCodeDecodingError.h"

#include <QCoreApplication>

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
        return QCoreApplication::translate("kavelo::QRCodeDecodingError", "No valid QR code was found.");
    case Case::decodingFailed:
        return QCoreApplication::translate("kavelo::QRCodeDecodingError", "Failed to decode the QR code.");
    case Case::imageTooLarge:
        return QCoreApplication::translate("kavelo::QRCodeDecodingError", "The image is too large to scan for codes.");
    }
    // Reached only for a value outside the enum's three cases, and gives an empty message.
    return {};
}

} // namespace kavelo
