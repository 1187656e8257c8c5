#include "portalhotkey.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tolvin::shell;

// Stands in for the desktop portal's GlobalShortcuts on the test's own bus, as the portal speaks
// it: every call answers with a request path and then a Response signal on that path.
class GlobalShortcutsStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    explicit GlobalShortcutsStandIn(QDBusConnection bus)
        : m_bus(std::move(bus))
    {}

    [[nodiscard]] uint version() const { return 1; }

    uint bindResponse = 0; // 1: the user refused
    // The shortcuts as they came in, kept for the test to inspect.
    QList<PortalShortcut> asked;
    // Path of the latest session; press needs it to address the hotkey under test.
    QString session;

    // The signal the portal sends when the user presses or releases the combination.
    void press(const QString& sessionPath, bool down, const QVariantMap& options = {})
    {
        // The receiver matches a signal by path, interface and name, so these must equal what
        // PortalHotkey listens for.
        QDBusMessage signal =
            QDBusMessage::createSignal(PortalHotkey::kPath, PortalHotkey::kInterface,
                                       down ? QStringLiteral("Activated") : QStringLiteral("Deactivated"));
        // The C++ types fix the D-Bus signature: an object path, a string, an unsigned 64-bit
        // number and a map. A plain string for the session or an int for the number would give a
        // different signature.
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << PortalHotkey::kShortcutId << qulonglong(1234)
               << options;
        m_bus.send(signal);
    }

public Q_SLOTS:
    // Qt fills in the trailing QDBusMessage with the incoming call; it is not an argument the
    // caller sends. It is needed here for the sender's bus name.
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message)
    {
        session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                      .arg(senderPart(message), options.value(QStringLiteral("session_handle_token")).toString());
        return respondLater(message, options, 0, {{QStringLiteral("session_handle"), session}});
    }
    // The type spelt out in full: the bus finds a slot's types by their names.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& sessionPath,
                                  const QList<tolvin::shell::PortalShortcut>& shortcuts, const QString&,
                                  const QVariantMap& options, const QDBusMessage& message)
    {
        asked = shortcuts;
        QList<PortalShortcut> bound;
        // A wrong session path or a refusal leaves the list empty, but a Response is sent all the
        // same, so the caller is not left waiting.
        if (sessionPath.path() == session && bindResponse == 0) {
            // The loop takes copies, so the trigger description goes into the answer and not into
            // asked, which must show what the hotkey sent.
            for (PortalShortcut shortcut : shortcuts) {
                shortcut.properties.insert(QStringLiteral("trigger_description"), QStringLiteral("Alt+Espacio"));
                bound.append(shortcut);
            }
        }
        return respondLater(message, options, bindResponse,
                            {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
    }

private:
    static QString senderPart(const QDBusMessage& message)
    {
        // Turns a unique bus name into a path element: ":1.42" loses its colon and becomes "1_42",
        // as neither a colon nor a dot may stand in an object path.
        return message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    }
    QDBusObjectPath respondLater(const QDBusMessage& message, const QVariantMap& options, uint response,
                                 const QVariantMap& results)
    {
        // The path is built from the sender and the caller's own token, so the caller can work it
        // out beforehand and subscribe before the answer comes.
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(senderPart(message), options.value(QStringLiteral("handle_token")).toString());
        // After the call's own answer, as the portal does.
        QTimer::singleShot(0, this, [this, path, response, results] {
            // The signal must carry the very path returned below, since that path is what ties a
            // Response to its call.
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << response << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

    QDBusConnection m_bus;
};

// The global shortcut through the desktop portal, against a stand-in portal on the test's bus (no
// real portal with global shortcuts runs here).
class TestPortalHotkey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void bindsAndFollowsPresses();
    void refusalIsToldWithTheWayAround();
    void withoutThePortal();

private:
    // QDBusConnection has no default constructor, so the member starts as an unconnected name and
    // is replaced in initTestCase.
    QDBusConnection m_peer{QStringLiteral("unused")};
    std::unique_ptr<GlobalShortcutsStandIn> m_portal;
};

void TestPortalHotkey::initTestCase()
{
    // A failure in initTestCase skips the test cases, so a missing bus gives one clear message
    // instead of several timeouts.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus (run under dbus-run-session)");
    // Both the structure and its list must be registered before the first message carries them, or
    // Qt cannot marshal them.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    m_peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal-stand-in"));
    QVERIFY(m_peer.isConnected());
}

void TestPortalHotkey::init()
{
    m_portal = std::make_unique<GlobalShortcutsStandIn>(m_peer);
    // The object goes up before the service name, so whoever sees the name also finds the object.
    // cleanup takes them down in the opposite order, before the object is destroyed.
    QVERIFY(m_peer.registerObject(PortalHotkey::kPath, m_portal.get(),
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    QVERIFY(m_peer.registerService(PortalHotkey::kService));
}

void TestPortalHotkey::cleanup()
{
    m_peer.unregisterService(PortalHotkey::kService);
    m_peer.unregisterObject(PortalHotkey::kPath);
    m_portal.reset();
}

void TestPortalHotkey::bindsAndFollowsPresses()
{
    QVERIFY(PortalHotkey::offered(QDBusConnection::sessionBus()));
    PortalHotkey hotkey(QDBusConnection::sessionBus());
    QSignalSpy presses(&hotkey, &GlobalHotkey::activated);
    QSignalSpy unavailable(&hotkey, &GlobalHotkey::unavailable);
    QString error;
    // True means merely that the request is under way; the binding itself shows later, when
    // trigger() takes on the portal's description.
    QVERIFY(hotkey.registerAltSpace(&error));
    QTRY_COMPARE(hotkey.trigger(), QStringLiteral("Alt+Espacio"));
    QCOMPARE(m_portal->asked.size(), 1);
    QCOMPARE(m_portal->asked.first().id, QStringLiteral("summon"));
    QCOMPARE(m_portal->asked.first().properties.value(QStringLiteral("preferred_trigger")).toString(),
             QStringLiteral("ALT+space"));
    QVERIFY(!m_portal->asked.first().properties.value(QStringLiteral("description")).toString().isEmpty());

    m_portal->press(m_portal->session, true, {{QStringLiteral("activation_token"), QStringLiteral("tok-1")}});
    QVERIFY(presses.wait());
    // takeFirst empties the spy, so the following wait and the final count see just the newer
    // presses.
    QCOMPARE(presses.takeFirst().first().toBool(), true);
    m_portal->press(m_portal->session, false);
    QVERIFY(presses.wait());
    QCOMPARE(presses.takeFirst().first().toBool(), false);
    // Another program's session is not ours.
    m_portal->press(QStringLiteral("/org/freedesktop/portal/desktop/session/other/x"), true);
    // An ignored press gives nothing to wait for, so one of our own follows the foreign one; the
    // spy may count a single press.
    m_portal->press(m_portal->session, true);
    QVERIFY(presses.wait());
    QCOMPARE(presses.size(), 1);
    QCOMPARE(unavailable.size(), 0);
}

void TestPortalHotkey::refusalIsToldWithTheWayAround()
{
    m_portal->bindResponse = 1;
    PortalHotkey hotkey(QDBusConnection::sessionBus());
    QSignalSpy unavailable(&hotkey, &GlobalHotkey::unavailable);
    QString error;
    // Registering still succeeds: the refusal comes afterwards through the unavailable signal, not
    // through the return value or the error text.
    QVERIFY(hotkey.registerAltSpace(&error));
    QVERIFY(unavailable.wait());
    const QString reason = unavailable.first().first().toString();
    QCOMPARE(reason, QStringLiteral("el usuario no lo aceptó"));
    QVERIFY(hotkey.trigger().isEmpty());
    const QString line = hotkey.warning(reason);
    QVERIFY2(line.contains(reason) && line.contains(QStringLiteral("tolvin-agents")), qPrintable(line));
}

void TestPortalHotkey::withoutThePortal()
{
    const QString absent = QStringLiteral("org.example.NoPortal");
    QVERIFY(!PortalHotkey::offered(QDBusConnection::sessionBus(), absent));
    PortalHotkey hotkey(QDBusConnection::sessionBus(), absent);
    QSignalSpy unavailable(&hotkey, &GlobalHotkey::unavailable);
    QString error;
    QVERIFY(hotkey.registerAltSpace(&error));
    QVERIFY(unavailable.wait());

    UnavailableHotkey none(QStringLiteral("el escritorio no ofrece atajos globales"));
    // Unlike PortalHotkey, this one fails at once and hands its reason over in error, which then
    // goes into the warning.
    QVERIFY(!none.registerAltSpace(&error));
    QVERIFY(none.warning(error).contains(QStringLiteral("tolvin-agents")));
}

// D-Bus and the timers need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestPortalHotkey)
#include "tst_portalhotkey.moc"
