#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kavelo {

// A rounded rectangle or a circular arc filled or stroked with a brand gradient: linear from the
// top-leading to the bottom-trailing corner, or conic around the centre from `startAngle`
// (clockwise, 0° pointing right). Painted rather than built from Rectangle.gradient because Qt
// Quick's own gradients are only vertical or horizontal. Main thread; owned by the QML scene.
class GradientShape : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY shapeChanged FINAL)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY shapeChanged FINAL)
    Q_PROPERTY(Outline outline READ outline WRITE setOutline NOTIFY shapeChanged FINAL)
    Q_PROPERTY(qreal startAngle READ startAngle WRITE setStartAngle NOTIFY shapeChanged FINAL)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shapeChanged FINAL)
    // 0 fills the shape; otherwise the stroke's width, drawn inside the edge.
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY shapeChanged FINAL)
    // For the arc: the share of the circle it covers, starting at startAngle.
    Q_PROPERTY(qreal arcFraction READ arcFraction WRITE setArcFraction NOTIFY shapeChanged FINAL)

public:
    // Linear runs corner to corner, Horizontal left to right, Conic around the centre.
    enum class Kind { Linear, Horizontal, Conic };
    Q_ENUM(Kind)
    enum class Outline { RoundedRectangle, Arc };
    Q_ENUM(Outline)

    explicit GradientShape(QQuickItem *parent = nullptr);

    QVariantList colors() const;
    void setColors(const QVariantList &colors);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    Outline outline() const { return m_outline; }
    void setOutline(Outline outline);
    qreal startAngle() const { return m_startAngle; }
    void setStartAngle(qreal angle);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);
    qreal arcFraction() const { return m_arcFraction; }
    void setArcFraction(qreal fraction);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void shapeChanged();

private:
    template<typename T>
    void assign(T &field, const T &value);
    QBrush brush() const;

    QList<QColor> m_colors;
    Kind m_kind = Kind::Linear;
    Outline m_outline = Outline::RoundedRectangle;
    qreal m_startAngle = 0;
    qreal m_radius = 0;
    qreal m_lineWidth = 0;
    qreal m_arcFraction = 1;
};

} // namespace kavelo
