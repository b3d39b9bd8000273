#pragma once

#include "capture/GlobalHotKeyFacility.h"
#include "capture/ShortcutRecorder.h"

#include <QObject>

#include <memory>

namespace kavelo {

// Records the capture shortcut: while recording, an application-wide event filter (it sees key
// presses only while one of our windows has the keyboard) consumes every key press; Esc ends
// without a change, an acceptable combination is stored and ends. The capture hot key is released
// for the time of recording, so pressing the current shortcut records it instead of capturing.
// Main thread only; owned by whoever shows a recorder (settings, onboarding).
class ShortcutRecordingService : public QObject, public ShortcutRecorder
{
    Q_OBJECT
public:
    explicit ShortcutRecordingService(std::shared_ptr<GlobalHotKeyFacility> facility);
    ~ShortcutRecordingService() override;

    void startRecording(FinishCallback onFinish) override;
    void finishRecording() override;
    bool isRecording() const override { return m_monitorInstalled; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleKeyPress(const class QKeyEvent &event);

    std::shared_ptr<GlobalHotKeyFacility> m_facility;
    bool m_monitorInstalled = false;
    FinishCallback m_onFinish;
};

} // namespace kavelo
