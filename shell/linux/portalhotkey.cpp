/*
 * Takes the combination through the desktop portal's global shortcuts. Registering is a chain that
 * runs on after registerAltSpace() has returned: CreateSession, then BindShortcuts, each sent by
 * request() and answered by a Response signal that listen() routes to onSessionCreated() or
 * onBound(). A break in the chain ends in fail(), which reports it through unavailable(). The
 * portal's press and release signals become activated(), and the token that comes with a press is
 * kept for giveFocus(). UnavailableHotkey is the counterpart that refuses at once with a fixed
 * reason.
 */
#include "portalhotkey.h"

#include "windowactivation.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QRandomGenerator>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace tolvin::shell {

namespace {

// Longest wait in offered(), in milliseconds; a portal silent for that long counts as not offering
// shortcuts.
constexpr int kOfferedTimeoutMs = 1000;
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// A token unique among this connection's requests, as the portal wants them ([A-Za-z0-9_]).
QString newToken(int sequence)
{
    // A random number 7 with sequence 2 gives tolvin_7_2.
    return QStringLiteral("tolvin_%1_%2").arg(QRandomGenerator::global()->generate()).arg(sequence);
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    // Id first, then properties, as one structure: operator>> must read the fields in this same
    // order.
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

PortalHotkey::PortalHotkey(QDBusConnection bus, QString service, QObject* parent)
    : GlobalHotkey(parent)
    , m_bus(std::move(bus))
    , m_service(std::move(service))
{
    // Without these two, request() could not put the shortcut list into a message and onBound()
    // could not read one back.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // The signal slots name it: the bus finds their types by name, which needs it registered.
    qRegisterMetaType<QDBusObjectPath>();
}

PortalHotkey::~PortalHotkey()
{
    // Empty until the portal has opened a session. The closing call is sent without waiting for
    // its answer, so destruction does not block.
    if (!m_session.isEmpty())
        m_bus.asyncCall(QDBusMessage::createMethodCall(
            m_service, m_session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

bool PortalHotkey::offered(const QDBusConnection& bus, const QString& service)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kInterface << QStringLiteral("version");
    // Events go on meanwhile: a portal in this very process (a stand-in) must be able to answer.
    const QDBusMessage answer = bus.call(call, QDBus::BlockWithGui, kOfferedTimeoutMs);
    // Any proper reply proves that the interface is there; the version in it is not looked at. An
    // error or a timeout means no.
    return answer.type() == QDBusMessage::ReplyMessage;
}

bool PortalHotkey::registerAltSpace(QString* error)
{
    if (!m_bus.isConnected()) {
        *error = QStringLiteral("sin bus de sesión");
        return false;
    }
    // Subscribed before a session exists, so that no press is missed once the shortcut is bound;
    // the slots compare against m_session to leave other sessions' signals out.
    m_bus.connect(m_service, kPath, kInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.connect(m_service, kPath, kInterface, QStringLiteral("Deactivated"), this,
                  SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    const QVariantMap options{{QStringLiteral("session_handle_token"), newToken(0)}};
    request(QStringLiteral("CreateSession"), {options}, SLOT(onSessionCreated(uint, QVariantMap)));
    // True says only that the asking has begun, so a caller must also watch unavailable().
    return true;
}

void PortalHotkey::request(const QString& method, QList<QVariant> arguments, const char* slot)
{
    // The answer comes as a signal on a path made of our name and the token: listened to before
    // asking, so that a quick answer is not missed.
    const QString token = newToken(++m_requests);
    // The bus name ":1.42" loses its colon and becomes "1_42", so the path ends in /request/1_42/
    // and the token.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    listen(expected, slot);

    // The last argument must be the options map: it is taken out, given the token and put back in
    // its place.
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, kPath, kInterface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, expected, slot] {
        watcher->deleteLater();
        const QDBusMessage answer = watcher->reply();
        // An error here means that the portal took no request, so no Response would follow and the
        // chain stops.
        if (answer.type() != QDBusMessage::ReplyMessage) {
            fail(answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage());
            return;
        }
        // An older portal answers on a path of its own choosing.
        const QString path = answer.arguments().value(0).value<QDBusObjectPath>().path();
        // Moves only while this request is still the one listened to. If its Response came first,
        // the next request or fail() has already changed m_requestPath, and listening to the old
        // path again would cut that one off.
        if (!path.isEmpty() && path != expected && m_requestPath == expected)
            listen(path, slot);
    });
}

void PortalHotkey::listen(const QString& path, const char* slot)
{
    // One Response is awaited at a time. Disconnecting needs the very slot that was connected,
    // which is why m_requestSlot is kept beside the path; an empty path just stops listening.
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(m_service, m_requestPath, kRequestInterface, QStringLiteral("Response"), this, m_requestSlot);
    m_requestPath = path;
    m_requestSlot = slot;
    if (!path.isEmpty())
        m_bus.connect(m_service, path, kRequestInterface, QStringLiteral("Response"), this, slot);
}

void PortalHotkey::onSessionCreated(uint response, const QVariantMap& results)
{
    m_session = results.value(QStringLiteral("session_handle")).toString();
    // The handle may come as a string or as an object path; the latter gives an empty string above
    // and is read here.
    if (m_session.isEmpty())
        m_session = results.value(QStringLiteral("session_handle")).value<QDBusObjectPath>().path();
    if (response != 0 || m_session.isEmpty()) {
        fail(QStringLiteral("el escritorio no abrió la sesión de atajos"));
        return;
    }
    const PortalShortcut summon{kShortcutId,
                                {{QStringLiteral("description"), QStringLiteral("Mostrar u ocultar Tolvin Agents")},
                                 {QStringLiteral("preferred_trigger"), QStringLiteral("ALT+space")}}};
    // The empty string names no parent window for a dialog of the portal. The options map stays
    // last because request() adds its token there.
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(QList<PortalShortcut>{summon}),
             QString(), QVariantMap()},
            SLOT(onBound(uint, QVariantMap)));
}

void PortalHotkey::onBound(uint response, const QVariantMap& results)
{
    // Response 1 is the user's own cancelling, told apart from other failures for the sake of the
    // message.
    if (response == 1) {
        fail(QStringLiteral("el usuario no lo aceptó"));
        return;
    }
    QList<PortalShortcut> bound;
    const QVariant shortcuts = results.value(QStringLiteral("shortcuts"));
    // The list arrives still in its bus form and is unpacked by operator>> above. If it is
    // missing, bound stays empty and the check below fails.
    if (shortcuts.canConvert<QDBusArgument>())
        shortcuts.value<QDBusArgument>() >> bound;
    const auto ours = std::find_if(bound.cbegin(), bound.cend(),
                                   [](const PortalShortcut& shortcut) { return shortcut.id == kShortcutId; });
    // Success alone is not enough: the portal may answer 0 without having bound our shortcut.
    if (response != 0 || ours == bound.cend()) {
        fail(QStringLiteral("el escritorio no asignó el atajo"));
        return;
    }
    // The desktop's own wording of the keys it assigned, which need not be the preferred
    // ALT+space.
    m_trigger = ours->properties.value(QStringLiteral("trigger_description")).toString();
}

void PortalHotkey::onActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                               const QVariantMap& options)
{
    if (session.path() != m_session || id != kShortcutId)
        return;
    // Stored before the signal goes out, since a receiver may call giveFocus() right from it. A
    // press without a token clears the one before.
    m_activationToken = options.value(QStringLiteral("activation_token")).toString();
    Q_EMIT activated(true);
}

void PortalHotkey::onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&)
{
    // The token is left alone, so focus can still be given after the release.
    if (session.path() == m_session && id == kShortcutId)
        Q_EMIT activated(false);
}

void PortalHotkey::giveFocus(QWindow& window)
{
    // The exchange empties the stored token, so each one is used once; without a token nothing
    // happens.
    if (!m_activationToken.isEmpty())
        activateWithToken(window, std::exchange(m_activationToken, QString()));
}

QString PortalHotkey::warning(const QString& reason) const
{
    return bindItYourself(reason);
}

QString bindItYourself(const QString& reason)
{
    // Shared by both hotkey classes, since in either case the way out is a shortcut set by hand
    // that starts the program again.
    return QStringLiteral("⌥Espacio no disponible: %1; asigna en los atajos de teclado del escritorio uno que "
                          "ejecute tolvin-agents (abrirlo de nuevo trae la ventana al frente)")
        .arg(reason);
}

UnavailableHotkey::UnavailableHotkey(QString reason, QObject* parent)
    : GlobalHotkey(parent)
    , m_reason(std::move(reason))
{}

bool UnavailableHotkey::registerAltSpace(QString* error)
{
    *error = m_reason;
    return false;
}

QString UnavailableHotkey::warning(const QString& reason) const
{
    return bindItYourself(reason);
}

void PortalHotkey::fail(const QString& reason)
{
    // Stops listening first, so that a late Response cannot carry on a chain already reported as
    // failed.
    listen({}, nullptr);
    Q_EMIT unavailable(reason);
}

} // namespace tolvin::shell
