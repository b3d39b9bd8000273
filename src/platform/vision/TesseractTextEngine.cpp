#include "platform/vision/TesseractTextEngine.h"

#include "platform/vision/TesseractImagePreparer.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kavelo {

namespace {

// Above this the prepared (enlarged) image costs more time than the enlargement gains.
constexpr qint64 maximumPreparedPixels = 30'000'000;

QString tessdataDirectory()
{
    const QByteArray prefix = qgetenv("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        return QString::fromLocal8Bit(prefix);
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

using Failure = TesseractTextEngine::Recognition::Failure;

TesseractTextEngine::Recognition failed(Failure failure, QString description)
{
    TesseractTextEngine::Recognition recognition;
    recognition.failure = failure;
    recognition.description = std::move(description);
    return recognition;
}

} // namespace

TesseractTextEngine::TesseractTextEngine()
{
    // One thread that never expires: the engine and its model stay on it between captures.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

TesseractTextEngine::~TesseractTextEngine()
{
    m_pool.waitForDone();
    if (m_api)
        m_api->End();
}

std::shared_ptr<TesseractTextEngine> TesseractTextEngine::processWide()
{
    static const std::shared_ptr<TesseractTextEngine> engine = std::make_shared<TesseractTextEngine>();
    return engine;
}

QFuture<QString> TesseractTextEngine::load(const Settings &settings)
{
    return QtConcurrent::run(&m_pool, [this, settings] { return loadOnWorker(settings); });
}

QFuture<TesseractTextEngine::Recognition> TesseractTextEngine::recognize(
    const QImage &image, std::optional<qreal> devicePixelRatio, const Settings &settings)
{
    return QtConcurrent::run(&m_pool, [this, image, devicePixelRatio, settings] {
        return recognizeOnWorker(image, devicePixelRatio, settings);
    });
}

QString TesseractTextEngine::tesseractLanguage(const QString &tag)
{
    static const QHash<QString, QString> codes{
        {QStringLiteral("en"), QStringLiteral("eng")},     {QStringLiteral("de"), QStringLiteral("deu")},
        {QStringLiteral("fr"), QStringLiteral("fra")},     {QStringLiteral("es"), QStringLiteral("spa")},
        {QStringLiteral("it"), QStringLiteral("ita")},     {QStringLiteral("pt"), QStringLiteral("por")},
        {QStringLiteral("nl"), QStringLiteral("nld")},     {QStringLiteral("sv"), QStringLiteral("swe")},
        {QStringLiteral("da"), QStringLiteral("dan")},     {QStringLiteral("nb"), QStringLiteral("nor")},
        {QStringLiteral("no"), QStringLiteral("nor")},     {QStringLiteral("fi"), QStringLiteral("fin")},
        {QStringLiteral("pl"), QStringLiteral("pol")},     {QStringLiteral("cs"), QStringLiteral("ces")},
        {QStringLiteral("sk"), QStringLiteral("slk")},     {QStringLiteral("hu"), QStringLiteral("hun")},
        {QStringLiteral("ro"), QStringLiteral("ron")},     {QStringLiteral("tr"), QStringLiteral("tur")},
        {QStringLiteral("el"), QStringLiteral("ell")},     {QStringLiteral("ru"), QStringLiteral("rus")},
        {QStringLiteral("uk"), QStringLiteral("ukr")},     {QStringLiteral("ja"), QStringLiteral("jpn")},
        {QStringLiteral("ko"), QStringLiteral("kor")},     {QStringLiteral("zh-Hans"), QStringLiteral("chi_sim")},
        {QStringLiteral("zh-Hant"), QStringLiteral("chi_tra")}, {QStringLiteral("zh-CN"), QStringLiteral("chi_sim")},
        {QStringLiteral("zh-TW"), QStringLiteral("chi_tra")}, {QStringLiteral("ar"), QStringLiteral("ara")},
        {QStringLiteral("he"), QStringLiteral("heb")},     {QStringLiteral("hi"), QStringLiteral("hin")},
        {QStringLiteral("vi"), QStringLiteral("vie")},     {QStringLiteral("th"), QStringLiteral("tha")},
        {QStringLiteral("id"), QStringLiteral("ind")},     {QStringLiteral("is"), QStringLiteral("isl")},
        {QStringLiteral("ca"), QStringLiteral("cat")},     {QStringLiteral("bg"), QStringLiteral("bul")},
    };
    const QString normalized = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-'));
    if (const auto exact = codes.constFind(normalized); exact != codes.constEnd())
        return *exact;
    const QString primary = normalized.section(QLatin1Char('-'), 0, 0).toLower();
    if (primary == QLatin1String("zh"))
        return QStringLiteral("chi_sim");
    return codes.value(primary, primary);
}

QString TesseractTextEngine::packageFor(const QString &tesseractLanguage)
{
    return QStringLiteral("tesseract-ocr-") + QString(tesseractLanguage).toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString TesseractTextEngine::loadOnWorker(const Settings &settings)
{
    if (m_api && m_loaded == settings)
        return {};
    if (m_api) {
        m_api->End();
        m_api.reset();
        m_loaded.reset();
    }

    QStringList languages = settings.languages;
    if (languages.isEmpty())
        languages << QStringLiteral("eng");
    const QString directory = tessdataDirectory();
    for (const QString &language : languages) {
        if (!QFileInfo::exists(directory + QLatin1Char('/') + language + QStringLiteral(".traineddata"))) {
            return QStringLiteral("Text recognition needs the Tesseract language data \"%1\", which is not "
                                  "installed in %2. Install the package %3.")
                .arg(language, directory, packageFor(language));
        }
    }

    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's own diagnostics would land on our standard error; we report failures ourselves.
    api->SetVariable("debug_file", "/dev/null");
    std::vector<std::string> names;
    std::vector<std::string> values;
    if (!settings.dictionary) {
        names = {"load_system_dawg", "load_freq_dawg"};
        values = {"0", "0"};
    }
    const QByteArray joined = languages.join(QLatin1Char('+')).toUtf8();
    const QByteArray path = directory.toLocal8Bit();
    int status = -1;
    if (!settings.lstm)
        status = api->Init(path.constData(), joined.constData(), tesseract::OEM_TESSERACT_ONLY, nullptr, 0,
                           &names, &values, false);
    // Models without the legacy recogniser fall back to the LSTM one.
    if (status != 0)
        status = api->Init(path.constData(), joined.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0,
                           &names, &values, false);
    if (status != 0) {
        return QStringLiteral("Tesseract could not load its language data \"%1\" from %2. Reinstall %3.")
            .arg(QString::fromUtf8(joined), directory, packageFor(languages.constFirst()));
    }
    m_api = std::move(api);
    m_loaded = settings;
    return {};
}

TesseractTextEngine::Recognition TesseractTextEngine::recognizeOnWorker(
    const QImage &image, std::optional<qreal> devicePixelRatio, const Settings &settings)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return failed(Failure::invalidImage, QStringLiteral("The image is empty or could not be read."));
    const qint64 pixels = qint64(image.width()) * qint64(image.height());
    if (pixels > maximumPixels) {
        return failed(Failure::imageTooLarge,
                      QStringLiteral("The image is too large for text recognition (%1 × %2 pixels; at most %3 "
                                     "megapixels).")
                          .arg(image.width())
                          .arg(image.height())
                          .arg(maximumPixels / 1'000'000));
    }
    if (const QString problem = loadOnWorker(settings); !problem.isEmpty())
        return failed(Failure::engineUnavailable, problem);

    TesseractImagePreparer::Prepared prepared =
        TesseractImagePreparer::prepare(image, devicePixelRatio.value_or(0.0), maximumPreparedPixels);

    tesseract::TessBaseAPI &api = *m_api;
    // One uniform block: lines run across the whole capture, so table rows and label/value pairs
    // stay whole instead of being read column by column (measured better than automatic layout).
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    api.SetImage(prepared.image.constBits(), prepared.image.width(), prepared.image.height(), 1,
                 int(prepared.image.bytesPerLine()));
    // Screen text has no meaningful DPI; stating one keeps Tesseract from guessing (and warning).
    api.SetSourceResolution(int(std::lround(70 * prepared.scaleY)));
    // Noise-like images (photos of gravel, dithering) can keep Tesseract busy for minutes; a
    // capture's text is read in well under a second, so a deadline only ever stops such images.
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(recognitionDeadlineMilliseconds);
    const int status = api.Recognize(&monitor);
    if (monitor.deadline_exceeded()) {
        api.Clear();
        return failed(Failure::recognitionFailed,
                      QStringLiteral("Text recognition took too long and was stopped; the image does not look "
                                     "like text."));
    }
    if (status != 0) {
        api.Clear();
        return failed(Failure::recognitionFailed, QStringLiteral("Tesseract failed to recognize the text."));
    }

    Recognition recognition;
    const double width = image.width();
    const double height = image.height();
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            Line line;
            line.text = QString::fromUtf8(text.get());
            // Tesseract ends every line with a line feed of its own; it is layout, not content.
            if (line.text.endsWith(QLatin1Char('\n')))
                line.text.chop(1);
            line.confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
            const double x0 = std::clamp((left - prepared.padding) / prepared.scaleX, 0.0, width);
            const double x1 = std::clamp((right - prepared.padding) / prepared.scaleX, 0.0, width);
            const double y0 = std::clamp((top - prepared.padding) / prepared.scaleY, 0.0, height);
            const double y1 = std::clamp((bottom - prepared.padding) / prepared.scaleY, 0.0, height);
            // Top-left pixel rectangle to the normalized bottom-left convention of recognized lines.
            line.boundingBox = QRectF(x0 / width, 1.0 - y1 / height, (x1 - x0) / width, (y1 - y0) / height);
            recognition.lines.push_back(std::move(line));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    it.reset();
    api.Clear();
    return recognition;
}

} // namespace kavelo
