#pragma once

#include <QImage>
#include <QRasterWindow>

class QScreen;

namespace kavelo::test {

// A window covering one screen with a known pattern in device pixels: what the capture tests expect
// to read back. Bypasses the window manager so it sits exactly on the screen.
class PatternWindow : public QRasterWindow
{
public:
    explicit PatternWindow(QScreen *screen);

    // The pattern's colour at device pixel (x, y) of the screen.
    static QRgb patternPixel(int x, int y);
    // The pattern of a whole screen, in device pixels.
    static QImage patternImage(const QSize &devicePixels);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_pattern;
};

} // namespace kavelo::test
