#pragma once

#include <functional>

namespace kavelo {

// Records a new capture shortcut from the next acceptable key press in one of the application's
// windows. Used by the settings and onboarding view models.
class ShortcutRecorder
{
public:
    using FinishCallback = std::function<void()>;

    virtual ~ShortcutRecorder() = default;
    // Begins recording (no-op while recording); `onFinish` runs once when recording ends for any
    // reason: Esc, an accepted shortcut, or finishRecording().
    virtual void startRecording(FinishCallback onFinish) = 0;
    // Ends recording now without changing the shortcut.
    virtual void finishRecording() = 0;
    virtual bool isRecording() const = 0;
};

} // namespace kavelo
