#pragma once

#include <QStringList>

#include <optional>

namespace kavelo {

// How the text recognizer is set up; fixed when the service is built.
struct TextRecognitionConfiguration
{
    enum class RecognitionLevel { fast, accurate };

    RecognitionLevel recognitionLevel = RecognitionLevel::accurate;
    QStringList recognitionLanguages{QStringLiteral("en-US")}; // BCP 47 tags
    bool usesLanguageCorrection = true;
    // Lines lower than this fraction of the image height are dropped; none keeps every line.
    std::optional<float> minimumTextHeight;

    friend bool operator==(const TextRecognitionConfiguration &,
                           const TextRecognitionConfiguration &) = default;
};

} // namespace kavelo
