#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace kavelo {

// Fills a TextEdit's document with Markdown (Qt's md4c importer) and then gives it the panel's
// look: each fenced or indented code block as one tinted box (a frame) in the monospace font, its
// keywords, strings, comments and numbers coloured (CodeTokenizer) when its language is known;
// inline code tinted; tables with one hairline border, padded cells and a bold header row; links
// and rules in the design's colours; headings scaled down to suit a small panel. A plain
// Text.MarkdownText leaves code blocks without any background and tables without borders, which
// makes longer answers hard to scan. Main thread; owned by the QML scene.
class MarkdownDocumentStyler : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged FINAL)
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged FINAL)
    Q_PROPERTY(QColor codeBackground READ codeBackground WRITE setCodeBackground NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor codeForeground READ codeForeground WRITE setCodeForeground NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor quoteForeground READ quoteForeground WRITE setQuoteForeground NOTIFY styleChanged FINAL)
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily WRITE setMonospaceFamily NOTIFY styleChanged FINAL)
    // Table borders and rules.
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor keywordColor READ keywordColor WRITE setKeywordColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor stringColor READ stringColor WRITE setStringColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor commentColor READ commentColor WRITE setCommentColor NOTIFY styleChanged FINAL)
    Q_PROPERTY(QColor numberColor READ numberColor WRITE setNumberColor NOTIFY styleChanged FINAL)

public:
    explicit MarkdownDocumentStyler(QObject *parent = nullptr);

    QQuickTextDocument *textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument *document);
    const QString &markdown() const { return m_markdown; }
    void setMarkdown(const QString &markdown);
    QColor codeBackground() const { return m_codeBackground; }
    void setCodeBackground(const QColor &color);
    QColor codeForeground() const { return m_codeForeground; }
    void setCodeForeground(const QColor &color);
    QColor quoteForeground() const { return m_quoteForeground; }
    void setQuoteForeground(const QColor &color);
    const QString &monospaceFamily() const { return m_monospaceFamily; }
    void setMonospaceFamily(const QString &family);
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color) { setStyleColor(m_lineColor, color); }
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color) { setStyleColor(m_linkColor, color); }
    QColor keywordColor() const { return m_keywordColor; }
    void setKeywordColor(const QColor &color) { setStyleColor(m_keywordColor, color); }
    QColor stringColor() const { return m_stringColor; }
    void setStringColor(const QColor &color) { setStyleColor(m_stringColor, color); }
    QColor commentColor() const { return m_commentColor; }
    void setCommentColor(const QColor &color) { setStyleColor(m_commentColor, color); }
    QColor numberColor() const { return m_numberColor; }
    void setNumberColor(const QColor &color) { setStyleColor(m_numberColor, color); }

    // Where a code block's box ends inside the document's width, and how far its text stands from
    // the box's edges.
    static constexpr int codePadding = 8;

Q_SIGNALS:
    void textDocumentChanged();
    void markdownChanged();
    void styleChanged();

private:
    void setStyleColor(QColor &field, const QColor &color);
    void scheduleRender();
    void render();
    void styleCodeBlocks(QTextDocument *document, qreal baseSize, bool pixels);
    void styleTables(QTextDocument *document);
    void styleRules(QTextDocument *document);
    static void collapseFrameSeams(QTextDocument *document);

    QPointer<QQuickTextDocument> m_textDocument;
    QString m_markdown;
    QColor m_codeBackground;
    QColor m_codeForeground;
    QColor m_quoteForeground;
    QString m_monospaceFamily = QStringLiteral("DejaVu Sans Mono");
    QColor m_lineColor;
    QColor m_linkColor;
    QColor m_keywordColor;
    QColor m_stringColor;
    QColor m_commentColor;
    QColor m_numberColor;
    bool m_renderScheduled = false;
    // Where the rules of the document being styled stand (block positions, ascending).
    QList<int> m_rules;
};

} // namespace kavelo
