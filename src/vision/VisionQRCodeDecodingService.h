#pragma once

#include "vision/QRCodeDecoder.h"

namespace kavelo {

// Scans a capture for codes of the eleven supported symbologies with zxing-cpp. Holds no state;
// decoding runs synchronously on the caller's thread (zxing itself runs in a short-lived child
// process, so an image that trips the library cannot take the application down).
class VisionQRCodeDecodingService : public QRCodeDecoder
{
public:
    // Captures beyond this many pixels are refused rather than risking the session's memory.
    static constexpr qint64 maximumPixels = 50'000'000;

    QString decodePayload(const QImage &image) override;
};

} // namespace kavelo
