/*
 * Runs a WorkspaceController against a development server started anew for each case, with a
 * session bus, a keyring and a notification server that belong to the test. The cases call
 * makeController(), which builds the client from storage up to the workspace and signs in, then
 * put a signal spy in place, call start() and wait for the roster. Changes from elsewhere go in
 * through service() and insertRun() and come back over the live feed or a poll, so results are
 * awaited with QTRY macros and idle(). hold() keeps back a read's answer to force an order of
 * arrival. cleanup() takes the objects apart in reverse order while the server still runs.
 */
#include "awaittask.h"
#include "backendclient.h"
#include "devserverprocess.h"
#include "favouritesmodel.h"
#include "impersonationstore.h"
#include "linuxdesktopservices.h"
#include "localstorage.h"
#include "nativecommands.h"
#include "nativedesktopbridge.h"
#include "realtimeclient.h"
#include "realtimesubscriptions.h"
#include "sessionstore.h"
#include "tablesclient.h"
#include "teamlistmodel.h"
#include "testhttp.h"
#include "testkeyring.h"
#include "updater.h"
#include "webapiclient.h"
#include "webapioperations.h"
#include "workspacecontroller.h"

#include <QAbstractItemModelTester>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;

// The seeded school. The owner's user id has the same value, so rows and queries use this constant
// for both school_id and user_id.
static const QString kSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");

// Stands in for the desktop's notification server, on the test's own bus.
class NotificationsStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Filled by Notify() and emptied in init(), so a case sees just its own notifications.
    QList<std::pair<QString, QString>> shown; // title, body

public Q_SLOTS:
    // The parameter types make up the D-Bus signature callers look for, so the unnamed ones have
    // to stay although their values are dropped.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        // Appending before the size is read makes the first id 1. The notification protocol does
        // not allow 0 as an id.
        shown.append({summary, body});
        return uint(shown.size());
    }
};

// The workspace state and run tracking against a real development server; other devices and the
// web API's runs are played by writes with the service key.
class TestWorkspaceController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void startLoadsEverything();
    void changesInABurstAreReadOnce();
    void anOlderReadArrivingLastIsNotShown();
    void archivingWhileTheHistoryIsReadEndsTheLoading();
    void laggingThreadListKeepsTheConversation();
    void deleteOfAnUnknownTeammateIsIgnored();
    void deactivatedElsewhereLeavesTheChannelAtOnce();
    void noSetupCountsWhileImpersonating();
    void sameTextAskedTwiceIsSentTwice();
    void pinsAndDeactivation();
    void menuNavigationAndConversations();
    void completionNotices_data();
    void completionNotices();
    void runVanishedBetweenPollsIsDone();
    void cancelledRunLeavesQuietly();
    void pollIntervalFollowsRunning();
    void backendAwayAndBack();
    void packagedUpdateIsToldUntilRead();

private:
    // Without conversations, an ask stays pending where the cases can read it.
    void makeController(const QString& account = QStringLiteral("owner"), bool conversations = false);
    QJsonArray service(const QByteArray& method, const QString& target, const QJsonObject& body = {});
    // Empty when no listed teammate has the name, which lets a case wait for a teammate to appear
    // or to go.
    [[nodiscard]] QString teammateId(const QString& name) const;
    QString insertRun(const QString& teammate, const QString& status);
    // The development server's hold: {"table": name} holds the next read's answer, {"release":
    // true} sends what is held; answers how many answers are held.
    int hold(const QJsonObject& body);
    // Gives nullopt both for a teammate that is not listed and for one without a description.
    [[nodiscard]] std::optional<QString> descriptionOf(const QString& id) const;

    // Shared by all cases and declared first, so it is destroyed last: the paths handed to the
    // objects below stay valid for as long as those live. Files in it outlast a case unless they
    // are removed.
    QTemporaryDir m_home;
    DevServerProcess m_server;
    QNetworkAccessManager m_network;
    TestHttp m_http;
    // A QDBusConnection cannot be default-constructed, so it starts under a name with no
    // connection behind it. initTestCase() assigns the real one.
    QDBusConnection m_peer{QStringLiteral("unused")};
    NotificationsStandIn m_notifications;
    std::unique_ptr<shell::NativeCommands> m_commands;
    std::unique_ptr<shell::LinuxDesktopServices> m_desktop;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<shell::NativeDesktopBridge> m_bridge;
    // Read once, by makeController(). A case that wants an updater fills it in before that call,
    // and cleanup() sets it back to the defaults.
    shell::UpdaterConfig m_updater;
    // From here the objects are declared in the order they are built: later ones keep pointers or
    // references to earlier ones, so destruction has to run the other way, which cleanup() does by
    // hand.
    std::unique_ptr<ImpersonationStore> m_impersonation;
    std::unique_ptr<BackendClient> m_backend;
    std::unique_ptr<TablesClient> m_tables;
    std::unique_ptr<WebApiClient> m_webApiClient;
    std::unique_ptr<WebApiOperations> m_webApi;
    std::unique_ptr<RealtimeClient> m_realtime;
    std::unique_ptr<RealtimeSubscriptions> m_subscriptions;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<WorkspaceController> m_workspace;
};

// Sets up what all cases share: the bus, the keyring and the two desktop objects that hold no
// school data.
void TestWorkspaceController::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus (run under dbus-run-session)");
    QVERIFY(startTestKeyring(m_home.path()));
    // A connection of its own, apart from sessionBus(), so the notification server sits on the bus
    // as a separate peer.
    m_peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-ins"));
    QVERIFY(m_peer.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_notifications,
                                  QDBusConnection::ExportAllSlots));
    // Fails if another notification server already owns the name, so the bus must be one without a
    // desktop behind it.
    QVERIFY(m_peer.registerService(QStringLiteral("org.freedesktop.Notifications")));
    m_commands = std::make_unique<shell::NativeCommands>(m_home.path());
    m_desktop = std::make_unique<shell::LinuxDesktopServices>(m_home.filePath(QStringLiteral("autostart")),
                                                              QStringLiteral("/usr/bin/tolvin-agents"));
}

void TestWorkspaceController::init()
{
    // A fresh school for every case: runs and teammates start as seeded.
    QVERIFY(m_server.start(QStringLiteral("demo"), {QStringLiteral("--access-token-ttl"), QStringLiteral("3600")}));
    m_notifications.shown.clear();
}

// Also runs after a failed case, when some objects may never have been made, hence the null
// checks. The order matters: work in flight ends first, then the workspace goes, then the session
// signs out while the backend and server can still answer.
void TestWorkspaceController::cleanup()
{
    // A case that failed half-way may have left a read held.
    hold({{QStringLiteral("release"), true}});
    // Destroying the workspace is put off until none of its requests is outstanding. A read still
    // held would keep this waiting, which is why the release comes first.
    if (m_workspace)
        QTRY_VERIFY(m_workspace->idle());
    m_workspace.reset();
    // Signing out needs the backend client and the server, so it comes before either is gone. The
    // admin check may still be running at this point and uses the same objects.
    if (m_session) {
        awaitTask(m_session->signOut());
        QTRY_VERIFY(!m_session->adminCheckPending());
    }
    m_session.reset();
    m_subscriptions.reset();
    m_realtime.reset();
    m_webApi.reset();
    m_webApiClient.reset();
    m_tables.reset();
    m_backend.reset();
    m_impersonation.reset();
    m_bridge.reset();
    m_storage.reset();
    // Without this the updater settings of one case would carry over into the next
    // makeController().
    m_updater = {};
    // The directory outlives the case, so stored choices, such as notifications switched off,
    // would otherwise reach the next one.
    QFile::remove(m_home.filePath(QStringLiteral("local-storage.json")));
    m_server.stop();
}

// Builds the whole client, signs the account in and leaves a workspace that has not been started,
// so that a case can attach spies and set intervals before start(). The server must already run,
// because its addresses and key are copied into the settings here.
void TestWorkspaceController::makeController(const QString& account, bool conversations)
{
    // Same file name for every controller. cleanup() removes it, so the storage starts out empty.
    m_storage = std::make_unique<LocalStorage>(m_home.filePath(QStringLiteral("local-storage.json")));
    shell::NativeDesktopBridge::Parts parts;
    parts.commands = m_commands.get();
    parts.desktop = m_desktop.get();
    parts.network = &m_network;
    parts.updater = m_updater;
    m_bridge = std::make_unique<shell::NativeDesktopBridge>(*m_storage, parts);
    m_impersonation = std::make_unique<ImpersonationStore>(*m_bridge);
    // The stored impersonation is loaded before the backend client is built on top of the store
    // and before the session is restored.
    awaitTask(m_impersonation->load());
    AppSettings settings;
    settings.backendUrl = m_server.backendUrl();
    settings.backendAnonKey = QString::fromLatin1(m_server.anonKey());
    settings.webApiUrl = m_server.webUrl();
    m_backend =
        std::make_unique<BackendClient>(settings, m_network, *m_bridge, *m_impersonation,
                                        BackendClient::Options{m_home.filePath(QStringLiteral("session.json")), 30000});
    m_tables = std::make_unique<TablesClient>(*m_backend);
    m_webApiClient = std::make_unique<WebApiClient>(*m_backend);
    m_webApi = std::make_unique<WebApiOperations>(*m_backend, *m_webApiClient);
    m_realtime = std::make_unique<RealtimeClient>(*m_backend);
    m_subscriptions = std::make_unique<RealtimeSubscriptions>(*m_realtime);
    m_session = std::make_unique<SessionStore>(SessionStore::Parts{
        m_backend.get(), m_tables.get(), m_webApi.get(), m_impersonation.get(), m_bridge.get(), m_storage.get()});
    // Restoring comes before signing in, as it would when the program starts. The tasks are
    // awaited one after the other, so no two of them overlap.
    awaitTask(m_session->bootstrap());
    const QString email = m_server.account(account).value(QStringLiteral("email")).toString();
    // The task yields an optional error, so nullopt means the sign-in went through.
    QCOMPARE(awaitTask(m_session->signIn(email, DevServerProcess::kDemoPassword)), std::nullopt);
    // The admin account reaches the school by impersonating it, which has to wait until the check
    // for admin rights has ended.
    if (account == QLatin1String("admin")) {
        QTRY_VERIFY(!m_session->adminCheckPending());
        QCOMPARE(awaitTask(m_session->impersonate(kSchool, QStringLiteral("Las Encinas"))), std::nullopt);
    }
    QCOMPARE(m_session->status(), QStringLiteral("ready"));
    m_workspace = std::make_unique<WorkspaceController>(
        WorkspaceController::Parts{.session = m_session.get(),
                                   .tables = m_tables.get(),
                                   .webApi = m_webApiClient.get(),
                                   .realtime = m_subscriptions.get(),
                                   .bridge = m_bridge.get(),
                                   .backend = m_backend.get(),
                                   .network = conversations ? &m_network : nullptr,
                                   .webApiUrl = m_server.webUrl(),
                                   .webSiteUrl = {},
                                   .imageCdnUrl = {},
                                   .operations = m_webApi.get()});
    // No release server here: the self-update check stays out of these cases.
    m_workspace->setUpdateSchedule(-1, -1);
}

// Plays another device or the web API by writing with the service key, past the signed-in client.
// The workspace learns of the change only from its feed or its next read, so callers have to wait
// for the effect.
QJsonArray TestWorkspaceController::service(const QByteArray& method, const QString& target, const QJsonObject& body)
{
    // An empty object is sent as no body at all, not as "{}", which is what the GET and DELETE
    // calls rely on.
    return m_server.serviceRows(m_http, method, target,
                                body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Searches what the workspace lists at this moment, not the server's table. Ids have to be fetched
// before a case deletes or deactivates the teammate.
QString TestWorkspaceController::teammateId(const QString& name) const
{
    for (const Teammate& teammate : m_workspace->teammates()) {
        if (teammate.name == name)
            return teammate.id;
    }
    return {};
}

// Adds a run of the owner and returns the id the server gave it.
QString TestWorkspaceController::insertRun(const QString& teammate, const QString& status)
{
    // An empty teammate is written as JSON null, and the workspace then counts the run under the
    // channel "general".
    QJsonObject row{{QStringLiteral("school_id"), kSchool},
                    {QStringLiteral("user_id"), kSchool},
                    {QStringLiteral("status"), status},
                    {QStringLiteral("teammate_id"), teammate.isEmpty() ? QJsonValue() : QJsonValue(teammate)}};
    // If no row came back, the lookups fall through undefined values and the id is an empty
    // string.
    return service("POST", QStringLiteral("agent_runs"), row).at(0).toObject().value(QStringLiteral("id")).toString();
}

int TestWorkspaceController::hold(const QJsonObject& body)
{
    return m_server.hold(m_http, body);
}

// Goes by id rather than by name, so it keeps finding the teammate whatever else about it changes.
std::optional<QString> TestWorkspaceController::descriptionOf(const QString& id) const
{
    for (const Teammate& teammate : m_workspace->teammates()) {
        if (teammate.id == id)
            return teammate.description;
    }
    return std::nullopt;
}

void TestWorkspaceController::startLoadsEverything()
{
    makeController();
    // The spy exists before start(), so a load that ends early is not missed. The other cases
    // follow the same order.
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(m_workspace->activeKey(), QStringLiteral("general"));
    QVERIFY(!teammateId(QStringLiteral("Coach")).isEmpty());
    QVERIFY(teammateId(QStringLiteral("Eventos (antiguo)")).isEmpty());
    // Credits, suggestions and counts come from reads of their own that may end after the roster,
    // so they are waited for.
    QTRY_VERIFY(m_workspace->hasCredits());
    QTRY_VERIFY(!m_workspace->suggestionsByRole().isEmpty());
    // The owner sees the set-up counts.
    QTRY_VERIFY(m_workspace->setupCounts().has_value());
    // Seeded: a done run of Cobros and an error of Marketing, both unseen.
    QTRY_COMPARE(m_workspace->dockBadge(), 2);
    // Coach's seeded run has not ended, so it adds nothing to the badge: one done plus one error
    // makes the 2 above.
    QVERIFY(m_workspace->runs().running(teammateId(QStringLiteral("Coach"))));
    QCOMPARE(m_workspace->suggestionsFor(QStringLiteral("general")).size(), 4);
    const QList<Mentionable> mentionables = m_workspace->mentionables();
    // The entry for the whole workspace comes first, and the teammates follow in roster order, so
    // teammate 0 is at index 1.
    QCOMPARE(mentionables.first().name, QStringLiteral("Zazur Avede"));
    QCOMPARE(mentionables.at(1).name, m_workspace->teammates().first().name);
}

// Ten quick changes to one row must lead to a single re-read that shows the last of them.
void TestWorkspaceController::changesInABurstAreReadOnce()
{
    makeController();
    m_workspace->start();
    QSignalSpy rereads(m_workspace.get(), &WorkspaceController::rereadSent);
    // The subscription's own report reads once.
    QVERIFY(rereads.wait());
    // The first re-read has to be over before the spy is cleared, or it would be counted with the
    // burst.
    QTRY_VERIFY(m_workspace->idle());
    rereads.clear();
    QSignalSpy roster(m_workspace.get(), &WorkspaceController::rosterChanged);
    const QString coach = teammateId(QStringLiteral("Coach"));
    // Writes "Versión 0" to "Versión 9", each as a separate change event on the feed.
    for (int i = 0; i < 10; ++i)
        service("PATCH", QStringLiteral("agent_teammates?id=eq.") + coach,
                {{QStringLiteral("description"), QStringLiteral("Versión %1").arg(i)}});
    QVERIFY(rereads.wait());
    QTRY_VERIFY(m_workspace->idle());
    // Idle and still at one: the ten events were gathered up instead of each causing a read.
    QCOMPARE(rereads.size(), 1);
    const auto found = std::find_if(m_workspace->teammates().cbegin(), m_workspace->teammates().cend(),
                                    [&coach](const Teammate& t) { return t.id == coach; });
    // The one read must have been sent after the last write. Sent at the first event, it could
    // have shown an earlier text.
    QCOMPARE(found->description, std::optional<QString>(QStringLiteral("Versión 9")));
}

// A new conversation asked for while the old thread's history is still being read: the read is
// no longer shown, and the empty conversation does not stay "loading".
void TestWorkspaceController::archivingWhileTheHistoryIsReadEndsTheLoading()
{
    // Conversations are switched on, because the case watches the history being loaded.
    makeController(QStringLiteral("owner"), true);
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    QTRY_VERIFY(m_workspace->idle());
    const QString coach = teammateId(QStringLiteral("Coach"));
    QVERIFY(m_workspace->threadOf(coach));

    // Arms the hold before the channel is opened. The answer 0 says that nothing is held yet.
    QCOMPARE(hold({{QStringLiteral("table"), QStringLiteral("agent_messages")}}), 0);
    m_workspace->selectChannel(coach);
    ConversationController* conversation = m_workspace->conversation();
    // An empty body changes nothing and just asks for the number. At 1, the history read has
    // reached the server and its answer is being kept back.
    QTRY_COMPARE(hold({}), 1);
    QVERIFY(conversation->loading());

    m_workspace->newConversation(coach);
    QTRY_VERIFY(!m_workspace->threadOf(coach));
    // The answer is still held here, so the loading ended because of the new conversation and not
    // because the history arrived.
    QTRY_VERIFY(!conversation->loading());
    QVERIFY(conversation->empty());
    // Now the old history is sent, after the thread it belongs to has been left.
    QCOMPARE(hold({{QStringLiteral("release"), true}}), 0);
    QTRY_VERIFY(m_workspace->idle());
    // Checked a second time once the late answer has been handled: it must not fill the new
    // conversation with old messages.
    QVERIFY(conversation->empty());
}

// A roster load without the channel's thread (its thread list lags behind the turn that made one)
// keeps the conversation on screen and its id: the next turn continues it instead of opening another.
void TestWorkspaceController::laggingThreadListKeepsTheConversation()
{
    makeController(QStringLiteral("owner"), true);
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    QTRY_VERIFY(m_workspace->idle());
    const QString coach = teammateId(QStringLiteral("Coach"));
    // Archives the seeded thread, so that the first message has to open a conversation whose id
    // the workspace does not know yet.
    m_workspace->newConversation(coach);
    QTRY_VERIFY(!m_workspace->threadOf(coach));
    QTRY_VERIFY(m_workspace->idle());
    ConversationController* conversation = m_workspace->conversation();

    // The settled turn's roster load is held: its thread list is the lagging one.
    QCOMPARE(hold({{QStringLiteral("table"), QStringLiteral("agent_conversations")}}), 0);
    // Set up before sending, so that the end of the turn cannot slip by.
    QSignalSpy settled(conversation, &ConversationController::turnSettled);
    QVERIFY(conversation->send(QStringLiteral("Hola")));
    QVERIFY(settled.wait());
    const std::optional<QString> first = conversation->conversationId();
    QVERIFY(first);
    // The turn's roster load is now waiting on the held thread list, so the workspace cannot learn
    // of the new conversation from it.
    QTRY_COMPARE(hold({}), 1);
    // Hands the conversation what a lagging list would: no thread for this channel. The id and the
    // messages must survive it.
    conversation->setThread(std::nullopt);
    QCOMPARE(conversation->conversationId(), first);
    // The question and its answer make the two rows.
    QCOMPARE(conversation->rowCount(), 2);

    settled.clear();
    QVERIFY(conversation->send(QStringLiteral("¿Y mañana?")));
    QVERIFY(settled.wait());
    // Had the id been dropped, the second message would have opened another conversation and this
    // id would differ.
    QCOMPARE(conversation->conversationId(), first);
    QCOMPARE(hold({{QStringLiteral("release"), true}}), 0);
    QTRY_VERIFY(m_workspace->idle());
    // The owner's only open conversation with Coach is the first one.
    const QJsonArray open =
        service("GET", QStringLiteral("agent_conversations?select=id&archived_at=is.null&user_id=eq.") + kSchool
                           + QStringLiteral("&teammate_id=eq.") + coach);
    // The thread archived at the start is left out by the archived_at filter, so a count of 2
    // would mean that the second turn opened its own.
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.at(0).toObject().value(QStringLiteral("id")).toString(), *first);
}

// A delete event for a row the client does not list must not cause a re-read.
void TestWorkspaceController::deleteOfAnUnknownTeammateIsIgnored()
{
    makeController();
    m_workspace->start();
    QSignalSpy rereads(m_workspace.get(), &WorkspaceController::rereadSent);
    // Waits out the read that the subscription itself causes, so that it does not count below.
    QVERIFY(rereads.wait());
    QTRY_VERIFY(m_workspace->idle());
    // The inactive teammate is not listed; its row goes away.
    const QJsonArray old = service("GET", QStringLiteral("agent_teammates?is_active=eq.false&select=id"));
    // The workspace leaves inactive teammates out, so the id has to be fetched with the service
    // key.
    QCOMPARE(old.size(), 1);
    rereads.clear();
    service("DELETE", QStringLiteral("agent_teammates?id=eq.") + old.at(0).toObject().value("id").toString());
    // A change the client does react to, to know the delete's event has been handled by then.
    service("PATCH", QStringLiteral("agent_teammates?id=eq.") + teammateId(QStringLiteral("Coach")),
            {{QStringLiteral("description"), QStringLiteral("después")}});
    QVERIFY(rereads.wait());
    QTRY_VERIFY(m_workspace->idle());
    // The patch accounts for the one re-read.
    QCOMPARE(rereads.size(), 1);
}

// When another device deactivates the open teammate, the channel is left on the event itself,
// without waiting for the roster to be read again.
void TestWorkspaceController::deactivatedElsewhereLeavesTheChannelAtOnce()
{
    makeController();
    m_workspace->start();
    QSignalSpy rereads(m_workspace.get(), &WorkspaceController::rereadSent);
    QVERIFY(rereads.wait());
    QTRY_VERIFY(m_workspace->idle());
    const QString coach = teammateId(QStringLiteral("Coach"));
    m_workspace->selectChannel(coach);
    rereads.clear();
    // Starts at -1 to tell "never moved" from "moved before any re-read", which gives 0.
    int rereadsWhenMoved = -1;
    connect(m_workspace.get(), &WorkspaceController::activeKeyChanged, this,
            [&] { rereadsWhenMoved = int(rereads.size()); });
    service("PATCH", QStringLiteral("agent_teammates?id=eq.") + coach, {{QStringLiteral("is_active"), false}});
    QTRY_COMPARE(m_workspace->activeKey(), QStringLiteral("general"));
    // The move came first. The re-read that takes the teammate off the list follows below.
    QCOMPARE(rereadsWhenMoved, 0);
    QVERIFY(rereads.wait());
    QTRY_VERIFY(teammateId(QStringLiteral("Coach")).isEmpty());
}

void TestWorkspaceController::noSetupCountsWhileImpersonating()
{
    makeController(QStringLiteral("admin"));
    // Ownership holds for the impersonated school too, so it cannot be what keeps the counts away.
    QVERIFY(m_session->isSchoolOwner());
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    // Gaining focus and a settled turn both have the workspace refresh itself. They are triggered
    // here so that a read of the counts on either path would show.
    m_workspace->setWindowActive(true);
    m_workspace->turnSettled();
    QTRY_VERIFY(m_workspace->idle());
    QVERIFY(!m_workspace->setupCounts().has_value());
    QCOMPARE(m_workspace->setupMissing(), 0);
    // The roster did load, so the missing counts are not the result of a failed start.
    QVERIFY(!m_workspace->teammates().isEmpty());
}

// The nonce is what tells two asks with equal text apart: it goes up by one per ask, and consuming
// an ask leaves it alone.
void TestWorkspaceController::sameTextAskedTwiceIsSentTwice()
{
    makeController();
    m_workspace->start();
    m_workspace->selectChannel(QStringLiteral("someone"));
    QSignalSpy asks(m_workspace.get(), &WorkspaceController::pendingAskChanged);
    m_workspace->ask(QStringLiteral("Hola"));
    // The question goes to "general", so asking makes that the active channel.
    QCOMPARE(m_workspace->activeKey(), QStringLiteral("general"));
    QCOMPARE(m_workspace->pendingAskNonce(), 1);
    m_workspace->consumePendingAsk();
    QVERIFY(!m_workspace->hasPendingAsk());
    m_workspace->ask(QStringLiteral("Hola"));
    QCOMPARE(m_workspace->pendingAskText(), QStringLiteral("Hola"));
    QCOMPARE(m_workspace->pendingAskNonce(), 2);
    // Three changes: the first ask, its consumption and the second ask.
    QCOMPARE(asks.size(), 3);

    // The first question of a new school is asked once, and taken from the store.
    m_session->setFirstAsk(QStringLiteral("¿Por dónde empiezo?"));
    QCOMPARE(m_workspace->pendingAskText(), QStringLiteral("¿Por dónde empiezo?"));
    QCOMPARE(m_workspace->pendingAskNonce(), 3);
    // Taking the question empties it in the session store, so it cannot be asked again from there.
    QCOMPARE(m_session->firstAsk(), QString());
}

void TestWorkspaceController::pinsAndDeactivation()
{
    makeController();
    // The sidebar's models keep their rows and signals consistent through every change below.
    QAbstractItemModelTester teamList(m_workspace->teamList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester favourites(m_workspace->favourites(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    QTRY_VERIFY(m_workspace->idle());
    const QString coach = teammateId(QStringLiteral("Coach"));
    const QString torneos = teammateId(QStringLiteral("Torneos"));
    // Seeded pin: Cobros at 1 (a gap at 0). Pinning Coach closes it: Cobros 0, Coach 1.
    m_workspace->togglePin(coach);
    QTRY_VERIFY(m_workspace->idle());
    // Gives nullopt for a teammate that is not pinned and also for one that is not listed.
    const auto pinOf = [this](const QString& id) {
        for (const Teammate& t : m_workspace->teammates()) {
            if (t.id == id)
                return t.pinOrder;
        }
        return std::optional<int>();
    };
    QCOMPARE(pinOf(teammateId(QStringLiteral("Cobros"))), std::optional<int>(0));
    QCOMPARE(pinOf(coach), std::optional<int>(1));
    // Dropping at 0 pushes the others down: Torneos 0, Cobros 1, Coach 2.
    m_workspace->dropPin(torneos, 0);
    QTRY_VERIFY(m_workspace->idle());
    QCOMPARE(pinOf(torneos), std::optional<int>(0));
    QCOMPARE(pinOf(coach), std::optional<int>(2));
    m_workspace->unpin(torneos);
    QTRY_VERIFY(m_workspace->idle());
    // Unpinned means no order at all, not an order of 0, which is the first place.
    QCOMPARE(pinOf(torneos), std::nullopt);

    m_workspace->duplicate(coach);
    QTRY_VERIFY(!teammateId(QStringLiteral("Coach (copia)")).isEmpty());
    // The copy is selected in a step of its own after it is listed, so this waits as well.
    QTRY_COMPARE(m_workspace->activeKey(), teammateId(QStringLiteral("Coach (copia)")));

    m_workspace->selectChannel(coach);
    // Deactivating the open channel has to lead back to "general", since its teammate leaves the
    // list.
    m_workspace->deactivate(coach);
    QTRY_COMPARE(m_workspace->activeKey(), QStringLiteral("general"));
    QTRY_VERIFY(teammateId(QStringLiteral("Coach")).isEmpty());
}

void TestWorkspaceController::menuNavigationAndConversations()
{
    makeController();
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    QTRY_VERIFY(m_workspace->idle());

    // Native menu items, and the dialogs they ask for.
    QSignalSpy dialogs(m_workspace.get(), &WorkspaceController::dialogRequested);
    using Dialog = WorkspaceController::Dialog;
    // Takes the newest request off the spy and returns it as dialog and argument. It needs at
    // least one recorded request. Because it removes what it returns, the spy is empty again after
    // each check.
    const auto asked = [&dialogs] {
        const QList<QVariant> last = dialogs.takeLast();
        return std::pair{last.at(0).value<Dialog>(), last.at(1).toString()};
    };
    // The signal is emitted directly and handled within the call, so no waiting is needed before
    // the check.
    Q_EMIT m_bridge->menu(QStringLiteral("settings"));
    QCOMPARE(asked(), std::pair(Dialog::Settings, QStringLiteral("general")));
    Q_EMIT m_bridge->menu(QStringLiteral("plugins"));
    QCOMPARE(asked(), std::pair(Dialog::Settings, QStringLiteral("conectores")));
    Q_EMIT m_bridge->menu(QStringLiteral("new-teammate"));
    QCOMPARE(asked(), std::pair(Dialog::Creator, QString()));
    loaded.clear();
    Q_EMIT m_bridge->menu(QStringLiteral("refresh"));
    QVERIFY(loaded.wait());
    Q_EMIT m_bridge->menu(QStringLiteral("about"));
    // "about" asks for nothing. The earlier requests were all taken off by asked(), so anything
    // left would be its own.
    QVERIFY(dialogs.isEmpty());

    // Navigation targets.
    const QString coach = teammateId(QStringLiteral("Coach"));
    // An id that is not in the roster leaves the active channel as it was.
    m_workspace->navigate(QStringLiteral("teammate"), QStringLiteral("nobody"));
    QCOMPARE(m_workspace->activeKey(), QStringLiteral("general"));
    m_workspace->navigate(QStringLiteral("teammate"), coach);
    QCOMPARE(m_workspace->activeKey(), coach);
    m_workspace->navigate(QStringLiteral("routines"));
    QCOMPARE(asked(), std::pair(Dialog::Routines, QString()));
    m_workspace->navigate(QStringLiteral("setup"));
    QCOMPARE(asked(), std::pair(Dialog::Setup, QString()));
    m_workspace->navigate(QStringLiteral("settings"));
    QCOMPARE(asked(), std::pair(Dialog::Settings, QStringLiteral("general")));

    // A new conversation archives the channel's thread; the next turn opens another.
    const std::optional<ThreadSummary> thread = m_workspace->threadOf(coach);
    QVERIFY(thread);
    m_workspace->newConversation(coach);
    QTRY_VERIFY(!m_workspace->threadOf(coach));
    // Uses the copy of the thread taken before it was archived, because the workspace no longer
    // knows its id.
    const QJsonArray rows = service("GET", QStringLiteral("agent_conversations?id=eq.") + thread->conversationId
                                               + QStringLiteral("&select=archived_at"));
    QVERIFY(!rows.at(0).toObject().value(QStringLiteral("archived_at")).isNull());

    // A teammate made without a template is selected after the reload and greeted; one made from a
    // template is not.
    const QString torneos = teammateId(QStringLiteral("Torneos"));
    // Just the id and the role are filled in. The role "custom" marks a teammate made without a
    // template and decides whether a greeting is asked.
    Teammate custom;
    custom.id = torneos;
    custom.role = QStringLiteral("custom");
    const int nonce = m_workspace->pendingAskNonce();
    m_workspace->teammateCreated(custom);
    QTRY_COMPARE(m_workspace->activeKey(), torneos);
    QCOMPARE(m_workspace->pendingAskText(), WorkspaceController::kCreatedGreeting);
    QCOMPARE(m_workspace->pendingAskNonce(), nonce + 1);
    // Clears the greeting, so the check after the second teammate cannot be answered by the first
    // one's ask.
    m_workspace->consumePendingAsk();
    Teammate fromTemplate;
    fromTemplate.id = coach;
    fromTemplate.role = QStringLiteral("coach");
    m_workspace->teammateCreated(fromTemplate);
    QTRY_COMPARE(m_workspace->activeKey(), coach);
    QVERIFY(!m_workspace->hasPendingAsk());
}

// Each row fixes what is on screen when a run ends and what should follow. Two things vary
// separately: whether a notice is sent, and whether the run stays unseen on its channel.
void TestWorkspaceController::completionNotices_data()
{
    QTest::addColumn<QString>("teammate"); // the run's agent; empty: the Zazur Avede
    QTest::addColumn<QString>("open");     // the channel on screen
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("notifications");
    QTest::addColumn<bool>("removed"); // the teammate is deleted before the run ends
    // Empty when no notice is expected.
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("unseen"); // left on the run's channel

    QTest::newRow("open and focused: seen, no notice") << "Torneos"
                                                       << "Torneos" << true << true << false << "" << 0;
    // The open channel marks the run seen even without focus, yet the user is told because the
    // window is in the background.
    QTest::newRow("open in the background: seen, notice") << "Torneos"
                                                          << "Torneos" << false << true << false << "Torneos" << 0;
    QTest::newRow("another channel: notice and one unseen") << "Torneos"
                                                            << "general" << true << true << false << "Torneos" << 1;
    // A run without a teammate belongs to "general". With Torneos on screen it counts there as 1.
    QTest::newRow("the Zazur Avede") << ""
                                     << "Torneos" << true << true << false << "Zazur Avede" << 1;
    QTest::newRow("notices off: counted, no notice") << "Torneos"
                                                     << "general" << true << false << false << "" << 1;
    // The run still counts on the channel of the deleted teammate, but there is no name left to
    // put in a notice.
    QTest::newRow("teammate gone: no notice") << "Torneos"
                                              << "general" << true << true << true << "" << 1;
}

void TestWorkspaceController::completionNotices()
{
    QFETCH(QString, teammate);
    QFETCH(QString, open);
    QFETCH(bool, focused);
    QFETCH(bool, notifications);
    QFETCH(bool, removed);
    QFETCH(QString, title);
    QFETCH(int, unseen);

    makeController();
    // Set before start(), so the whole case runs under the setting.
    m_bridge->setNotificationsEnabled(notifications);
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    QTRY_VERIFY(m_workspace->idle());
    // The id and the key are fixed now, because the lookup by name stops working once the teammate
    // is deleted.
    const QString agent = teammate.isEmpty() ? QString() : teammateId(teammate);
    const QString key = teammate.isEmpty() ? QStringLiteral("general") : agent;
    m_workspace->selectChannel(open == QLatin1String("general") ? open : teammateId(open));
    m_workspace->setWindowActive(focused);
    // Selecting a channel and changing focus can themselves mark runs as seen. The badge is read
    // after that has settled.
    QTRY_VERIFY(m_workspace->idle());
    // The seeded runs are already in the badge, so the end of the case compares the difference and
    // not a fixed number.
    const int badgeBefore = m_workspace->dockBadge();

    const QString run = insertRun(agent, QStringLiteral("running"));
    // The tracker must have seen the run in progress before it ends, since the notice is about the
    // change from running to done.
    QTRY_VERIFY(m_workspace->runs().running(key));
    if (removed) {
        service("DELETE", QStringLiteral("agent_teammates?id=eq.") + agent);
        QTRY_VERIFY(teammateId(teammate).isEmpty());
    }
    QSignalSpy notices(m_workspace.get(), &WorkspaceController::noticeSent);
    service("PATCH", QStringLiteral("agent_runs?id=eq.") + run, {{QStringLiteral("status"), QStringLiteral("done")}});
    QTRY_VERIFY(!m_workspace->runs().running(key));
    QTRY_COMPARE(m_workspace->runs().unseen(key), unseen);
    QTRY_VERIFY(m_workspace->idle());
    if (title.isEmpty()) {
        QCOMPARE(notices.size(), 0);
    } else {
        // The signal says that the workspace sent the notice. Its arrival at the notification
        // server crosses the bus and may take longer, hence the wait below.
        QCOMPARE(notices.size(), 1);
        QTRY_COMPARE(m_notifications.shown.size(), 1);
        QCOMPARE(m_notifications.shown.first().first, title);
        QCOMPARE(m_notifications.shown.first().second, QStringLiteral("Ha terminado tu tarea — toca para verla"));
    }
    if (unseen == 0) {
        // Marked seen in the store as well.
        const QJsonArray rows =
            service("GET", QStringLiteral("agent_runs?id=eq.") + run + QStringLiteral("&select=seen_at"));
        QVERIFY(!rows.at(0).toObject().value(QStringLiteral("seen_at")).isNull());
    }
    // A removed teammate's runs never reach the badge.
    QCOMPARE(m_workspace->dockBadge(), badgeBefore + (removed ? 0 : unseen));
}

void TestWorkspaceController::runVanishedBetweenPollsIsDone()
{
    makeController();
    // Both intervals are short, because the next poll is the only thing that can notice the
    // missing run.
    m_workspace->runs().setIntervals(200, 200);
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    QTRY_VERIFY(m_workspace->idle());
    const QString torneos = teammateId(QStringLiteral("Torneos"));
    const QString run = insertRun(torneos, QStringLiteral("running"));
    QTRY_VERIFY(m_workspace->runs().running(torneos));
    QSignalSpy updates(&m_workspace->runs(), &RunTracker::runUpdated);
    QSignalSpy notices(m_workspace.get(), &WorkspaceController::noticeSent);
    // Moved to another user, the feed says nothing of it to this one; it just stops being listed.
    service("PATCH", QStringLiteral("agent_runs?id=eq.") + run,
            {{QStringLiteral("user_id"), m_server.account(QStringLiteral("collaborator")).value("userId").toString()}});
    QTRY_VERIFY(!m_workspace->runs().running(torneos));
    // One report, made up by the tracker: the patch changed just the user, and the row itself
    // still says "running".
    QCOMPARE(updates.size(), 1);
    const auto reported = updates.first().first().value<AgentRun>();
    QCOMPARE(reported.id, run);
    QCOMPARE(reported.status, QStringLiteral("done"));
    // A run that vanished is announced like one that was seen to finish.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first().toString(), QStringLiteral("Torneos"));
}

void TestWorkspaceController::cancelledRunLeavesQuietly()
{
    makeController();
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    QTRY_VERIFY(m_workspace->idle());
    const QString torneos = teammateId(QStringLiteral("Torneos"));
    const QString run = insertRun(torneos, QStringLiteral("running"));
    // Checks the id as well, so that the cancel below is known to hit the run being tracked.
    QTRY_COMPARE(m_workspace->runs().runningRunId(torneos), std::optional<QString>(run));
    QSignalSpy notices(m_workspace.get(), &WorkspaceController::noticeSent);
    // Goes through the signed-in client, as a user's own cancel does, and not through the service
    // key. The arguments are the school, the user and the run.
    awaitTask(m_tables->cancelRun(kSchool, kSchool, run));
    QTRY_VERIFY(!m_workspace->runs().running(torneos));
    QTRY_VERIFY(m_workspace->idle());
    // Unlike done or error, a cancelled run leaves neither an unseen mark nor a notice.
    QCOMPARE(m_workspace->runs().unseen(torneos), 0);
    QCOMPARE(notices.size(), 0);
}

void TestWorkspaceController::pollIntervalFollowsRunning()
{
    makeController();
    // The first interval applies while any run is in progress, the second while none is. They
    // differ so that the current one can be told from its number.
    m_workspace->runs().setIntervals(150, 400);
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    // Seeded: Coach is running.
    QTRY_COMPARE(m_workspace->runs().pollInterval(), 150);
    const QString coachRun = *m_workspace->runs().runningRunId(teammateId(QStringLiteral("Coach")));
    service("PATCH", QStringLiteral("agent_runs?id=eq.") + coachRun,
            {{QStringLiteral("status"), QStringLiteral("done")}});
    // Coach's was the only run in progress, so the tracker falls back to 400.
    QTRY_COMPARE(m_workspace->runs().pollInterval(), 400);
    // A run without a teammate speeds up the polling just the same.
    const QString run = insertRun(QString(), QStringLiteral("running"));
    QTRY_COMPARE(m_workspace->runs().pollInterval(), 150);
    QSignalSpy polls(&m_workspace->runs(), &RunTracker::polled);
    QVERIFY(polls.wait());
    // An error ends a run as "done" does, so the slow interval returns.
    service("PATCH", QStringLiteral("agent_runs?id=eq.") + run, {{QStringLiteral("status"), QStringLiteral("error")}});
    QTRY_COMPARE(m_workspace->runs().pollInterval(), 400);
}

// The server goes away while signed in: the workspace says so, keeps what it shows (the credits
// too), asks again on its own, and reads everything anew once the server is back.
void TestWorkspaceController::backendAwayAndBack()
{
    // On a file, so that the server comes back with the same school.
    m_server.stop();
    // Starts from a newly seeded file. The server from init() holds its own school and has been
    // stopped.
    QFile::remove(m_home.filePath(QStringLiteral("away.db")));
    QVERIFY(
        m_server.start(QStringLiteral("demo"), {QStringLiteral("--db"), m_home.filePath(QStringLiteral("away.db"))}));
    // Comes after the second start, because the client copies the server's addresses when it is
    // built.
    makeController();
    m_workspace->setProbeInterval(100);
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    QTRY_VERIFY(m_workspace->hasCredits());
    QTRY_VERIFY(m_workspace->idle());
    // What is on screen before the outage, to be compared while the server is away.
    const QString credits = m_workspace->creditsText();
    const int teammates = int(m_workspace->teammates().size());
    QVERIFY(!m_workspace->offline());

    QSignalSpy offline(m_workspace.get(), &WorkspaceController::offlineChanged);
    m_server.stop();
    // The dropped live feed is enough to notice.
    QTRY_VERIFY(m_workspace->offline());
    // A refresh and a focus change both try to read and fail. Neither may clear the offline state
    // or empty what is shown.
    m_workspace->menu(QStringLiteral("refresh"));
    m_workspace->setWindowActive(true);
    QTRY_VERIFY(m_workspace->idle());
    QVERIFY(m_workspace->offline());
    QCOMPARE(m_workspace->creditsText(), credits);
    QCOMPARE(int(m_workspace->teammates().size()), teammates);

    // Changed while the server is away, in its data file: changed after it came back, the change
    // could land after the workspace has read everything anew.
    {
        // A connection with a name of its own. The block ends its life and that of the query
        // before removeDatabase(), which Qt requires to be called with no open use of the
        // connection.
        QSqlDatabase data = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("away"));
        data.setDatabaseName(m_home.filePath(QStringLiteral("away.db")));
        QVERIFY(data.open());
        QSqlQuery change(data);
        QVERIFY(change.prepare(QStringLiteral("UPDATE agent_credits SET balance = 7 WHERE school_id = ?")));
        change.addBindValue(kSchool);
        QVERIFY2(change.exec(), qPrintable(change.lastError().text()));
        // An UPDATE that matches no row succeeds too. The count makes sure there is a change to
        // find later.
        QCOMPARE(change.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("away"));

    // Back: noticed by the next probe, and what changed meanwhile shows.
    loaded.clear();
    // Brings the server back for the client that already exists, which still uses the addresses it
    // was built with.
    QVERIFY(m_server.restart());
    QTRY_VERIFY(!m_workspace->offline());
    // Looks for a successful load among all that were reported, since one that failed may come
    // before it.
    QTRY_VERIFY(loaded.contains(QVariantList{true}));
    QTRY_COMPARE(m_workspace->credits()->balance, 7.0);
    // One change on going offline and one on coming back: probes that fail in between do not
    // report again.
    QCOMPARE(offline.size(), 2);
    QTRY_VERIFY(m_workspace->idle());
}

// A roster load whose teammates were read before a later re-read must not put the older
// teammates back when its answer comes last.
void TestWorkspaceController::anOlderReadArrivingLastIsNotShown()
{
    makeController();
    QSignalSpy loaded(m_workspace.get(), &WorkspaceController::rosterLoaded);
    m_workspace->start();
    QVERIFY(loaded.wait());
    QTRY_VERIFY(m_workspace->idle());
    const QString coach = teammateId(QStringLiteral("Coach"));
    // Kept to show at the end that the description really changed and did not start out with the
    // new text.
    const std::optional<QString> before = descriptionOf(coach);

    // Holds the next read of the teammates and no later one, so the re-read further down gets
    // through.
    QCOMPARE(hold({{QStringLiteral("table"), QStringLiteral("agent_teammates")}}), 0);
    loaded.clear();
    // Focus reloads the roster; its read of the teammates is answered now and held.
    m_workspace->setWindowActive(true);
    // The held answer was made before the change below and carries the old description.
    QTRY_COMPARE(hold({}), 1);

    // Meanwhile Coach changes; the realtime change has the teammates read again, and shown.
    service("PATCH", QStringLiteral("agent_teammates?id=eq.") + coach,
            {{QStringLiteral("description"), QStringLiteral("Entrena los sábados")}});
    QTRY_COMPARE(descriptionOf(coach), std::optional<QString>(QStringLiteral("Entrena los sábados")));

    // The older answer comes last: the load ends, and the newer teammates stay.
    QCOMPARE(hold({{QStringLiteral("release"), true}}), 0);
    // The load could not end while its teammates were held, so this one report belongs to the
    // released answer.
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().first().toBool(), true);
    QVERIFY(before != descriptionOf(coach));
    QCOMPARE(descriptionOf(coach), std::optional<QString>(QStringLiteral("Entrena los sábados")));
}

// Installed from a package, the program tells of a newer release once, with its version, and says
// the system installs it; read, the notice stays away for that version.
void TestWorkspaceController::packagedUpdateIsToldUntilRead()
{
    const QString releases = m_home.filePath(QStringLiteral("releases"));
    QVERIFY(QDir().mkpath(releases));
    QFile manifest(QDir(releases).filePath(QStringLiteral("latest.json")));
    QVERIFY(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The list of platforms is empty: a packaged program needs just the version to tell of the
    // release.
    manifest.write(R"({"version": "0.7.0", "platforms": {}})");
    manifest.close();
    m_server.stop();
    QVERIFY(m_server.start(QStringLiteral("demo"), {QStringLiteral("--releases"), releases}));
    // Built from the server's current address, so it has to follow the restart with the releases
    // directory.
    m_updater.manifestUrl = QUrl(m_server.backendUrl().toString()
                                 + QStringLiteral("/storage/v1/object/public/desktop-releases/latest.json"));
    m_updater.currentVersion = QStringLiteral("0.6.6");
    m_updater.platform = shell::Updater::currentPlatform();
    m_updater.targetPath = m_home.filePath(QStringLiteral("tolvin-agents"));
    // Marks the executable as one the program may not replace, which turns the update into a mere
    // notice.
    m_updater.replaceable = false;
    makeController(QStringLiteral("owner"));
    QVERIFY(!m_bridge->updatesItself());
    // Replaces the switched-off schedule from makeController() with a first check at once and
    // further ones every 50, so that repeats come within the case.
    m_workspace->setUpdateSchedule(0, 50);
    QSignalSpy changes(m_workspace.get(), &WorkspaceController::updateChanged);
    m_workspace->start();
    QTRY_COMPARE(m_workspace->updateVersion(), QStringLiteral("0.7.0"));
    QVERIFY(m_workspace->updateBySystem());
    QCOMPARE(m_workspace->updateNotice(),
             QStringLiteral("Versión 0.7.0 disponible: instálala desde las actualizaciones del sistema"));
    // Nothing was fetched to replace the executable.
    QVERIFY(!QFile::exists(m_updater.targetPath));
    m_workspace->dismissUpdate();
    // Dismissing empties both the version and the text, at once.
    QCOMPARE(m_workspace->updateVersion(), QString());
    QCOMPARE(m_workspace->updateNotice(), QString());
    // Later checks find the same version and leave the notice down.
    const qsizetype seen = changes.size();
    // The checks go out over this network manager, so its finished replies show that time for
    // further checks has passed.
    QSignalSpy checks(&m_network, &QNetworkAccessManager::finished);
    QTRY_VERIFY(checks.size() >= 3);
    QCOMPARE(changes.size(), seen);
    QCOMPARE(m_workspace->updateVersion(), QString());
    // Stops the repeats, so that cleanup() can find the workspace idle.
    m_workspace->setUpdateSchedule(-1, -1);
}

// Runs with a core application and no display: the signals, network and D-Bus calls need its event
// loop. The moc file is included below because the Q_OBJECT classes are declared in this source
// file.
QTEST_GUILESS_MAIN(TestWorkspaceController)
#include "tst_workspacecontroller.moc"
