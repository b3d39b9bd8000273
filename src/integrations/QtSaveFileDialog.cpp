#include "integrations/QtSaveFileDialog.h"

#include "integrations/defaultSaveFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QWindow>
#include <QUrl>

namespace kavelo {

std::optional<QString> QtSaveFileDialog::chooseDestination(const QString &proposedName,
                                                           const QString &mimeTypeName)
{
    QFileDialog dialog(nullptr, QString(), defaultSaveFolder(mimeTypeName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // MIME filters (not name patterns) so that a portal dialog gets the type itself.
    dialog.setMimeTypeFilters({mimeTypeName});
    dialog.selectFile(proposedName);
    // The panel that asks floats above other windows: the dialog belongs to it and stays above it
    // too, or a window manager would open it underneath, its file name hidden by the panel.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.winId();
    if (QWindow *asking = QGuiApplication::focusWindow(); asking && dialog.windowHandle())
        dialog.windowHandle()->setTransientParent(asking);
    // Folder creation is on by default; replacing an existing file is confirmed by the dialog.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<QUrl> urls = dialog.selectedUrls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return std::nullopt;
    return urls.first().toLocalFile();
}

} // namespace kavelo
