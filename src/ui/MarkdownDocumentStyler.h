#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace kavelo {

// Fills a TextEdit's document with Markdown (Qt's md4c importer) and then gives it the panel's
// look: fenced and indented code on a tinted block in the monospace font, inline code tinted, and
// headings scaled down to suit a small panel. A plain Text.MarkdownText leaves code blocks without
// any background, which makes longer answers hard to scan. Main thread; owned by the QML scene.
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

Q_SIGNALS:
    void textDocumentChanged();
    void markdownChanged();
    void styleChanged();

private:
    void scheduleRender();
    void render();

    QPointer<QQuickTextDocument> m_textDocument;
    QString m_markdown;
    QColor m_codeBackground;
    QColor m_codeForeground;
    QColor m_quoteForeground;
    QString m_monospaceFamily = QStringLiteral("DejaVu Sans Mono");
    bool m_renderScheduled = false;
};

} // namespace kavelo
