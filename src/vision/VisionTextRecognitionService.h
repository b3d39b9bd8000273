#pragma once

#include "vision/TextRecognitionConfiguration.h"
#include "vision/TextRecognizer.h"

#include <memory>

namespace kavelo {

class TesseractTextEngine;

// Reads a capture's text with the process's Tesseract engine. Confined to the main thread; the
// engine works on its own thread and the task resumes here. Each capture is recognized once: the
// processing view model keeps the result.
class VisionTextRecognitionService : public TextRecognizer
{
public:
    explicit VisionTextRecognitionService(TextRecognitionConfiguration configuration,
                                          std::shared_ptr<TesseractTextEngine> engine);
    ~VisionTextRecognitionService() override;

    const TextRecognitionConfiguration &configuration() const noexcept { return m_configuration; }

    QCoro::Task<> prepare() override;
    QCoro::Task<TextRecognitionResult> recognizeText(QImage image, std::optional<qreal> devicePixelRatio) override;
    using TextRecognizer::recognizeText;

private:
    const TextRecognitionConfiguration m_configuration;
    const std::shared_ptr<TesseractTextEngine> m_engine;
};

} // namespace kavelo
