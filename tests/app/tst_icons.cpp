// The application's icons as the desktop shows them. The tray glyph is drawn on the panel colours
// of common light and dark desktops and must stay readable on each: every corner of its selection
// frame and its spark keep pixels that stand out from the panel. The renders are kept for review
// under the build folder (icon-renders/).
#include "app/StatusBarItem.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace kavelo;

namespace {

const QString kRenderDir = QStringLiteral(KAVELO_BINARY_DIR "/icon-renders");

int luminance(QRgb colour)
{
    return (2126 * qRed(colour) + 7152 * qGreen(colour) + 722 * qBlue(colour)) / 10000;
}

QImage onPanel(const QIcon &icon, int size, const QColor &panel)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(panel);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, size, size));
    painter.end();
    return image;
}

// A strip of panel with the tray glyph at its usual size, the app icon and an enlarged glyph.
void saveReviewStrip(const QString &name, const QColor &panel)
{
    QImage strip(360, 120, QImage::Format_RGB32);
    strip.fill(panel);
    QPainter painter(&strip);
    StatusBarItem::statusBarIcon().paint(&painter, QRect(16, 49, 22, 22));
    StatusBarItem::statusBarIcon().paint(&painter, QRect(56, 28, 64, 64));
    StatusBarItem::applicationIcon().paint(&painter, QRect(140, 12, 96, 96));
    StatusBarItem::applicationIcon().paint(&painter, QRect(260, 44, 32, 32));
    painter.end();
    QVERIFY(strip.save(kRenderDir + QStringLiteral("/icons-on-%1-panel.png").arg(name)));
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(QDir().mkpath(kRenderDir)); }

    void trayGlyphReadsOnEveryPanel_data()
    {
        QTest::addColumn<QColor>("panel");
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 32}) {
            QTest::addRow("white, %d px", size) << QColor(0xff, 0xff, 0xff) << size;
            QTest::addRow("light grey, %d px", size) << QColor(0xef, 0xf0, 0xf1) << size;
            QTest::addRow("dark grey, %d px", size) << QColor(0x23, 0x26, 0x29) << size;
            QTest::addRow("black, %d px", size) << QColor(0x00, 0x00, 0x00) << size;
        }
    }

    void trayGlyphReadsOnEveryPanel()
    {
        QFETCH(QColor, panel);
        QFETCH(int, size);
        const QImage image = onPanel(StatusBarItem::statusBarIcon(), size, panel);
        const int panelLuminance = luminance(panel.rgb());

        // Four corners of the frame and the spark in the middle, in eighths of the icon.
        const auto eighths = [size](int left, int top, int right, int bottom) {
            const auto at = [size](int eighth) { return qRound(size * eighth / 8.0); };
            return QRect(QPoint(at(left), at(top)), QPoint(at(right) - 1, at(bottom) - 1));
        };
        const QList<std::pair<QString, QRect>> parts{
            {QStringLiteral("top left corner"), eighths(0, 0, 3, 3)},
            {QStringLiteral("top right corner"), eighths(5, 0, 8, 3)},
            {QStringLiteral("bottom left corner"), eighths(0, 5, 3, 8)},
            {QStringLiteral("bottom right corner"), eighths(5, 5, 8, 8)},
            {QStringLiteral("spark"), eighths(3, 3, 5, 5)},
        };
        for (const auto &[part, area] : parts) {
            int standingOut = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    standingOut += qAbs(luminance(image.pixel(x, y)) - panelLuminance) >= 100 ? 1 : 0;
            QVERIFY2(standingOut >= 2, qPrintable(QStringLiteral("%1 vanishes (%2 pixels stand out)").arg(part).arg(standingOut)));
        }
    }

    void applicationIconIsDrawn()
    {
        const QIcon icon = StatusBarItem::applicationIcon();
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(128, 128).toImage();
        QCOMPARE(image.size(), QSize(128, 128));
        // An opaque face in the middle, transparent outside its rounded corners.
        QCOMPARE(qAlpha(image.pixel(64, 64)), 255);
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
    }

    void reviewStrips()
    {
        saveReviewStrip(QStringLiteral("light"), QColor(0xef, 0xf0, 0xf1));
        saveReviewStrip(QStringLiteral("dark"), QColor(0x23, 0x26, 0x29));
    }
};

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
