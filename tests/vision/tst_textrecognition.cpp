// Real Tesseract on small fixture images: text, confidence, box orientation and normalization,
// errors, and the task resuming on the main thread.
#include "platform/vision/TesseractTextEngine.h"
#include "support/TaskRunner.h"
#include "vision/TextRecognitionError.h"
#include "vision/VisionTextRecognitionService.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

using namespace kavelo;
using kavelo::test::resultOf;

// A bound only against a hang: recognition on a loaded machine may take many seconds.
constexpr int recognitionDeadline = 120'000;

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(KAVELO_FIXTURES_DIR "/vision/") + QLatin1String(name);
}

VisionTextRecognitionService makeService(TextRecognitionConfiguration configuration = {})
{
    return VisionTextRecognitionService(std::move(configuration), TesseractTextEngine::processWide());
}

// The text of each recognised line, in order.
QStringList lineTexts(const TextRecognitionResult &result)
{
    QStringList texts;
    for (const RecognizedTextLine &line : result.recognizedTextLines)
        texts << line.text;
    return texts;
}

} // namespace

class TextRecognitionTest : public QObject
{
    Q_OBJECT

private slots:
    void recognizesLinesWithNormalizedBoxes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<std::optional<qreal>>("ratio");
        QTest::addRow("light, ratio known") << fixture("text-light.png") << std::optional<qreal>(1.0);
        QTest::addRow("dark theme, ratio estimated") << fixture("text-dark.png") << std::optional<qreal>();
    }

    void recognizesLinesWithNormalizedBoxes()
    {
        QFETCH(QString, file);
        QFETCH(std::optional<qreal>, ratio);
        const QImage image(file);
        QVERIFY(!image.isNull());
        auto service = makeService();
        const TextRecognitionResult result = resultOf(service.recognizeText(image, ratio), recognitionDeadline);

        QCOMPARE(result.recognizedTextLines.size(), 2);
        const RecognizedTextLine &invoice = result.recognizedTextLines.at(0);
        const RecognizedTextLine &total = result.recognizedTextLines.at(1);
        QCOMPARE(invoice.text, QStringLiteral("Invoice 4711 paid"));
        QCOMPARE(total.text, QStringLiteral("Total 58.90"));
        QVERIFY(invoice.confidence > 0.8f && invoice.confidence <= 1.0f);
        QVERIFY(invoice.id != total.id);

        // "Invoice…" is drawn near the top-left (pixels x 16…, baseline y 36 of 140), "Total…"
        // from x 210 with its baseline at y 120. Bottom-left origin: the upper line has the larger y.
        const QRectF top = invoice.boundingBox;
        const QRectF bottom = total.boundingBox;
        QVERIFY2(top.y() > bottom.y(), "boxes must use a bottom-left origin");
        QVERIFY(qAbs(top.x() - 16.0 / 420) < 0.02);
        QVERIFY(qAbs((top.y() + top.height()) - (1.0 - 19.0 / 140)) < 0.04); // cap height ~17 px
        QVERIFY(qAbs(top.y() - (1.0 - 36.0 / 140)) < 0.04);                  // baseline
        QVERIFY(qAbs(bottom.x() - 210.0 / 420) < 0.02);
        QVERIFY(qAbs(bottom.y() - (1.0 - 120.0 / 140)) < 0.04);
        for (const auto &line : result.recognizedTextLines) {
            QVERIFY(line.boundingBox.x() >= 0 && line.boundingBox.right() <= 1.0);
            QVERIFY(line.boundingBox.y() >= 0 && line.boundingBox.bottom() <= 1.0);
        }
        QCOMPARE(result.assembledText(0.7), QStringLiteral("Invoice 4711 paid\nTotal 58.90"));
    }

    void imageWithoutTextGivesAnEmptyResult()
    {
        auto service = makeService();
        const TextRecognitionResult result = resultOf(service.recognizeText(QImage(fixture("blank-ui.png"))), recognitionDeadline);
        QVERIFY(result.recognizedTextLines.isEmpty());
        QCOMPARE(result.assembledText(0.7), QString());
    }

    // An idle application lets the model go; the next capture loads it again by itself.
    void readsAgainAfterTheModelWasLetGo()
    {
        auto engine = std::make_shared<TesseractTextEngine>();
        VisionTextRecognitionService service(TextRecognitionConfiguration{}, engine);
        const QImage image(fixture("text-light.png"));
        const QString before = resultOf(service.recognizeText(image, 1.0), recognitionDeadline).assembledText(0.7);
        QVERIFY2(before.startsWith(QStringLiteral("Invoice 4711 paid")), qPrintable(before));
        QFuture<void> unloading = engine->releaseModel();
        unloading.waitForFinished();
        QCOMPARE(resultOf(service.recognizeText(image, 1.0), recognitionDeadline).assembledText(0.7), before);
        // Letting go twice, or before anything was loaded, is harmless.
        engine->releaseModel().waitForFinished();
        engine->releaseModel().waitForFinished();
        QCoro::Task<> preparing = service.prepare(); // queued ahead of the recognition
        QCOMPARE(resultOf(service.recognizeText(image, 1.0), recognitionDeadline).assembledText(0.7), before);
    }

    void minimumTextHeightDropsSmallLines()
    {
        TextRecognitionConfiguration configuration;
        configuration.minimumTextHeight = 0.5f;
        auto service = makeService(configuration);
        const TextRecognitionResult result = resultOf(service.recognizeText(QImage(fixture("text-light.png"))), recognitionDeadline);
        QVERIFY(result.recognizedTextLines.isEmpty());
    }

    // Leader dots and "====" / "----" rules in terminal output: the recogniser alone drops them or
    // reads "eee"; each mark must come back, counted, with spaces only where the terminal had them.
    void readsPunctuationRunsMarkByMark_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<std::optional<qreal>>("ratio");
        QTest::addRow("1x, ratio estimated") << fixture("punctuation-runs-1x.png") << std::optional<qreal>();
        QTest::addRow("2x, ratio known") << fixture("punctuation-runs-2x.png") << std::optional<qreal>(2.0);
    }

    void readsPunctuationRunsMarkByMark()
    {
        QFETCH(QString, file);
        QFETCH(std::optional<qreal>, ratio);
        auto service = makeService();
        const TextRecognitionResult result = resultOf(service.recognizeText(QImage(file), ratio), recognitionDeadline);
        QCOMPARE(result.assembledText(0.7),
                 QStringLiteral("tests/test_cart.py ..................F........ [ 71%]\n"
                                "==================== 1 failed ====================\n"
                                "------------- coverage -------------\n"
                                "TOTAL ..................... 88%"));
        // Lines that took a run keep a box inside the image and a confidence.
        for (const RecognizedTextLine &line : result.recognizedTextLines) {
            QVERIFY(line.boundingBox.x() >= 0 && line.boundingBox.right() <= 1.0);
            QVERIFY(line.boundingBox.y() >= 0 && line.boundingBox.bottom() <= 1.0);
            QVERIFY(line.confidence > 0 && line.confidence <= 1.0f);
        }
    }

    // Interface marks are not text and dim text is: check boxes beside menu entries must not come
    // back as "©" or "O", and a greyed-out entry must not vanish.
    void readsMenusWithoutTheirMarks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("rowStarts");
        QTest::addColumn<QStringList>("fragments");
        QTest::addRow("check boxes beside entries, dark, 2x")
            << fixture("checkboxes-menu-dark-2x.png") << QStringList{QStringLiteral("Open Return"), QStringLiteral("Open in New Tab")}
            << QStringList{QStringLiteral("Ctrl+Return")};
        QTest::addRow("disabled entry, 1x") << fixture("disabled-entry-1x.png")
                                            << QStringList{QStringLiteral("Undo Typing"), QStringLiteral("Redo")}
                                            << QStringList{QStringLiteral("Shift+Z")};
        // A field's frame is no icon to erase with its text, and its sides are no "|".
        QTest::addRow("framed fields, 2x") << fixture("framed-fields-2x.png")
                                          << QStringList{QStringLiteral("Language: Portuguese (Brazil)"),
                                                         QStringLiteral("Text size: 24 pt")}
                                          << QStringList{};
        // The empty buttons of a radio group are as tall as each other, not as the letters.
        QTest::addRow("radio group, 2x") << fixture("radio-group-2x.png")
                                        << QStringList{QStringLiteral("Quality: Auto 720p 1080p")} << QStringList{};
    }

    void readsMenusWithoutTheirMarks()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, rowStarts);
        QFETCH(QStringList, fragments);
        auto service = makeService();
        const QString text = resultOf(service.recognizeText(QImage(file), std::nullopt), recognitionDeadline).assembledText(0.7);
        const QStringList rows = text.split(QLatin1Char('\n'));
        QCOMPARE(rows.size(), rowStarts.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            QVERIFY2(rows.at(i).startsWith(rowStarts.at(i)), qPrintable(text));
        for (const QString &fragment : fragments)
            QVERIFY2(text.contains(fragment), qPrintable(text));
    }

    // A whole screen is read in bands; when the deadline stops a band of noise, the text of the
    // bands already read is kept rather than nothing.
    void keepsTheTextReadBeforeTheDeadline()
    {
        QImage screen(900, 640, QImage::Format_RGB32);
        screen.fill(Qt::white);
        {
            // The text fixture at the top of the screen, specks (three pixels in ten) below it:
            // too sparse to pass for noise, and more than the recogniser gets through in time.
            QPainter painter(&screen);
            painter.drawImage(40, 20, QImage(fixture("text-light.png")));
        }
        QRandomGenerator random(1234);
        for (int y = 260; y < screen.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(screen.scanLine(y));
            for (int x = 0; x < screen.width(); ++x)
                line[x] = random.bounded(10) < 3 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
        auto engine = std::make_shared<TesseractTextEngine>();
        engine->setMaximumEngines(1);
        engine->setDeadlineForTesting(3000);
        VisionTextRecognitionService service(TextRecognitionConfiguration{}, engine);
        const QString text = resultOf(service.recognizeText(screen, 1.0), recognitionDeadline).assembledText(0.7);
        QVERIFY2(text.startsWith(QStringLiteral("Invoice 4711 paid\nTotal 58.90")), qPrintable(text));
    }

    // A whole screen with two windows side by side whose rows do not line up: each window's rows
    // are read whole (read as one block, a row of one window merged with the other's half-way
    // row into nonsense), whichever engine reads them.
    void readsWindowsSideBySideApart()
    {
        QImage screen(1920, 1080, QImage::Format_RGB32);
        screen.fill(QColor(0xd9, 0xd9, 0xd9));
        {
            QPainter painter(&screen);
            painter.drawImage(30, 200, QImage(fixture("text-light.png")));
            painter.drawImage(470, 209, QImage(fixture("text-dark.png")));
            painter.drawImage(910, 200, QImage(fixture("text-light.png")));
        }
        auto service = makeService();
        const QStringList lines = lineTexts(resultOf(service.recognizeText(screen, 1.0), recognitionDeadline));
        QCOMPARE(lines.count(QStringLiteral("Invoice 4711 paid")), 3);
        QCOMPARE(lines.count(QStringLiteral("Total 58.90")), 3);
    }

    // A window's frame runs past the gaps between its parts, so the window's last part is cut out
    // with the frame's bottom edge and sides around it; its text is read all the same.
    void readsTheTextInsideAWindowsFrame()
    {
        QImage screen(1920, 1080, QImage::Format_RGB32);
        screen.fill(QColor(0xd9, 0xd9, 0xd9));
        {
            QPainter painter(&screen);
            painter.fillRect(QRect(100, 100, 480, 360), Qt::white);
            painter.drawImage(110, 110, QImage(fixture("text-light.png")));
            painter.drawImage(110, 310, QImage(fixture("text-light.png")));
            painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
            painter.drawRect(QRect(100, 100, 480, 360));
        }
        auto service = makeService();
        const QStringList lines = lineTexts(resultOf(service.recognizeText(screen, 1.0), recognitionDeadline));
        QCOMPARE(lines.count(QStringLiteral("Invoice 4711 paid")), 2);
        QCOMPARE(lines.count(QStringLiteral("Total 58.90")), 2);
    }

    // Whole screens handed in back to back to an engine whose model is not loaded yet: the first
    // is prepared while the model loads, the second waits its turn; each gets its own text.
    void readsWholeScreensHandedInTogether()
    {
        auto screenWith = [](int copies) {
            QImage screen(1920, 1080, QImage::Format_RGB32);
            screen.fill(QColor(0xd9, 0xd9, 0xd9));
            QPainter painter(&screen);
            for (int k = 0; k < copies; ++k)
                painter.drawImage(30 + 900 * k, 200 + 500 * k, QImage(fixture(k % 2 ? "text-dark.png" : "text-light.png")));
            return screen;
        };
        auto engine = std::make_shared<TesseractTextEngine>();
        const TesseractTextEngine::Settings settings;
        QFuture<TesseractTextEngine::Recognition> one = engine->recognize(screenWith(1), 1.0, settings);
        QFuture<TesseractTextEngine::Recognition> two = engine->recognize(screenWith(2), 1.0, settings);
        for (const auto &[future, copies] : {std::pair{&one, 1}, std::pair{&two, 2}}) {
            QElapsedTimer clock;
            clock.start();
            while (!future->isFinished() && clock.elapsed() < recognitionDeadline)
                QThread::msleep(10);
            QVERIFY(future->isFinished());
            const TesseractTextEngine::Recognition recognition = future->result();
            QCOMPARE(recognition.failure, TesseractTextEngine::Recognition::Failure::none);
            QStringList lines;
            for (const TesseractTextEngine::Line &line : recognition.lines)
                lines << line.text;
            QCOMPARE(lines.count(QStringLiteral("Invoice 4711 paid")), copies);
            QCOMPARE(lines.count(QStringLiteral("Total 58.90")), copies);
        }
    }

    // Images without text end within the recognition limit with nothing, or a clear error, and
    // never with junk the recogniser is sure of.
    void badInputGivesNothingOrAnError_data()
    {
        QTest::addColumn<QImage>("image");
        QImage icons(640, 400, QImage::Format_RGB32);
        icons.fill(Qt::white);
        {
            QPainter painter(&icons);
            painter.setRenderHint(QPainter::Antialiasing);
            for (int row = 0; row < 6; ++row) {
                for (int column = 0; column < 10; ++column) {
                    const QRect cell(24 + column * 60, 20 + row * 62, 34, 34);
                    painter.setPen(QPen(Qt::darkGray, 3));
                    painter.setBrush((row + column) % 3 == 0 ? QBrush(Qt::darkBlue) : QBrush(Qt::NoBrush));
                    switch ((row + column) % 4) {
                    case 0: painter.drawEllipse(cell); break;
                    case 1: painter.drawRoundedRect(cell, 6, 6); break;
                    case 2: painter.drawPolygon(QPolygon{cell.topLeft(), cell.bottomLeft(), QPoint(cell.right(), cell.center().y())}); break;
                    default: painter.drawEllipse(cell.adjusted(8, 8, -8, -8)); painter.drawEllipse(cell); break;
                    }
                }
            }
        }
        QTest::addRow("all icons") << icons;
        QImage noise(800, 600, QImage::Format_RGB32);
        QRandomGenerator random(77);
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = random.generate() | 0xff000000;
        }
        QTest::addRow("noise") << noise;
        QImage strip(1, 3000, QImage::Format_RGB32);
        strip.fill(Qt::black);
        QTest::addRow("1×N strip") << strip;
        QImage banner(20000, 200, QImage::Format_RGB32);
        banner.fill(QColor(0x1e, 0x40, 0x8a));
        {
            QPainter painter(&banner);
            for (int x = 0; x < banner.width(); x += 180)
                painter.fillRect(x, 40 + (x / 180) % 5 * 20, 90, 40, QColor(0xf0, 0xc0, 0x30));
        }
        QTest::addRow("20000×200 banner") << banner;
        QImage transparent(600, 300, QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        QTest::addRow("transparent") << transparent;
    }

    void badInputGivesNothingOrAnError()
    {
        QFETCH(QImage, image);
        auto service = makeService();
        QElapsedTimer clock;
        clock.start();
        try {
            const TextRecognitionResult result = resultOf(service.recognizeText(image, std::nullopt), recognitionDeadline);
            for (const RecognizedTextLine &line : result.recognizedTextLines) {
                QVERIFY2(line.text.trimmed().isEmpty() || line.confidence < 0.8f,
                         qPrintable(QStringLiteral("\"%1\" at %2").arg(line.text).arg(line.confidence)));
            }
        } catch (const TextRecognitionError &error) {
            QVERIFY(!error.description().isEmpty());
        }
        // The recognition limit, and a little for preparing the image.
        QVERIFY2(clock.elapsed() < TesseractTextEngine::recognitionDeadlineMilliseconds + 2000,
                 qPrintable(QString::number(clock.elapsed())));
    }

    void failsClearly_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<int>("errorCase");
        QTest::addColumn<QString>("mentions");
        QTest::addRow("missing language data names the package")
            << QImage(fixture("text-light.png")) << QStringList{QStringLiteral("is-IS")}
            << int(TextRecognitionError::Case::engineUnavailable) << QStringLiteral("tesseract-ocr-isl");
        QTest::addRow("null image") << QImage() << QStringList{QStringLiteral("en-US")}
                                    << int(TextRecognitionError::Case::invalidImage) << QStringLiteral("image");
        QImage huge(8000, 7000, QImage::Format_Grayscale8);
        huge.fill(255);
        QTest::addRow("too large") << huge << QStringList{QStringLiteral("en-US")}
                                   << int(TextRecognitionError::Case::imageTooLarge) << QStringLiteral("8000 × 7000");
    }

    void failsClearly()
    {
        QFETCH(QImage, image);
        QFETCH(QStringList, languages);
        QFETCH(int, errorCase);
        QFETCH(QString, mentions);
        TextRecognitionConfiguration configuration;
        configuration.recognitionLanguages = languages;
        auto service = makeService(configuration);
        try {
            resultOf(service.recognizeText(image, 1.0), recognitionDeadline);
            QFAIL("recognition should have failed");
        } catch (const TextRecognitionError &error) {
            QCOMPARE(int(error.errorCase()), errorCase);
            QVERIFY2(error.description().contains(mentions), qPrintable(error.description()));
        }
    }

    void languageTagsMapToTesseractCodes()
    {
        QCOMPARE(TesseractTextEngine::tesseractLanguage(QStringLiteral("en-US")), QStringLiteral("eng"));
        QCOMPARE(TesseractTextEngine::tesseractLanguage(QStringLiteral("zh-Hant")), QStringLiteral("chi_tra"));
        QCOMPARE(TesseractTextEngine::packageFor(QStringLiteral("chi_sim")), QStringLiteral("tesseract-ocr-chi-sim"));
    }

    // The user's languages with an installed model come first, English always joins them, and a
    // language without a model (or the C locale) is left out rather than failing every capture.
    void recognitionLanguagesFollowTheUser_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("German desktop") << QStringList{QStringLiteral("de-DE"), QStringLiteral("de")}
                                        << QStringList{QStringLiteral("de-DE"), QStringLiteral("en-US")};
        QTest::addRow("English first, then Portuguese")
            << QStringList{QStringLiteral("en-GB"), QStringLiteral("pt-BR")}
            << QStringList{QStringLiteral("en-GB"), QStringLiteral("pt-BR")};
        QTest::addRow("C locale") << QStringList{QStringLiteral("C")} << QStringList{QStringLiteral("en-US")};
        QTest::addRow("no model installed") << QStringList{QStringLiteral("tlh")} << QStringList{QStringLiteral("en-US")};
    }

    void recognitionLanguagesFollowTheUser()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QStringList, expected);
        QCOMPARE(TesseractTextEngine::recognitionLanguagesFor(uiLanguages), expected);
    }

    // Accented letters survive with the reader's language beside English; English alone drops them.
    void keepsAccentsInTheUsersLanguages()
    {
        TextRecognitionConfiguration configuration;
        configuration.recognitionLanguages = {QStringLiteral("pt-PT"), QStringLiteral("de-DE"), QStringLiteral("en-US")};
        auto service = makeService(configuration);
        const QString text =
            resultOf(service.recognizeText(QImage(fixture("accents-pt-de-1x.png")), 1.0), recognitionDeadline).assembledText(0.7);
        QCOMPARE(text, QStringLiteral("Confirmação: terça-feira às 18h00, Clínica São Bento\n"
                                      "Bäckerei Müller, Lindenstraße 14, Kaffee groß"));
    }

    void resumesOnTheMainThreadAfterWorkingElsewhere()
    {
        auto service = makeService();
        QThread *resumedOn = nullptr;
        auto task = [&]() -> QCoro::Task<> {
            co_await service.prepare();
            co_await service.recognizeText(QImage(fixture("text-light.png")));
            resumedOn = QThread::currentThread();
        };
        resultOf(task(), recognitionDeadline);
        QCOMPARE(resumedOn, QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TextRecognitionTest)
#include "tst_textrecognition.moc"
