/*
 * Forwards presses of the configured shortcut names from the hot key facility to a single
 * callback. startListening registers one handler per name, and each handler checks an alive flag
 * so that presses arriving after destruction are dropped. stopListening, which the destructor also
 * runs, removes every handler from the facility.
 */
#include "capture/GlobalKeyboardShortcutListeningService.h"

namespace kavelo {

GlobalKeyboardShortcutListeningService::GlobalKeyboardShortcutListeningService(
    QStringList shortcutNames, std::shared_ptr<GlobalHotKeyFacility> facility)
    : m_shortcutNames(std::move(shortcutNames))
    , m_facility(std::move(facility))
{
}

GlobalKeyboardShortcutListeningService::~GlobalKeyboardShortcutListeningService()
{
    *m_alive = false;
    stopListening();
}

void GlobalKeyboardShortcutListeningService::startListening()
{
    m_listening = true;
    for (const QString &name : std::as_const(m_shortcutNames)) {
        // The facility outlives this service; its handler reaches the service only while it lives.
        std::weak_ptr<bool> alive = m_alive;
        m_facility->registerHandler(name, [this, alive, name] {
            if (alive.lock() && m_shortcutCallback)
                m_shortcutCallback(name);
        });
    }
}

void GlobalKeyboardShortcutListeningService::stopListening()
{
    // The guard keeps a service that never started, or has already stopped, from clearing handlers
    // in the shared facility.
    if (!m_listening)
        return;
    m_listening = false;
    m_facility->removeAllHandlers();
}

void GlobalKeyboardShortcutListeningService::setShortcutCallback(ShortcutCallback callback)
{
    m_shortcutCallback = std::move(callback);
}

} // namespace kavelo
