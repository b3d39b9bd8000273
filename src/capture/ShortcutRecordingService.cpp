#include "capture/ShortcutRecordingService.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace kavelo {

ShortcutRecordingService::ShortcutRecordingService(std::shared_ptr<GlobalHotKeyFacility> facility)
    : m_facility(std::move(facility))
{
}

ShortcutRecordingService::~ShortcutRecordingService()
{
    if (m_monitorInstalled) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_facility->enable({GlobalHotKeyFacility::captureScreenshotName()});
    }
}

void ShortcutRecordingService::startRecording(FinishCallback onFinish)
{
    if (m_monitorInstalled)
        return;
    m_onFinish = std::move(onFinish);
    m_facility->disable({GlobalHotKeyFacility::captureScreenshotName()});
    QCoreApplication::instance()->installEventFilter(this);
    m_monitorInstalled = true;
}

void ShortcutRecordingService::finishRecording()
{
    if (m_monitorInstalled) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_monitorInstalled = false;
    }
    m_facility->enable({GlobalHotKeyFacility::captureScreenshotName()});
    if (m_onFinish) {
        const FinishCallback onFinish = std::move(m_onFinish);
        m_onFinish = nullptr;
        onFinish();
    }
}

bool ShortcutRecordingService::eventFilter(QObject *watched, QEvent *event)
{
    // The application filter sees each event once per receiver in the delivery chain; act only on
    // the window's copy so that one press is one key-down. ShortcutOverride is swallowed too, so no
    // in-window shortcut (Ctrl+C in a text field, a QML Shortcut) fires while recording.
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        event->accept();
        return true;
    case QEvent::KeyPress:
        if (watched->isWindowType())
            handleKeyPress(*static_cast<QKeyEvent *>(event));
        return true;
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

void ShortcutRecordingService::handleKeyPress(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Escape) {
        finishRecording();
        return;
    }
    const auto shortcut = KeyboardShortcut::fromKeyEvent(event);
    if (!shortcut || !shortcut->hasCommandModifier() || m_facility->isReserved(*shortcut))
        return; // keep waiting; the recorder label keeps asking for a shortcut
    m_facility->setShortcut(GlobalHotKeyFacility::captureScreenshotName(), *shortcut);
    finishRecording();
}

} // namespace kavelo
