#include "capture/PatternWindow.h"

#include <QPainter>
#include <QScreen>

namespace kavelo::test {

PatternWindow::PatternWindow(QScreen *screen)
{
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    setScreen(screen);
    setGeometry(screen->geometry());
    m_pattern = patternImage(screen->geometry().size() * screen->devicePixelRatio());
    m_pattern.setDevicePixelRatio(screen->devicePixelRatio());
}

QRgb PatternWindow::patternPixel(int x, int y)
{
    // Every pixel of a 256-pixel tile differs, and neighbouring tiles differ in blue: an image
    // off by one pixel or one tile does not compare equal.
    return qRgb(x % 256, y % 256, ((x / 256) * 37 + (y / 256) * 91) % 256);
}

QImage PatternWindow::patternImage(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = patternPixel(x, y);
    }
    return image;
}

void PatternWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), m_pattern);
}

} // namespace kavelo::test
