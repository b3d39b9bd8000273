// A stand-in for xdg-desktop-portal on a private session bus, for the portal paths of the capture
// road (the real portal here has no Screenshot or GlobalShortcuts backend). It owns
// org.freedesktop.portal.Desktop and serves /org/freedesktop/portal/desktop with the interfaces as
// xdg-desktop-portal 1.16 declares them:
//   org.freedesktop.portal.Screenshot       Screenshot(s parent_window, a{sv} options) -> o handle
//   org.freedesktop.portal.GlobalShortcuts  CreateSession(a{sv}) -> o, BindShortcuts(o, a(sa{sv}),
//                                           s, a{sv}) -> o, ListShortcuts(o, a{sv}) -> o; signals
//                                           Activated/Deactivated(o, s, t, a{sv}),
//                                           ShortcutsChanged(o, a(sa{sv})); property version u
//   org.freedesktop.portal.FileChooser      SaveFile(s parent_window, s title, a{sv} options) -> o
//                                           handle; property version u (only with --file-chooser)
// Request objects live at /org/freedesktop/portal/desktop/request/SENDER/TOKEN and answer with
// org.freedesktop.portal.Request.Response(u, a{sv}); sessions at .../session/SENDER/TOKEN.
//
//   kavelo_fake_portal [--no-screenshot] [--no-global-shortcuts] [--plasma] [--file-chooser]
//
// --plasma answers GlobalShortcuts as KDE Plasma 5.27's portal does: shortcuts are registered only
// from CreateSession's `shortcuts` option, under a component named after the session_handle_token
// (a key stays with the component that registered it first); BindShortcuts registers nothing (it
// would open the settings page: reported as "bind-ignored SESSION").
//
// Scripted on standard input, one command a line, each acknowledged with "ok":
//   screenshot success FILE | early FILE | cancel | fail | silent | nouri   how the next Screenshot
//                                                        calls are answered (early: Response before
//                                                        the method returns; silent: never)
//   bind success | cancel | fail                         how BindShortcuts calls are answered
//   activate ID                                          Activated + Deactivated for ID in the last
//                                                        session that bound it
//   change ID TEXT                                       ShortcutsChanged with a new trigger text
//   savefile success PATH | cancel | fail | remote       how the next SaveFile calls are answered
//                                                        (remote: an sftp:// URI)
// Reports on standard output, one event a line: "ready", "screenshot HANDLE interactive=B
// modal=B", "screenshot-file PATH", "create-session SESSION", "bind SESSION ID TRIGGER",
// "list SESSION", "register SESSION ID TRIGGER" (--plasma), "request-closed PATH",
// "session-closed PATH", "savefile parent=P name=N folder=F filter=NAME:MIME current=MIME".
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

// The well-known name the fake claims, and the one object path under which all its methods,
// requests and sessions live.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kGlobalShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
const QString kFileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Each event goes out as one line and is flushed at once, because standard output to a pipe is
// block-buffered and the driving test reads events as they happen.
void report(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// One element of the a(sa{sv}) shortcut arrays in BindShortcuts, the Response results,
// ListShortcuts and ShortcutsChanged: an id and its property map (description,
// trigger_description, preferred_trigger).
struct Shortcut
{
    QString id;
    QVariantMap properties;
};

// FileChooser filters, a(sa(us)): a name and rules (0 glob pattern, 1 MIME type).
struct FilterRule
{
    uint kind = 0;
    QString pattern;
};

struct Filter
{
    QString name;
    QList<FilterRule> rules;
};

} // namespace

// These declarations sit at global scope, outside the anonymous namespace, so the macro can
// specialise Qt's metatype templates; main then registers each type and its list for D-Bus
// marshalling.
Q_DECLARE_METATYPE(Shortcut)
Q_DECLARE_METATYPE(FilterRule)
Q_DECLARE_METATYPE(Filter)

namespace {

// The streaming order here (id, then properties, inside one structure) is what makes the type
// marshal as (sa{sv}); the extraction operator below must read fields in the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Marshals as (us): the rule kind first, then the pattern or MIME type.
QDBusArgument &operator<<(QDBusArgument &argument, const FilterRule &rule)
{
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FilterRule &rule)
{
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

// Marshals as (sa(us)); the nested rule list relies on QList<FilterRule> being registered in main.
QDBusArgument &operator<<(QDBusArgument &argument, const Filter &filter)
{
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Filter &filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

// The caller's part of request and session paths: its unique name without ':' and with '.' -> '_'.
QString senderElement(const QDBusMessage &message)
{
    // Example: a caller with unique name ":1.42" gives "1_42", so its requests land under
    // .../request/1_42/TOKEN.
    QString sender = message.service().mid(1);
    sender.replace(u'.', u'_');
    return sender;
}

// Serves every path at and below the portal path, since main registers it with SubPath. It answers
// the portal methods, the Properties calls for its version properties, and Close on request and
// session objects. Its answers follow modes that the stdin commands set, and the outcomes are
// reported on standard output.
class FakePortal : public QDBusVirtualObject
{
public:
    // Each flag switches one interface on or off, both in introspect and in the method and
    // Properties routing, so a test can present portals that lack an interface.
    FakePortal(bool screenshot, bool globalShortcuts, bool plasma, bool fileChooser)
        : m_hasScreenshot(screenshot)
        , m_hasGlobalShortcuts(globalShortcuts)
        , m_plasma(plasma)
        , m_hasFileChooser(fileChooser)
    {
    }

    // Only the portal path introspects to anything. Request and session child paths return an
    // empty string, and the XML lists only the interfaces enabled in the constructor.
    QString introspect(const QString &path) const override
    {
        if (path != kPath)
            return {};
        QString xml;
        if (m_hasScreenshot) {
            xml += QStringLiteral(
                "<interface name=\"org.freedesktop.portal.Screenshot\">"
                "<method name=\"Screenshot\"><arg type=\"s\" name=\"parent_window\" direction=\"in\"/>"
                "<arg type=\"a{sv}\" name=\"options\" direction=\"in\"/>"
                "<arg type=\"o\" name=\"handle\" direction=\"out\"/></method>"
                "<method name=\"PickColor\"><arg type=\"s\" name=\"parent_window\" direction=\"in\"/>"
                "<arg type=\"a{sv}\" name=\"options\" direction=\"in\"/>"
                "<arg type=\"o\" name=\"handle\" direction=\"out\"/></method>"
                "<property name=\"version\" type=\"u\" access=\"read\"/></interface>");
        }
        if (m_hasGlobalShortcuts) {
            xml += QStringLiteral(
                "<interface name=\"org.freedesktop.portal.GlobalShortcuts\">"
                "<method name=\"CreateSession\"><arg type=\"a{sv}\" name=\"options\" direction=\"in\"/>"
                "<arg type=\"o\" name=\"handle\" direction=\"out\"/></method>"
                "<method name=\"BindShortcuts\"><arg type=\"o\" name=\"session_handle\" direction=\"in\"/>"
                "<arg type=\"a(sa{sv})\" name=\"shortcuts\" direction=\"in\"/>"
                "<arg type=\"s\" name=\"parent_window\" direction=\"in\"/>"
                "<arg type=\"a{sv}\" name=\"options\" direction=\"in\"/>"
                "<arg type=\"o\" name=\"request_handle\" direction=\"out\"/></method>"
                "<method name=\"ListShortcuts\"><arg type=\"o\" name=\"session_handle\" direction=\"in\"/>"
                "<arg type=\"a{sv}\" name=\"options\" direction=\"in\"/>"
                "<arg type=\"o\" name=\"request_handle\" direction=\"out\"/></method>"
                "<signal name=\"Activated\"><arg type=\"o\" name=\"session_handle\"/>"
                "<arg type=\"s\" name=\"shortcut_id\"/><arg type=\"t\" name=\"timestamp\"/>"
                "<arg type=\"a{sv}\" name=\"options\"/></signal>"
                "<signal name=\"Deactivated\"><arg type=\"o\" name=\"session_handle\"/>"
                "<arg type=\"s\" name=\"shortcut_id\"/><arg type=\"t\" name=\"timestamp\"/>"
                "<arg type=\"a{sv}\" name=\"options\"/></signal>"
                "<signal name=\"ShortcutsChanged\"><arg type=\"o\" name=\"session_handle\"/>"
                "<arg type=\"a(sa{sv})\" name=\"shortcuts\"/></signal>"
                "<property name=\"version\" type=\"u\" access=\"read\"/></interface>");
        }
        if (m_hasFileChooser) {
            xml += QStringLiteral(
                "<interface name=\"org.freedesktop.portal.FileChooser\">"
                "<method name=\"SaveFile\"><arg type=\"s\" name=\"parent_window\" direction=\"in\"/>"
                "<arg type=\"s\" name=\"title\" direction=\"in\"/>"
                "<arg type=\"a{sv}\" name=\"options\" direction=\"in\"/>"
                "<arg type=\"o\" name=\"handle\" direction=\"out\"/></method>"
                "<property name=\"version\" type=\"u\" access=\"read\"/></interface>");
        }
        return xml;
    }

    // Every branch returns true after sending its own reply or error, so Qt never adds a reply of
    // its own for a message that reaches this object.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // A local copy so the handlers can take a plain reference for sending replies and Response
        // signals.
        QDBusConnection bus(connection);
        const QString interface = message.interface();
        const QString member = message.member();
        // Calls on the portal path itself go to the interface handlers. Any other path is a
        // request or session object and only accepts Close.
        if (message.path() == kPath) {
            if (interface == kProperties)
                return handleProperties(message, bus);
            // Only the exact Screenshot signature is served. PickColor, which introspect lists, or
            // a Screenshot call with other arguments falls through to the UnknownMethod error
            // below.
            if (interface == kScreenshot && m_hasScreenshot && member == u"Screenshot"
                && message.signature() == u"sa{sv}")
                return handleScreenshot(message, bus);
            if (interface == kGlobalShortcuts && m_hasGlobalShortcuts)
                return handleGlobalShortcuts(message, bus);
            if (interface == kFileChooser && m_hasFileChooser && member == u"SaveFile"
                && message.signature() == u"ssa{sv}")
                return handleSaveFile(message, bus);
            // What GDBus answers for an interface or method the object does not have.
            bus.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                QStringLiteral("No such interface “%1” on object at path %2").arg(interface, kPath)));
            return true;
        }
        // Close works only while the handle is still in m_requests. respond removes it, so a Close
        // after the Response, or on a CreateSession or ListShortcuts handle (never inserted), gets
        // UnknownObject.
        if (interface == kRequest && member == u"Close" && m_requests.contains(message.path())) {
            m_requests.remove(message.path());
            report(QStringLiteral("request-closed ") + message.path());
            bus.send(message.createReply());
            return true;
        }
        // Sessions stay registered until closed. Closing one removes its shortcuts, so activate
        // and change no longer find it, except that the Plasma token maps still point at the path.
        if (interface == kSession && member == u"Close" && m_sessions.contains(message.path())) {
            m_sessions.remove(message.path());
            report(QStringLiteral("session-closed ") + message.path());
            bus.send(message.createReply());
            return true;
        }
        bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                          QStringLiteral("No such object path ") + message.path()));
        return true;
    }

    // Returns an empty string on success or a problem text that main prints after "error". Mode
    // words are not checked: an unrecognised screenshot, savefile or bind mode behaves like fail.
    // An empty line splits to no words and lands on "unknown command".
    QString command(const QStringList &words)
    {
        const QString verb = words.value(0);
        if (verb == u"screenshot" && !words.value(1).isEmpty()) {
            m_screenshotMode = words.value(1);
            m_screenshotSource = words.value(2);
            return {};
        }
        if (verb == u"savefile" && !words.value(1).isEmpty()) {
            m_saveMode = words.value(1);
            // The rest of the line is joined back, so "savefile success /tmp/a b.png" stores the
            // path "/tmp/a b.png".
            m_savePath = words.mid(2).join(u' ');
            return {};
        }
        if (verb == u"bind" && !words.value(1).isEmpty()) {
            m_bindMode = words.value(1);
            return {};
        }
        if (verb == u"activate" && words.size() == 2)
            return activate(words[1]);
        // The trigger text may contain spaces: "change grab Ctrl Print" sets trigger "Ctrl Print"
        // for id "grab".
        if (verb == u"change" && words.size() >= 3)
            return change(words[1], words.mid(2).join(u' '));
        return QStringLiteral("unknown command");
    }

private:
    // Builds the request handle the caller can predict from its own handle_token. Example: sender
    // ":1.42" with token "abc" gives /org/freedesktop/portal/desktop/request/1_42/abc. Without a
    // token it uses "t" plus the shared counter, e.g. "t3".
    QString requestPath(const QDBusMessage &message, const QVariantMap &options)
    {
        QString token = options.value(QStringLiteral("handle_token")).toString();
        if (token.isEmpty())
            token = QStringLiteral("t%1").arg(++m_counter);
        return QStringLiteral("%1/request/%2/%3").arg(kPath, senderElement(message), token);
    }

    // Ends a request: it drops the handle from m_requests, then emits Request.Response on the
    // handle's path with the code (0 success, 1 cancel, 2 failure as this code uses them) and the
    // results map.
    void respond(QDBusConnection &bus, const QString &path, uint code, const QVariantMap &results)
    {
        m_requests.remove(path);
        QDBusMessage signal = QDBusMessage::createSignal(path, kRequest, QStringLiteral("Response"));
        signal << code << results;
        bus.send(signal);
    }

    // Answers only for interfaces that are enabled. Get serves only the "version" property,
    // wrapped in a variant as the Get signature needs, and GetAll returns a one-entry map. Set and
    // other property names get InvalidArgs.
    bool handleProperties(const QDBusMessage &message, QDBusConnection &bus)
    {
        const QString interface = message.arguments().value(0).toString();
        const bool known = (interface == kScreenshot && m_hasScreenshot)
            || (interface == kGlobalShortcuts && m_hasGlobalShortcuts)
            || (interface == kFileChooser && m_hasFileChooser);
        if (!known) {
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                              QStringLiteral("No such interface “%1”").arg(interface)));
            return true;
        }
        // Screenshot reports version 2, FileChooser 3, and GlobalShortcuts 1.
        const uint version = interface == kScreenshot ? 2 : interface == kFileChooser ? 3 : 1;
        if (message.member() == u"Get" && message.arguments().value(1).toString() == u"version") {
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(version))));
            return true;
        }
        if (message.member() == u"GetAll") {
            bus.send(message.createReply(QVariantMap{{QStringLiteral("version"), version}}));
            return true;
        }
        bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                          QStringLiteral("No such property")));
        return true;
    }

    // The handle is recorded before any Response so that a Close on a silent request is accepted.
    // The report line gives the caller's interactive and modal options as text, empty when they
    // are absent.
    bool handleScreenshot(const QDBusMessage &message, QDBusConnection &bus)
    {
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(1));
        const QString handle = requestPath(message, options);
        m_requests.insert(handle);
        report(QStringLiteral("screenshot %1 interactive=%2 modal=%3")
                   .arg(handle, options.value(QStringLiteral("interactive")).toString(),
                        options.value(QStringLiteral("modal")).toString()));

        uint code = 0;
        QVariantMap results;
        if (m_screenshotMode == u"success" || m_screenshotMode == u"early") {
            // The portal hands over a file of its own making, as the desktop's backend saved it.
            const QString file = m_files.filePath(QStringLiteral("Screenshot-%1.png").arg(++m_counter));
            QFile::copy(m_screenshotSource, file);
            report(QStringLiteral("screenshot-file ") + file);
            results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(file).toString());
        } else if (m_screenshotMode == u"cancel") {
            code = 1;
        } else if (m_screenshotMode == u"nouri") {
            // Success with no "uri" in the results, for callers that must handle a missing file.
            code = 0;
        } else {
            code = 2;
        }
        // In early mode the Response signal is sent before the method reply. Only a caller that
        // subscribed to its predicted handle path beforehand will see it.
        if (m_screenshotMode == u"early")
            respond(bus, handle, code, results);
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        // For silent nothing follows the reply, and the handle stays open until the caller closes
        // it. All other modes respond right after the reply.
        if (m_screenshotMode != u"early" && m_screenshotMode != u"silent")
            respond(bus, handle, code, results);
        return true;
    }

    // Parses the options, reports what the caller asked for, replies with the handle, then answers
    // at once according to the savefile mode. It has no early or silent variant.
    bool handleSaveFile(const QDBusMessage &message, QDBusConnection &bus)
    {
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(2));
        const QString handle = requestPath(message, options);
        m_requests.insert(handle);
        // qdbus_cast yields an empty list when "filters" is absent, and an empty Filter when
        // "current_filter" is absent, so current= then prints an empty pattern.
        const auto filters = qdbus_cast<QList<Filter>>(options.value(QStringLiteral("filters")));
        const auto current = qdbus_cast<Filter>(options.value(QStringLiteral("current_filter")));
        // current_folder is a byte array. The NUL terminator is checked and dropped so that the
        // folder prints as text, and "(unterminated)" is appended to the path when it was missing.
        QByteArray folder = options.value(QStringLiteral("current_folder")).toByteArray();
        const bool terminated = folder.endsWith('\0');
        folder.chop(terminated ? 1 : 0);
        QStringList filterTexts;
        for (const Filter &filter : filters) {
            // Each rule becomes "name:kind:pattern". A filter "PNG" with rule (1, "image/png")
            // prints "PNG:1:image/png", and several rules or filters are joined by commas.
            for (const FilterRule &rule : filter.rules)
                filterTexts.append(QStringLiteral("%1:%2:%3").arg(filter.name).arg(rule.kind).arg(rule.pattern));
        }
        report(QStringLiteral("savefile parent=%1 name=%2 folder=%3%4 filter=%5 current=%6 modal=%7")
                   .arg(message.arguments().value(0).toString(),
                        options.value(QStringLiteral("current_name")).toString(), QString::fromUtf8(folder),
                        terminated ? QString() : QStringLiteral("(unterminated)"), filterTexts.join(u','),
                        current.rules.value(0).pattern, options.value(QStringLiteral("modal")).toString()));
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        // success answers with a file URI for the path from the command, remote with a fixed sftp
        // URI. cancel gives code 1, and any other mode code 2 with empty results.
        if (m_saveMode == u"success")
            respond(bus, handle, 0, {{QStringLiteral("uris"), QStringList{QUrl::fromLocalFile(m_savePath).toString()}}});
        else if (m_saveMode == u"remote")
            respond(bus, handle, 0, {{QStringLiteral("uris"), QStringList{QStringLiteral("sftp://host/file.png")}}});
        else
            respond(bus, handle, m_saveMode == u"cancel" ? 1 : 2, {});
        return true;
    }

    bool handleGlobalShortcuts(const QDBusMessage &message, QDBusConnection &bus)
    {
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        // The session path uses session_handle_token, or "s" plus the shared counter, under the
        // sender's element. A repeated token from the same sender gives the same path and replaces
        // that session's shortcut list.
        if (member == u"CreateSession" && message.signature() == u"a{sv}") {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(0));
            const QString handle = requestPath(message, options);
            QString token = options.value(QStringLiteral("session_handle_token")).toString();
            if (token.isEmpty())
                token = QStringLiteral("s%1").arg(++m_counter);
            const QString session = QStringLiteral("%1/session/%2/%3").arg(kPath, senderElement(message), token);
            m_sessions.insert(session, {});
            report(QStringLiteral("create-session ") + session);
            // Plasma mode takes shortcuts only from the options here. The token maps to its latest
            // session, and each id keeps the token that first registered it. The stored entries
            // turn preferred_trigger into trigger_description.
            if (m_plasma) {
                m_componentSessions.insert(token, session);
                QList<Shortcut> registered;
                for (const Shortcut &shortcut : qdbus_cast<QList<Shortcut>>(options.value(QStringLiteral("shortcuts")))) {
                    const QString trigger = shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
                    report(QStringLiteral("register %1 %2 %3").arg(session, shortcut.id, trigger));
                    if (!m_firstComponent.contains(shortcut.id))
                        m_firstComponent.insert(shortcut.id, token);
                    registered.append({shortcut.id,
                                       {{QStringLiteral("description"), shortcut.properties.value(QStringLiteral("description"))},
                                        {QStringLiteral("trigger_description"), trigger}}});
                }
                m_sessions.insert(session, registered);
            }
            // The reply goes out before the Response, and the Response's results carry the session
            // handle as an object path.
            bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
            respond(bus, handle, 0,
                    {{QStringLiteral("session_handle"), QVariant::fromValue(QDBusObjectPath(session))}});
            return true;
        }
        // The request path is computed before the session check, but it is recorded only for a
        // known session. An unknown session gets a NotFound error and no Response at all.
        if (member == u"BindShortcuts" && message.signature() == u"oa(sa{sv})sa{sv}") {
            const QString session = arguments.value(0).value<QDBusObjectPath>().path();
            const auto shortcuts = qdbus_cast<QList<Shortcut>>(arguments.value(1));
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(3));
            const QString handle = requestPath(message, options);
            if (!m_sessions.contains(session)) {
                bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                  QStringLiteral("Session not found")));
                return true;
            }
            m_requests.insert(handle);
            bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
            // Plasma accepts the call and responds with success and an empty list, leaving the
            // session's stored shortcuts as CreateSession registered them.
            if (m_plasma) {
                report(QStringLiteral("bind-ignored ") + session);
                respond(bus, handle, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(QList<Shortcut>())}});
                return true;
            }
            // The bound list echoes each shortcut's description and uses its preferred_trigger as
            // trigger_description. Only success stores it on the session; cancel and fail leave
            // the earlier list in place.
            QList<Shortcut> bound;
            for (const Shortcut &shortcut : shortcuts) {
                const QString trigger = shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
                report(QStringLiteral("bind %1 %2 %3").arg(session, shortcut.id, trigger));
                bound.append({shortcut.id,
                              {{QStringLiteral("description"), shortcut.properties.value(QStringLiteral("description"))},
                               {QStringLiteral("trigger_description"), trigger}}});
            }
            if (m_bindMode == u"success") {
                m_sessions[session] = bound;
                respond(bus, handle, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
            } else {
                respond(bus, handle, m_bindMode == u"cancel" ? 1 : 2, {});
            }
            return true;
        }
        // Always answers with code 0. An unknown or closed session yields an empty shortcut list,
        // because QHash::value returns a default list.
        if (member == u"ListShortcuts" && message.signature() == u"oa{sv}") {
            const QString session = arguments.value(0).value<QDBusObjectPath>().path();
            const QString handle = requestPath(message, qdbus_cast<QVariantMap>(arguments.value(1)));
            report(QStringLiteral("list ") + session);
            bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
            respond(bus, handle, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(m_sessions.value(session))}});
            return true;
        }
        bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                          QStringLiteral("No such method “%1”").arg(member)));
        return true;
    }

    // Scans every session's list and keeps the last match in hash order. An empty result means no
    // session holds the id.
    QString sessionBinding(const QString &id) const
    {
        QString found;
        for (auto it = m_sessions.constBegin(); it != m_sessions.constEnd(); ++it) {
            for (const Shortcut &shortcut : it.value()) {
                if (shortcut.id == id)
                    found = it.key(); // QHash has no order: ties resolve to any; tests bind once
            }
        }
        return found;
    }

    QString activate(const QString &id)
    {
        // Plasma: the key belongs to the component that registered it first, and reaches that
        // component's latest session.
        const QString session = m_plasma ? m_componentSessions.value(m_firstComponent.value(id)) : sessionBinding(id);
        if (session.isEmpty())
            return QStringLiteral("no session has bound ") + id;
        const qulonglong timestamp = QDateTime::currentMSecsSinceEpoch();
        // Both signals carry the same timestamp and empty options, and they are emitted from the
        // portal path with the session handle as the first argument.
        for (const char *name : {"Activated", "Deactivated"}) {
            QDBusMessage signal = QDBusMessage::createSignal(kPath, kGlobalShortcuts, QString::fromLatin1(name));
            signal << QVariant::fromValue(QDBusObjectPath(session)) << id << timestamp << QVariantMap();
            QDBusConnection::sessionBus().send(signal);
        }
        return {};
    }

    // Updates trigger_description in the stored list through a reference, so later ListShortcuts
    // calls see the new text. The signal then carries the whole list of that session, not only the
    // changed shortcut.
    QString change(const QString &id, const QString &trigger)
    {
        const QString session = sessionBinding(id);
        if (session.isEmpty())
            return QStringLiteral("no session has bound ") + id;
        QList<Shortcut> &shortcuts = m_sessions[session];
        for (Shortcut &shortcut : shortcuts) {
            if (shortcut.id == id)
                shortcut.properties.insert(QStringLiteral("trigger_description"), trigger);
        }
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kGlobalShortcuts, QStringLiteral("ShortcutsChanged"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts);
        QDBusConnection::sessionBus().send(signal);
        return {};
    }

    bool m_hasScreenshot;
    bool m_hasGlobalShortcuts;
    bool m_plasma;
    bool m_hasFileChooser;
    // Until a savefile command arrives, SaveFile calls are answered with code 2, and screenshots
    // likewise by the default below. Binding succeeds by default.
    QString m_saveMode = QStringLiteral("fail");
    QString m_savePath;
    QHash<QString, QString> m_componentSessions; // Plasma: session token -> its latest session
    QHash<QString, QString> m_firstComponent;    // Plasma: shortcut id -> token that registered it first
    QString m_screenshotMode = QStringLiteral("fail");
    QString m_screenshotSource;
    QString m_bindMode = QStringLiteral("success");
    // Open request handles: only these answer Close, and respond removes them.
    QSet<QString> m_requests;
    // Session path to its current shortcuts, feeding ListShortcuts, activate and change.
    QHash<QString, QList<Shortcut>> m_sessions;
    // Holds the screenshot copies handed out in "uri" results, and is removed when the portal
    // object is destroyed.
    QTemporaryDir m_files;
    // One counter feeds default request tokens, default session tokens and screenshot file names,
    // so no two of these repeat within a run.
    quint64 m_counter = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Registration must precede any marshalling of these types. The list types are needed for the
    // a(sa{sv}), a(us) and a(sa(us)) arrays.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    qDBusRegisterMetaType<FilterRule>();
    qDBusRegisterMetaType<QList<FilterRule>>();
    qDBusRegisterMetaType<Filter>();
    qDBusRegisterMetaType<QList<Filter>>();
    const QStringList arguments = app.arguments();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        report(QStringLiteral("no session bus: ") + bus.lastError().message());
        return 1;
    }
    FakePortal portal(!arguments.contains(QStringLiteral("--no-screenshot")),
                      !arguments.contains(QStringLiteral("--no-global-shortcuts")),
                      arguments.contains(QStringLiteral("--plasma")),
                      arguments.contains(QStringLiteral("--file-chooser")));
    // SubPath makes the request and session child paths reach handleMessage. Failing either step
    // reports why and exits with status 1 before "ready" is ever printed.
    if (!bus.registerVirtualObject(kPath, &portal, QDBusConnection::SubPath)
        || !bus.registerService(kService)) {
        report(QStringLiteral("cannot own %1: %2").arg(kService, bus.lastError().message()));
        return 1;
    }

    // Commands are read without blocking the event loop, so D-Bus calls keep being served between
    // lines.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray buffer;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0) { // the test is gone
            app.quit();
            return;
        }
        // A read may end mid-line. Bytes stay in the buffer until a newline arrives, and then each
        // complete line is processed in order.
        buffer.append(chunk, count);
        qsizetype newline;
        while ((newline = buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer.left(newline)).trimmed();
            buffer.remove(0, newline + 1);
            const QString problem = portal.command(line.split(u' ', Qt::SkipEmptyParts));
            // Each line gets its "ok" only after the command has changed the portal's state, so a
            // test that waits for it knows the next call will see the new mode.
            report(problem.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error ") + problem);
        }
    });
    // Printed once the object and name are registered, so the test can start calling the portal.
    report(QStringLiteral("ready"));
    return app.exec();
}
