/*
 * Supplies the fixed application identifier and the version string, falling back to "Unknown" when
 * the application set no version.
 */
#include "core/ApplicationInfo.h"

#include <QCoreApplication>

namespace kavelo {

QString applicationIdentifier()
{
    return QStringLiteral("app.kavelo.Kavelo");
}

QString applicationVersionString()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("Unknown") : version;
}

} // namespace kavelo
