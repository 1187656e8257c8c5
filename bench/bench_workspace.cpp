// A school with 200 teammates and 60 threads: how long a full roster load takes (both reads over
// loopback, parsing, and the sidebar models rebuilt), and the sidebar models' rebuild alone.

#include "backendclient.h"
#include "detacheddesktopbridge.h"
#include "devserverprocess.h"
#include "favouritesmodel.h"
#include "impersonationstore.h"
#include "localstorage.h"
#include "realtimeclient.h"
#include "realtimesubscriptions.h"
#include "sessionstore.h"
#include "tablesclient.h"
#include "teamlistmodel.h"
#include "testhttp.h"
#include "webapiclient.h"
#include "webapioperations.h"
#include "workspacecontroller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <QCoroTask>

#include <algorithm>

using namespace tolvin;

namespace {

// Fills a development server with teammates and threads over its REST interface, signs a
// hand-wired set of client objects in as the demo's owner, and times two things. The first is a
// refresh, from asking the workspace for it until rosterLoaded arrives; the second is building the
// sidebar models from the roster those loads left in the workspace. The rows have to be in place
// before the workspace starts, and its first load is waited for but not timed. Everything runs in
// main without app.exec(): the waits themselves turn the event loop.
constexpr int kTeammates = 200;
constexpr int kThreads = 60;
constexpr int kLoads = 30;
constexpr int kRebuilds = 200;
// Goes into every inserted row as school_id, and into the conversations as user_id too.
const QString kSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");

// Takes its own copy, so sorting leaves the caller's list in order. With an even count it gives
// the upper of the two middle values: for 30 loads, index 15, the 16th smallest. An empty list
// gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    DevServerProcess server;
    QString error;
    if (!server.start(QStringLiteral("demo"), {}, &error)) {
        out << "the development server did not start: " << error << Qt::endl;
        return 1;
    }
    TestHttp http;
    // Posts with the service key and returns the rows as stored; "return=representation" asks for
    // them, and the ids used below come from there. A body that is not a JSON array comes back as
    // an empty array, whose at(0) is undefined and whose id then reads as an empty string.
    const auto insert = [&](const QString& table, const QJsonArray& rows) {
        return QJsonDocument::fromJson(
                   http.send("POST", QUrl(server.backendUrl().toString() + QStringLiteral("/rest/v1/") + table),
                             {{"apikey", server.anonKey()},
                              {"Authorization", "Bearer " + server.serviceKey()},
                              {"Content-Type", "application/json"},
                              {"Prefer", "return=representation"}},
                             QJsonDocument(rows).toJson(QJsonDocument::Compact))
                       .body)
            .array();
    };
    QJsonArray mates;
    // The rows vary on purpose-relevant fields: every third teammate (0, 3, 6…) has a null colour,
    // and only the first eight are pinned, with pin_order 10 to 17.
    for (int i = 0; i < kTeammates; ++i)
        mates.append(QJsonObject{{"school_id", kSchool},
                                 {"name", QStringLiteral("Agente %1").arg(i)},
                                 {"role", "recepcion"},
                                 {"color", i % 3 ? QJsonValue("teal") : QJsonValue()},
                                 {"description", QStringLiteral("Un agente de prueba número %1.").arg(i)},
                                 {"pin_order", i < 8 ? QJsonValue(i + 10) : QJsonValue()}});
    QJsonArray made;
    // One request for each teammate, so made.at(i) is the stored row of mates.at(i); the threads
    // below rely on that matching.
    for (const QJsonValue& m : mates)
        made.append(insert(QStringLiteral("agent_teammates"), QJsonArray{m}).at(0));
    for (int i = 0; i < kThreads; ++i) {
        // Threads go to every third teammate, the last to 59 × 3 = 177. The index must stay below
        // kTeammates, so 200 teammates allow 67 threads at most.
        const QString teammate = made.at(i * 3).toObject().value("id").toString();
        const QJsonArray conversation = insert(QStringLiteral("agent_conversations"),
                                               QJsonArray{QJsonObject{{"school_id", kSchool},
                                                                      {"user_id", kSchool},
                                                                      {"teammate_id", teammate},
                                                                      {"title", QStringLiteral("Hilo %1").arg(i)}}});
        // Needs the id the server gave the conversation, so the two inserts cannot be swapped or
        // joined into one request.
        insert(QStringLiteral("agent_messages"),
               QJsonArray{QJsonObject{{"school_id", kSchool},
                                      {"conversation_id", conversation.at(0).toObject().value("id").toString()},
                                      {"role", "assistant"},
                                      {"content", QStringLiteral("Respuesta del hilo %1 con algo de texto.").arg(i)}}});
    }

    // From here on, objects are handed references or pointers to earlier ones. Locals are
    // destroyed in reverse, so this order keeps each alive as long as its users; the directory
    // comes before the storage file kept in it.
    QTemporaryDir dir;
    QNetworkAccessManager network;
    LocalStorage storage(dir.filePath(QStringLiteral("storage.json")));
    DetachedDesktopBridge bridge(storage);
    ImpersonationStore impersonation(bridge);
    // Addresses and key come from the running server, so this has to follow server.start().
    AppSettings settings;
    settings.backendUrl = server.backendUrl();
    settings.backendAnonKey = QString::fromLatin1(server.anonKey());
    settings.webApiUrl = server.webUrl();
    BackendClient backend(settings, network, bridge, impersonation, BackendClient::Options{{}, 30000});
    TablesClient tables(backend);
    WebApiClient webApiClient(backend);
    WebApiOperations webApi(backend, webApiClient);
    RealtimeClient realtime(backend);
    RealtimeSubscriptions subscriptions(realtime);
    SessionStore session(SessionStore::Parts{.backend = &backend,
                                             .tables = &tables,
                                             .webApi = &webApi,
                                             .impersonation = &impersonation,
                                             .bridge = &bridge,
                                             .storage = &storage});
    // waitFor runs an event loop until the task is done, which lets the network replies arrive;
    // bootstrap is complete before the sign-in begins.
    QCoro::waitFor(session.bootstrap());
    QCoro::waitFor(session.signIn(server.account(QStringLiteral("owner")).value("email").toString(),
                                  DevServerProcess::kDemoPassword));
    // `webApi` is the WebApiClient here, whereas the session's part of the same name is the
    // WebApiOperations built on it.
    WorkspaceController workspace(WorkspaceController::Parts{.session = &session,
                                                             .tables = &tables,
                                                             .webApi = &webApiClient,
                                                             .realtime = &subscriptions,
                                                             .bridge = &bridge,
                                                             .backend = {},
                                                             .network = {},
                                                             .webApiUrl = {},
                                                             .webSiteUrl = {},
                                                             .imageCdnUrl = {},
                                                             .operations = {},
                                                             .appearance = {}});
    workspace.setUpdateSchedule(-1, -1);
    // Connected before start(), so a load that finishes early is not missed. This first load is
    // left out of the figures.
    QSignalSpy loaded(&workspace, &WorkspaceController::rosterLoaded);
    workspace.start();
    loaded.wait(10000);

    QList<double> loads;
    for (int i = 0; i < kLoads; ++i) {
        loaded.clear();
        QElapsedTimer timer;
        timer.start();
        workspace.menu(QStringLiteral("refresh"));
        // wait() sees only signals emitted after it begins, so the timing relies on rosterLoaded
        // coming from the event loop and not from within menu(). After 10 s without one the loop
        // ends; the printed number of loads then falls short of 30.
        if (!loaded.wait(10000))
            break;
        loads.append(timer.nsecsElapsed() / 1e6);
    }
    QList<double> rebuilds;
    for (int i = 0; i < kRebuilds; ++i) {
        QElapsedTimer timer;
        timer.start();
        // New models each round, so this measures filling them from empty, not updating a list
        // already shown. No network is involved, and the time is taken before the models are
        // destroyed.
        TeamListModel list;
        list.setRoster(workspace.teammates(), workspace.threads());
        list.setActiveKey(workspace.activeKey());
        FavouritesModel strip;
        strip.setTeammates(workspace.teammates());
        strip.setActiveKey(workspace.activeKey());
        rebuilds.append(timer.nsecsElapsed() / 1e6);
    }
    // Counts what the workspace holds after loading, not what was inserted, so the medians can be
    // read against the real size of the roster.
    out << "teammates listed: " << workspace.teammates().size() << ", threads: " << workspace.threads().size()
        << Qt::endl;
    out << "full roster load (both reads, parse, models): median " << median(loads) << " ms over " << loads.size()
        << Qt::endl;
    out << "sidebar models rebuilt from the loaded roster: median " << median(rebuilds) << " ms over "
        << rebuilds.size() << Qt::endl;
    return 0;
}
