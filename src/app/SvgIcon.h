#pragma once

#include <QIcon>
#include <QList>
#include <QString>

namespace kavelo {

// An icon rendered from one SVG (a Qt resource of the application) at each of `sizes`, so that it
// needs no image plugin at run time and every size is drawn from the vector source.
QIcon svgIcon(const QString &path, const QList<int> &sizes);

} // namespace kavelo
