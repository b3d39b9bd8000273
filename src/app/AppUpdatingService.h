#pragma once

#include "app/ReleaseFeedEntry.h"
#include "core/AppUpdater.h"
#include "core/DockIconManager.h"
#include "ui/UpdaterViewModel.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kavelo {

// The application updater: reads the release feed (see ReleaseFeedEntry) at the address chosen at
// build time, by itself on a schedule and whenever the user asks, and offers a newer release's page.
// What its small window shows is state here; the window shows while isShowingInterface is true and
// raises itself on interfaceActivationRequested. While that interface shows, the application is
// kept in the taskbar (DockIconManager). One shared instance, built by the composition root;
// main thread only.
class AppUpdatingService : public UpdaterViewModel, public AppUpdater
{
    Q_OBJECT
    Q_PROPERTY(bool isUpdateCheckingEnabled READ isUpdateCheckingEnabled CONSTANT FINAL)

public:
    struct Schedule
    {
        // Not at launch itself: the session's network may still be coming up.
        std::chrono::milliseconds firstCheckDelay = std::chrono::seconds(30);
        std::chrono::milliseconds interval = std::chrono::hours(24);
    };
    using UrlOpener = std::function<void(const QUrl &)>;

    // `feedURL` empty disables checking. `schedule` defaults to Schedule's values, `openUrl` to the
    // desktop's handler (the browser).
    AppUpdatingService(std::shared_ptr<DockIconManager> dockIconManager, QString feedURL, QString currentVersion,
                       std::optional<Schedule> schedule = std::nullopt, UrlOpener openUrl = {},
                       QObject *parent = nullptr);
    ~AppUpdatingService() override;

    // Starts the scheduled checks (none when the feed is disabled).
    void start();

    // A check the user asked for: the interface shows at once with the progress, then the outcome.
    Q_INVOKABLE void checkForUpdates() override;
    void openAvailableUpdate() override;
    void dismiss() override;

    bool isUpdateCheckingEnabled() const { return !m_feedURL.isEmpty(); }
    bool isCheckingForUpdates() const override { return m_isCheckingForUpdates; }
    bool isShowingInterface() const override { return m_isShowingInterface; }
    bool isUpdateAvailable() const override { return m_availableRelease.has_value(); }
    QString availableVersion() const override { return m_availableRelease ? m_availableRelease->versionText : QString(); }
    QUrl availableUpdateUrl() const override { return m_availableRelease ? m_availableRelease->url : QUrl(); }
    QString availableReleaseNotes() const override { return m_availableRelease ? m_availableRelease->notes : QString(); }
    QString statusText() const override { return m_statusText; }

    // Reads the feed once. Throws UpdateCheckingError.
    QCoro::Task<ReleaseFeedEntry> fetchLatestRelease();

private:
    void startCheck();
    QCoro::Task<> runCheck();
    void willHandleShowingUpdate();
    void willFinishUpdateSession();
    void setAvailableRelease(std::optional<ReleaseFeedEntry> release);
    void setStatusText(const QString &text);
    void setIsCheckingForUpdates(bool checking);

    const std::shared_ptr<DockIconManager> m_dockIconManager;
    const QString m_feedURL;
    const QString m_currentVersion;
    const Schedule m_schedule;
    const UrlOpener m_openUrl;
    QNetworkAccessManager m_network;
    QTimer m_scheduleTimer;
    bool m_isCheckingForUpdates = false;
    bool m_isShowingInterface = false;
    std::optional<ReleaseFeedEntry> m_availableRelease;
    QString m_statusText;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kavelo
