#include "app/AppUpdatingService.h"

#include "api/APIEndpoint.h"
#include "api/awaitBoundedReply.h"
#include "app/AppLog.h"
#include "app/UpdateCheckingError.h"
#include "core/ConsoleLog.h"

#include <QCoro/QCoroNetworkReply>
#include <QDesktopServices>
#include <QHostAddress>
#include <QNetworkReply>

namespace kavelo {

namespace {

// A feed entry is a version, an address and a few notes.
constexpr qint64 maximumFeedBytes = 256 * 1024;

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

bool isOnThisMachine(const QUrl &url)
{
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace

AppUpdatingService::AppUpdatingService(std::shared_ptr<DockIconManager> dockIconManager, QString feedURL,
                                       QString currentVersion, std::optional<Schedule> schedule, UrlOpener openUrl,
                                       QObject *parent)
    : UpdaterViewModel(parent)
    , m_dockIconManager(std::move(dockIconManager))
    , m_feedURL(std::move(feedURL))
    , m_currentVersion(std::move(currentVersion))
    , m_schedule(schedule.value_or(Schedule()))
    , m_openUrl(openUrl ? std::move(openUrl) : UrlOpener([](const QUrl &url) { QDesktopServices::openUrl(url); }))
{
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_scheduleTimer.setSingleShot(true);
    connect(&m_scheduleTimer, &QTimer::timeout, this, [this] {
        m_scheduleTimer.start(m_schedule.interval);
        startCheck();
    });
}

AppUpdatingService::~AppUpdatingService()
{
    *m_alive = false;
    // A check still under way ends now: its reply finishes as cancelled and the check's task runs
    // to its end (touching nothing of ours), instead of waiting forever on a reply that the access
    // manager is about to delete.
    const QList<QNetworkReply *> replies = m_network.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : replies)
        reply->abort();
}

void AppUpdatingService::start()
{
    if (isUpdateCheckingEnabled())
        m_scheduleTimer.start(m_schedule.firstCheckDelay);
}

void AppUpdatingService::checkForUpdates()
{
    if (!m_isShowingInterface)
        willHandleShowingUpdate();
    else
        Q_EMIT interfaceActivationRequested();
    if (!isUpdateCheckingEnabled()) {
        setStatusText(UpdateCheckingError::message(UpdateCheckingError::Case::notConfigured, {}));
        return;
    }
    // A check already running answers this request too.
    if (!m_isCheckingForUpdates)
        startCheck();
}

void AppUpdatingService::openAvailableUpdate()
{
    if (m_availableRelease)
        m_openUrl(m_availableRelease->url);
    dismiss();
}

void AppUpdatingService::dismiss()
{
    if (m_isShowingInterface)
        willFinishUpdateSession();
}

void AppUpdatingService::willHandleShowingUpdate()
{
    m_isShowingInterface = true;
    m_dockIconManager->setShouldForceDockIconVisibility(true);
    Q_EMIT isShowingInterfaceChanged();
    Q_EMIT interfaceActivationRequested();
}

void AppUpdatingService::willFinishUpdateSession()
{
    m_isShowingInterface = false;
    // Hides the application again unless a settings or onboarding window is still open.
    m_dockIconManager->setShouldForceDockIconVisibility(false);
    Q_EMIT isShowingInterfaceChanged();
}

void AppUpdatingService::startCheck()
{
    if (m_isCheckingForUpdates)
        return;
    setIsCheckingForUpdates(true);
    setStatusText(tr("Checking for updates…"));
    runCheck();
}

QCoro::Task<> AppUpdatingService::runCheck()
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<ReleaseFeedEntry> release;
    QString failure;
    // The exception ends here: this task is started from a timer or a click and nobody awaits it.
    try {
        // Awaited as a statement of its own: GCC 12 destroys temporaries inside co_await twice.
        QCoro::Task<ReleaseFeedEntry> fetch = fetchLatestRelease();
        release = co_await fetch;
    } catch (const std::exception &error) {
        failure = describeException(error);
    }
    if (!*alive)
        co_return;
    setIsCheckingForUpdates(false);

    if (!release) {
        logLine(lcUpdate, QStringLiteral("Update check failed: ") + failure);
        setStatusText(tr("Update check failed: %1").arg(failure));
        co_return;
    }
    // An unreadable running version ("Unknown") is older than any release.
    if (release->version > QVersionNumber::fromString(m_currentVersion)) {
        setStatusText(tr("Kavelo %1 is available. You have %2.").arg(release->versionText, m_currentVersion));
        setAvailableRelease(std::move(release));
        // Scheduled checks show the interface only when there is something to offer.
        if (!m_isShowingInterface)
            willHandleShowingUpdate();
    } else {
        setStatusText(tr("You're up to date: Kavelo %1 is the newest version available.").arg(m_currentVersion));
        setAvailableRelease(std::nullopt);
    }
}

QCoro::Task<ReleaseFeedEntry> AppUpdatingService::fetchLatestRelease()
{
    if (m_feedURL.isEmpty())
        throw UpdateCheckingError(UpdateCheckingError::Case::notConfigured);
    const QUrl url(m_feedURL, QUrl::StrictMode);
    // The feed decides which page users are sent to, so it must not be open to tampering on the
    // way: https, or plain http only to this machine (a local feed).
    if (!url.isValid() || url.host().isEmpty()
        || !(url.scheme() == QLatin1String("https") || (url.scheme() == QLatin1String("http") && isOnThisMachine(url))))
        throw UpdateCheckingError(UpdateCheckingError::Case::insecureFeedURL);

    const std::chrono::milliseconds deadline = APIEndpoint::requestTimeout();
    QNetworkRequest request(url);
    request.setTransferTimeout(int(deadline.count()));
    request.setRawHeader("Accept", "application/json");
    std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network.get(request));
    // Nothing of this object is used past this point: it may be gone when the wait ends.
    QCoro::Task<BoundedReplyEnd> waiting = awaitBoundedReply(reply.get(), deadline, maximumFeedBytes);
    const BoundedReplyEnd end = co_await waiting;
    if (end == BoundedReplyEnd::deadlinePassed)
        throw UpdateCheckingError(UpdateCheckingError::Case::feedUnreachable, tr("The request timed out."));
    if (end == BoundedReplyEnd::bodyTooLarge)
        throw UpdateCheckingError(UpdateCheckingError::Case::invalidFeed,
                                  tr("it is larger than a release entry can be."));

    // Qt's own transfer timeout, due at the same moment as the deadline, may end the transfer
    // first, as cancelled: nothing else cancels it.
    if (reply->error() == QNetworkReply::TimeoutError || reply->error() == QNetworkReply::OperationCanceledError)
        throw UpdateCheckingError(UpdateCheckingError::Case::feedUnreachable, tr("The request timed out."));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status > 299))
        throw UpdateCheckingError(UpdateCheckingError::Case::feedUnreachable, tr("HTTP status %1.").arg(status));
    if (reply->error() != QNetworkReply::NoError)
        throw UpdateCheckingError(UpdateCheckingError::Case::feedUnreachable, reply->errorString());
    co_return ReleaseFeedEntry::fromJson(reply->readAll());
}

void AppUpdatingService::setAvailableRelease(std::optional<ReleaseFeedEntry> release)
{
    const bool wasAvailable = isUpdateAvailable();
    const QString oldVersion = availableVersion();
    const QUrl oldUrl = availableUpdateUrl();
    const QString oldNotes = availableReleaseNotes();
    m_availableRelease = std::move(release);
    if (wasAvailable != isUpdateAvailable())
        Q_EMIT isUpdateAvailableChanged();
    if (oldVersion != availableVersion())
        Q_EMIT availableVersionChanged();
    if (oldUrl != availableUpdateUrl())
        Q_EMIT availableUpdateUrlChanged();
    if (oldNotes != availableReleaseNotes())
        Q_EMIT availableReleaseNotesChanged();
}

void AppUpdatingService::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void AppUpdatingService::setIsCheckingForUpdates(bool checking)
{
    if (m_isCheckingForUpdates == checking)
        return;
    m_isCheckingForUpdates = checking;
    Q_EMIT isCheckingForUpdatesChanged();
}

} // namespace kavelo
