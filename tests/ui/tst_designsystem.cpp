// Design-system pieces drawn as a user sees them, light and dark: the gradient icon's glyph is
// filled with its gradient (both brand colours inside the glyph, running corner to corner), not one
// flat colour. Renders: <build>/panel-renders/gradient-icon-<scheme>.png.
#include "PanelTestSupport.h"

#include "ui/KaveloAppearance.h"
#include "ui/SharedQmlEngine.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

using namespace kavelo;
using namespace kavelo::test;

namespace {

// Sum of the absolute red, green and blue differences, with alpha ignored, so the result runs from
// 0 to 765. For example, the two backgrounds below differ by 229 + 228 + 227 = 684.
int distance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

class DesignSystemTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The collector is installed before any test runs, so warnings QML reports during rendering
    // are gathered for the check at the end of each row. The render directory has to exist, or the
    // save at the grab fails.
    void initTestCase()
    {
        WarningCollector::install();
        QDir().mkpath(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders"));
    }

    // Each row runs the same test with the appearance pinned to one scheme.
    void gradientIconIsFilledWithItsGradient_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("light") << false;
        QTest::addRow("dark") << true;
    }

    void gradientIconIsFilledWithItsGradient()
    {
        QFETCH(bool, dark);
        // The scheme is pinned before the component is created, so the icon is built and drawn in
        // that scheme. The pin is cleared again at the end of the row.
        KaveloAppearance::instance()->setPinnedDark(dark);
        QQmlComponent *component = SharedQmlEngine::component(QStringLiteral("Kavelo.Design"), QStringLiteral("GradientIconView"));
        QVERIFY(component);
        QQuickWindow window;
        // Ink is found by comparing pixels against this exact value, so it must stay the same as
        // the window colour set on the next line.
        const QColor background = dark ? QColor(0x0e, 0x10, 0x14) : QColor(0xf3, 0xf4, 0xf7);
        window.setColor(background);
        window.resize(96, 96);
        // A filled glyph of onboarding's (a shield), so that its corners show the gradient's ends.
        std::unique_ptr<QQuickItem> icon(qobject_cast<QQuickItem *>(
            component->createWithInitialProperties({{QStringLiteral("systemImage"), QStringLiteral("checkmark.shield.fill")}})));
        // The icon is declared after the window, so on an early return it is destroyed before the
        // window it is parented into.
        QVERIFY(icon);
        icon->setParentItem(window.contentItem());
        icon->setSize(QSizeF(96, 96));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The short wait after exposure gives the scene a further turn to draw before the window
        // is grabbed.
        QTest::qWait(50);
        const QImage shown = window.grabWindow();
        QVERIFY(shown.save(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders/gradient-icon-%1.png").arg(dark ? u"dark" : u"light")));

        // Reads the icon's gradientStops property and converts each element to a QColor. The
        // checks below need exactly two stops.
        const QList<QColor> stops = [&] {
            QList<QColor> colors;
            for (const QVariant &stop : icon->property("gradientStops").toList())
                colors << stop.value<QColor>();
            return colors;
        }();
        QCOMPARE(stops.size(), 2);
        // The glyph's ink: every pixel that is not the background.
        QRect ink;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                // A pixel counts as ink only if it differs from the background by more than 60, so
                // faint anti-aliased edges are left out. The union grows a bounding rectangle,
                // which starts out empty.
                if (distance(shown.pixelColor(x, y), background) > 60)
                    ink |= QRect(x, y, 1, 1);
            }
        }
        // An empty rectangle has zero width, so this also fails when no pixel passed the
        // threshold.
        QVERIFY2(ink.width() > 30 && ink.height() > 30, "no glyph drawn");
        // The ink's top-leading quarter leans to the first colour, its bottom-trailing quarter to the
        // second, and the two differ plainly.
        const auto average = [&](const QRect &area) {
            // Averages only the ink pixels inside the area, using the same threshold of 60. If no
            // pixel qualifies it returns an invalid QColor, which the check after the averages
            // catches.
            qint64 r = 0, g = 0, b = 0, n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    if (distance(c, background) <= 60)
                        continue;
                    r += c.red();
                    g += c.green();
                    b += c.blue();
                    ++n;
                }
            }
            return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
        };
        // Half the ink's width and height. For example, ink spanning x 18..77 is 60 wide, so the
        // quarter is 30 wide. The centre x is 47, so the end area covers 47..76.
        const QSize quarter = ink.size() / 2;
        const QColor start = average(QRect(ink.topLeft(), quarter));
        const QColor end = average(QRect(ink.center(), quarter));
        QVERIFY(start.isValid() && end.isValid());
        // Each corner must lie closer to its own stop than to the other one, which fixes the
        // gradient's direction.
        QVERIFY2(distance(start, stops[0]) < distance(start, stops[1]),
                 qPrintable(QStringLiteral("start %1, stops %2 %3").arg(start.name(), stops[0].name(), stops[1].name())));
        QVERIFY2(distance(end, stops[1]) < distance(end, stops[0]),
                 qPrintable(QStringLiteral("end %1, stops %2 %3").arg(end.name(), stops[0].name(), stops[1].name())));
        // A gap of more than 80 between the corners rules out one flat colour that merely sits
        // nearer to one stop.
        QVERIFY(distance(start, end) > 80);

        icon.reset();
        // Clearing the pin with nullopt lets later tests follow the unpinned scheme again.
        KaveloAppearance::instance()->setPinnedDark(std::nullopt);
        const QStringList warnings = WarningCollector::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(DesignSystemTest)
#include "tst_designsystem.moc"
