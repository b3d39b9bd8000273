#pragma once

#include "integrations/SettingsStore.h"

#include <QSettings>

#include <memory>

namespace kavelo {

// SettingsStore over the preferences file. Nothing is cached: each read asks the file, so a value
// written through one instance (or another process) is seen by every other. Main thread only.
class SettingsStorageService final : public SettingsStore
{
public:
    // `userDefaults` defaults to the standard per-user store; tests pass a temporary file.
    explicit SettingsStorageService(std::unique_ptr<QSettings> userDefaults = nullptr);

    bool isOnboardingCompleted() const override;
    CaptureAutoCopyOption captureAutoCopyOption() const override;
    std::optional<OnboardingStep> onboardingStep() const override;

    void setOnboardingCompleted(bool completed) override;
    void setCaptureAutoCopyOption(CaptureAutoCopyOption option) override;
    void setOnboardingStep(OnboardingStep step) override;

private:
    QVariant read(const QString &key) const;
    void write(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> m_userDefaults;
};

} // namespace kavelo
