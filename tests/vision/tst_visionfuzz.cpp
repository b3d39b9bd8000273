// A short, bounded random-image loop through both services: every image either yields a result
// or a typed error; nothing aborts, hangs or throws anything else. The seed is printed so that a
// failure can be replayed (KAVELO_FUZZ_SEED).
#include "platform/vision/TesseractTextEngine.h"
#include "support/TaskRunner.h"
#include "vision/QRCodeDecodingError.h"
#include "vision/TextRecognitionError.h"
#include "vision/VisionQRCodeDecodingService.h"
#include "vision/VisionTextRecognitionService.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using namespace kavelo;
using kavelo::test::resultOf;

// A bound only against a hang: recognition on a loaded machine may take many seconds.
constexpr int recognitionDeadline = 120'000;

namespace {

// Shapes that reach the decoders' interesting paths: noise, bar-like stripes, module grids (code
// look-alikes), flat colours, transparency, extreme aspect ratios.
QImage randomImage(QRandomGenerator &random)
{
    const int kind = random.bounded(7);
    int width = 1 + random.bounded(kind == 6 ? 2000 : 420);
    int height = 1 + random.bounded(kind == 6 ? 3 : 420);
    if (random.bounded(2) && kind == 6)
        std::swap(width, height);
    QImage image(width, height, random.bounded(4) == 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    switch (kind) {
    case 0: // noise
        for (int y = 0; y < height; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] = random.generate();
        }
        break;
    case 1: { // vertical bars of random widths, like a linear code
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int x = random.bounded(20); x < width; x += 1 + random.bounded(8))
            painter.fillRect(x, height / 6, 1 + random.bounded(4), height * 2 / 3, Qt::black);
        break;
    }
    case 2: { // random module grid, like a matrix code, sometimes inverted
        const bool inverted = random.bounded(2);
        image.fill(inverted ? Qt::black : Qt::white);
        QPainter painter(&image);
        const int module = 1 + random.bounded(6);
        for (int y = 8; y + module < height - 8; y += module)
            for (int x = 8; x + module < width - 8; x += module)
                if (random.bounded(2))
                    painter.fillRect(x, y, module, module, inverted ? Qt::white : Qt::black);
        break;
    }
    case 3: // one colour
        image.fill(QColor::fromRgb(random.generate()));
        break;
    case 4: // fully transparent
        image = QImage(width, height, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        break;
    default: { // random rectangles and text-like strokes
        image.fill(QColor::fromRgb(random.generate()));
        QPainter painter(&image);
        for (int i = 0; i < 30; ++i)
            painter.fillRect(random.bounded(width), random.bounded(height), 1 + random.bounded(40),
                             1 + random.bounded(12), QColor::fromRgb(random.generate()));
        break;
    }
    }
    return image;
}

} // namespace

class VisionFuzzTest : public QObject
{
    Q_OBJECT

private slots:
    void randomImagesNeverBreakTheServices()
    {
        const quint32 seed = qEnvironmentVariableIsSet("KAVELO_FUZZ_SEED")
            ? quint32(qEnvironmentVariableIntValue("KAVELO_FUZZ_SEED"))
            : QRandomGenerator::global()->generate();
        qInfo("fuzz seed %u", seed);
        QRandomGenerator random(seed);
        VisionQRCodeDecodingService decoder;
        VisionTextRecognitionService recognizer({}, TesseractTextEngine::processWide());

        // Bounded by time as well as count so that the suite stays short on slow machines.
        QElapsedTimer clock;
        clock.start();
        int decoded = 0;
        int recognized = 0;
        for (int i = 0; i < 300 && (i < 20 || clock.elapsed() < 8000); ++i) {
            const QImage image = randomImage(random);
            try {
                decoder.decodePayload(image);
            } catch (const QRCodeDecodingError &) {
            }
            ++decoded;
            // Recognition is slower (noise is its worst case); every fifth image, cut small, is enough.
            if (i % 5 == 0) {
                try {
                    resultOf(recognizer.recognizeText(image.copy(0, 0, 96, 96), std::nullopt), recognitionDeadline);
                } catch (const TextRecognitionError &) {
                }
                ++recognized;
            }
        }
        qInfo("%d images decoded, %d recognized", decoded, recognized);
        QVERIFY(decoded >= 20);
    }
};

QTEST_GUILESS_MAIN(VisionFuzzTest)
#include "tst_visionfuzz.moc"
