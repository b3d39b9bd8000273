#include "platform/vision/TesseractTextEngine.h"

#include "platform/vision/TesseractImagePreparer.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QHash>
#include <QRectF>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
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

// A line as Tesseract reported it, in prepared pixels, with its words where a punctuation run has
// to be put back into it.
struct Word
{
    QString text;
    QRectF box;
};

struct PageLine
{
    QString text;
    float confidence = 0;
    QRectF box;
    std::vector<Word> words;
};

// A punctuation run in prepared pixels: its span covers whole character cells, so that the gap to
// a neighbouring word says whether a space stood between them.
struct PlacedRun
{
    const PunctuationRunFinder::Run *run;
    QRectF box;
    double cellLeft;
    double cellRight;
    double pitch;
};

// Puts the punctuation runs found in preparation back into the recognised lines: a run joins the
// line it sits on (words and runs in left-to-right order, a space where the gap is a character
// cell wide); a run on a line of its own becomes a line.
void spliceRuns(std::vector<PageLine> &lines, const TesseractImagePreparer::Prepared &prepared)
{
    const double sx = prepared.scaleX;
    const double sy = prepared.scaleY;
    const double pad = prepared.padding;
    std::vector<std::vector<PlacedRun>> joined(lines.size());
    std::vector<PlacedRun> alone;
    for (const PunctuationRunFinder::Run &run : prepared.punctuationRuns) {
        PlacedRun placed;
        placed.run = &run;
        placed.box = QRectF(run.box.left() * sx + pad, run.box.top() * sy + pad, run.box.width() * sx,
                            run.box.height() * sy);
        placed.pitch = run.pitch * sx;
        placed.cellLeft = (run.firstCenterX + 0.5) * sx + pad - placed.pitch / 2;
        placed.cellRight = (run.lastCenterX + 0.5) * sx + pad + placed.pitch / 2;
        const double cy = placed.box.center().y();
        size_t best = lines.size();
        double bestDistance = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const QRectF &box = lines[i].box;
            const double slack = 0.25 * box.height();
            if (cy < box.top() - slack || cy > box.bottom() + slack)
                continue;
            const double distance = std::abs(cy - box.center().y());
            if (best == lines.size() || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        if (best == lines.size())
            alone.push_back(placed);
        else
            joined[best].push_back(placed);
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        if (joined[i].empty())
            continue;
        PageLine &line = lines[i];
        struct Token
        {
            QString text;
            double left;
            double right;
            double pitch; // 0 for a word
        };
        std::vector<Token> tokens;
        for (const PlacedRun &placed : joined[i]) {
            // A bar at the foot of the line is an underscore, elsewhere a hyphen.
            const bool low = placed.box.center().y() > line.box.top() + 0.75 * line.box.height();
            tokens.push_back({PunctuationRunFinder::text(*placed.run, low), placed.cellLeft, placed.cellRight,
                              placed.pitch});
            line.box = line.box.united(placed.box);
        }
        for (const Word &word : line.words) {
            // Whatever Tesseract still made of the erased marks' surroundings inside a run is noise.
            const bool inside = std::any_of(joined[i].begin(), joined[i].end(), [&](const PlacedRun &placed) {
                return word.box.left() >= placed.cellLeft && word.box.right() <= placed.cellRight;
            });
            if (!inside)
                tokens.push_back({word.text, word.box.left(), word.box.right(), 0});
        }
        std::stable_sort(tokens.begin(), tokens.end(), [](const Token &a, const Token &b) { return a.left < b.left; });
        QString text;
        for (size_t k = 0; k < tokens.size(); ++k) {
            if (k > 0) {
                const Token &before = tokens[k - 1];
                const Token &after = tokens[k];
                const double pitch = std::max(before.pitch, after.pitch);
                if (pitch == 0 || after.left - before.right >= 0.5 * pitch)
                    text += QLatin1Char(' ');
            }
            text += tokens[k].text;
        }
        line.text = text;
    }

    for (const PlacedRun &placed : alone) {
        PageLine line;
        line.text = PunctuationRunFinder::text(*placed.run, false);
        // Counted from the image rather than guessed by the recogniser.
        line.confidence = 0.9f;
        line.box = placed.box;
        // In reading order among the recognised lines.
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const PageLine &other) {
            return other.box.center().y() > placed.box.center().y();
        });
        lines.insert(at, std::move(line));
    }
}

// Creates and loads an engine; null when the model cannot be loaded.
std::unique_ptr<tesseract::TessBaseAPI> loadedApi(const QString &directory, const QStringList &languages,
                                                  const TesseractTextEngine::Settings &settings)
{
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
    if (status != 0)
        return nullptr;
    return api;
}

QStringList languagesOf(const TesseractTextEngine::Settings &settings)
{
    QStringList languages = settings.languages;
    if (languages.isEmpty())
        languages << QStringLiteral("eng");
    return languages;
}

// A horizontal slice of the prepared image, cut where no text is.
struct Band
{
    int top = 0;
    int bottom = 0; // exclusive
};

// Cuts the prepared image into about `wanted` bands of similar height, only at rows that hold
// (almost) no ink, so that no text line is ever cut; fewer bands when there are no such rows.
std::vector<Band> bandsOf(const QImage &image, int wanted, int minimumHeight)
{
    const int w = image.width();
    const int h = image.height();
    if (wanted <= 1 || h < 2 * minimumHeight)
        return {{0, h}};
    // A vertical border or two crossing a row does not make it a text row.
    const int allowed = std::max(4, w / 200);
    std::vector<bool> blank(size_t(h), false);
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = image.constScanLine(y);
        int ink = 0;
        for (int x = 0; x < w && ink <= allowed; ++x)
            ink += row[x] < 128;
        blank[size_t(y)] = ink <= allowed;
    }
    std::vector<Band> bands;
    int top = 0;
    for (int k = 1; k < wanted; ++k) {
        const int target = int(double(h) * k / wanted);
        if (target - top < minimumHeight)
            continue;
        // The blank row nearest the target, looking both ways within half a band.
        const int reach = std::max(1, h / wanted / 2);
        int cut = -1;
        for (int d = 0; d <= reach && cut < 0; ++d) {
            for (const int y : {target - d, target + d}) {
                if (y > top + minimumHeight / 2 && y < h - minimumHeight / 2 && blank[size_t(y)]) {
                    cut = y;
                    break;
                }
            }
        }
        if (cut < 0)
            continue;
        bands.push_back({top, cut});
        top = cut;
    }
    bands.push_back({top, h});
    return bands;
}

// Recognises one band and reads its lines back in the prepared image's coordinates. False when
// the deadline passed before the band was done (its lines are then left out).
bool recognizeBand(tesseract::TessBaseAPI &api, const QImage &image, const Band &band, bool withWords,
                   qint64 deadlineMilliseconds, double sourceResolution, std::vector<PageLine> &lines)
{
    // A white margin above and below, as around the whole image, so that a line at the cut keeps
    // its surroundings.
    constexpr int margin = 20;
    QImage slice(image.width(), band.bottom - band.top + 2 * margin, QImage::Format_Grayscale8);
    slice.fill(255);
    for (int y = band.top; y < band.bottom; ++y)
        std::copy_n(image.constScanLine(y), image.width(), slice.scanLine(y - band.top + margin));
    const int offset = band.top - margin;

    // One uniform block: lines run across the whole capture, so table rows and label/value pairs
    // stay whole instead of being read column by column (measured better than automatic layout).
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    api.SetImage(slice.constBits(), slice.width(), slice.height(), 1, int(slice.bytesPerLine()));
    // Screen text has no meaningful DPI; stating one keeps Tesseract from guessing (and warning).
    api.SetSourceResolution(int(std::lround(sourceResolution)));
    // Noise-like images (photos of gravel, dithering) can keep Tesseract busy for minutes; a
    // capture's text is read in well under a second, so a deadline only ever stops such images.
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(int(std::max<qint64>(1, deadlineMilliseconds)));
    const int status = api.Recognize(&monitor);
    if (monitor.deadline_exceeded() || status != 0) {
        api.Clear();
        return false;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            PageLine line;
            line.text = QString::fromUtf8(text.get());
            // Tesseract ends every line with a line feed of its own; it is layout, not content.
            if (line.text.endsWith(QLatin1Char('\n')))
                line.text.chop(1);
            line.confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
            line.box = QRectF(left, top + offset, right - left, bottom - top);
            if (withWords) {
                tesseract::ResultIterator word(*it);
                do {
                    std::unique_ptr<char[]> wordText(word.GetUTF8Text(tesseract::RIL_WORD));
                    int l = 0, t = 0, r = 0, b = 0;
                    if (wordText && word.BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b))
                        line.words.push_back({QString::fromUtf8(wordText.get()), QRectF(l, t + offset, r - l, b - t)});
                } while (!word.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD)
                         && word.Next(tesseract::RIL_WORD));
            }
            lines.push_back(std::move(line));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    it.reset();
    api.Clear();
    return true;
}

} // namespace

TesseractTextEngine::TesseractTextEngine()
{
    // One thread that never expires: the engine and its model stay on it between captures.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
    m_maximumEngines = std::clamp(QThread::idealThreadCount(), 1, 6);
    m_bandPool.setMaxThreadCount(m_maximumEngines);
}

TesseractTextEngine::~TesseractTextEngine()
{
    unload();
}

void TesseractTextEngine::unload()
{
    m_pool.waitForDone();
    m_bandPool.waitForDone();
    if (m_api) {
        m_api->End();
        m_api.reset();
    }
    m_loaded.reset();
}

std::shared_ptr<TesseractTextEngine> TesseractTextEngine::processWide()
{
    static const std::shared_ptr<TesseractTextEngine> engine = [] {
        auto made = std::make_shared<TesseractTextEngine>();
        // Tesseract shares loaded dictionaries through a cache of its own, a static made on the
        // first load and so destroyed before this engine at exit: it would drop the dictionaries
        // the engine still holds, and the engine would then hand them back to a cache already
        // gone. The model is given back while the application object is still there.
        qAddPostRoutine([] { processWide()->unload(); });
        return made;
    }();
    return engine;
}

QFuture<QString> TesseractTextEngine::load(const Settings &settings)
{
    return QtConcurrent::run(&m_pool, [this, settings] { return loadOnWorker(settings); });
}

QFuture<void> TesseractTextEngine::releaseModel()
{
    return QtConcurrent::run(&m_pool, [this] {
        if (m_api)
            m_api->End();
        m_api.reset();
        m_loaded.reset();
    });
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

bool TesseractTextEngine::hasLanguage(const QString &tesseractLanguage)
{
    return !tesseractLanguage.isEmpty()
        && QFileInfo::exists(tessdataDirectory() + QLatin1Char('/') + tesseractLanguage + QStringLiteral(".traineddata"));
}

QStringList TesseractTextEngine::recognitionLanguagesFor(const QStringList &uiLanguages)
{
    QStringList tags;
    QStringList codes;
    for (const QString &tag : uiLanguages) {
        const QString code = tesseractLanguage(tag);
        if (codes.contains(code) || !hasLanguage(code))
            continue;
        tags << tag;
        codes << code;
    }
    if (!codes.contains(QStringLiteral("eng")))
        tags << QStringLiteral("en-US");
    return tags;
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

    const QStringList languages = languagesOf(settings);
    const QString directory = tessdataDirectory();
    for (const QString &language : languages) {
        if (!QFileInfo::exists(directory + QLatin1Char('/') + language + QStringLiteral(".traineddata"))) {
            return QStringLiteral("Text recognition needs the Tesseract language data \"%1\", which is not "
                                  "installed in %2. Install the package %3.")
                .arg(language, directory, packageFor(language));
        }
    }
    auto api = loadedApi(directory, languages, settings);
    if (!api) {
        return QStringLiteral("Tesseract could not load its language data \"%1\" from %2. Reinstall %3.")
            .arg(languages.join(QLatin1Char('+')), directory, packageFor(languages.constFirst()));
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

    // The deadline bounds Tesseract's work; preparation is linear in the pixels and bounded.
    QElapsedTimer elapsed;
    elapsed.start();
    const double sourceResolution = 70 * prepared.scaleY;
    const bool withWords = !prepared.punctuationRuns.empty();
    const qint64 preparedPixels = qint64(prepared.image.width()) * qint64(prepared.image.height());
    const bool large = preparedPixels > bandedPixels;
    const int engines = large ? m_maximumEngines : 1;
    // Several bands per engine even out bands that take longer than others, and a deadline then
    // costs only the bands it cuts short; a band keeps a few lines of text at the least so that
    // Tesseract still sees the row structure.
    const std::vector<Band> bands = bandsOf(prepared.image, large ? 3 * engines : 1,
                                            int(std::lround(8 * TesseractImagePreparer::targetTextHeight)));
    std::vector<std::vector<PageLine>> bandLines(bands.size());
    std::vector<char> done(bands.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&](tesseract::TessBaseAPI &api) {
        for (size_t i = next++; i < bands.size(); i = next++) {
            const qint64 remaining = m_deadlineMilliseconds - elapsed.elapsed();
            if (remaining <= 0)
                continue;
            done[i] = recognizeBand(api, prepared.image, bands[i], withWords, remaining, sourceResolution, bandLines[i]);
        }
    };
    std::vector<QFuture<void>> helpers;
    const int helperCount = std::min(engines, int(bands.size())) - 1;
    const QString directory = tessdataDirectory();
    const QStringList languages = languagesOf(settings);
    for (int k = 0; k < helperCount; ++k) {
        helpers.push_back(QtConcurrent::run(&m_bandPool, [&] {
            // Loaded for this image and released with it: a model per engine is too much memory
            // to keep for the next whole-screen capture.
            if (const auto api = loadedApi(directory, languages, settings))
                work(*api);
        }));
    }
    work(*m_api);
    for (QFuture<void> &helper : helpers)
        helper.waitForFinished();

    std::vector<PageLine> pageLines;
    bool anyDone = false;
    for (size_t i = 0; i < bands.size(); ++i) {
        anyDone = anyDone || done[i];
        for (PageLine &line : bandLines[i])
            pageLines.push_back(std::move(line));
    }
    // When the deadline cuts some bands short, the text of the others is kept.
    if (!anyDone) {
        return failed(Failure::recognitionFailed,
                      QStringLiteral("Text recognition took too long and was stopped; the image does not look "
                                     "like text."));
    }

    spliceRuns(pageLines, prepared);

    Recognition recognition;
    const double width = image.width();
    const double height = image.height();
    for (PageLine &pageLine : pageLines) {
        Line line;
        line.text = std::move(pageLine.text);
        line.confidence = pageLine.confidence;
        const QRectF &box = pageLine.box;
        const double x0 = std::clamp((box.left() - prepared.padding) / prepared.scaleX, 0.0, width);
        const double x1 = std::clamp((box.right() - prepared.padding) / prepared.scaleX, 0.0, width);
        const double y0 = std::clamp((box.top() - prepared.padding) / prepared.scaleY, 0.0, height);
        const double y1 = std::clamp((box.bottom() - prepared.padding) / prepared.scaleY, 0.0, height);
        // Top-left pixel rectangle to the normalized bottom-left convention of recognized lines.
        line.boundingBox = QRectF(x0 / width, 1.0 - y1 / height, (x1 - x0) / width, (y1 - y0) / height);
        recognition.lines.push_back(std::move(line));
    }
    return recognition;
}

} // namespace kavelo
