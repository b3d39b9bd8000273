// The Linear composer in the processing panel as a user drives it: from the suggested "create
// Linear issue" action, through connecting a workspace inside the panel, to the created issue's
// link; and what the composer shows when Linear answers garbage, refuses the key or fails during
// the upload. The panel's AI side is scripted; the composer runs the real configuration store
// (keyring and a temporary preferences file) and the real Linear client against a loopback fake of
// Linear's GraphQL endpoint and upload target. Every test fails on any warning QML reports.
// Pictures of the composer's states go to <build>/panel-renders/linear-<state>-<scheme>.png.

#include "PanelTestSupport.h"
#include "support/ScriptedProcessing.h"

#include "integrations/KeychainStorageService.h"
#include "integrations/LinearConfigurationStorageService.h"
#include "integrations/LinearConnectionService.h"
#include "integrations/UserDefaults.h"
#include "processing/LinearConnectViewModel.h"
#include "processing/LinearIssueResultViewModel.h"
#include "support/AccessibleControls.h"
#include "support/QuickItemSearch.h"
#include "support/FixtureHttpServer.h"
#include "support/LinearFixtures.h"
#include "ui/KaveloAppearance.h"
#include "ui/SurfacePresentationService.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>

using namespace kavelo;
using namespace kavelo::test;

namespace {

// This key is typed into the field. It must reach the fake unchanged as the Authorization header,
// and the field must never display it in the clear.
const QString typedKey = QStringLiteral("lin_api_Wp42xKc7");
// The fake routes requests by whether the GraphQL document starts with one of these prefixes, and
// callsOf counts requests by the same prefixes.
const QString teamsCall = QStringLiteral("query { teams");
const QString issueCreateCall = QStringLiteral("mutation IssueCreate");
const QString fileUploadCall = QStringLiteral("mutation FileUpload");

// A body that is not JSON, or that has no query, yields an empty string. An empty string matches
// no prefix, so it gets the 400 reply.
QString queryOf(const FixtureHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object().value(QStringLiteral("query")).toString();
}

QQuickItem *named(QQuickWindow *window, const QString &name)
{
    return findItem(window->contentItem(), [&](QQuickItem *item) { return item->objectName() == name; });
}

// Visible on screen: the item and every ancestor.
bool isShown(QQuickItem *item)
{
    // A null item counts as not shown, and so does a collapsed item with zero width or height.
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

bool isShown(QQuickWindow *window, const QString &name)
{
    return isShown(named(window, name));
}

// A failing QVERIFY returns only from this helper; the test is marked failed, and callers check
// QTest::currentTestFailed wherever they must stop.
void click(QQuickWindow *window, QQuickItem *item)
{
    QVERIFY2(isShown(item), "the control to click is not on screen");
    QVERIFY2(item->isEnabled(), qPrintable(QStringLiteral("%1 is disabled").arg(item->objectName())));
    // The panel grows to its content on a later turn of the event loop.
    auto centre = [&] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
    // The centre is recomputed on each retry, because the item moves while the panel resizes.
    QTRY_VERIFY2(QRectF(QPointF(), window->size()).contains(centre()), "the control lies outside the panel");
    QTest::mouseClick(window, Qt::LeftButton, {}, centre().toPoint());
}

// Replaces what a titled field holds by typing, as a user would.
void typeInto(QQuickWindow *window, QQuickItem *field, const QString &text)
{
    QQuickItem *input = findItem(field, [](QQuickItem *item) {
        return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
    });
    QVERIFY(input);
    click(window, input);
    QTRY_VERIFY(input->hasActiveFocus());
    // Select-all and Backspace clear whatever the field holds, so it ends up containing exactly
    // the given text. Each character is then sent as its Latin-1 key.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    for (const QChar character : text)
        QTest::keyClick(window, character.toLatin1());
}

// Every control showing in the panel has a name a screen reader reads.
void expectNamedControls(QQuickWindow *window, const char *state)
{
    // Requiring at least one control stops the check from passing when nothing was found.
    const AccessibleControls controls = accessibleControls(window);
    QVERIFY2(controls.count > 0, state);
    QVERIFY2(controls.unnamed.isEmpty(), qPrintable(QString::fromLatin1(state) + QStringLiteral(": ") + controls.unnamed.join(u'\n')));
}

// Records the addresses the views hand to the desktop instead of opening a browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Cleared in init, so each test sees only the addresses it opened itself.
    QList<QUrl> opened;
public Q_SLOTS:
    // The slot's name matches the method name given to QDesktopServices::setUrlHandler for https
    // addresses.
    void open(const QUrl &url) { opened << url; }
};

} // namespace

class LinearComposerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void fromTheSuggestionToTheCreatedIssue_data();
    void fromTheSuggestionToTheCreatedIssue();
    void connectFailureIsShownInThePanel_data();
    void connectFailureIsShownInThePanel();
    void creationFailureIsShownAndNothingIsCreatedTwice_data();
    void creationFailureIsShownAndNothingIsCreatedTwice();

private:
    // Builds a fresh store on each call, over the same keychain entry and the same preferences
    // file in this test's temporary directory. The test's own checks and the view models built by
    // the factory therefore all see the same saved state.
    std::shared_ptr<LinearConfigurationStore> store() const
    {
        return std::make_shared<LinearConfigurationStorageService>(
            m_apiKeyKey, QStringLiteral("linear-default-team"), m_keychain,
            openUserDefaults(m_dir->filePath(QStringLiteral("kavelo.conf"))));
    }
    // The upload target lives on the second fake server, so the PUT of the screenshot lands in
    // m_storage and not in m_linear.
    QString uploadUrl() const
    {
        return m_storage.baseUrl().toString() + QStringLiteral("/uploads/4c2a/9f1e/screenshot.png?signature=abc");
    }
    // Counts the GraphQL requests recorded since the last clearRequests whose query starts with
    // the given prefix.
    int callsOf(const QString &call) const
    {
        int calls = 0;
        for (const auto &request : m_linear.requests())
            calls += queryOf(request).startsWith(call) ? 1 : 0;
        return calls;
    }
    // Opens a panel for a capture and runs the suggested Linear action from its button; returns
    // the panel's window once the composer is on screen.
    QQuickWindow *openComposer();
    void renderTo(QQuickWindow *window, const QString &state);

    ScriptedProcessing m_processing;
    std::shared_ptr<SurfacePresentationService> m_presenter;
    FixtureHttpServer m_linear;
    FixtureHttpServer m_storage;
    // The reply fields are read when each request arrives, so a test can change a reply between
    // steps and the next request gets it.
    FixtureHttpServer::Response m_teamsReply;
    FixtureHttpServer::Response m_issueReply;
    FixtureHttpServer::Response m_uploadReply;
    FixtureHttpServer::Response m_putReply;
    std::shared_ptr<KeychainStore> m_keychain;
    // The keychain entry's name carries the process id, so concurrent runs do not share a saved
    // key.
    QString m_apiKeyKey;
    std::unique_ptr<QTemporaryDir> m_dir;
    UrlRecorder m_urls;
};

void LinearComposerTest::initTestCase()
{
    // The keychain store needs a session bus, so without one the whole case is skipped.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a session bus with an unlocked Secret Service (scripts/with-test-env)");
    WarningCollector::install();
    enableAccessibility();
    QDir().mkpath(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders"));
    QVERIFY(m_linear.start());
    QVERIFY(m_storage.start());
    // Set before any Linear client is created, because clients are only built later by the factory
    // installed in init.
    qputenv("KAVELO_LINEAR_API_URL", m_linear.baseUrl().toString().toUtf8());
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
    m_keychain = std::make_shared<KeychainStorageService>(QStringLiteral("app.kavelo.Kavelo.tests"));
    m_apiKeyKey = QStringLiteral("tst-%1-composer-linear-api-key").arg(QCoreApplication::applicationPid());
    // Unknown documents get a 400 with a GraphQL error body.
    m_linear.setHandler([this](const FixtureHttpServer::Request &request) {
        const QString query = queryOf(request);
        if (query.startsWith(teamsCall))
            return m_teamsReply;
        if (query.startsWith(issueCreateCall))
            return m_issueReply;
        if (query.startsWith(fileUploadCall))
            return m_uploadReply;
        return FixtureHttpServer::Response::json(400, R"({"errors":[{"message":"unknown document"}]})");
    });
    // Every request to the storage server gets m_putReply, whatever its path.
    m_storage.setHandler([this](const FixtureHttpServer::Request &) { return m_putReply; });

    // The Linear suggestion is listed first. The executor always returns the same extracted issue,
    // and its description is checked when the issue is created.
    m_processing.selector->script.fallback = [] {
        return QList<SmartActionSuggestion>{
            SmartActionSuggestion(SmartAction::createLinearIssue, QStringLiteral("Crash report with steps"), 40),
            SmartActionSuggestion(SmartAction::summarizeText, QStringLiteral("Error dialog"), 40)};
    };
    m_processing.executor->script.fallback = [] {
        return SmartActionExecutionResult::fromLinearIssue(ExtractedIssue{
            QStringLiteral("Sync crashes on folders with emoji names"),
            QStringLiteral("Steps: create a folder named 🎉, run sync.\nExpected: synced. Actual: crash.")});
    };
}

void LinearComposerTest::init()
{
    // A new temporary directory gives each test empty preferences. Deleting the key makes each
    // test start unconfigured unless it saves a key itself.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_keychain->deleteValue(m_apiKeyKey);
    m_linear.clearRequests();
    m_storage.clearRequests();
    m_urls.opened.clear();
    // The default replies are reset here because tests overwrite them.
    m_teamsReply = FixtureHttpServer::Response::json(200, linearFixture(QStringLiteral("teams.json")));
    m_issueReply = FixtureHttpServer::Response::json(200, linearFixture(QStringLiteral("issue-create.json")));
    // The fixture's UPLOAD_URL placeholder is replaced with the storage server's address.
    m_uploadReply = FixtureHttpServer::Response::json(
        200, linearFixture(QStringLiteral("file-upload.json")).replace("UPLOAD_URL", uploadUrl().toUtf8()));
    m_putReply = FixtureHttpServer::Response{200, {}, {}};

    // What the composition root does, over this test's store and the real client.
    m_processing.makeLinearIssueResultViewModel = [this](const ExtractedIssue &issue, const QImage &screenshot) {
        return std::make_unique<LinearIssueResultViewModel>(
            issue, screenshot, store(), std::make_shared<LinearConnectionService>(),
            [this] { return std::make_unique<LinearConnectViewModel>(store(), std::make_shared<LinearConnectionService>()); });
    };
    // Panels are hosted as their own windows, which lets openComposer cast the panel to
    // QQuickWindow.
    m_presenter = std::make_shared<SurfacePresentationService>(m_processing.factory(), 0.6,
                                                               SurfacePresentationService::PanelHosting::windows);
}

void LinearComposerTest::cleanup()
{
    // Surfaces are dismissed while the presenter still exists. The short wait lets queued work
    // from closing run before the warnings are taken.
    if (m_presenter)
        m_presenter->dismissAllSurfaces();
    m_presenter.reset();
    KaveloAppearance::instance()->setPinnedDark(false);
    QTest::qWait(20);
    const QStringList warnings = WarningCollector::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void LinearComposerTest::cleanupTestCase()
{
    // The keychain is null when initTestCase skipped before creating it.
    if (m_keychain)
        m_keychain->deleteValue(m_apiKeyKey);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Drops kept-alive connections to the fake servers held by the network managers parented to
    // the application.
    for (auto *manager : QCoreApplication::instance()->findChildren<QNetworkAccessManager *>())
        manager->clearConnectionCache();
    QTest::qWait(100);
}

QQuickWindow *LinearComposerTest::openComposer()
{
    // The capture's rectangle is 360 by 220 and centred on the primary screen. On a 1920 by 1080
    // screen it sits at (780, 430).
    const QRectF screen = QGuiApplication::primaryScreen()->geometry();
    m_presenter->presentProcessingPanel(
        {sampleCapture(360, 220), QRectF(screen.width() / 2 - 180, screen.height() / 2 - 110, 360, 220), {}});
    auto *window = qobject_cast<QQuickWindow *>(m_presenter->processingPanel());
    auto *viewModel = qobject_cast<ScreenshotProcessingViewModel *>(m_presenter->processingContent());
    // Every failed step returns null, so the caller's single QVERIFY(window) reports it.
    if (!window || !viewModel)
        return nullptr;
    if (!waitUntil([&] { return !viewModel->smartActionSuggestions().isEmpty(); }))
        return nullptr;
    QQuickItem *suggestion = nullptr;
    // The search is repeated on each poll, because the suggestion's item may not exist yet.
    waitUntil([&] {
        suggestion = findItem(window->contentItem(), [](QQuickItem *item) {
            return item->property("actionId").toString() == QLatin1String("create-linear-issue");
        });
        return isShown(suggestion);
    });
    if (!suggestion)
        return nullptr;
    // The existing comment gives the reason for the pause. The click goes to the suggestion's
    // centre in scene coordinates.
    QTest::qWait(100); // the panel settles at its size with the suggestions
    QTest::mouseClick(window, Qt::LeftButton, {},
                      suggestion->mapToScene(QPointF(suggestion->width() / 2, suggestion->height() / 2)).toPoint());
    if (!waitUntil([&] { return viewModel->currentLinearIssueComposer() != nullptr; }))
        return nullptr;
    // Confirms that the click ran the Linear action and not the other suggestion.
    if (viewModel->lastExecutedSmartActionId() != QLatin1String("create-linear-issue"))
        return nullptr;
    return window;
}

void LinearComposerTest::renderTo(QQuickWindow *window, const QString &state)
{
    // Saves one image per scheme under linear-<state>-<scheme>.png. The appearance ends pinned
    // light, the state cleanup also sets.
    for (const bool dark : {false, true}) {
        KaveloAppearance::instance()->setPinnedDark(dark);
        QTest::qWait(150); // the panel refits to the new state first
        const QString path = QStringLiteral(KAVELO_BINARY_DIR "/panel-renders/linear-%1-%2.png").arg(state, dark ? u"dark" : u"light");
        QVERIFY(window->grabWindow().save(path));
    }
    KaveloAppearance::instance()->setPinnedDark(false);
}

void LinearComposerTest::fromTheSuggestionToTheCreatedIssue_data()
{
    QTest::addColumn<bool>("attach");
    QTest::addRow("without the screenshot") << false;
    QTest::addRow("with the screenshot") << true;
}

void LinearComposerTest::fromTheSuggestionToTheCreatedIssue()
{
    QFETCH(bool, attach);
    // Only the row without the screenshot renders, so the two rows do not overwrite each other's
    // images.
    const bool render = !attach;
    QQuickWindow *window = openComposer();
    QVERIFY(window);

    // Not configured: the connect step, inside the panel.
    QTRY_VERIFY(isShown(window, QStringLiteral("linearConnectButton")));
    QVERIFY(!named(window, QStringLiteral("linearConnectButton"))->isEnabled()); // no key yet
    QVERIFY(!isShown(window, QStringLiteral("linearConnectionFailedText")));
    if (render)
        renderTo(window, QStringLiteral("connect"));
    expectNamedControls(window, "connect");
    // The helpers' QVERIFY returns only from the helper, so the test stops here if one of them
    // failed.
    if (QTest::currentTestFailed())
        return;
    click(window, named(window, QStringLiteral("linearApiKeyPageLink")));
    // The link to the key page must go through the desktop handler, where the recorder catches it.
    QCOMPARE(m_urls.opened, QList<QUrl>{LinearConnectViewModel::apiKeySettingsPageUrl()});
    m_urls.opened.clear();

    typeInto(window, named(window, QStringLiteral("linearApiKeyField")), typedKey);
    click(window, named(window, QStringLiteral("linearConnectButton")));
    QTRY_VERIFY(isShown(window, QStringLiteral("linearSaveConfigurationButton")));
    // The first recorded request is the teams query, and it carries the typed key verbatim.
    QCOMPARE(m_linear.requests().first().header("Authorization"), typedKey.toUtf8());
    // The key is locked while a team is chosen, and never shown in the clear.
    QQuickItem *keyInput = findItem(named(window, QStringLiteral("linearApiKeyField")),
                                    [](QQuickItem *item) { return item->inherits("QQuickTextInput"); });
    QVERIFY(!keyInput->isEnabled());
    QVERIFY(keyInput->property("displayText").toString() != typedKey);
    QCOMPARE(named(window, QStringLiteral("linearTeamMenu"))->property("displayText").toString(),
             QStringLiteral("Engineering (ENG)"));
    if (render)
        renderTo(window, QStringLiteral("choose-team"));
    expectNamedControls(window, "choose-team");
    if (QTest::currentTestFailed())
        return;
    click(window, named(window, QStringLiteral("linearSaveConfigurationButton")));

    // Configured: the form with the extracted issue, the teams loaded again from the stored key.
    QTRY_VERIFY(isShown(window, QStringLiteral("linearCreateButton")));
    // A freshly built store reads what was persisted, which shows that the save wrote the key and
    // the team.
    QVERIFY(store()->isConfigured());
    QTRY_VERIFY(named(window, QStringLiteral("linearCreateButton"))->isEnabled());
    QCOMPARE(named(window, QStringLiteral("linearCreateButton"))->property("text").toString(), QStringLiteral("Create in Linear"));
    typeInto(window, named(window, QStringLiteral("linearIssueTitleField")), QStringLiteral("Sync crash: emoji folders"));
    if (attach)
        click(window, named(window, QStringLiteral("linearAttachScreenshotToggle")));
    if (render)
        renderTo(window, QStringLiteral("form"));
    expectNamedControls(window, "form");
    if (QTest::currentTestFailed())
        return;
    // Cleared so that the counts below cover only what the create click sends.
    m_linear.clearRequests();
    click(window, named(window, QStringLiteral("linearCreateButton")));

    // Created: the link to the issue; the button in its saved form and disabled.
    QTRY_VERIFY(isShown(window, QStringLiteral("linearCreatedIssueLink")));
    QQuickItem *link = named(window, QStringLiteral("linearCreatedIssueLink"));
    QCOMPARE(link->property("text").toString(), QStringLiteral("ENG-42 · Open in Linear"));
    QQuickItem *create = named(window, QStringLiteral("linearCreateButton"));
    QCOMPARE(create->property("text").toString(), QStringLiteral("Created in Linear"));
    QVERIFY(!create->isEnabled());
    // The saved button is disabled but keeps full opacity.
    QCOMPARE(create->opacity(), 1.0);
    QVERIFY(!named(window, QStringLiteral("linearTeamMenu"))->isEnabled());
    QVERIFY(!named(window, QStringLiteral("linearAttachScreenshotToggle"))->isEnabled());
    QVERIFY(!isShown(window, QStringLiteral("linearCreationErrorText")));
    if (render)
        renderTo(window, QStringLiteral("created"));
    expectNamedControls(window, "created");
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(callsOf(issueCreateCall), 1);
    QCOMPARE(callsOf(fileUploadCall), attach ? 1 : 0);
    // With the screenshot attached, one FileUpload mutation and one PUT to the storage server are
    // expected; without it, neither.
    QCOMPARE(m_storage.requests().size(), attach ? 1 : 0);
    QJsonObject input;
    for (const auto &request : m_linear.requests()) {
        if (queryOf(request).startsWith(issueCreateCall))
            input = QJsonDocument::fromJson(request.body)[QLatin1String("variables")][QLatin1String("input")].toObject();
    }
    QCOMPARE(input.value(QStringLiteral("title")).toString(), QStringLiteral("Sync crash: emoji folders"));
    // This must be the id of the team chosen at the choose-team step, which the menu showed as
    // Engineering (ENG).
    QCOMPARE(input.value(QStringLiteral("teamId")).toString(), QStringLiteral("9cfb482a-81e3-4154-b5b9-2c805e70a02d"));
    const QString description = QStringLiteral("Steps: create a folder named 🎉, run sync.\nExpected: synced. Actual: crash.");
    // With the screenshot attached, a Markdown image is appended after a blank line. Its address
    // differs from the PUT target built by uploadUrl.
    QCOMPARE(input.value(QStringLiteral("description")).toString(),
             attach ? description + QStringLiteral("\n\n![Screenshot](https://uploads.linear.app/4c2a/9f1e/screenshot.png)")
                    : description);

    click(window, link);
    QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://linear.app/kavelo/issue/ENG-42/crash-on-save"))});

    // Back to the suggestions and to the result again: the same composer, the issue not filed twice.
    auto *viewModel = qobject_cast<ScreenshotProcessingViewModel *>(m_presenter->processingContent());
    // Hiding the result and showing it again must bring back the same composer in its created
    // state, without a second create.
    viewModel->hideResult();
    viewModel->showResult(QStringLiteral("create-linear-issue"));
    QTRY_VERIFY(isShown(window, QStringLiteral("linearCreatedIssueLink")));
    QVERIFY(!named(window, QStringLiteral("linearCreateButton"))->isEnabled());
    QCOMPARE(callsOf(issueCreateCall), 1);
}

void LinearComposerTest::connectFailureIsShownInThePanel_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("dropped");
    // Every row must end in the same generic failure text. In the dropped row the server closes
    // the connection without answering, so the empty body is never sent.
    QTest::addRow("an HTML page") << 200 << linearFixture(QStringLiteral("error-page.html")) << false;
    QTest::addRow("garbage") << 200 << QByteArray("{\"data\": [1, 2") << false;
    QTest::addRow("refused key (401)") << 401 << QByteArray(R"({"errors":[{"message":"Authentication required"}]})") << false;
    QTest::addRow("connection dropped") << 200 << QByteArray() << true;
    QTest::addRow("workspace without teams") << 200 << QByteArray(R"({"data":{"teams":{"nodes":[]}}})") << false;
}

void LinearComposerTest::connectFailureIsShownInThePanel()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, dropped);
    m_teamsReply = FixtureHttpServer::Response::json(status, body);
    m_teamsReply.closeWithoutAnswer = dropped;
    QQuickWindow *window = openComposer();
    QVERIFY(window);
    QTRY_VERIFY(isShown(window, QStringLiteral("linearConnectButton")));
    typeInto(window, named(window, QStringLiteral("linearApiKeyField")), typedKey);
    click(window, named(window, QStringLiteral("linearConnectButton")));

    QTRY_VERIFY(isShown(window, QStringLiteral("linearConnectionFailedText")));
    QCOMPARE(named(window, QStringLiteral("linearConnectionFailedText"))->property("text").toString(),
             QStringLiteral("Could not connect to Linear. Check the API key and try again."));
    QVERIFY(!isShown(window, QStringLiteral("linearSaveConfigurationButton")));
    QVERIFY(!store()->isConfigured());
    // Only one row renders, so the connect-failed images are written once.
    if (QByteArray(QTest::currentDataTag()) == "refused key (401)")
        renderTo(window, QStringLiteral("connect-failed"));

    // The key can be corrected and the connection tried again.
    m_teamsReply = FixtureHttpServer::Response::json(200, linearFixture(QStringLiteral("teams.json")));
    QTRY_VERIFY(named(window, QStringLiteral("linearConnectButton"))->isEnabled());
    click(window, named(window, QStringLiteral("linearConnectButton")));
    QTRY_VERIFY(isShown(window, QStringLiteral("linearSaveConfigurationButton")));
    QVERIFY(!isShown(window, QStringLiteral("linearConnectionFailedText")));
}

void LinearComposerTest::creationFailureIsShownAndNothingIsCreatedTwice_data()
{
    QTest::addColumn<bool>("attach");
    QTest::addColumn<int>("issueStatus");
    QTest::addColumn<QByteArray>("issueBody");
    QTest::addColumn<bool>("putDropped");
    // An empty expected text accepts any non-empty message.
    QTest::addColumn<QString>("shown"); // ending in ": ": a prefix

    QTest::addRow("garbage") << false << 200 << QByteArray("<html><body>Bad gateway</body></html>") << false
                             << QString();
    QTest::addRow("refused key (401)")
        << false << 401 << QByteArray(R"({"errors":[{"message":"Authentication required"}]})") << false
        << QStringLiteral("This device could not be verified. Please try again, and contact support if the problem persists.");
    QTest::addRow("success false") << false << 200 << QByteArray(R"({"data":{"issueCreate":{"success":false,"issue":null}}})")
                                   << false << QStringLiteral("Linear returned an invalid response.");
    // Here the issue reply is valid but the upload's PUT is dropped, so no issue may be created.
    QTest::addRow("upload fails midway") << true << 200 << linearFixture(QStringLiteral("issue-create.json")) << true << QString();
}

void LinearComposerTest::creationFailureIsShownAndNothingIsCreatedTwice()
{
    QFETCH(bool, attach);
    QFETCH(int, issueStatus);
    QFETCH(QByteArray, issueBody);
    QFETCH(bool, putDropped);
    QFETCH(QString, shown);

    // Saving a key and a default team up front skips the connect step, so the composer opens on
    // the form.
    store()->saveAPIKey(typedKey);
    store()->saveDefaultTeam(LinearTeam{QStringLiteral("9cfb482a-81e3-4154-b5b9-2c805e70a02d"),
                                        QStringLiteral("Engineering"), QStringLiteral("ENG")});
    m_issueReply = FixtureHttpServer::Response::json(issueStatus, issueBody);
    // Only the PUT's behaviour changes here; its status stays the 200 set in init.
    m_putReply.closeWithoutAnswer = putDropped;
    QQuickWindow *window = openComposer();
    QVERIFY(window);
    QTRY_VERIFY(isShown(window, QStringLiteral("linearCreateButton")));
    QTRY_VERIFY(named(window, QStringLiteral("linearCreateButton"))->isEnabled());
    if (attach)
        click(window, named(window, QStringLiteral("linearAttachScreenshotToggle")));
    m_linear.clearRequests();
    click(window, named(window, QStringLiteral("linearCreateButton")));

    QTRY_VERIFY(isShown(window, QStringLiteral("linearCreationErrorText")));
    const QString text = named(window, QStringLiteral("linearCreationErrorText"))->property("text").toString();
    // For example, the garbage row expects an empty text, so any message passes; the 401 row must
    // match its text exactly.
    QVERIFY2(shown.isEmpty() ? !text.isEmpty() : text == shown, qPrintable(text));
    QVERIFY(!isShown(window, QStringLiteral("linearCreatedIssueLink")));
    // A failed upload files no issue at all.
    QCOMPARE(callsOf(issueCreateCall), putDropped ? 0 : 1);
    if (QByteArray(QTest::currentDataTag()) == "refused key (401)")
        renderTo(window, QStringLiteral("create-failed"));

    // The panel stays usable: the edits are kept, and once Linear answers the issue is filed once.
    m_issueReply = FixtureHttpServer::Response::json(200, linearFixture(QStringLiteral("issue-create.json")));
    m_putReply = FixtureHttpServer::Response{200, {}, {}};
    m_linear.clearRequests();
    click(window, named(window, QStringLiteral("linearCreateButton")));
    QTRY_VERIFY(isShown(window, QStringLiteral("linearCreatedIssueLink")));
    QVERIFY(!isShown(window, QStringLiteral("linearCreationErrorText")));
    QCOMPARE(callsOf(issueCreateCall), 1);
    // Clicking the link only opens the issue's address, so the count of creates stays at one.
    click(window, named(window, QStringLiteral("linearCreatedIssueLink")));
    QCOMPARE(callsOf(issueCreateCall), 1);
}

QTEST_MAIN(LinearComposerTest)
#include "tst_linearcomposer.moc"
