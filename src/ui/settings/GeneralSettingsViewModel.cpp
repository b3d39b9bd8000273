/*
 * Backs the General section with values cached from the settings store, the login-item manager and
 * the global hot-key facility. Setters write through to their service at once and emit only when
 * the cached value changed. The facility's signals make the section re-read the shortcut keys or
 * its problem text. Recording runs through the recorder, whose completion callback clears the
 * recording flag and reloads the keys. The hint depends on both the recording flag and
 * canRecordShortcut, so a change to either also emits shortcutHintChanged.
 */
#include "ui/settings/GeneralSettingsViewModel.h"

#include "core/ConsoleLog.h"
#include "ui/settings/SettingsLog.h"

#include <QPointer>
#include <QVariantMap>

namespace kavelo {

GeneralSettingsViewModel::GeneralSettingsViewModel(std::shared_ptr<SettingsStore> settingsStore,
                                                   std::shared_ptr<LoginItemManager> loginItemManager,
                                                   std::shared_ptr<ShortcutRecorder> shortcutRecorder,
                                                   std::shared_ptr<GlobalHotKeyFacility> hotKeyFacility, QObject *parent)
    : QObject(parent)
    , m_settingsStore(std::move(settingsStore))
    , m_loginItemManager(std::move(loginItemManager))
    , m_shortcutRecorder(std::move(shortcutRecorder))
    , m_hotKeyFacility(std::move(hotKeyFacility))
    , m_captureAutoCopyOption(m_settingsStore->captureAutoCopyOption())
    , m_isLaunchAtLoginEnabled(m_loginItemManager->isEnabled())
{
    loadShortcutKeys();
    loadShortcutProblem();
    connect(m_hotKeyFacility.get(), &GlobalHotKeyFacility::shortcutChanged, this, [this] { loadShortcutKeys(); });
    connect(m_hotKeyFacility.get(), &GlobalHotKeyFacility::grabSucceeded, this, [this] { loadShortcutProblem(); });
    connect(m_hotKeyFacility.get(), &GlobalHotKeyFacility::grabFailed, this, [this] { loadShortcutProblem(); });
}

GeneralSettingsViewModel::~GeneralSettingsViewModel() = default;

QString GeneralSettingsViewModel::shortcutHint() const
{
    if (!m_canRecordShortcut)
        return QString();
    return m_isRecordingShortcut
        ? tr("Press the new key combination. Press Esc to cancel.")
        : tr("Captures a screenshot from anywhere. Click the keys to change the shortcut.");
}

void GeneralSettingsViewModel::setCaptureAutoCopyOption(CaptureAutoCopyOption option)
{
    // The store is written even when the value is unchanged; only the signal is skipped.
    const bool changed = m_captureAutoCopyOption != option;
    m_captureAutoCopyOption = option;
    m_settingsStore->setCaptureAutoCopyOption(option);
    if (changed)
        Q_EMIT captureAutoCopyOptionChanged();
}

void GeneralSettingsViewModel::setCaptureAutoCopyOptionRawValue(const QString &option)
{
    if (const std::optional<CaptureAutoCopyOption> known = captureAutoCopyOptionFromRawValue(option))
        setCaptureAutoCopyOption(*known);
    else
        logLine(lcSettings, QStringLiteral("Unknown auto-copy option: ") + option);
}

QVariantList GeneralSettingsViewModel::captureAutoCopyOptions()
{
    QVariantList options;
    for (CaptureAutoCopyOption option : allCaptureAutoCopyOptions())
        options.append(QVariantMap{{QStringLiteral("rawValue"), rawValue(option)}, {QStringLiteral("title"), title(option)}});
    return options;
}

QString GeneralSettingsViewModel::title(CaptureAutoCopyOption option)
{
    switch (option) {
    case CaptureAutoCopyOption::nothing:
        return tr("Nothing");
    case CaptureAutoCopyOption::image:
        return tr("Image");
    case CaptureAutoCopyOption::text:
        return tr("Text");
    }
    // Reached only for a value outside the enum, which gets an empty title.
    return {};
}

void GeneralSettingsViewModel::setLaunchAtLoginEnabled(bool enabled)
{
    const bool changed = m_isLaunchAtLoginEnabled != enabled;
    m_isLaunchAtLoginEnabled = enabled;
    m_loginItemManager->setEnabled(enabled);
    if (changed)
        Q_EMIT isLaunchAtLoginEnabledChanged();
}

void GeneralSettingsViewModel::toggleShortcutRecording()
{
    // Where the desktop must bind the shortcut itself, recording is off and clicks do nothing.
    if (!m_canRecordShortcut)
        return;
    if (m_isRecordingShortcut) {
        // The flag is not cleared here; the callback given to startRecording does that.
        m_shortcutRecorder->finishRecording();
        return;
    }
    setIsRecordingShortcut(true);
    // QPointer lets the callback do nothing if this object is gone before the recorder finishes.
    const QPointer<GeneralSettingsViewModel> self(this);
    m_shortcutRecorder->startRecording([self] {
        if (!self)
            return;
        self->setIsRecordingShortcut(false);
        // The keys are read back from the facility rather than taken from the recorder.
        self->loadShortcutKeys();
    });
}

void GeneralSettingsViewModel::finishShortcutRecording()
{
    if (m_isRecordingShortcut)
        m_shortcutRecorder->finishRecording();
}

void GeneralSettingsViewModel::loadShortcutKeys()
{
    const QStringList keys = m_hotKeyFacility->shortcut(GlobalHotKeyFacility::captureScreenshotName()).keyCaps();
    if (m_shortcutKeys == keys)
        return;
    m_shortcutKeys = keys;
    Q_EMIT shortcutKeysChanged();
}

void GeneralSettingsViewModel::loadShortcutProblem()
{
    const QString problem = m_hotKeyFacility->lastProblem();
    const bool canRecord = !m_hotKeyFacility->needsDesktopBinding();
    // Both fields share shortcutProblemChanged, so a change in either emits it once.
    if (m_shortcutProblem == problem && m_canRecordShortcut == canRecord)
        return;
    m_shortcutProblem = problem;
    m_canRecordShortcut = canRecord;
    Q_EMIT shortcutProblemChanged();
    Q_EMIT shortcutHintChanged();
}

void GeneralSettingsViewModel::setIsRecordingShortcut(bool recording)
{
    if (m_isRecordingShortcut == recording)
        return;
    m_isRecordingShortcut = recording;
    Q_EMIT isRecordingShortcutChanged();
    Q_EMIT shortcutHintChanged();
}

} // namespace kavelo
