/*
 * Adapts the shared Tesseract engine to TextRecognizer. engineSettings turns the configuration
 * into engine settings on each call. prepare loads the engine with those settings. recognizeText
 * runs the engine, turns a reported failure into a TextRecognitionError, and wraps each line that
 * passes the height filter in a RecognizedTextLine with a fresh id.
 */
#include "vision/VisionTextRecognitionService.h"

#include "platform/vision/TesseractTextEngine.h"
#include "vision/TextRecognitionError.h"

#include <QCoroFuture>

namespace kavelo {

namespace {

TesseractTextEngine::Settings engineSettings(const TextRecognitionConfiguration &configuration)
{
    TesseractTextEngine::Settings settings;
    // The default language list is emptied, so only configured tags that map to a Tesseract code
    // are used. Tags that map to a code already listed are skipped.
    settings.languages.clear();
    for (const QString &tag : configuration.recognitionLanguages) {
        const QString code = TesseractTextEngine::tesseractLanguage(tag);
        if (!code.isEmpty() && !settings.languages.contains(code))
            settings.languages << code;
    }
    // English is the fallback when no configured tag maps to a code, so the engine never gets an
    // empty language list.
    if (settings.languages.isEmpty())
        settings.languages << QStringLiteral("eng");
    // The accurate level switches on LSTM; the fast level leaves it off.
    settings.lstm = configuration.recognitionLevel == TextRecognitionConfiguration::RecognitionLevel::accurate;
    settings.dictionary = configuration.usesLanguageCorrection;
    return settings;
}

TextRecognitionError::Case errorCaseOf(TesseractTextEngine::Recognition::Failure failure)
{
    using Failure = TesseractTextEngine::Recognition::Failure;
    switch (failure) {
    case Failure::engineUnavailable:
        return TextRecognitionError::Case::engineUnavailable;
    case Failure::invalidImage:
        return TextRecognitionError::Case::invalidImage;
    case Failure::imageTooLarge:
        return TextRecognitionError::Case::imageTooLarge;
    // none lands on recognitionFailed too, but recognizeText calls this only after ruling out
    // none.
    case Failure::none:
    case Failure::recognitionFailed:
        break;
    }
    return TextRecognitionError::Case::recognitionFailed;
}

} // namespace

VisionTextRecognitionService::VisionTextRecognitionService(TextRecognitionConfiguration configuration,
                                                           std::shared_ptr<TesseractTextEngine> engine)
    : m_configuration(std::move(configuration))
    , m_engine(std::move(engine))
{
}

VisionTextRecognitionService::~VisionTextRecognitionService() = default;

QCoro::Task<> VisionTextRecognitionService::prepare()
{
    // Keep the engine alive across the suspension even if this service goes away meanwhile.
    const std::shared_ptr<TesseractTextEngine> engine = m_engine;
    co_await engine->load(engineSettings(m_configuration));
}

QCoro::Task<TextRecognitionResult> VisionTextRecognitionService::recognizeText(QImage image,
                                                                               std::optional<qreal> devicePixelRatio)
{
    const std::shared_ptr<TesseractTextEngine> engine = m_engine;
    // The configuration is copied as well as the engine, so the code after the suspension reads no
    // member of this service.
    const TextRecognitionConfiguration configuration = m_configuration;
    const TesseractTextEngine::Recognition recognition =
        co_await engine->recognize(image, devicePixelRatio, engineSettings(configuration));
    if (recognition.failure != TesseractTextEngine::Recognition::Failure::none)
        throw TextRecognitionError(errorCaseOf(recognition.failure), recognition.description);

    TextRecognitionResult result;
    for (const TesseractTextEngine::Line &line : recognition.lines) {
        // Tesseract has no minimum text height of its own; lines below it are dropped here.
        if (configuration.minimumTextHeight && line.boundingBox.height() < *configuration.minimumTextHeight)
            continue;
        result.recognizedTextLines.append(
            RecognizedTextLine{QUuid::createUuid(), line.text, line.confidence, line.boundingBox});
    }
    co_return result;
}

} // namespace kavelo
