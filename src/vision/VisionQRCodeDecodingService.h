#pragma once

#include "vision/QRCodeDecoder.h"

#include <memory>

namespace kavelo {

class ZXingBarcodeReader;

// Scans a capture for codes of the eleven supported symbologies with zxing-cpp. Decoding runs
// synchronously on the caller's thread; zxing itself runs in a helper process, started when the
// service is made and kept for the next capture, so that an image that trips the library cannot
// take the application down. Any thread may call it.
class VisionQRCodeDecodingService : public QRCodeDecoder
{
public:
    // Captures beyond this many pixels are refused rather than risking the session's memory.
    static constexpr qint64 maximumPixels = 50'000'000;

    VisionQRCodeDecodingService();
    ~VisionQRCodeDecodingService() override;

    QString decodePayload(const QImage &image) override;

private:
    std::unique_ptr<ZXingBarcodeReader> m_reader;
};

} // namespace kavelo
