#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kavelo {

// One soft drop-shadow layer of a rounded rectangle: the shape blurred by `blur` points and tinted
// with `color`. The item covers the caster enlarged by `margin` on every side (the blur's reach);
// the caster sits at (margin, margin). Painted once per size, not per frame, and without shader
// effects, so the software renderer draws it like the GPU one. Main thread; owned by the QML scene.
class SoftShadow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY blurChanged FINAL)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged FINAL)
    Q_PROPERTY(int margin READ margin NOTIFY blurChanged FINAL)

public:
    explicit SoftShadow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    int margin() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();
    void blurChanged();
    void cornerRadiusChanged();

private:
    QColor m_color = QColor(0, 0, 0, 128);
    qreal m_blur = 0;
    qreal m_cornerRadius = 0;
    // The blurred shape at the last painted size (alpha only; tinted while painting).
    QImage m_mask;
    QSize m_maskSize;
};

} // namespace kavelo
