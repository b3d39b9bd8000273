#pragma once

#include <QImage>
#include <QString>

namespace kavelo {

// Finds the machine-readable codes in a capture and returns their payloads, joined by a blank line
// in the order the detector reported them. Synchronous. Failures are QRCodeDecodingError.
class QRCodeDecoder
{
public:
    virtual ~QRCodeDecoder() = default;
    virtual QString decodePayload(const QImage &image) = 0;
};

} // namespace kavelo
