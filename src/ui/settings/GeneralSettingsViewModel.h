#pragma once

#include "capture/GlobalHotKeyFacility.h"
#include "capture/ShortcutRecorder.h"
#include "integrations/CaptureAutoCopyOption.h"
#include "integrations/LoginItemManager.h"
#include "integrations/SettingsStore.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace kavelo {

// The General settings section: the capture shortcut and its recorder, what is copied after a
// capture, and launch at login. Choices are written through at once. One per settings window
// content, built by the composition root; main thread only.
class GeneralSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    Q_PROPERTY(QStringList shortcutKeys READ shortcutKeys NOTIFY shortcutKeysChanged FINAL)
    Q_PROPERTY(bool isRecordingShortcut READ isRecordingShortcut NOTIFY isRecordingShortcutChanged FINAL)
    // False where the desktop gives applications no global shortcut: the recorder is not shown, and
    // shortcutProblem says how to bind `kavelo capture` in the desktop instead.
    Q_PROPERTY(bool canRecordShortcut READ canRecordShortcut NOTIFY shortcutProblemChanged FINAL)
    // Why the capture shortcut does not work here and what to do about it, or empty.
    Q_PROPERTY(QString shortcutProblem READ shortcutProblem NOTIFY shortcutProblemChanged FINAL)
    // The line under the recorder, which changes while recording.
    Q_PROPERTY(QString shortcutHint READ shortcutHint NOTIFY shortcutHintChanged FINAL)
    // The option's raw value: "nothing", "image" or "text".
    Q_PROPERTY(QString captureAutoCopyOption READ captureAutoCopyOptionRawValue WRITE setCaptureAutoCopyOptionRawValue
                   NOTIFY captureAutoCopyOptionChanged FINAL)
    // The picker's segments: [{rawValue, title}] in order.
    Q_PROPERTY(QVariantList captureAutoCopyOptions READ captureAutoCopyOptions CONSTANT FINAL)
    Q_PROPERTY(bool isLaunchAtLoginEnabled READ isLaunchAtLoginEnabled WRITE setLaunchAtLoginEnabled
                   NOTIFY isLaunchAtLoginEnabledChanged FINAL)

public:
    GeneralSettingsViewModel(std::shared_ptr<SettingsStore> settingsStore,
                             std::shared_ptr<LoginItemManager> loginItemManager,
                             std::shared_ptr<ShortcutRecorder> shortcutRecorder,
                             std::shared_ptr<GlobalHotKeyFacility> hotKeyFacility, QObject *parent = nullptr);
    ~GeneralSettingsViewModel() override;

    QStringList shortcutKeys() const { return m_shortcutKeys; }
    bool isRecordingShortcut() const { return m_isRecordingShortcut; }
    QString shortcutHint() const;
    bool canRecordShortcut() const { return m_canRecordShortcut; }
    QString shortcutProblem() const { return m_shortcutProblem; }

    CaptureAutoCopyOption captureAutoCopyOption() const { return m_captureAutoCopyOption; }
    void setCaptureAutoCopyOption(CaptureAutoCopyOption option);
    QString captureAutoCopyOptionRawValue() const { return rawValue(m_captureAutoCopyOption); }
    // An unknown raw value is logged and changes nothing.
    void setCaptureAutoCopyOptionRawValue(const QString &option);
    static QVariantList captureAutoCopyOptions();
    // "Nothing", "Image", "Text".
    static QString title(CaptureAutoCopyOption option);

    bool isLaunchAtLoginEnabled() const { return m_isLaunchAtLoginEnabled; }
    // Registers or unregisters the login item. The switch keeps the requested state even when the
    // registration failed (logged by the login-item manager), until the section is built again.
    void setLaunchAtLoginEnabled(bool enabled);

    // Starts recording a new shortcut, or ends the recording in progress.
    Q_INVOKABLE void toggleShortcutRecording();
    // The section left the screen: a recording in progress ends without a change.
    Q_INVOKABLE void finishShortcutRecording();

Q_SIGNALS:
    void shortcutKeysChanged();
    void isRecordingShortcutChanged();
    void shortcutHintChanged();
    void shortcutProblemChanged();
    void captureAutoCopyOptionChanged();
    void isLaunchAtLoginEnabledChanged();

private:
    void loadShortcutKeys();
    void loadShortcutProblem();
    void setIsRecordingShortcut(bool recording);

    const std::shared_ptr<SettingsStore> m_settingsStore;
    const std::shared_ptr<LoginItemManager> m_loginItemManager;
    const std::shared_ptr<ShortcutRecorder> m_shortcutRecorder;
    const std::shared_ptr<GlobalHotKeyFacility> m_hotKeyFacility;
    QStringList m_shortcutKeys;
    QString m_shortcutProblem;
    bool m_canRecordShortcut = true;
    bool m_isRecordingShortcut = false;
    CaptureAutoCopyOption m_captureAutoCopyOption;
    bool m_isLaunchAtLoginEnabled;
};

} // namespace kavelo
