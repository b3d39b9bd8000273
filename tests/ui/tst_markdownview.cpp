// The Markdown answer view (MarkdownResultView) as the panel shows it, light and dark: the document
// its TextEdit draws — fenced code as one box on the code background with its tokens coloured,
// tables with one border, padded cells and a bold header row, links and rules in the design's
// colours — and, on screen, the box drawn as one piece. Renders for review:
// <build>/panel-renders/markdown-<scheme>.png.
#include "PanelTestSupport.h"
#include "support/QuickItemSearch.h"

#include "ui/KaveloAppearance.h"
#include "ui/SharedQmlEngine.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

using namespace kavelo;
using namespace kavelo::test;

namespace {

// Builds one MarkdownResultView per colour scheme in a real window, feeds it this fixed Markdown
// answer, and inspects the QTextDocument behind its visible TextEdit. Frames, the table and
// character formats are compared with colours read from the properties of the
// MarkdownDocumentStyler child, so the expected values come from the styler, not from constants.
// After those checks the window is grabbed, one pixel inside the code box is sampled and the
// picture is saved. Each row pins its scheme and unpins it at the end, fails on any collected
// warning, and stores its code background for schemesDiffer.
const QString answer = QStringLiteral(
    "### Quarterly report\n\n"
    "The function reads the table and writes one row per region (see [the docs](https://example.com/docs)):\n\n"
    "```python\n"
    "def report(rows):\n"
    "    total = 0  # running sum\n"
    "\n"
    "    return f\"{total:.2f}\" if rows else \"none\"\n"
    "```\n\n"
    "| Region | Sales | Share |\n"
    "|---|---:|---|\n"
    "| North | 1 200 | 40 % |\n"
    "| South | 1 800 | 60 % |\n\n"
    "---\n\n"
    "Run it with `report(rows)`.\n");

// Finds the occurrence-th match by restarting indexOf one past the previous hit, so occurrence 0
// is the first match and 1 the second. A missing match returns an invalid QColor, which fails any
// comparison with a styler colour. The cursor goes one past the match start because charFormat
// reports the character before the cursor, which is the match's first character.
QColor colorAt(const QTextDocument *document, const QString &text, int occurrence = 0)
{
    int position = -1;
    for (int i = 0; i <= occurrence; ++i)
        position = document->toPlainText().indexOf(text, position + 1);
    if (position < 0)
        return {};
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color();
}

// Uses the same cursor rule as colorAt, but only for the first match, and returns the whole
// character format rather than just its foreground.
QTextCharFormat formatAt(const QTextDocument *document, const QString &text)
{
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    cursor.setPosition(document->toPlainText().indexOf(text) + 1);
    return cursor.charFormat();
}

// Breadth-first walk from the root frame that collects every nested frame, tables included, so
// frames inside cells or other frames are found too. The root frame itself is never in the list.
QList<QTextFrame *> childFrames(const QTextDocument *document)
{
    QList<QTextFrame *> frames;
    QList<QTextFrame *> pending = document->rootFrame()->childFrames();
    while (!pending.isEmpty()) {
        QTextFrame *frame = pending.takeFirst();
        frames << frame;
        pending << frame->childFrames();
    }
    return frames;
}

// Selects from the frame's first to its last cursor position. selectedText puts paragraph
// separators between blocks, and these are turned into newlines so a multi-block frame compares
// equal to ordinary multi-line text.
QString frameText(QTextFrame *frame)
{
    QTextCursor cursor = frame->firstCursorPosition();
    cursor.setPosition(frame->lastPosition(), QTextCursor::KeepAnchor);
    return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

} // namespace

class MarkdownViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Warnings are collected from the start, so the take() at the end of each row sees everything
    // QML reported during that row.
    void initTestCase()
    {
        WarningCollector::install();
        QDir().mkpath(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders"));
    }

    // Rows run light first, then dark; schemesDiffer reads the two stored backgrounds in that
    // order.
    void answerIsStyled_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("light") << false;
        QTest::addRow("dark") << true;
    }

    void answerIsStyled()
    {
        QFETCH(bool, dark);
        // Pinned before the view is created and unpinned only after the view is destroyed, so the
        // whole row sees one fixed scheme.
        KaveloAppearance::instance()->setPinnedDark(dark);
        QQmlComponent *component = SharedQmlEngine::component(QStringLiteral("Kavelo.Panel"), QStringLiteral("MarkdownResultView"));
        QVERIFY(component);
        QQuickWindow window;
        window.setColor(dark ? QColor(0x17, 0x19, 0x1f) : Qt::white);
        window.resize(420, 560);
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(
            component->createWithInitialProperties({{QStringLiteral("text"), answer}, {QStringLiteral("maximumHeight"), 540}})));
        QVERIFY(view);
        view->setParentItem(window.contentItem());
        view->setPosition(QPointF(10, 10));
        view->setWidth(400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The first visible QQuickTextEdit under the view is taken as the one that draws the
        // answer.
        QQuickItem *edit = findItem(view.get(), [](QQuickItem *item) {
            return item->inherits("QQuickTextEdit") && item->isVisible();
        });
        QVERIFY(edit);
        QObject *styler = findChild(view.get(), "kavelo::MarkdownDocumentStyler");
        QVERIFY(styler);
        const QTextDocument *document = edit->property("textDocument").value<QQuickTextDocument *>()->textDocument();
        // Waits until the heading text has reached the document, then gives the event loop 50 ms
        // more before any format is read.
        QVERIFY(waitUntil([&] { return document->toPlainText().contains(QStringLiteral("Quarterly report")); }));
        QTest::qWait(50);
        // An unknown property name yields an invalid QColor, which then fails its comparison.
        const auto color = [&](const char *name) { return styler->property(name).value<QColor>(); };

        // The code block: one frame holding all its lines, blank line included, on the code
        // background, its text standing off the box's edges.
        QTextFrame *code = nullptr;
        // Tables are frames too and are skipped. The code frame is recognised by its first line,
        // and the rule by a frame whose text is empty after trimming; if several frames match, the
        // last one wins.
        QTextFrame *rule = nullptr;
        for (QTextFrame *frame : childFrames(document)) {
            if (qobject_cast<QTextTable *>(frame))
                continue;
            if (frameText(frame).startsWith(QStringLiteral("def report")))
                code = frame;
            else if (frameText(frame).trimmed().isEmpty())
                rule = frame;
        }
        QVERIFY(code);
        QCOMPARE(frameText(code), QStringLiteral("def report(rows):\n    total = 0  # running sum\n\n"
                                                 "    return f\"{total:.2f}\" if rows else \"none\""));
        QCOMPARE(code->frameFormat().background().color(), color("codeBackground"));
        // A minimum padding rather than an exact value, so the text keeps clear of the box edges.
        QVERIFY(code->frameFormat().padding() >= 6);
        // No character tint inside the box: the box is the background.
        QCOMPARE(formatAt(document, QStringLiteral("report(rows):")).background().style(), Qt::NoBrush);

        // Its tokens in the design's colours.
        QCOMPARE(colorAt(document, QStringLiteral("def ")), color("keywordColor"));
        // Looks up the first occurrence of each token; in this answer each token appears first
        // inside the code block.
        QCOMPARE(colorAt(document, QStringLiteral("return")), color("keywordColor"));
        QCOMPARE(colorAt(document, QStringLiteral("f\"{total")), color("stringColor"));
        QCOMPARE(colorAt(document, QStringLiteral("\"none\"")), color("stringColor"));
        QCOMPARE(colorAt(document, QStringLiteral("# running")), color("commentColor"));
        QVERIFY(formatAt(document, QStringLiteral("# running")).fontItalic());
        // "0  #" matches the literal 0 just before the comment, and its first character is the
        // number that is checked.
        QCOMPARE(colorAt(document, QStringLiteral("0  #")), color("numberColor"));
        // "total = " begins with the plain identifier, which takes the ordinary code foreground.
        QCOMPARE(colorAt(document, QStringLiteral("total = ")), color("codeForeground"));
        // Comparing names in a set checks that all five token colours are distinct: any two that
        // were equal would shrink the set below 5.
        const QSet<QString> tokenColors{color("keywordColor").name(), color("stringColor").name(),
                                        color("commentColor").name(), color("numberColor").name(),
                                        color("codeForeground").name()};
        QCOMPARE(tokenColors.size(), 5);

        // The table: one collapsed hairline border, padded cells, a bold header row only.
        const QList<QTextFrame *> frames = childFrames(document);
        // The answer holds one table, so the last table frame found is that table.
        QTextTable *table = nullptr;
        for (QTextFrame *frame : frames) {
            if (auto *t = qobject_cast<QTextTable *>(frame))
                table = t;
        }
        QVERIFY(table);
        // Three rows: the header plus North and South. The delimiter line does not become a row.
        QCOMPARE(table->rows(), 3);
        QCOMPARE(table->columns(), 3);
        const QTextTableFormat tableFormat = table->format();
        QCOMPARE(tableFormat.border(), 1.0);
        QVERIFY(tableFormat.borderCollapse());
        QCOMPARE(tableFormat.cellSpacing(), 0.0);
        QVERIFY(tableFormat.cellPadding() >= 4);
        QCOMPARE(tableFormat.borderBrush().color(), color("lineColor"));
        QCOMPARE(formatAt(document, QStringLiteral("Region")).fontWeight(), int(QFont::Bold));
        QCOMPARE(formatAt(document, QStringLiteral("Share")).fontWeight(), int(QFont::Bold));
        // Data cells only need to be lighter than DemiBold, so a normal body weight passes.
        QVERIFY(formatAt(document, QStringLiteral("North")).fontWeight() < int(QFont::DemiBold));

        // Link and rule.
        QCOMPARE(colorAt(document, QStringLiteral("the docs")), color("linkColor"));
        // Link text must be underlined as well as coloured.
        QVERIFY(formatAt(document, QStringLiteral("the docs")).fontUnderline());
        QVERIFY(rule);
        QCOMPARE(rule->frameFormat().background().color(), color("lineColor"));

        // On screen: the gap between two code lines, right of the text, is the box's colour — one
        // box, not a tint behind each run of characters.
        const QImage shown = window.grabWindow();
        // frameBoundingRect is in document coordinates; adding the edit's scene origin maps it
        // into the window. The point sampled is 12 px in from the box's right edge and 55 % down
        // it, which is among the blank third of the four code lines. For a box 100 px tall at y
        // 200, that is y 255.
        const QRectF box = document->documentLayout()->frameBoundingRect(code);
        const QPointF origin = edit->mapToScene(QPointF(0, 0));
        const QPoint gap = (origin + QPointF(box.right() - 12, box.top() + box.height() * 0.55)).toPoint();
        const QColor boxColor = color("codeBackground");
        // grabWindow returns physical pixels, so the point is scaled first: on a 2× screen the
        // point (300, 250) reads pixel (600, 500). Each channel may differ by up to 3.
        const QColor seen = shown.pixelColor(gap * shown.devicePixelRatio());
        QVERIFY2(qAbs(seen.red() - boxColor.red()) <= 3 && qAbs(seen.green() - boxColor.green()) <= 3
                     && qAbs(seen.blue() - boxColor.blue()) <= 3,
                 qPrintable(QStringLiteral("at %1,%2: %3, the box is %4")
                                .arg(gap.x()).arg(gap.y()).arg(seen.name(), boxColor.name())));
        QVERIFY(shown.save(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders/markdown-%1.png").arg(dark ? u"dark" : u"light")));

        // The two schemes differ where they should.
        m_codeBackgrounds << boxColor;
        // The view is destroyed before warnings are taken, so warnings from its teardown count
        // against this row.
        view.reset();
        KaveloAppearance::instance()->setPinnedDark(std::nullopt);
        const QStringList warnings = WarningCollector::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void schemesDiffer()
    {
        // Depends on both answerIsStyled rows having run first. QtTest runs slots in declaration
        // order, so running this slot on its own fails on the size.
        QCOMPARE(m_codeBackgrounds.size(), 2);
        QVERIFY(m_codeBackgrounds[0] != m_codeBackgrounds[1]);
    }

private:
    // Searches every QObject descendant recursively and returns the first whose meta-object
    // inherits the named class, so the styler is found by class name alone.
    static QObject *findChild(QObject *root, const char *className)
    {
        for (QObject *child : root->findChildren<QObject *>()) {
            if (child->inherits(className))
                return child;
        }
        return nullptr;
    }

    // Each row's code background, in row order: index 0 is light and index 1 is dark.
    QList<QColor> m_codeBackgrounds;
};

QTEST_MAIN(MarkdownViewTest)
#include "tst_markdownview.moc"
