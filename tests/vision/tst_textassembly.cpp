// Reading-order assembly of recognized lines: rows by mid-point, left to right, single spaces.
#include "vision/TextRecognitionResult.h"

#include <QTest>

using namespace kavelo;

// Declared so that a QTest data column can hold a list of recognized lines.
Q_DECLARE_METATYPE(QList<kavelo::RecognizedTextLine>)

namespace {

// Boxes are normalized, bottom-left origin: a larger y is higher up in the image.
RecognizedTextLine line(const QString &text, double x, double y, double width, double height)
{
    // Each fragment gets a fresh id and a fixed confidence of 0.9, so rows differ only in text and
    // box.
    return RecognizedTextLine{QUuid::createUuid(), text, 0.9f, QRectF(x, y, width, height)};
}

} // namespace

class TextAssemblyTest : public QObject
{
    Q_OBJECT

private slots:
    void assembles_data()
    {
        QTest::addColumn<QList<RecognizedTextLine>>("lines");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<QString>("expected");

        // Empty input gives an empty string, with no stray newline.
        QTest::addRow("no lines") << QList<RecognizedTextLine>{} << 0.7 << QString();
        QTest::addRow("only white space vanishes")
            << QList<RecognizedTextLine>{line(QStringLiteral("   "), 0.1, 0.5, 0.2, 0.1),
                                         line(QStringLiteral("\n\t"), 0.1, 0.2, 0.2, 0.1)}
            << 0.7 << QString();
        // "top" is listed second but comes first, because its y of 0.8 lies higher than 0.1.
        QTest::addRow("rows top to bottom")
            << QList<RecognizedTextLine>{line(QStringLiteral("bottom"), 0.1, 0.1, 0.3, 0.1),
                                         line(QStringLiteral("top"), 0.1, 0.8, 0.3, 0.1)}
            << 0.7 << QStringLiteral("top\nbottom");
        // Mid-points are 0.55 and 0.57, a difference of 0.02, within 0.7 × 0.1 = 0.07, so both
        // share a row, which is then ordered by left edge: 0.1 before 0.6.
        QTest::addRow("same row, right fragment reported first")
            << QList<RecognizedTextLine>{line(QStringLiteral("world"), 0.6, 0.50, 0.2, 0.1),
                                         line(QStringLiteral("hello"), 0.1, 0.52, 0.2, 0.1)}
            << 0.7 << QStringLiteral("hello world");
        // Each fragment is trimmed before joining, so the tab and newline around "58.90"
        // disappear.
        QTest::addRow("trimmed, joined with one space")
            << QList<RecognizedTextLine>{line(QStringLiteral("  Total: "), 0.1, 0.5, 0.2, 0.1),
                                         line(QStringLiteral("\t58.90\n"), 0.5, 0.5, 0.2, 0.1)}
            << 0.7 << QStringLiteral("Total: 58.90");
        // Equal heights h = 0.1 and t = 0.7: the limit is 0.07. Values chosen exactly
        // representable so that "at the limit" is exact.
        QTest::addRow("difference at the limit joins")
            << QList<RecognizedTextLine>{line(QStringLiteral("a"), 0.1, 0.5, 0.2, 0.125),
                                         line(QStringLiteral("b"), 0.5, 0.5 - 0.125 * 0.75, 0.2, 0.125)}
            << 0.75 << QStringLiteral("a b");
        // Mid-points are 0.5625 and 0.46875, exactly 0.75 × 0.125 = 0.09375 apart in the row
        // above, which still joins; moving "b" down by 0.001 more splits it, so a difference equal
        // to the limit counts as the same row.
        QTest::addRow("difference past the limit splits")
            << QList<RecognizedTextLine>{line(QStringLiteral("a"), 0.1, 0.5, 0.2, 0.125),
                                         line(QStringLiteral("b"), 0.5, 0.5 - 0.125 * 0.75 - 0.001, 0.2, 0.125)}
            << 0.75 << QStringLiteral("a\nb");
        // "short" alone would not take "low" (limit 0.035, distance 0.1); once "tall" has joined
        // it the row spans 0.4…0.6 and its limit (0.0875) covers "low" (distance 0.075).
        QTest::addRow("growing union box takes a third fragment")
            << QList<RecognizedTextLine>{line(QStringLiteral("short"), 0.1, 0.50, 0.1, 0.05),
                                         line(QStringLiteral("tall"), 0.3, 0.40, 0.1, 0.20),
                                         line(QStringLiteral("low"), 0.6, 0.40, 0.1, 0.05)}
            << 0.7 << QStringLiteral("short tall low");
        // Mid-points 0.525 and 0.425 are 0.1 apart, well past 0.7 × 0.05 = 0.035, so without
        // "tall" the two land on separate rows, the higher "short" first.
        QTest::addRow("same fragment alone would not join")
            << QList<RecognizedTextLine>{line(QStringLiteral("short"), 0.1, 0.50, 0.1, 0.05),
                                         line(QStringLiteral("low"), 0.6, 0.40, 0.1, 0.05)}
            << 0.7 << QStringLiteral("short\nlow");
        // Both sort keys tie, so the expected text requires fragments with equal keys to keep
        // their input order.
        QTest::addRow("identical mid-points and left edges keep their order")
            << QList<RecognizedTextLine>{line(QStringLiteral("first"), 0.2, 0.5, 0.2, 0.1),
                                         line(QStringLiteral("second"), 0.2, 0.5, 0.3, 0.1)}
            << 0.7 << QStringLiteral("first second");
        // Fragments are given column by column; mid-points 0.85 and 0.65 differ by 0.2, past 0.07,
        // giving two rows, each ordered by left edge.
        QTest::addRow("table read row by row")
            << QList<RecognizedTextLine>{line(QStringLiteral("Name"), 0.1, 0.8, 0.2, 0.1),
                                         line(QStringLiteral("Ada"), 0.1, 0.6, 0.2, 0.1),
                                         line(QStringLiteral("Age"), 0.6, 0.8, 0.2, 0.1),
                                         line(QStringLiteral("36"), 0.6, 0.6, 0.2, 0.1)}
            << 0.7 << QStringLiteral("Name Age\nAda 36");
    }

    void assembles()
    {
        QFETCH(QList<RecognizedTextLine>, lines);
        QFETCH(double, tolerance);
        QFETCH(QString, expected);
        const TextRecognitionResult result{lines};
        const QString text = result.assembledText(tolerance);
        QCOMPARE(text, expected);
        // Every row must meet these invariants: no leading or trailing white space and no empty
        // line, even when white-space-only fragments were given.
        QCOMPARE(text, text.trimmed());
        QVERIFY(!text.contains(QStringLiteral("\n\n")));
    }

    // White-space-only fragments are dropped from the assembled text only; the result's line list
    // keeps them with their text untouched.
    void whiteSpaceLinesStayInTheList()
    {
        const TextRecognitionResult result{{line(QStringLiteral("  "), 0.1, 0.5, 0.2, 0.1)}};
        QCOMPARE(result.recognizedTextLines.size(), 1);
        QCOMPARE(result.recognizedTextLines.first().text, QStringLiteral("  "));
    }
};

QTEST_GUILESS_MAIN(TextAssemblyTest)
#include "tst_textassembly.moc"
