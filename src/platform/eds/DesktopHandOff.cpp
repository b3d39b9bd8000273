#include "platform/eds/DesktopHandOff.h"

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryFile>
#include <QUrl>

namespace kavelo {

bool DesktopHandOff::openAsTemporaryFile(const QByteArray &content, const QString &baseName,
                                         const QString &suffix)
{
    QTemporaryFile file(QDir::temp().filePath(baseName + QStringLiteral("-XXXXXX.") + suffix));
    if (!file.open() || file.write(content) != content.size() || !file.flush())
        return false;
    file.close();
    // xdg-open (or the OpenURI portal in a sandbox) picks the handler; Qt reports whether it could
    // be started, which is as far as a hand-off can be observed.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file.fileName())))
        return false;
    file.setAutoRemove(false);
    return true;
}

} // namespace kavelo
