// The conversion between Qt's top-left space and the global bottom-left space, with a primary
// screen that does not start at Qt's origin.
#include "platform/Geometry.h"

#include <QTest>

using namespace kavelo;

class CaptureGeometryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rects_data()
    {
        QTest::addColumn<QRectF>("primary");
        QTest::addColumn<QRectF>("qtRect");
        QTest::addColumn<QRectF>("globalRect");
        // Global y counts up from the primary's bottom edge. With this primary, Qt y 0 and height
        // 50 give 1080 − (0 + 50) = 1030.
        const QRectF primary(0, 0, 1920, 1080);
        QTest::addRow("top-left corner of the primary")
            << primary << QRectF(0, 0, 100, 50) << QRectF(0, 1030, 100, 50);
        QTest::addRow("bottom-left corner is the origin")
            << primary << QRectF(0, 1030, 100, 50) << QRectF(0, 0, 100, 50);
        // A screen 1200 high reaches below the primary's 1080, so it starts below global zero:
        // 1080 − 1200 = −120.
        QTest::addRow("screen to the right, taller")
            << primary << QRectF(1920, 0, 1280, 1200) << QRectF(1920, -120, 1280, 1200);
        // Both axes are taken relative to the primary: x is 1280 − 1280 = 0, and y is (200 + 1080)
        // − (200 + 10) = 1070.
        QTest::addRow("primary not at Qt's origin")
            << QRectF(1280, 200, 1920, 1080) << QRectF(1280, 200, 10, 10) << QRectF(0, 1070, 10, 10);
        QTest::addRow("fractional points")
            << primary << QRectF(10.5, 20.25, 3.5, 4.75) << QRectF(10.5, 1055, 3.5, 4.75);
    }

    void rects()
    {
        QFETCH(QRectF, primary);
        QFETCH(QRectF, qtRect);
        QFETCH(QRectF, globalRect);
        // Every row is checked in both directions, so the two rect conversions must stay exact
        // inverses, fractions included.
        QCOMPARE(Geometry::toGlobalRect(qtRect, primary), globalRect);
        QCOMPARE(Geometry::toQtRect(globalRect, primary), qtRect);
        // Points follow the same rule: the top-left corner in Qt is the upper-left in global space.
        const QPointF upperLeft(globalRect.left(), globalRect.top() + globalRect.height());
        // In the first row, the Qt top-left (0, 0) maps to global (0, 1080), the rectangle's upper
        // edge.
        QCOMPARE(Geometry::toGlobalPoint(qtRect.topLeft(), primary), upperLeft);
        QCOMPARE(Geometry::toQtPoint(upperLeft, primary), qtRect.topLeft());
    }

    void frameContainsMinimumEdgesOnly_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("contained");
        // Frames are half-open: points on the minimum edges belong to the frame, points on the
        // maximum x or y edge do not, so adjoining screens never share a point.
        QTest::addRow("left edge") << QPointF(0, 500) << true;
        QTest::addRow("lower edge") << QPointF(500, 0) << true;
        QTest::addRow("right edge belongs to the neighbour") << QPointF(1920, 500) << false;
        QTest::addRow("upper edge") << QPointF(500, 1080) << false;
        QTest::addRow("inside") << QPointF(1919.5, 1079.5) << true;
    }

    void frameContainsMinimumEdgesOnly()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, contained);
        QCOMPARE(Geometry::frameContainsPoint(QRectF(0, 0, 1920, 1080), point), contained);
    }

    void screenLocalRectIsTopLeftWithinTheScreen()
    {
        // A screen right of the primary, 1024 high, bottom-aligned with it: frame (1920, 56).
        const QRectF frame(1920, 56, 1280, 1024);
        // The result is offset from the frame's left and flipped from its global top: x is 2000 −
        // 1920 = 80, and y is (56 + 1024) − (900 + 80) = 100.
        QCOMPARE(Geometry::toScreenLocalRect(QRectF(2000, 900, 100, 80), frame),
                 QRectF(80, 100, 100, 80));
        QCOMPARE(Geometry::toScreenLocalRect(QRectF(1920, 56, 1280, 1024), frame),
                 QRectF(0, 0, 1280, 1024));
    }
};

// The test runs without a GUI because only geometry is computed.
QTEST_GUILESS_MAIN(CaptureGeometryTest)
#include "tst_capture_geometry.moc"
