#include "ui/MarkdownDocumentStyler.h"

#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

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
        QTextBlockFormat blockFormat = block.blockFormat();
        QTextCursor blockCursor(block);
        blockCursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);

        if (isCodeBlock(block)) {
            const bool first = !block.previous().isValid() || !isCodeBlock(block.previous());
            const bool last = !block.next().isValid() || !isCodeBlock(block.next());
            if (m_codeBackground.isValid())
                blockFormat.setBackground(m_codeBackground);
            blockFormat.setLeftMargin(0);
            blockFormat.setTopMargin(first ? 6 : 0);
            blockFormat.setBottomMargin(last ? 8 : 0);
            blockFormat.setLineHeight(115, QTextBlockFormat::ProportionalHeight);
            blockCursor.setBlockFormat(blockFormat);
            QTextCharFormat code;
            code.setFontFamilies({m_monospaceFamily});
            code.setFontFixedPitch(true);
            sized(code, baseSize * 0.92);
            if (m_codeForeground.isValid())
                code.setForeground(m_codeForeground);
            // Qt Quick's text renderer ignores block backgrounds; the text's own keeps the code
            // visibly apart there.
            if (m_codeBackground.isValid())
                code.setBackground(m_codeBackground);
            blockCursor.mergeCharFormat(code);
            // A little air inside the tinted box on the left.
            QTextBlockFormat indent = blockCursor.blockFormat();
            indent.setIndent(0);
            indent.setTextIndent(8);
            blockCursor.setBlockFormat(indent);
            continue;
        }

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

        // Inline code spans inside ordinary text.
        restyleFragments(document, block, [&](QTextCharFormat &code) {
            if (!isMonospace(code))
                return false;
            code.setFontFamilies({m_monospaceFamily});
            code.setFontFixedPitch(true);
            sized(code, baseSize * 0.92);
            if (m_codeBackground.isValid())
                code.setBackground(m_codeBackground);
            if (m_codeForeground.isValid())
                code.setForeground(m_codeForeground);
            return true;
        });
    }
    cursor.endEditBlock();
}

} // namespace kavelo
