/*
 * Persists three preferences in a QSettings store under fixed keys, as a bool or as raw-value
 * strings. Every read syncs first and every write syncs afterwards, so instances and processes see
 * each other's values. Unreadable entries fall back to defaults: not completed, image, no step.
 */
#include "integrations/SettingsStorageService.h"

#include "integrations/UserDefaults.h"

namespace kavelo {

namespace {

QString isOnboardingCompletedKey()
{
    return QStringLiteral("is-onboarding-completed");
}

QString captureAutoCopyOptionKey()
{
    return QStringLiteral("capture-auto-copy-option");
}

QString onboardingStepKey()
{
    return QStringLiteral("onboarding-step");
}

} // namespace

// A null argument falls back to openStandardUserDefaults().
SettingsStorageService::SettingsStorageService(std::unique_ptr<QSettings> userDefaults)
    : m_userDefaults(userDefaults ? std::move(userDefaults) : openStandardUserDefaults())
{
}

bool SettingsStorageService::isOnboardingCompleted() const
{
    const QVariant value = read(isOnboardingCompletedKey());
    // The INI file gives back strings; only a true value reads as true, so a damaged entry never
    // skips onboarding.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // For example, "true" or "1" reads as true, while "yes", "TRUE" or a missing key reads as
    // false.
    const QString text = value.toString();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

CaptureAutoCopyOption SettingsStorageService::captureAutoCopyOption() const
{
    const QVariant value = read(captureAutoCopyOptionKey());
    // A missing or non-string entry, or an unknown raw value, falls back to image.
    if (value.typeId() != QMetaType::QString)
        return CaptureAutoCopyOption::image;
    return captureAutoCopyOptionFromRawValue(value.toString()).value_or(CaptureAutoCopyOption::image);
}

std::optional<OnboardingStep> SettingsStorageService::onboardingStep() const
{
    const QVariant value = read(onboardingStepKey());
    // A missing or non-string entry reads as no step, and so does a string that names no step.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return onboardingStepFromRawValue(value.toString());
}

void SettingsStorageService::setOnboardingCompleted(bool completed)
{
    // Written as a bool, which the file may give back as text; isOnboardingCompleted reads both
    // forms.
    write(isOnboardingCompletedKey(), completed);
}

void SettingsStorageService::setCaptureAutoCopyOption(CaptureAutoCopyOption option)
{
    write(captureAutoCopyOptionKey(), rawValue(option));
}

void SettingsStorageService::setOnboardingStep(OnboardingStep step)
{
    write(onboardingStepKey(), rawValue(step));
}

QVariant SettingsStorageService::read(const QString &key) const
{
    // Picks up what another process wrote since this handle last looked at the file.
    m_userDefaults->sync();
    return m_userDefaults->value(key);
}

void SettingsStorageService::write(const QString &key, const QVariant &value)
{
    m_userDefaults->setValue(key, value);
    // Syncing right away puts the value in the file, so the next read by another instance or
    // process sees it.
    m_userDefaults->sync();
}

} // namespace kavelo
