#pragma once

#include "capture/GlobalHotKeyFacility.h"
#include "capture/GlobalKeyboardShortcutListener.h"

#include <QStringList>

#include <memory>

namespace kavelo {

// Listens for the application's named global shortcuts through the hot key facility and reports
// each press to `shortcutCallback`. Built once by the composition root; main thread only.
class GlobalKeyboardShortcutListeningService : public GlobalKeyboardShortcutListener
{
public:
    GlobalKeyboardShortcutListeningService(QStringList shortcutNames,
                                           std::shared_ptr<GlobalHotKeyFacility> facility);
    ~GlobalKeyboardShortcutListeningService() override;

    void startListening() override;
    void stopListening() override;
    void setShortcutCallback(ShortcutCallback callback) override;

    const QStringList &shortcutNames() const { return m_shortcutNames; }

private:
    QStringList m_shortcutNames;
    std::shared_ptr<GlobalHotKeyFacility> m_facility;
    ShortcutCallback m_shortcutCallback;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_listening = false;
};

} // namespace kavelo
