/*
 * Builds a QIcon from one SVG by painting it onto a fresh transparent pixmap for each requested
 * size.
 */
#include "app/SvgIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace kavelo {

QIcon svgIcon(const QString &path, const QList<int> &sizes)
{
    QSvgRenderer renderer(path);
    QIcon icon;
    // A missing or invalid SVG gives an empty icon, not blank pixmaps.
    if (!renderer.isValid())
        return icon;
    for (const int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace kavelo
