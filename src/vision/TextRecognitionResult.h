#pragma once

#include "vision/RecognizedTextLine.h"

#include <QList>
#include <QString>

namespace kavelo {

// The lines of one capture in the order the recognizer reported them. A plain value: assembling the
// reading-order text is a pure function and may run on any thread.
struct TextRecognitionResult
{
    QList<RecognizedTextLine> recognizedTextLines;

    // Joins fragments on the same visual row left to right with single spaces and rows top to bottom
    // with "\n". Two boxes share a row when their mid-points differ by at most
    // rowTolerance × their mean height; the processing panel always passes 0.7.
    QString assembledText(double rowTolerance) const;

    friend bool operator==(const TextRecognitionResult &, const TextRecognitionResult &) = default;
};

} // namespace kavelo
