#pragma once

#include <QString>

#include <functional>

namespace kavelo {

// Reports presses of the application's named global shortcuts ("captureScreenshot").
class GlobalKeyboardShortcutListener
{
public:
    using ShortcutCallback = std::function<void(const QString &shortcutName)>;

    virtual ~GlobalKeyboardShortcutListener() = default;
    virtual void startListening() = 0;
    virtual void stopListening() = 0;
    virtual void setShortcutCallback(ShortcutCallback callback) = 0;
};

} // namespace kavelo
