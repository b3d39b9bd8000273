#pragma once

#include <QRectF>
#include <QString>
#include <QUuid>

namespace kavelo {

// One line as the recognizer reported it. The box is in normalized image coordinates: both axes run
// 0…1 over the whole image, origin at the bottom-left corner, y upwards (redaction and line assembly
// rely on that convention). The text is kept exactly as recognized, untrimmed.
struct RecognizedTextLine
{
    QUuid id;
    QString text;
    float confidence = 0.0f;
    QRectF boundingBox;

    friend bool operator==(const RecognizedTextLine &, const RecognizedTextLine &) = default;
};

} // namespace kavelo
