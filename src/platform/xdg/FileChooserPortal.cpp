/*
 * Asks the desktop portal's FileChooser for a save location and turns its answer into an Answer
 * that is chosen, cancelled or unavailable. whyUnavailable first checks whether the portal offers
 * the interface by reading its version property, bounded to one second, and remembers success or
 * silence for the session. saveFile then builds a single filter from the MIME type, sends SaveFile
 * through PortalRequest and reads the first returned URI. The filter structs travel on D-Bus
 * through the streaming operators below, which are registered with Qt's D-Bus type system on first
 * use. g_offered and g_silent are shared by every call and are only ever set, never cleared.
 */
#include "platform/xdg/FileChooserPortal.h"

#include "core/Error.h"
#include "platform/xdg/PortalRequest.h"

#include <QCoreApplication>
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMimeDatabase>
#include <QUrl>

#include <optional>

namespace {

// a(sa(us)): a filter is a name and its rules; a rule is 0 for a glob pattern or 1 for a MIME type.
struct FileFilterRule
{
    // Defaults to the MIME-type kind, which is the only kind saveFile builds.
    uint kind = 1;
    QString pattern;
};

struct FileFilter
{
    QString name;
    QList<FileFilterRule> rules;
};

} // namespace

// Placed at global scope, outside the anonymous namespace, as this macro requires.
Q_DECLARE_METATYPE(FileFilterRule)
Q_DECLARE_METATYPE(FileFilter)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const FileFilterRule &rule)
{
    // Each rule is written and read as (us): kind before pattern, the order the a(sa(us))
    // signature fixes.
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FileFilterRule &rule)
{
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const FileFilter &filter)
{
    argument.beginStructure();
    // The rule list goes through the registered QList<FileFilterRule>, which gives (sa(us)) for
    // the whole filter.
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FileFilter &filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

const QString kFileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");

// A portal that did not answer within the bound is remembered as silent for the rest of the
// session, so that no later save waits for it again; a missing one answers at once anyway.
bool g_silent = false;
bool g_offered = false;

QCoro::Task<std::optional<QString>> whyUnavailable()
{
    // Once the portal has been found, it is not asked again; the check runs only until its first
    // success.
    if (g_offered)
        co_return std::nullopt;
    if (g_silent)
        co_return QStringLiteral("the desktop portal did not answer");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return QStringLiteral("there is no session bus");
    QDBusMessage get = QDBusMessage::createMethodCall(kavelo::PortalRequest::desktopService(),
                                                      kavelo::PortalRequest::desktopPath(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kFileChooser << QStringLiteral("version");
    // Bounded to one second; a timeout of this call is what shows up below as NoReply.
    QDBusPendingCall pending = bus.asyncCall(get, 1000);
    const QDBusPendingReply<QDBusVariant> reply = co_await pending;
    if (!reply.isError()) {
        g_offered = true;
        co_return std::nullopt;
    }
    // Only silence is remembered; a reported error, such as an unknown interface, leaves both
    // flags clear, so the next save asks again.
    if (reply.error().type() == QDBusError::NoReply) {
        g_silent = true;
        co_return QStringLiteral("the desktop portal did not answer");
    }
    co_return QStringLiteral("the desktop offers no FileChooser portal (%1)").arg(reply.error().message());
}

} // namespace

namespace kavelo {

QCoro::Task<FileChooserPortal::Answer> FileChooserPortal::saveFile(SaveQuestion question)
{
    if (const std::optional<QString> reason = co_await whyUnavailable())
        co_return Answer{Outcome::Unavailable, {}, *reason};

    // Runs once per process, on the first save that passes the availability check, before any
    // filter is wrapped in a QVariant for the call.
    static const bool registered = [] {
        qDBusRegisterMetaType<FileFilterRule>();
        qDBusRegisterMetaType<QList<FileFilterRule>>();
        qDBusRegisterMetaType<FileFilter>();
        qDBusRegisterMetaType<QList<FileFilter>>();
        return true;
    }();
    Q_UNUSED(registered);

    const QMimeType type = QMimeDatabase().mimeTypeForName(question.mimeTypeName);
    // A MIME name known to the database is labelled with its comment; an unknown name serves as
    // its own label. Either way the single rule is kind 1 with that name.
    const FileFilter filter{type.isValid() ? type.comment() : question.mimeTypeName,
                            {FileFilterRule{1, question.mimeTypeName}}};
    QByteArray folder = question.folder.toUtf8();
    folder.append('\0'); // the portal takes a NUL-terminated byte string

    QVariantMap options;
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("current_name"), question.proposedName);
    options.insert(QStringLiteral("current_folder"), folder);
    // The same filter is both offered and preselected, so the dialog starts on it and has no
    // other.
    options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<FileFilter>{filter}));
    options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filter));

    QDBusMessage call = QDBusMessage::createMethodCall(PortalRequest::desktopService(), PortalRequest::desktopPath(),
                                                       kFileChooser, QStringLiteral("SaveFile"));
    // SaveFile takes the parent window identifier and the dialog title here; the options are
    // handed to PortalRequest::send separately.
    call << question.parentWindow << QCoreApplication::translate("FileChooserPortal", "Save As");

    PortalRequest::Response response;
    try {
        // The user may think about a file name for as long as they like.
        response = co_await PortalRequest::send(call, options, 2, std::chrono::hours(24));
    } catch (const Error &error) {
        // Any thrown Error counts as unavailable, with the error's description as the reason.
        co_return Answer{Outcome::Unavailable, {}, error.description()};
    }
    // Portal response codes: 0 means success, 1 means the user cancelled, and anything else ends
    // without a choice.
    if (response.code == 1)
        co_return Answer{Outcome::Cancelled, {}, {}};
    if (response.code != 0)
        co_return Answer{Outcome::Unavailable, {}, QStringLiteral("the FileChooser portal could not show its dialog")};
    // Only the first URI counts; a missing uris entry gives an empty URL.
    const QUrl chosen(response.results.value(QStringLiteral("uris")).toStringList().value(0));
    // An empty or non-file URI is treated as no choice.
    if (!chosen.isLocalFile())
        co_return Answer{Outcome::Cancelled, {}, {}};
    co_return Answer{Outcome::Chosen, chosen.toLocalFile(), {}};
}

} // namespace kavelo
