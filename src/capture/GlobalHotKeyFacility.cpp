/*
 * Keeps named global shortcuts persisted in an INI file and grabs the wanted one through the
 * shared HotKeyGrabber. Registering a handler starts an asynchronous grab, and disable, enable,
 * setShortcut and removeAllHandlers change what should be grabbed. A generation counter, bumped by
 * every grab start, by removal and by disabling the grabbed name, lets a late grab see that it was
 * overtaken. A shared alive flag lets late completions and presses notice that the facility is
 * gone. Outcomes go out as grabSucceeded or grabFailed and are kept in m_grabbedName and
 * m_lastProblem.
 */
#include "capture/GlobalHotKeyFacility.h"

#include "capture/CaptureLog.h"
#include "capture/DesktopShortcutGuide.h"
#include "core/ConsoleLog.h"
#include "core/Error.h"

#include <QSettings>

namespace kavelo {

namespace {

// Each call makes a fresh QSettings for the given file, or for the per-user kavelo INI when none
// is given; callers let it go out of scope to close it.
std::unique_ptr<QSettings> openSettings(const QString &path)
{
    if (!path.isEmpty())
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("kavelo"), QStringLiteral("kavelo"));
}

} // namespace

QString GlobalHotKeyFacility::captureScreenshotName()
{
    return QStringLiteral("captureScreenshot");
}

GlobalHotKeyFacility::GlobalHotKeyFacility(std::shared_ptr<HotKeyGrabber> grabber,
                                           QString settingsFilePath)
    : m_grabber(std::move(grabber))
    , m_settingsFilePath(std::move(settingsFilePath))
{
}

// Clearing the flag first stops pending grabs and press handlers from reaching this object after
// it is gone.
GlobalHotKeyFacility::~GlobalHotKeyFacility()
{
    *m_alive = false;
    if (!m_grabbedName.isEmpty())
        m_grabber->release();
}

QString GlobalHotKeyFacility::settingsKey(const QString &name)
{
    // Preference keys are lower-case words joined by hyphens.
    QString key = QStringLiteral("shortcut-");
    for (QChar c : name) {
        if (c.isUpper())
            key += u'-';
        key += c.toLower();
    }
    return key;
}

KeyboardShortcut GlobalHotKeyFacility::defaultShortcut(const QString &name)
{
    if (name == captureScreenshotName())
        return KeyboardShortcut::defaultCaptureShortcut();
    return {};
}

KeyboardShortcut GlobalHotKeyFacility::shortcut(const QString &name) const
{
    // Read through a new QSettings on every call. An invalid or unparsable entry falls back to the
    // default, which for names other than captureScreenshot is an empty, invalid shortcut.
    const auto settings = openSettings(m_settingsFilePath);
    const QVariant stored = settings->value(settingsKey(name));
    if (stored.isValid()) {
        if (const auto parsed = KeyboardShortcut::fromString(stored.toString()); parsed && parsed->isValid())
            return *parsed;
    }
    return defaultShortcut(name);
}

void GlobalHotKeyFacility::setShortcut(const QString &name, const KeyboardShortcut &shortcut)
{
    {
        const auto settings = openSettings(m_settingsFilePath);
        settings->setValue(settingsKey(name), shortcut.toString());
        settings->sync();
    }
    Q_EMIT shortcutChanged(name);
    // Only a name that has a handler and is not disabled is grabbed again; otherwise the new value
    // waits for the next registerHandler or enable.
    if (m_handlers.contains(name) && isEnabled(name))
        scheduleGrab(name);
}

void GlobalHotKeyFacility::registerHandler(const QString &name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
    scheduleGrab(name);
}

void GlobalHotKeyFacility::removeAllHandlers()
{
    m_handlers.clear();
    ++m_generation;
    if (!m_grabbedName.isEmpty()) {
        m_grabber->release();
        m_grabbedName.clear();
    }
}

void GlobalHotKeyFacility::disable(const QStringList &names)
{
    for (const QString &name : names) {
        m_disabled.insert(name);
        if (m_grabbedName == name) {
            ++m_generation; // a grab still on its way must not come back to life
            m_grabber->release();
            m_grabbedName.clear();
        }
    }
}

void GlobalHotKeyFacility::enable(const QStringList &names)
{
    for (const QString &name : names) {
        m_disabled.remove(name);
        if (m_handlers.contains(name))
            scheduleGrab(name);
    }
}

bool GlobalHotKeyFacility::isReserved(const KeyboardShortcut &shortcut) const
{
    return m_grabber->isReserved(shortcut.combination());
}

void GlobalHotKeyFacility::scheduleGrab(const QString &name)
{
    // Detached: the task catches everything itself and ends by itself.
    applyGrab(name);
}

QCoro::Task<void> GlobalHotKeyFacility::applyGrab(QString name)
{
    // Taking the generation before the await marks this attempt; any later grab, disable or
    // removal changes m_generation, and this attempt then defers to it on completion.
    const quint64 generation = ++m_generation;
    const std::weak_ptr<bool> alive = m_alive;
    const KeyboardShortcut wanted = shortcut(name);
    // When neither a stored nor a default shortcut is valid, the task ends without emitting either
    // signal.
    if (!wanted.isValid())
        co_return;
    QString problem;
    try {
        // GCC 12 destroys non-trivial temporaries inside a co_await expression twice: every
        // awaited call with such arguments is made as a statement of its own.
        HotKeyGrabber::Handler handler = [this, alive, name] {
            if (alive.lock())
                onPressed(name);
        };
        QCoro::Task<void> grabbing = m_grabber->grab(wanted.combination(), std::move(handler));
        co_await grabbing;
    } catch (const std::exception &error) {
        problem = describeException(error);
    }
    // The facility was destroyed during the await, so no member may be touched.
    if (!alive.lock())
        co_return;
    if (generation != m_generation) {
        // Disabled, removed or re-grabbed while the grab was on its way: the newer state wins.
        if (problem.isEmpty() && (m_disabled.contains(name) || !m_handlers.contains(name)))
            m_grabber->release();
        co_return;
    }
    if (!problem.isEmpty()) {
        m_grabbedName.clear();
        // Where the desktop has no hot keys for applications at all, another combination would
        // fail the same way: say how to bind the command in the desktop instead.
        m_lastProblem = needsDesktopBinding()
            ? QStringLiteral("Global shortcut %1 is unavailable: %2. %3").arg(wanted.toString(), problem, desktopBindingGuide())
            : QStringLiteral("Global shortcut %1 is unavailable: %2. Record another one in "
                             "Kavelo's settings, or bind `kavelo capture` in the desktop's "
                             "keyboard settings.")
                  .arg(wanted.toString(), problem);
        logLine(lcShortcut, m_lastProblem);
        Q_EMIT grabFailed(name, m_lastProblem);
        co_return;
    }
    m_grabbedName = name;
    m_lastProblem.clear();
    Q_EMIT grabSucceeded(name);
}

QString GlobalHotKeyFacility::desktopBindingGuide() const
{
    return DesktopShortcutGuide::text(DesktopEnvironment::kind(), shortcut(captureScreenshotName()));
}

void GlobalHotKeyFacility::onPressed(const QString &name)
{
    // Presses of a disabled name are ignored even while its grab is still live.
    if (!isEnabled(name))
        return;
    if (const auto it = m_handlers.constFind(name); it != m_handlers.constEnd() && *it) {
        const Handler handler = *it; // the handler may change the handlers
        handler();
    }
}

} // namespace kavelo
