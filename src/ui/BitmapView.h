#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kavelo {

// Draws an in-memory bitmap (a capture, a redacted copy) that QML cannot name by URL, scaled into
// the item and clipped to rounded corners. Main thread; owned by the QML scene.
class BitmapView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged FINAL)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged FINAL)
    // The bitmap's size in pixels, for layouts that fit it.
    Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY imageChanged FINAL)

public:
    enum class FillMode { Stretch, PreserveAspectFit, PreserveAspectCrop };
    Q_ENUM(FillMode)

    explicit BitmapView(QQuickItem *parent = nullptr);

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode);
    QSize sourceSize() const { return m_image.size(); }

    void paint(QPainter *painter) override;

    // `image` at `pixels` with a smooth filter, at a cost that follows the result's size rather
    // than the source's: a whole 4K screen shrunk into the panel would otherwise cost tens of
    // milliseconds of the panel's first frame.
    static QImage scaledSmoothly(const QImage &image, const QSize &pixels);

Q_SIGNALS:
    void imageChanged();
    void radiusChanged();
    void fillModeChanged();

private:
    QImage m_image;
    // The last scaled copy, kept while the image and the drawn size stay the same.
    QImage m_scaled;
    qreal m_radius = 0;
    FillMode m_fillMode = FillMode::PreserveAspectFit;
};

} // namespace kavelo
