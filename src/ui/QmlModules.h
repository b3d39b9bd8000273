#pragma once

namespace kavelo {

// Registers every QML module of the application with the QML type system: the design system
// (Kavelo.Design), the views (Kavelo.Panel, Kavelo.Settings, Kavelo.Onboarding, Kavelo.StatusBar)
// and the typed view models the views declare as required properties (Kavelo.Processing,
// Kavelo.SettingsModels, Kavelo.OnboardingModels; the tray menu's and the updater's live in
// Kavelo.StatusBar). The one place that does so; SharedQmlEngine calls it before it creates the
// engine. Idempotent; main thread.
void registerQmlModules();

} // namespace kavelo
