#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kavelo {

// One symbol glyph filled with a brand gradient, from the glyph's top-leading to its
// bottom-trailing corner: the glyph's outline is filled as a path, which a Text item (one colour
// per glyph) cannot do and which needs no shader, so every renderer draws it alike. The glyph is
// centred in the item. Main thread; owned by the QML scene.
class GradientGlyph : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY glyphChanged FINAL)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY glyphChanged FINAL)
    Q_PROPERTY(qreal pixelSize READ pixelSize WRITE setPixelSize NOTIFY glyphChanged FINAL)
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY glyphChanged FINAL)

public:
    explicit GradientGlyph(QQuickItem *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    const QString &fontFamily() const { return m_fontFamily; }
    void setFontFamily(const QString &family);
    qreal pixelSize() const { return m_pixelSize; }
    void setPixelSize(qreal size);
    QVariantList colors() const;
    void setColors(const QVariantList &colors);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void glyphChanged();

private:
    void changed();

    QString m_text;
    QString m_fontFamily;
    qreal m_pixelSize = 32;
    QList<QColor> m_colors;
};

} // namespace kavelo
