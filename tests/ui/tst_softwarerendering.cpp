// The image preview on screen under Qt Quick's default renderer and under its software renderer,
// the fallback where there is no OpenGL (QT_QUICK_BACKEND=software; CTest runs this executable once
// per renderer): both must put the same picture on the screen — the inset around the image is
// the card's plain fill all round, the image shows in full. Read back from the X server, not
// from the scene, so that what the renderer leaves in the window is what is checked.

#include "PanelTestSupport.h"
#include "support/ScriptedProcessing.h"
#include "support/QuickItemSearch.h"

#include "ui/KaveloAppearance.h"
#include "ui/SurfacePresentationService.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

using namespace kavelo;
using namespace kavelo::test;

namespace {

bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class SoftwareRenderingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        WarningCollector::install();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        qInfo("renderer: %s", qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND", QStringLiteral("default"))));
    }

    void previewInsetIsTheCardsFill_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(300, 200), QSize(100, 50), QSize(3000, 2000)}) {
            QTest::addRow("light %dx%d", size.width(), size.height()) << false << size;
            QTest::addRow("dark %dx%d", size.width(), size.height()) << true << size;
        }
    }

    void previewInsetIsTheCardsFill()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        KaveloAppearance::instance()->setPinnedDark(dark);
        const auto presenter = std::make_shared<SurfacePresentationService>(
            m_processing.factory(), 0.6, SurfacePresentationService::PanelHosting::windows);
        const QColor imageColor(200, 40, 40);
        QImage image(size, QImage::Format_RGB32);
        image.fill(imageColor);
        presenter->presentImagePreview(image);
        auto *preview = qobject_cast<QQuickWindow *>(presenter->imagePreviewPanel());
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QTest::qWait(200);
        // A second frame over the first, as a hover or a refit brings: nothing left of the first.
        preview->update();
        QTest::qWait(100);

        QQuickItem *card = findItem(preview->contentItem(), [](QQuickItem *item) {
            return item->property("fillOpacity").isValid();
        });
        QVERIFY(card);
        const QColor fill = card->property("fill").value<QColor>();
        const QColor border = card->property("borderColor").value<QColor>();
        const qreal opacity = card->property("fillOpacity").toReal();
        const QColor expected = QColor::fromRgbF(fill.redF() * opacity + border.redF() * (1 - opacity),
                                                 fill.greenF() * opacity + border.greenF() * (1 - opacity),
                                                 fill.blueF() * opacity + border.blueF() * (1 - opacity));

        const QImage shown = preview->screen()
                                 ->grabWindow(0, preview->x(), preview->y(), preview->width(), preview->height())
                                 .toImage();
        const int w = shown.width(), h = shown.height();
        // The inset: 1 point of border, then 7 of fill before the image, on every side; the corners
        // (rounded) are left out.
        QStringList wrong;
        for (int inset = 2; inset <= 6; ++inset) {
            for (int y = 16; y < h - 16; ++y) {
                for (const int x : {inset, w - 1 - inset}) {
                    if (!near(shown.pixelColor(x, y), expected))
                        wrong << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(shown.pixelColor(x, y).name());
                }
            }
            for (int x = 16; x < w - 16; ++x) {
                for (const int y : {inset, h - 1 - inset}) {
                    if (!near(shown.pixelColor(x, y), expected))
                        wrong << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(shown.pixelColor(x, y).name());
                }
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 inset pixels are not the fill %2, e.g. %3")
                                                  .arg(wrong.size()).arg(expected.name(), wrong.mid(0, 5).join(u' '))));
        QVERIFY(near(shown.pixelColor(w / 2, h / 2), imageColor));
        QVERIFY(near(shown.pixelColor(9, h / 2), imageColor, 40)); // the image starts at the inset

        presenter->closeImagePreview();
        KaveloAppearance::instance()->setPinnedDark(std::nullopt);
        QTest::qWait(20);
        const QStringList warnings = WarningCollector::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

private:
    ScriptedProcessing m_processing;
};

QTEST_MAIN(SoftwareRenderingTest)
#include "tst_softwarerendering.moc"
