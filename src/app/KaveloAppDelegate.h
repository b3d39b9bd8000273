#pragma once

#include "app/ScreenshotCapturingHandler.h"
#include "core/AppUpdater.h"
#include "core/OnboardingPresenter.h"
#include "core/SettingsPresenter.h"
#include "integrations/SettingsStore.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <memory>

namespace kavelo {

class IdleMemoryTrimmer;
class StatusBarItem;
class SurfacePresentationService;
class ViewModelBuilder;

// The application's long-lived services and the launch sequence. Created after the composition
// root it builds them with and destroyed before it, both inside the application object's life
// (KaveloApp::run). Main thread only.
class KaveloAppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit KaveloAppDelegate(const ViewModelBuilder &builder, QObject *parent = nullptr);
    ~KaveloAppDelegate() override;

    // Launch completed: builds the capture coordinator (the shortcut is live from then on) and
    // opens onboarding when it was never completed.
    void applicationDidFinishLaunching();

    // A command handed over by a later `kavelo …` process.
    void handleCommand(const QJsonObject &command, QJsonObject &reply);

    ScreenshotCapturingHandler *screenshotCapturingHandler() const { return m_screenshotCapturingHandler.get(); }

private:
    void buildCaptureCoordinator();
    void warmUpForTheFirstCapture();

    const ViewModelBuilder &m_builder;
    std::shared_ptr<SettingsPresenter> m_settingsPresenter;
    std::shared_ptr<OnboardingPresenter> m_onboardingPresenter;
    std::shared_ptr<SettingsStore> m_settingsStore;
    std::shared_ptr<AppUpdater> m_appUpdater;
    std::shared_ptr<ScreenshotCapturingHandler> m_screenshotCapturingHandler;
    // Lets the text model go when captures have stopped for a while.
    QTimer m_textRecognitionRelease;
    // Owned by the capture coordinator; held here to prepare its panel while idle.
    std::weak_ptr<SurfacePresentationService> m_surfacePresenter;
    std::unique_ptr<StatusBarItem> m_statusBarItem;
    IdleMemoryTrimmer *m_memoryTrimmer = nullptr;
};

} // namespace kavelo
