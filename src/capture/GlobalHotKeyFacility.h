#pragma once

#include "capture/KeyboardShortcut.h"
#include "platform/capture/HotKeyGrabber.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace kavelo {

// The application's hot key facility: the named system-wide shortcuts, their persisted choice, and
// the grab that delivers them. Shared by the shortcut listener and the shortcut recorder (so that
// recording can suspend the grab the listener made). One instance for the process, built by the
// composition root; main thread only.
//
// The desktop offers one grab per application here, so the facility grabs the shortcut of the one
// name the application has, "captureScreenshot".
class GlobalHotKeyFacility : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    static QString captureScreenshotName();

    // `settingsFilePath` empty: the application's preferences (INI in the XDG config folder).
    explicit GlobalHotKeyFacility(std::shared_ptr<HotKeyGrabber> grabber,
                                  QString settingsFilePath = QString());
    ~GlobalHotKeyFacility() override;

    // The stored shortcut of `name`, or its default when nothing (or nothing readable) is stored.
    KeyboardShortcut shortcut(const QString &name) const;
    // Persists `shortcut` for `name` and, when its hot key is live, grabs the new combination.
    void setShortcut(const QString &name, const KeyboardShortcut &shortcut);
    static KeyboardShortcut defaultShortcut(const QString &name);
    // "captureScreenshot" -> "shortcut-capture-screenshot".
    static QString settingsKey(const QString &name);

    // Calls `handler` on each press of `name`'s shortcut (replacing an earlier handler).
    void registerHandler(const QString &name, Handler handler);
    void removeAllHandlers();
    // Suspends / resumes the system-wide hot keys of `names` (recording a new one uses this).
    void disable(const QStringList &names);
    void enable(const QStringList &names);
    bool isEnabled(const QString &name) const { return !m_disabled.contains(name); }

    bool isReserved(const KeyboardShortcut &shortcut) const;

    // Whether the hot key of `name` is currently grabbed.
    bool isGrabbed(const QString &name) const { return m_grabbedName == name; }
    // Whether the desktop gives applications no system-wide hot key at all, so that the user binds
    // `kavelo capture` in the desktop instead (known once a grab has been tried); recording another
    // combination then changes nothing.
    bool needsDesktopBinding() const { return m_grabber->desktopLacksHotKeys(); }
    // How to bind `kavelo capture` to the capture shortcut in this desktop's own settings.
    QString desktopBindingGuide() const;

    // The last line reported for a grab that failed, empty after a successful grab.
    QString lastProblem() const { return m_lastProblem; }

Q_SIGNALS:
    void shortcutChanged(const QString &name);
    // Every (re)grab attempt ends with one of these two.
    void grabSucceeded(const QString &name);
    void grabFailed(const QString &name, const QString &line);

private:
    QCoro::Task<void> applyGrab(QString name);
    void scheduleGrab(const QString &name);
    void onPressed(const QString &name);

    std::shared_ptr<HotKeyGrabber> m_grabber;
    QString m_settingsFilePath;
    QHash<QString, Handler> m_handlers;
    QSet<QString> m_disabled;
    QString m_grabbedName;
    QString m_lastProblem;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kavelo
