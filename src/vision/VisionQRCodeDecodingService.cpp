/*
 * Decodes every code in a capture with a reader that is started once, at construction. A null
 * image, or one above maximumPixels, is refused before the reader runs. Empty payloads are
 * skipped, and the rest are joined with a blank line.
 */
#include "vision/VisionQRCodeDecodingService.h"

#include "platform/vision/ZXingBarcodeReader.h"
#include "vision/QRCodeDecodingError.h"

#include <QStringList>

namespace kavelo {

VisionQRCodeDecodingService::VisionQRCodeDecodingService()
    : m_reader(std::make_unique<ZXingBarcodeReader>())
{
    // The reader starts here, not on the first capture, and each later decodePayload reuses it.
    m_reader->prestart();
}

VisionQRCodeDecodingService::~VisionQRCodeDecodingService() = default;

QString VisionQRCodeDecodingService::decodePayload(const QImage &image)
{
    if (image.isNull())
        throw QRCodeDecodingError(QRCodeDecodingError::Case::decodingFailed);
    // Widened to 64 bits so the product cannot overflow int. For example, 8000×7000 = 56,000,000
    // exceeds the 50,000,000 limit.
    if (qint64(image.width()) * qint64(image.height()) > maximumPixels)
        throw QRCodeDecodingError(QRCodeDecodingError::Case::imageTooLarge);

    const ZXingBarcodeReader::Outcome outcome = m_reader->read(image);
    QStringList payloads;
    for (const ZXingBarcodeReader::Barcode &barcode : outcome.barcodes) {
        if (!barcode.payload.isEmpty())
            payloads.append(barcode.payload);
    }
    if (payloads.isEmpty()) {
        // Nothing found while a pass could not finish: the decoder failed, which is not the same
        // as "there is no code".
        throw QRCodeDecodingError(outcome.failedPasses > 0 ? QRCodeDecodingError::Case::decodingFailed
                                                           : QRCodeDecodingError::Case::notValidQRCode);
    }
    return payloads.join(QStringLiteral("\n\n"));
}

} // namespace kavelo
