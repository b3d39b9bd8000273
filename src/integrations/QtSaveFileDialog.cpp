#include "integrations/QtSaveFileDialog.h"

#include "integrations/IntegrationsLog.h"
#include "integrations/defaultSaveFolder.h"
#include "platform/windowing/FloatingWindowPlacement.h"
#include "platform/xdg/FileChooserPortal.h"

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QWindow>
#include <QUrl>

namespace kavelo {

namespace {

// For as long as it lives, a dialog is open: the floating windows make way for it.
class OpenDialog
{
public:
    explicit OpenDialog(FloatingWindowPlacement *placement)
        : m_placement(placement)
    {
        if (m_placement)
            m_placement->makeWayForDialog(true);
    }
    ~OpenDialog()
    {
        if (m_placement)
            m_placement->makeWayForDialog(false);
    }
    OpenDialog(const OpenDialog &) = delete;
    OpenDialog &operator=(const OpenDialog &) = delete;

private:
    FloatingWindowPlacement *m_placement;
};

} // namespace

QtSaveFileDialog::QtSaveFileDialog(std::shared_ptr<FloatingWindowPlacement> placement)
    : m_placement(std::move(placement))
{
}

std::optional<QString> QtSaveFileDialog::chooseDestination(const QString &proposedName,
                                                           const QString &mimeTypeName)
{
    const OpenDialog open(m_placement.get());
    const QString folder = defaultSaveFolder(mimeTypeName);
    QWindow *asking = QGuiApplication::focusWindow();
    // The portal's dialog is the desktop's own; it stays above the panel as the panel's child.
    QString parentWindow;
    if (asking && QGuiApplication::platformName() == QLatin1String("xcb"))
        parentWindow = QStringLiteral("x11:%1").arg(asking->winId(), 0, 16);
    const FileChooserPortal::Answer answer = QCoro::waitFor(
        FileChooserPortal::saveFile({proposedName, folder, mimeTypeName, parentWindow}));
    switch (answer.outcome) {
    case FileChooserPortal::Outcome::Chosen:
        return answer.path;
    case FileChooserPortal::Outcome::Cancelled:
        return std::nullopt;
    case FileChooserPortal::Outcome::Unavailable:
        qCInfo(lcIntegrations).noquote() << "Save dialog: using Qt's own dialog:" << answer.reason;
        break;
    }

    QFileDialog dialog(nullptr, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // MIME filters (not name patterns) so that a portal dialog gets the type itself.
    dialog.setMimeTypeFilters({mimeTypeName});
    dialog.selectFile(proposedName);
    // The panel that asks floats above other windows: the dialog belongs to it and stays above it
    // too, or a window manager would open it underneath, its file name hidden by the panel.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.winId();
    if (asking && dialog.windowHandle())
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
