/*
 * Checks that CoreImageBlurringService::coverRegions paints opaque boxes over regions given as
 * fractions of the image and leaves every other pixel alone. Each data row pairs fractional
 * regions with the exact pixel rectangles expected. verifyCover then compares every pixel of the
 * result against either the redaction colour or the untouched original. The remaining tests cover
 * the no-region case, keeping the input's format, leaving the input unpainted, and the error
 * raised for a null image.
 */
#include "ai/CoreImageBlurringService.h"
#include "ai/ImageBlurringError.h"

#include <QTest>

using namespace kavelo;

namespace {

// Every test builds its service with this colour, and verifyCover expects its rgb() value, which
// is fully opaque, inside each covered rectangle.
const QColor redaction = QColor::fromRgbF(0.1f, 0.1f, 0.1f);

// A capture whose every pixel is distinct, so a changed pixel cannot hide.
QImage patternedImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The channels wrap at different moduli, so neighbouring rows and columns get different
    // colours and a shifted or misplaced box shows up as a mismatch.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 251, y % 241, (x * 7 + y * 13) % 239));
    return image;
}

// Every pixel inside `covered` (top-left raster rectangles) has the redaction colour, every other
// pixel is unchanged.
void verifyCover(const QImage &original, const QImage &result, const QList<QRect> &covered)
{
    QCOMPARE(result.size(), original.size());
    for (int y = 0; y < original.height(); ++y) {
        for (int x = 0; x < original.width(); ++x) {
            bool inside = false;
            // A pixel counts as covered if any rectangle contains it, so expected rectangles may
            // overlap. A QRect built from two QPoints includes both corners: QPoint(252, 28) to
            // QPoint(387, 67) spans 136 columns and 40 rows.
            for (const QRect &rect : covered)
                inside = inside || rect.contains(x, y);
            const QRgb expected = inside ? redaction.rgb() : original.pixel(x, y);
            // QFAIL returns from this helper at the first wrong pixel, so a failure reports one
            // position only.
            if (result.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                     .arg(x).arg(y).arg(result.pixel(x, y), 0, 16).arg(expected, 0, 16)));
        }
    }
}

} // namespace

class TestRedaction : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void coverRegions_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QRectF>>("regions");
        // Regions are fractions of width and height with a bottom-left origin. The expected
        // rectangles are each region grown by 4 pixels on every side, matching the 4.0 given to
        // the service, then clipped to the image. For 1024×512 and {0.25, 0.875, 0.125, 0.0625},
        // columns 256…383 become 252…387, and rows 32…63 counted from the top become 28…67.
        QTest::addColumn<QList<QRect>>("covered");

        // Bottom-left 252/444/136×40 is columns 252…387 and rows 28…67.
        QTest::addRow("1024x512 example") << QSize(1024, 512) << QList<QRectF>{{0.25, 0.875, 0.125, 0.0625}}
                                          << QList<QRect>{QRect(QPoint(252, 28), QPoint(387, 67))};
        // For 200×100 and {0, 0, 0.1, 0.1}, columns 0…19 and rows 90…99 from the top grow to −4…23
        // and 86…103, and clipping leaves 0…23 by 86…99.
        QTest::addRow("clipped at the corner") << QSize(200, 100) << QList<QRectF>{{0.0, 0.0, 0.1, 0.1}}
                                               << QList<QRect>{QRect(QPoint(0, 86), QPoint(23, 99))};
        QTest::addRow("whole image and beyond") << QSize(40, 30) << QList<QRectF>{{-0.5, -0.5, 2.0, 2.0}}
                                                << QList<QRect>{QRect(0, 0, 40, 30)};
        // x = 1.5 starts past the right edge, so nothing is covered and every pixel must match the
        // original.
        QTest::addRow("entirely outside") << QSize(40, 30) << QList<QRectF>{{1.5, 0.2, 0.3, 0.1}} << QList<QRect>{};
        // The duplicate paints the same pixels twice. On 100×100 the box 50…59 by 40…49 grows to
        // 46…63 by 36…53 either way.
        QTest::addRow("repeated box") << QSize(100, 100)
                                      << QList<QRectF>{{0.5, 0.5, 0.1, 0.1}, {0.5, 0.5, 0.1, 0.1}}
                                      << QList<QRect>{QRect(QPoint(46, 36), QPoint(63, 53))};
        // Fractional edges are rounded outwards: no partly covered pixel keeps its content.
        QTest::addRow("fractional box") << QSize(10, 10) << QList<QRectF>{{0.55, 0.55, 0.01, 0.01}}
                                        << QList<QRect>{QRect(QPoint(1, 0), QPoint(9, 8))};
    }
    void coverRegions()
    {
        QFETCH(QSize, size);
        QFETCH(QList<QRectF>, regions);
        QFETCH(QList<QRect>, covered);
        CoreImageBlurringService blurrer(redaction, 4.0);
        const QImage original = patternedImage(size.width(), size.height());
        const QImage result = blurrer.coverRegions(original, regions);
        verifyCover(original, result, covered);
    }

    void noRegionsReturnsTheSameImage()
    {
        CoreImageBlurringService blurrer(redaction, 4.0);
        const QImage original = patternedImage(20, 20);
        const QImage result = blurrer.coverRegions(original, {});
        // Equal cache keys mean the result shares the original's unmodified data, so with no
        // regions the input comes back without a copy or a detach.
        QCOMPARE(result.cacheKey(), original.cacheKey());
    }

    void keepsTheCapturesFormat()
    {
        CoreImageBlurringService blurrer(redaction, 4.0);
        // The result must keep this premultiplied format rather than come back converted.
        QImage original = patternedImage(64, 32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage result = blurrer.coverRegions(original, {{0.5, 0.5, 0.25, 0.25}});
        QCOMPARE(result.format(), QImage::Format_ARGB32_Premultiplied);
        // (40, 10) lies inside the cover. The region spans columns 32…47 and rows 8…15 from the
        // top, which grow by 4 to 28…51 and 4…19, so full alpha there shows the cover is opaque.
        QCOMPARE(qAlpha(result.pixel(40, 10)), 255);
        // The input itself is never painted on.
        QCOMPARE(original, patternedImage(64, 32).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    void nullImageFailsRendering()
    {
        CoreImageBlurringService blurrer(redaction, 4.0);
        try {
            // A null image has nothing to paint on, so the call must throw; reaching QFAIL means
            // it returned instead.
            blurrer.coverRegions(QImage(), {{0, 0, 1, 1}});
            QFAIL("no error");
        } catch (const ImageBlurringError &error) {
            QCOMPARE(error.errorCase(), ImageBlurringError::Case::renderingFailed);
            QCOMPARE(error.description(), QStringLiteral("Failed to render the blurred image."));
        }
    }
};

QTEST_GUILESS_MAIN(TestRedaction)
#include "tst_redaction.moc"
