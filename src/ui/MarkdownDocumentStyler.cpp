#include "ui/MarkdownDocumentStyler.h"

#include "core/CodeTokenizer.h"

#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace kavelo {

namespace {

// Qt's importer marks code with the system's fixed font; whether it also sets the fixed-pitch flag
// depends on the version.
bool isMonospace(const QTextCharFormat &format)
{
    return format.fontFixedPitch() || QFontInfo(format.font()).fixedPitch();
}

// Applies `change` to the format of every fragment of `block`, replacing (not merging) it, so that
// properties the importer set can also be removed.
template<typename Change>
void restyleFragments(QTextDocument *document, const QTextBlock &block, Change change)
{
    QList<QPair<QTextFragment, QTextCharFormat>> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        fragments.append({it.fragment(), it.fragment().charFormat()});
    for (auto &[fragment, format] : fragments) {
        if (!change(format))
            continue;
        QTextCursor span(document);
        span.setPosition(fragment.position());
        span.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        span.setCharFormat(format);
    }
}

bool isCodeBlock(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    if (format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage))
        return true;
    // Indented code carries no fence: Qt only marks all of its text fixed-pitch.
    if (block.text().isEmpty() || block.textList() || format.headingLevel() > 0)
        return false;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (!isMonospace(it.fragment().charFormat()))
            return false;
    return true;
}

} // namespace

MarkdownDocumentStyler::MarkdownDocumentStyler(QObject *parent)
    : QObject(parent)
{
}

void MarkdownDocumentStyler::setTextDocument(QQuickTextDocument *document)
{
    if (m_textDocument == document)
        return;
    m_textDocument = document;
    Q_EMIT textDocumentChanged();
    scheduleRender();
}

void MarkdownDocumentStyler::setMarkdown(const QString &markdown)
{
    if (m_markdown == markdown)
        return;
    m_markdown = markdown;
    Q_EMIT markdownChanged();
    scheduleRender();
}

void MarkdownDocumentStyler::setCodeBackground(const QColor &color)
{
    if (m_codeBackground == color)
        return;
    m_codeBackground = color;
    Q_EMIT styleChanged();
    scheduleRender();
}

void MarkdownDocumentStyler::setCodeForeground(const QColor &color)
{
    if (m_codeForeground == color)
        return;
    m_codeForeground = color;
    Q_EMIT styleChanged();
    scheduleRender();
}

void MarkdownDocumentStyler::setQuoteForeground(const QColor &color)
{
    if (m_quoteForeground == color)
        return;
    m_quoteForeground = color;
    Q_EMIT styleChanged();
    scheduleRender();
}

void MarkdownDocumentStyler::setMonospaceFamily(const QString &family)
{
    if (m_monospaceFamily == family)
        return;
    m_monospaceFamily = family;
    Q_EMIT styleChanged();
    scheduleRender();
}

void MarkdownDocumentStyler::setStyleColor(QColor &field, const QColor &color)
{
    if (field == color)
        return;
    field = color;
    Q_EMIT styleChanged();
    scheduleRender();
}

void MarkdownDocumentStyler::scheduleRender()
{
    // Once per turn, and after the TextEdit has finished its own set-up (which resets the
    // document).
    if (m_renderScheduled)
        return;
    m_renderScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_renderScheduled = false;
        render();
    }, Qt::QueuedConnection);
}

void MarkdownDocumentStyler::render()
{
    if (!m_textDocument)
        return;
    QTextDocument *document = m_textDocument->textDocument();
    if (!document)
        return;
    document->setMarkdown(m_markdown, QTextDocument::MarkdownDialectGitHub);

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // The views size text in pixels; scale relative to whichever size the document has.
    const QFont base = document->defaultFont();
    const bool pixels = base.pixelSize() > 0;
    const qreal baseSize = pixels ? base.pixelSize() : (base.pointSizeF() > 0 ? base.pointSizeF() : 10);
    auto sized = [pixels](QTextCharFormat &format, qreal size) {
        if (pixels) {
            format.setProperty(QTextFormat::FontPixelSize, qRound(size));
        } else {
            format.setFontPointSize(size);
        }
    };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (isCodeBlock(block))
            continue; // styleCodeBlocks() below
        QTextBlockFormat blockFormat = block.blockFormat();
        QTextCursor blockCursor(block);
        blockCursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);

        if (const int level = blockFormat.headingLevel(); level > 0) {
            // Qt's heading sizes are made for documents; a panel wants a gentle hierarchy.
            const qreal size = baseSize * (level == 1 ? 1.25 : level == 2 ? 1.12 : 1.0);
            restyleFragments(document, block, [&](QTextCharFormat &heading) {
                heading.clearProperty(QTextFormat::FontSizeAdjustment);
                sized(heading, size);
                heading.setFontWeight(QFont::Bold);
                return true;
            });
            blockFormat.setTopMargin(level == 1 ? 6 : 4);
            blockFormat.setBottomMargin(4);
            blockCursor.setBlockFormat(blockFormat);
            continue;
        }

        if (blockFormat.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            // Qt Quick draws a rule black whatever the scheme, and no format sets its colour: the
            // rule becomes a one-point frame filled with the design's line colour.
            blockFormat.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QVariant());
            blockFormat.clearProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
            blockCursor.setBlockFormat(blockFormat);
            m_rules.append(block.position());
            continue;
        }

        if (blockFormat.hasProperty(QTextFormat::BlockQuoteLevel)) {
            // A document indents quotes by 40 px; in a panel a short inset reads as a quote already.
            blockFormat.setLeftMargin(14 * blockFormat.intProperty(QTextFormat::BlockQuoteLevel));
            blockCursor.setBlockFormat(blockFormat);
            if (m_quoteForeground.isValid()) {
                QTextCharFormat quote;
                quote.setForeground(m_quoteForeground);
                quote.setFontItalic(true);
                blockCursor.mergeCharFormat(quote);
            }
        }

        // Inline code spans and links inside ordinary text.
        restyleFragments(document, block, [&](QTextCharFormat &format) {
            if (format.isAnchor() && m_linkColor.isValid()) {
                format.setForeground(m_linkColor);
                format.setFontUnderline(true);
                format.setUnderlineColor(m_linkColor);
                return true;
            }
            if (!isMonospace(format))
                return false;
            format.setFontFamilies({m_monospaceFamily});
            format.setFontFixedPitch(true);
            sized(format, baseSize * 0.92);
            if (m_codeBackground.isValid())
                format.setBackground(m_codeBackground);
            if (m_codeForeground.isValid())
                format.setForeground(m_codeForeground);
            return true;
        });
    }
    styleTables(document);
    styleRules(document);
    styleCodeBlocks(document, pixels ? base.pixelSize() * 0.92 : baseSize * 0.92, pixels);
    collapseFrameSeams(document);
    cursor.endEditBlock();
}

void MarkdownDocumentStyler::styleTables(QTextDocument *document)
{
    QList<QTextTable *> tables;
    QList<QTextFrame *> frames{document->rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame *frame = frames.takeFirst();
        frames.append(frame->childFrames());
        if (auto *table = qobject_cast<QTextTable *>(frame))
            tables.append(table);
    }
    for (QTextTable *table : tables) {
        // One hairline between cells and around the table (collapsed, not doubled), air in the
        // cells, and no spacing that would open gaps between the cell borders.
        QTextTableFormat format = table->format();
        format.setBorder(1);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        if (m_lineColor.isValid())
            format.setBorderBrush(m_lineColor);
        format.setBorderCollapse(true);
        format.setCellSpacing(0);
        format.setCellPadding(6);
        format.setMargin(0);
        format.setTopMargin(4);
        format.setBottomMargin(8);
        format.setHeaderRowCount(1);
        table->setFormat(format);
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(0, column);
            QTextCursor header = cell.firstCursorPosition();
            header.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            header.mergeCharFormat(bold);
        }
    }
}

void MarkdownDocumentStyler::styleCodeBlocks(QTextDocument *document, qreal codeSize, bool pixels)
{
    // Each run of code lines, first to last block; styled from the last run backwards, since
    // wrapping a run in a frame moves everything after it.
    QList<std::pair<QTextBlock, QTextBlock>> runs;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (!isCodeBlock(block))
            continue;
        QTextBlock last = block;
        while (last.next().isValid() && isCodeBlock(last.next()) && !last.next().blockFormat().hasProperty(QTextFormat::BlockCodeFence))
            last = last.next();
        // Lines of one fence carry the fence; a fence starts where a line follows a fenceless one
        // or another fence's language.
        while (last.next().isValid() && isCodeBlock(last.next())
               && last.next().blockFormat().stringProperty(QTextFormat::BlockCodeLanguage)
                   == block.blockFormat().stringProperty(QTextFormat::BlockCodeLanguage)
               && last.next().blockFormat().hasProperty(QTextFormat::BlockCodeFence)
                   == block.blockFormat().hasProperty(QTextFormat::BlockCodeFence))
            last = last.next();
        runs.append({block, last});
        block = last;
    }

    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        const auto &[first, last] = *run;
        const int start = first.position();
        const int end = last.position() + last.length() - 1;
        const std::optional<CodeTokenizer> tokenizer =
            CodeTokenizer::forLanguage(first.blockFormat().stringProperty(QTextFormat::BlockCodeLanguage));

        for (QTextBlock block = first;; block = block.next()) {
            QTextBlockFormat blockFormat = block.blockFormat();
            blockFormat.clearBackground();
            blockFormat.setLeftMargin(0);
            blockFormat.setTopMargin(0);
            blockFormat.setBottomMargin(0);
            blockFormat.setIndent(0);
            blockFormat.setTextIndent(0);
            blockFormat.setLineHeight(115, QTextBlockFormat::ProportionalHeight);
            QTextCursor(block).setBlockFormat(blockFormat);
            if (block == last)
                break;
        }

        QTextCursor span(document);
        span.setPosition(start);
        span.setPosition(end, QTextCursor::KeepAnchor);
        QTextCharFormat code;
        code.setFontFamilies({m_monospaceFamily});
        code.setFontFixedPitch(true);
        if (pixels)
            code.setProperty(QTextFormat::FontPixelSize, qRound(codeSize));
        else
            code.setFontPointSize(codeSize);
        if (m_codeForeground.isValid())
            code.setForeground(m_codeForeground);
        // Replaces what the importer set, the per-character tint included: the frame is the box.
        span.setCharFormat(code);

        if (tokenizer) {
            const QString text = span.selectedText().replace(QChar::ParagraphSeparator, u'\n');
            for (const CodeToken &token : tokenizer->tokenize(text)) {
                QColor color;
                switch (token.kind) {
                case CodeToken::Kind::keyword: color = m_keywordColor; break;
                case CodeToken::Kind::string: color = m_stringColor; break;
                case CodeToken::Kind::comment: color = m_commentColor; break;
                case CodeToken::Kind::number: color = m_numberColor; break;
                }
                QTextCharFormat coloured;
                if (color.isValid())
                    coloured.setForeground(color);
                if (token.kind == CodeToken::Kind::comment)
                    coloured.setFontItalic(true);
                if (token.kind == CodeToken::Kind::keyword)
                    coloured.setFontWeight(QFont::DemiBold);
                QTextCursor tokenCursor(document);
                tokenCursor.setPosition(start + int(token.start));
                tokenCursor.setPosition(start + int(token.start + token.length), QTextCursor::KeepAnchor);
                tokenCursor.mergeCharFormat(coloured);
            }
        }

        QTextFrameFormat box;
        if (m_codeBackground.isValid())
            box.setBackground(m_codeBackground);
        box.setPadding(codePadding);
        box.setMargin(0);
        box.setTopMargin(4);
        box.setBottomMargin(8);
        box.setBorder(0);
        span.setPosition(start);
        span.setPosition(end, QTextCursor::KeepAnchor);
        span.insertFrame(box);
    }
}

void MarkdownDocumentStyler::collapseFrameSeams(QTextDocument *document)
{
    // A frame always has a block before and after it, and one inserted next to a table puts an
    // empty one into its first cell: empty blocks where two frames meet become the gap between a
    // box and the text around it in the document, and take no room inside a table or a rule.
    // (Blank lines inside a code block have code on both sides and stay.)
    const auto frameOf = [document](const QTextBlock &block) {
        return block.isValid() ? document->frameAt(block.position()) : nullptr;
    };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.length() > 1 || block.textList())
            continue;
        QTextFrame *frame = frameOf(block);
        if (frameOf(block.previous()) == frame && frameOf(block.next()) == frame)
            continue;
        QTextBlockFormat seam = block.blockFormat();
        seam.setTopMargin(0);
        seam.setBottomMargin(0);
        seam.setLineHeight(frame == document->rootFrame() ? 6 : 0, QTextBlockFormat::FixedHeight);
        QTextCursor(block).setBlockFormat(seam);
    }
}

void MarkdownDocumentStyler::styleRules(QTextDocument *document)
{
    // From the last rule backwards: each frame moves what follows it.
    for (auto position = m_rules.crbegin(); position != m_rules.crend(); ++position) {
        QTextCursor rule(document);
        rule.setPosition(*position);
        QTextFrameFormat line;
        line.setBorder(0);
        line.setHeight(1);
        line.setTopMargin(6);
        line.setBottomMargin(6);
        if (m_lineColor.isValid())
            line.setBackground(m_lineColor);
        rule.insertFrame(line);
    }
    m_rules.clear();
}

} // namespace kavelo
