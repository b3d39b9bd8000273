#include "platform/vision/TesseractTextEngine.h"

#include "platform/vision/TesseractImagePreparer.h"
#include "platform/vision/TextBlockFinder.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QHash>
#include <QRectF>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace kavelo {

namespace {

// Above this the prepared (enlarged) image costs more time than the enlargement gains.
constexpr qint64 maximumPreparedPixels = 30'000'000;
// From this many source pixels on (a whole screen) the normalisation is shared among threads and
// the helper engines load while it runs.
constexpr qint64 parallelSourcePixels = 1'500'000;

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
    const double padY = prepared.verticalPadding;
    std::vector<std::vector<PlacedRun>> joined(lines.size());
    std::vector<PlacedRun> alone;
    for (const PunctuationRunFinder::Run &run : prepared.punctuationRuns) {
        PlacedRun placed;
        placed.run = &run;
        placed.box = QRectF(run.box.left() * sx + pad, run.box.top() * sy + padY, run.box.width() * sx,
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
    // Prepared images are dark text on white whatever the theme: reading each doubtful line a
    // second time inverted only costs time (about a tenth, measured; the text is the same).
    api->SetVariable("tessedit_do_invert", "0");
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

// Recognises a prepared image and reads its lines back in its coordinates. False when the deadline
// passed before it was done (nothing is read then).
bool recognizePrepared(tesseract::TessBaseAPI &api, const QImage &image, bool withWords, qint64 deadlineMilliseconds,
                       double sourceResolution, std::vector<PageLine> &lines)
{
    // One uniform block: lines run across the whole capture, so table rows and label/value pairs
    // stay whole instead of being read column by column (measured better than automatic layout).
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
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
            line.box = QRectF(left, top, right - left, bottom - top);
            if (withWords) {
                tesseract::ResultIterator word(*it);
                do {
                    std::unique_ptr<char[]> wordText(word.GetUTF8Text(tesseract::RIL_WORD));
                    int l = 0, t = 0, r = 0, b = 0;
                    if (wordText && word.BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b))
                        line.words.push_back({QString::fromUtf8(wordText.get()), QRectF(l, t, r - l, b - t)});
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

// Whether a normalised grey area is mostly ink, as noise, dithering and gravel are and text on any
// background is not (a page of bold text stays well below half). The recogniser would spend its
// whole deadline on such an area and come back with junk.
bool mostlyInk(const QImage &grey, const QRect &area)
{
    qint64 ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uint8_t *row = grey.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x)
            ink += row[x] < 128;
    }
    return ink * 100 > qint64(area.width()) * area.height() * 45;
}

// Reads a prepared image (the whole capture or a block of it) and puts the punctuation runs back
// into its lines; boxes in the source image's pixels, the prepared image's origin lying at `offset`
// in the source. False when the deadline passed first.
bool readPrepared(tesseract::TessBaseAPI &api, const TesseractImagePreparer::Prepared &prepared, QPoint offset,
                  qint64 deadlineMilliseconds, std::vector<PageLine> &lines)
{
    std::vector<PageLine> read;
    if (!recognizePrepared(api, prepared.image, !prepared.punctuationRuns.empty(), deadlineMilliseconds,
                           70 * prepared.scaleY, read))
        return false;
    spliceRuns(read, prepared);
    const double pad = prepared.padding;
    const double padY = prepared.verticalPadding;
    for (PageLine &line : read) {
        const QRectF &box = line.box;
        line.box = QRectF(QPointF((box.left() - pad) / prepared.scaleX + offset.x(), (box.top() - padY) / prepared.scaleY + offset.y()),
                          QPointF((box.right() - pad) / prepared.scaleX + offset.x(),
                                  (box.bottom() - padY) / prepared.scaleY + offset.y()));
        line.words.clear();
        lines.push_back(std::move(line));
    }
    return true;
}

// Starts the normalisation of a large image into `grey` (same size, Format_Grayscale8), shared
// among threads: horizontal strips, each normalised with a margin of its neighbours so that the
// regions and glyphs at a seam look as they do in the whole image, and only its own rows kept.
// `grey` must stay alive, and untouched, until every strip is done.
std::vector<QFuture<void>> startNormalisingInStrips(const QImage &image, double devicePixelRatio, int strips,
                                                    QThreadPool *pool, QImage &grey)
{
    const int w = image.width();
    const int h = image.height();
    const int overlap = std::max(64, int(std::lround(48 * devicePixelRatio)));
    // Rows are written from several threads through the one pointer taken here.
    uchar *bits = grey.bits();
    const qsizetype stride = grey.bytesPerLine();
    std::vector<QFuture<void>> parts;
    for (int k = 0; k < strips; ++k) {
        const int top = int(qint64(h) * k / strips);
        const int bottom = int(qint64(h) * (k + 1) / strips);
        parts.push_back(QtConcurrent::run(pool, [image, devicePixelRatio, overlap, top, bottom, w, h, bits, stride] {
            const int from = std::max(0, top - overlap);
            const int to = std::min(h, bottom + overlap);
            const QImage part = TesseractImagePreparer::normalizedGrey(image.copy(0, from, w, to - from), devicePixelRatio);
            for (int y = top; y < bottom; ++y)
                std::copy_n(part.constScanLine(y - from), w, bits + y * stride);
        }));
    }
    return parts;
}

} // namespace

TesseractTextEngine::TesseractTextEngine()
{
    // One thread that never expires: the engine and its model stay on it between captures.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
    m_maximumEngines = std::clamp(QThread::idealThreadCount(), 1, 6);
    // The helper engines load while the strips of the image are normalised, side by side.
    m_bandPool.setMaxThreadCount(2 * m_maximumEngines);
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

// The work on a whole screen that begins as soon as it is handed in, while the worker may still be
// loading the model or finishing another capture: the normalisation in strips, and the loading of
// the helper engines that read its blocks.
struct TesseractTextEngine::WholeScreenStart
{
    QImage grey;
    std::vector<QFuture<void>> strips;
    std::vector<QFuture<std::shared_ptr<tesseract::TessBaseAPI>>> helpers;
};

QFuture<TesseractTextEngine::Recognition> TesseractTextEngine::recognize(
    const QImage &image, std::optional<qreal> devicePixelRatio, const Settings &settings)
{
    std::shared_ptr<WholeScreenStart> start;
    const qint64 pixels = image.isNull() ? 0 : qint64(image.width()) * qint64(image.height());
    bool idle = false;
    // One whole screen at a time starts early: a second one waits for the worker, so that two sets
    // of helper engines are never loaded at once.
    if (m_maximumEngines > 1 && pixels >= parallelSourcePixels && pixels <= maximumPixels
        && m_wholeScreenStarted.compare_exchange_strong(idle, true)) {
        start = std::make_shared<WholeScreenStart>();
        const double ratio = devicePixelRatio.value_or(0.0) > 0 ? *devicePixelRatio : 1.0;
        start->grey = QImage(image.size(), QImage::Format_Grayscale8);
        start->strips = startNormalisingInStrips(image, ratio, m_maximumEngines, &m_bandPool, start->grey);
        start->helpers = startLoadingHelpers(settings, m_maximumEngines - 1);
    }
    return QtConcurrent::run(&m_pool, [this, image, devicePixelRatio, settings, start] {
        return recognizeOnWorker(image, devicePixelRatio, settings, start.get());
    });
}

std::vector<QFuture<std::shared_ptr<tesseract::TessBaseAPI>>> TesseractTextEngine::startLoadingHelpers(
    const Settings &settings, int count)
{
    std::vector<QFuture<std::shared_ptr<tesseract::TessBaseAPI>>> helpers;
    const QString directory = tessdataDirectory();
    const QStringList languages = languagesOf(settings);
    for (int k = 0; k < count; ++k) {
        helpers.push_back(QtConcurrent::run(&m_bandPool, [directory, languages, settings] {
            return std::shared_ptr<tesseract::TessBaseAPI>(loadedApi(directory, languages, settings));
        }));
    }
    return helpers;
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
            return QCoreApplication::translate("kavelo::TesseractTextEngine",
                                               "Text recognition needs the Tesseract language data \"%1\", which is not "
                                               "installed in %2. Install the package %3.")
                .arg(language, directory, packageFor(language));
        }
    }
    auto api = loadedApi(directory, languages, settings);
    if (!api) {
        return QCoreApplication::translate("kavelo::TesseractTextEngine", "Tesseract could not load its language data \"%1\" from %2. Reinstall %3.")
            .arg(languages.join(QLatin1Char('+')), directory, packageFor(languages.constFirst()));
    }
    m_api = std::move(api);
    m_loaded = settings;
    return {};
}

TesseractTextEngine::Recognition TesseractTextEngine::recognizeOnWorker(
    const QImage &image, std::optional<qreal> devicePixelRatio, const Settings &settings, WholeScreenStart *start)
{
    // A whole screen's helper engines (loaded for this image and released with it: a model per
    // engine is too much memory to keep for the next whole-screen capture) and its strips, begun
    // early or here; whichever way this returns, they are done first.
    std::vector<QFuture<std::shared_ptr<tesseract::TessBaseAPI>>> helperApis;
    std::vector<QFuture<void>> strips;
    if (start) {
        helperApis = std::move(start->helpers);
        strips = std::move(start->strips);
    }
    const auto finish = qScopeGuard([&] {
        for (QFuture<void> &strip : strips)
            strip.waitForFinished();
        for (auto &helper : helperApis)
            helper.waitForFinished();
        if (start)
            m_wholeScreenStarted = false;
    });

    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return failed(Failure::invalidImage, QCoreApplication::translate("kavelo::TesseractTextEngine", "The image is empty or could not be read."));
    const qint64 pixels = qint64(image.width()) * qint64(image.height());
    if (pixels > maximumPixels) {
        return failed(Failure::imageTooLarge,
                      QCoreApplication::translate("kavelo::TesseractTextEngine",
                                                  "The image is too large for text recognition (%1 × %2 pixels; at most %3 "
                                                  "megapixels).")
                          .arg(image.width())
                          .arg(image.height())
                          .arg(maximumPixels / 1'000'000));
    }
    if (const QString problem = loadOnWorker(settings); !problem.isEmpty())
        return failed(Failure::engineUnavailable, problem);

    QElapsedTimer elapsed;
    elapsed.start();
    const double ratio = devicePixelRatio.value_or(0.0) > 0 ? *devicePixelRatio : 1.0;

    // A whole screen is read by several engines at once; their models load while the image is
    // normalised.
    const bool parallel = m_maximumEngines > 1 && pixels >= parallelSourcePixels;
    auto loadHelpers = [&] {
        for (auto &helper : startLoadingHelpers(settings, m_maximumEngines - 1 - int(helperApis.size())))
            helperApis.push_back(std::move(helper));
    };
    if (parallel)
        loadHelpers();

    QImage grey;
    if (start) {
        for (QFuture<void> &strip : strips)
            strip.waitForFinished();
        grey = std::move(start->grey);
    } else if (parallel) {
        grey = QImage(image.size(), QImage::Format_Grayscale8);
        strips = startNormalisingInStrips(image, ratio, m_maximumEngines, &m_bandPool, grey);
        for (QFuture<void> &strip : strips)
            strip.waitForFinished();
    } else {
        grey = TesseractImagePreparer::normalizedGrey(image, ratio);
    }
    const double textHeight = TesseractImagePreparer::estimatedTextHeight(grey);
    const double expectedScale = textHeight > 0 ? std::clamp(TesseractImagePreparer::targetTextHeight / textHeight, 1.0, 4.0)
                                                : (ratio >= 1.5 ? 1.5 : 2.5);
    std::vector<PageLine> pageLines;

    if (double(pixels) * expectedScale * expectedScale <= double(bandedPixels)) {
        // A capture of a window or a region: one image, one engine.
        if (mostlyInk(grey, grey.rect()))
            return {};
        const TesseractImagePreparer::Prepared prepared =
            TesseractImagePreparer::prepareGrey(std::move(grey), ratio, maximumPreparedPixels, 0.0);
        const qint64 remaining = m_deadlineMilliseconds - elapsed.elapsed();
        if (remaining <= 0 || !readPrepared(*m_api, prepared, QPoint(0, 0), remaining, pageLines)) {
            return failed(Failure::recognitionFailed,
                          QCoreApplication::translate("kavelo::TesseractTextEngine",
                                                      "Text recognition took too long and was stopped; the image does not look "
                                                      "like text."));
        }
    } else {
        // A whole screen: its windows, panes and columns are read apart, each block prepared on
        // its own (text that is large enough already is not enlarged), on as many engines as the
        // machine has cores for. When the deadline passes, the blocks read so far are kept.
        const double fallbackHeight = textHeight > 0 ? textHeight : TesseractImagePreparer::targetTextHeight / expectedScale;
        const std::vector<QRect> blocks =
            TextBlockFinder::find(grey, textHeight, std::max<qint64>(20'000, pixels / (2 * m_maximumEngines)));
        // With several engines the largest blocks go first, so that no engine is left with a
        // large one at the end; a single engine reads in reading order, so that a deadline cuts
        // off the end of the screen rather than its middle.
        std::vector<size_t> order(blocks.size());
        std::iota(order.begin(), order.end(), size_t(0));
        if (m_maximumEngines > 1) {
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                return qint64(blocks[a].width()) * blocks[a].height() > qint64(blocks[b].width()) * blocks[b].height();
            });
        }
        std::vector<std::vector<PageLine>> blockLines(blocks.size());
        std::vector<char> done(blocks.size(), 0);
        std::atomic<size_t> next{0};
        auto work = [&](tesseract::TessBaseAPI &api) {
            for (size_t k = next++; k < order.size(); k = next++) {
                const size_t i = order[k];
                if (m_deadlineMilliseconds - elapsed.elapsed() <= 0)
                    continue;
                const QRect &block = blocks[i];
                if (mostlyInk(grey, block)) {
                    done[i] = true;
                    continue;
                }
                const qint64 blockPixels = qint64(block.width()) * block.height();
                // A block with too few glyphs to measure takes the text size of its surroundings
                // (the rest of its window), else of the whole screen.
                const int reachX = int(std::lround(12 * fallbackHeight));
                const int reachY = int(std::lround(4 * fallbackHeight));
                const double around = TesseractImagePreparer::estimatedTextHeight(
                    grey.copy(block.adjusted(-reachX, -reachY, reachX, reachY).intersected(grey.rect())));
                const TesseractImagePreparer::Prepared prepared = TesseractImagePreparer::prepareGrey(
                    grey.copy(block), ratio, std::max<qint64>(1, maximumPreparedPixels * blockPixels / pixels),
                    around > 0 ? around : fallbackHeight);
                const qint64 remaining = m_deadlineMilliseconds - elapsed.elapsed();
                done[i] = remaining > 0 && readPrepared(api, prepared, block.topLeft(), remaining, blockLines[i]);
            }
        };
        if (m_maximumEngines > 1 && blocks.size() > 1)
            loadHelpers();
        std::vector<QFuture<void>> helpers;
        for (size_t k = 0; k < helperApis.size() && k + 1 < blocks.size(); ++k) {
            helpers.push_back(QtConcurrent::run(&m_bandPool, [&work, &helperApis, k] {
                if (const std::shared_ptr<tesseract::TessBaseAPI> api = helperApis[k].result())
                    work(*api);
            }));
        }
        work(*m_api);
        for (QFuture<void> &helper : helpers)
            helper.waitForFinished();

        bool anyDone = false;
        for (size_t i = 0; i < blocks.size(); ++i) {
            anyDone = anyDone || done[i];
            for (PageLine &line : blockLines[i])
                pageLines.push_back(std::move(line));
        }
        if (!anyDone && !blocks.empty()) {
            return failed(Failure::recognitionFailed,
                          QCoreApplication::translate("kavelo::TesseractTextEngine",
                                                      "Text recognition took too long and was stopped; the image does not look "
                                                      "like text."));
        }
    }

    Recognition recognition;
    const double width = image.width();
    const double height = image.height();
    for (PageLine &pageLine : pageLines) {
        Line line;
        line.text = std::move(pageLine.text);
        line.confidence = pageLine.confidence;
        const QRectF &box = pageLine.box;
        const double x0 = std::clamp(box.left(), 0.0, width);
        const double x1 = std::clamp(box.right(), 0.0, width);
        const double y0 = std::clamp(box.top(), 0.0, height);
        const double y1 = std::clamp(box.bottom(), 0.0, height);
        // Top-left pixel rectangle to the normalized bottom-left convention of recognized lines.
        line.boundingBox = QRectF(x0 / width, 1.0 - y1 / height, (x1 - x0) / width, (y1 - y0) / height);
        recognition.lines.push_back(std::move(line));
    }
    return recognition;
}

} // namespace kavelo
