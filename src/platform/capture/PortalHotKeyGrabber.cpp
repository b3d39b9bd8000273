#include "platform/capture/PortalHotKeyGrabber.h"

#include "core/Error.h"
#include "platform/xdg/PortalRequest.h"
#include "platform/capture/ReservedKeyCombinations.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QKeySequence>

#include <algorithm>

namespace kavelo {

using namespace std::chrono_literals;

namespace {

const QString kShortcutId = QStringLiteral("captureScreenshot");

QString globalShortcutsInterface()
{
    return QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
}

// One entry of BindShortcuts' a(sa{sv}) argument.
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

} // namespace

} // namespace kavelo

Q_DECLARE_METATYPE(kavelo::PortalShortcut)

namespace kavelo {

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Whether a `shortcuts` result (a(sa{sv}), as ListShortcuts answers) holds our shortcut.
bool listsShortcut(const QVariant &value)
{
    QList<PortalShortcut> listed;
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        value.value<QDBusArgument>() >> listed;
    else
        listed = value.value<QList<PortalShortcut>>();
    return std::any_of(listed.cbegin(), listed.cend(), [](const PortalShortcut &shortcut) { return shortcut.id == kShortcutId; });
}

QString pathText(const QVariant &value)
{
    // The portal documents session_handle as a string holding an object path; some send an 'o'.
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

PortalHotKeyGrabber::PortalHotKeyGrabber()
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalHotKeyGrabber::~PortalHotKeyGrabber()
{
    closeSession();
}

QString PortalHotKeyGrabber::unavailableReason() const
{
    return QDBusConnection::sessionBus().isConnected()
        ? QString()
        : QStringLiteral("there is no session bus to reach the GlobalShortcuts portal");
}

QString PortalHotKeyGrabber::sessionToken()
{
    return QStringLiteral("kavelo_capture");
}

QString PortalHotKeyGrabber::preferredTrigger(QKeyCombination combination)
{
    QStringList parts;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    if (mods & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (mods & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (mods & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (mods & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    const Qt::Key key = combination.key();
    // Keys are named like xkb keysyms: lower-case letters, digits, F1…, Print, space.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        parts << QString(QChar(u'a' + (key - Qt::Key_A)));
    else if (key == Qt::Key_Space)
        parts << QStringLiteral("space");
    else
        parts << QKeySequence(key).toString(QKeySequence::PortableText);
    return parts.join(u'+');
}

QCoro::Task<void> PortalHotKeyGrabber::grab(QKeyCombination combination, Handler handler)
{
    closeSession();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw Error(unavailableReason());

    const QList<PortalShortcut> shortcuts{
        {kShortcutId,
         {{QStringLiteral("description"), QStringLiteral("Capture an area of the screen")},
          {QStringLiteral("preferred_trigger"), preferredTrigger(combination)}}}};

    QDBusMessage create = QDBusMessage::createMethodCall(
        PortalRequest::desktopService(), PortalRequest::desktopPath(), globalShortcutsInterface(),
        QStringLiteral("CreateSession"));
    // KDE Plasma 5.27 registers shortcuts only from CreateSession's `shortcuts` option (its
    // BindShortcuts merely opens the settings page), and names the registration after the session
    // token (an application outside a sandbox has no id): a token of its own per launch would leave
    // the key with the first launch's registration. So the shortcuts go along here, under one fixed
    // token.
    const QVariantMap createOptions{{QStringLiteral("session_handle_token"), sessionToken()},
                                    {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}};
    // Awaited calls with non-trivial arguments are statements of their own (GCC 12 destroys such
    // temporaries in a co_await expression twice). A desktop without the portal fails here with
    // "the desktop offers no GlobalShortcuts portal".
    PortalRequest::Response created;
    try {
        QCoro::Task<PortalRequest::Response> creating = PortalRequest::send(create, createOptions, 0, 30s);
        created = co_await creating;
    } catch (const Error &error) {
        m_portalMissing = error.description().contains(QStringLiteral("offers no"));
        throw;
    }
    m_portalMissing = false;
    if (created.code != 0)
        throw Error(QStringLiteral("the GlobalShortcuts portal refused to open a session"));
    const QString session = pathText(created.results.value(QStringLiteral("session_handle")));
    if (session.isEmpty())
        throw Error(QStringLiteral("the GlobalShortcuts portal returned no session"));
    m_session = session;

    // Registered with the session already (KDE)? Then BindShortcuts would only open a window.
    bool registered = false;
    {
        QDBusMessage list = QDBusMessage::createMethodCall(
            PortalRequest::desktopService(), PortalRequest::desktopPath(), globalShortcutsInterface(),
            QStringLiteral("ListShortcuts"));
        list.setArguments({QVariant::fromValue(QDBusObjectPath(session))});
        try {
            QCoro::Task<PortalRequest::Response> listing = PortalRequest::send(list, {}, 1, 10s);
            const PortalRequest::Response listed = co_await listing;
            registered = listed.code == 0 && listsShortcut(listed.results.value(QStringLiteral("shortcuts")));
        } catch (const Error &) {
            registered = false; // a portal without ListShortcuts: bind as usual
        }
    }

    if (!registered) {
        QDBusMessage bind = QDBusMessage::createMethodCall(
            PortalRequest::desktopService(), PortalRequest::desktopPath(), globalShortcutsInterface(),
            QStringLiteral("BindShortcuts"));
        bind.setArguments({QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts),
                           QString()});
        PortalRequest::Response bound;
        try {
            // The desktop may show a dialog in which the user confirms or changes the trigger.
            QCoro::Task<PortalRequest::Response> binding = PortalRequest::send(bind, {}, 3, 120s);
            bound = co_await binding;
        } catch (const Error &) {
            closeSession();
            throw;
        }
        if (bound.code != 0) {
            closeSession();
            throw Error(QStringLiteral("the GlobalShortcuts portal refused the shortcut"));
        }
    }

    if (!m_subscribed) {
        m_subscribed = bus.connect(PortalRequest::desktopService(), PortalRequest::desktopPath(),
                                   globalShortcutsInterface(), QStringLiteral("Activated"), this,
                                   SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }
    m_handler = std::move(handler);
}

void PortalHotKeyGrabber::release()
{
    m_handler = nullptr;
    closeSession();
}

bool PortalHotKeyGrabber::isReserved(QKeyCombination combination)
{
    // The portal gives no way to ask; it refuses at bind time instead.
    return isCommonlyReservedCombination(combination);
}

void PortalHotKeyGrabber::onActivated(const QDBusObjectPath &session, const QString &shortcutId,
                                      qulonglong, const QVariantMap &)
{
    if (session.path() != m_session || shortcutId != kShortcutId || !m_handler)
        return;
    const Handler handler = m_handler; // the handler may re-grab, replacing m_handler
    handler();
}

void PortalHotKeyGrabber::closeSession()
{
    if (m_session.isEmpty())
        return;
    QDBusMessage close = QDBusMessage::createMethodCall(
        PortalRequest::desktopService(), m_session, QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Close"));
    QDBusConnection::sessionBus().asyncCall(close);
    m_session.clear();
}

} // namespace kavelo
