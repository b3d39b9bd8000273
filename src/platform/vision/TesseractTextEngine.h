#pragma once

#include <QFuture>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace kavelo {

// The process's one Tesseract engine. Loading a model takes a noticeable moment, so the engine is
// loaded once (ahead of the first capture where the caller asks for it) and reused for every
// capture. All Tesseract work happens on one worker thread owned by the engine, which also
// serialises callers; results come back as QFutures.
class TesseractTextEngine
{
public:
    struct Settings
    {
        QStringList languages{QStringLiteral("eng")}; // Tesseract codes, joined with '+'
        bool lstm = true;       // the LSTM recogniser; false = the legacy one where the model has it
        bool dictionary = true; // word lists steer the recogniser
        friend bool operator==(const Settings &, const Settings &) = default;
    };

    struct Line
    {
        QString text;
        float confidence = 0; // 0…1
        QRectF boundingBox;   // normalized, bottom-left origin, over the source image
    };

    struct Recognition
    {
        enum class Failure { none, engineUnavailable, invalidImage, imageTooLarge, recognitionFailed };
        Failure failure = Failure::none;
        QString description; // user-facing, when failed
        std::vector<Line> lines;
    };

    // Captures beyond this many pixels are refused rather than risking the memory of the session.
    static constexpr qint64 maximumPixels = 50'000'000;
    static constexpr int recognitionDeadlineMilliseconds = 10'000;
    // Captures that would be prepared to more than this many pixels (a whole screen) are cut into
    // blocks (windows, panes, columns) that are prepared and recognised apart, in parallel on
    // several engines.
    static constexpr qint64 bandedPixels = 3'000'000;

    TesseractTextEngine();
    ~TesseractTextEngine();
    TesseractTextEngine(const TesseractTextEngine &) = delete;
    TesseractTextEngine &operator=(const TesseractTextEngine &) = delete;

    // Test hook: a shorter recognition deadline, for checking what is kept when it passes.
    void setDeadlineForTesting(int milliseconds) { m_deadlineMilliseconds = milliseconds; }
    // At most this many engines read the blocks of one large image (1 reads everything on one
    // thread). Defaults to the machine's cores, at most 6.
    void setMaximumEngines(int engines) { m_maximumEngines = std::max(1, engines); }

    // The engine every recognizer of this process shares. Its model is released when the
    // application object goes away.
    static std::shared_ptr<TesseractTextEngine> processWide();

    // Loads the model for these settings on the worker thread; the future carries a failure
    // description, empty when the engine is ready.
    QFuture<QString> load(const Settings &settings);

    // Lets the model go once the work queued before it is done; the next load or recognition
    // loads it again. A loaded model holds tens of megabytes that an idle application has no use
    // for.
    QFuture<void> releaseModel();

    // devicePixelRatio: the capture's pixels per point when known, else the text size is estimated.
    QFuture<Recognition> recognize(const QImage &image, std::optional<qreal> devicePixelRatio,
                                   const Settings &settings);

    // BCP 47 tag ("en-US", "zh-Hans") to Tesseract's language code ("eng", "chi_sim").
    static QString tesseractLanguage(const QString &tag);
    // The Debian package that carries a Tesseract language model.
    static QString packageFor(const QString &tesseractLanguage);
    // Whether the model for this Tesseract language code is installed.
    static bool hasLanguage(const QString &tesseractLanguage);
    // The recognition languages for a user who reads these languages (BCP 47, most preferred
    // first, as QLocale::uiLanguages gives them): those whose model is installed, then English,
    // which interfaces and code show whatever the locale. Tags, not Tesseract codes.
    static QStringList recognitionLanguagesFor(const QStringList &uiLanguages);

private:
    // Waits for the work in progress and releases the model; a later load() loads it again.
    void unload();
    struct WholeScreenStart;
    QString loadOnWorker(const Settings &settings);
    // start: the work on a whole screen begun when it was handed in, or null.
    Recognition recognizeOnWorker(const QImage &image, std::optional<qreal> devicePixelRatio,
                                  const Settings &settings, WholeScreenStart *start);
    // Loads this many more engines for the blocks of a whole screen, on the band pool.
    std::vector<QFuture<std::shared_ptr<tesseract::TessBaseAPI>>> startLoadingHelpers(const Settings &settings,
                                                                                      int count);

    QThreadPool m_pool;
    // Loads and runs the extra engines of a whole-screen recognition (loaded for it and released
    // after) and normalises the strips of its image.
    QThreadPool m_bandPool;
    int m_deadlineMilliseconds = recognitionDeadlineMilliseconds;
    int m_maximumEngines = 1;
    // Set while a whole screen's early work is under way.
    std::atomic<bool> m_wholeScreenStarted{false};
    // Only touched on the worker thread.
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    std::optional<Settings> m_loaded;
};

} // namespace kavelo
