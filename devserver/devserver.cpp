/*
 * Binds three HTTP servers over one database, builds the services that answer on them, and itself
 * serves release files and the development controls for held answers and the pairing clock.
 * start() does the wiring in a fixed order: log and database, then the listening ports, then the
 * services and routes whose URLs contain those ports, then seeding, and the routine runner last.
 * Requests reach the services through the route lambdas, which can compute an answer at once and
 * park it in m_held until a release is posted. The clock offset is shared with the pairing service
 * through a callback.
 */
#include "devserver.h"

#include "cdnservice.h"
#include "chatservice.h"
#include "httpserver.h"
#include "pairingservice.h"
#include "realtimeservice.h"
#include "restservice.h"
#include "routinerunner.h"
#include "seed.h"
#include "webapiservice.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace tolvin::devserver {

// Stores the options and nothing else. The servers and services stay null until start() has built
// them, so auth() and statusLine() may be used only after start() has returned true.
DevServer::DevServer(DevServerOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{}

// Defaulted here and not in the header, because destroying the unique_ptr members needs the
// complete service types, which the header only forward-declares.
DevServer::~DevServer() = default;

bool DevServer::start(QString* error)
{
    // An empty path means no log file is wanted, and the short-circuit then skips open(). The
    // servers are handed &m_log either way.
    if (!m_options.requestLogPath.isEmpty() && !m_log.open(m_options.requestLogPath)) {
        *error = QStringLiteral("cannot open the request log %1").arg(m_options.requestLogPath);
        return false;
    }
    if (!m_db.open(m_options.databasePath, error))
        return false;

    m_backend = new HttpServer(QStringLiteral("backend"), &m_log, this);
    m_web = new HttpServer(QStringLiteral("web"), &m_log, this);
    m_cdn = new HttpServer(QStringLiteral("cdn"), &m_log, this);
    // All three servers listen before any service exists, since the issuer, pairing and CDN
    // addresses below are built from port(). The first one that fails ends start() with its
    // address, port and reason in the error.
    for (auto [server, port] : {std::pair{m_backend, m_options.backendPort}, std::pair{m_web, m_options.webPort},
                                std::pair{m_cdn, m_options.cdnPort}}) {
        server->setRequestTimeout(m_options.requestTimeoutMs);
        if (!server->listen(m_options.host, port)) {
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(m_options.host.toString())
                         .arg(port)
                         .arg(server->errorString());
            return false;
        }
    }

    AuthSettings authSettings;
    authSettings.issuerBase =
        QUrl(QStringLiteral("http://%1:%2").arg(m_options.host.toString()).arg(m_backend->port()));
    authSettings.accessTokenTtl = m_options.accessTokenTtl;
    authSettings.confirmSignups = m_options.confirmSignups;
    m_auth = std::make_unique<AuthService>(m_db, m_options.jwtSecret, authSettings);
    m_rest = std::make_unique<RestService>(m_db, *m_auth, m_feed);
    m_realtime = new RealtimeService(m_db, *m_auth, m_feed, this);
    m_webApi = std::make_unique<WebApiService>(m_db, *m_auth, m_feed);
    // holds() disarms the hold when it matches, so it is asked once per request. A held request
    // goes through answer(), which yields a response to keep, while handle() is given the exchange
    // itself.
    m_web->route("/api/mobile", [this](HttpExchange& exchange) {
        if (holds(exchange.request()))
            hold(exchange, m_webApi->answer(exchange.request()));
        else
            m_webApi->handle(exchange);
    });
    m_chat = std::make_unique<ChatService>(m_db, *m_auth, m_feed, m_options.streamDelayMs);
    m_cdnFiles = std::make_unique<CdnService>();
    m_cdn->route("/cdn/", [this](HttpExchange& exchange) { m_cdnFiles->handle(exchange); });
    // This path also lies under "/api/mobile", but dispatch() takes the longest matching prefix,
    // so chat requests come here whatever the order of registration. They bypass the hold check.
    m_web->route("/api/mobile/agent/chat", [this](HttpExchange& exchange) { m_chat->handle(exchange); });
    // A routine's answer comes after a moment's work, as a streamed one would.
    m_routines = std::make_unique<RoutineRunner>(m_db, m_feed, m_options.streamDelayMs * 20);
    // Without devEndpoints none of the /dev paths is registered and they end in the server's 404.
    // The hold can then never be armed, because handleHold() is the only place that sets
    // m_holdPath to a path.
    if (m_options.devEndpoints)
        m_web->route("/dev/faults", [this](HttpExchange& exchange) { m_chat->handleFaults(exchange); });
    if (m_options.devEndpoints)
        m_web->route("/dev/routines", [this](HttpExchange& exchange) { m_routines->handle(exchange); });
    if (m_options.devEndpoints)
        m_web->route("/dev/hold", [this](HttpExchange& exchange) { handleHold(exchange); });
    const QUrl webBase(QStringLiteral("http://%1:%2").arg(m_options.host.toString()).arg(m_web->port()));
    if (m_options.devEndpoints)
        m_web->route("/dev/clock", [this](HttpExchange& exchange) { handleClock(exchange); });
    // The callback adds m_clockOffsetMs each time it is called, so an advance posted to /dev/clock
    // shows in the very next reading of the time.
    m_pairing = std::make_unique<PairingService>(*m_auth, webBase, m_options.pairingTtlMs, [this] {
        return QDateTime::currentMSecsSinceEpoch() + m_clockOffsetMs;
    });
    m_web->route("/api/desktop/pair/", [this](HttpExchange& exchange) { m_pairing->handleApi(exchange); });
    m_web->route("/desktop/approve", [this](HttpExchange& exchange) { m_pairing->handlePage(exchange); });

    // Every backend path asks for the project's API key first, as the hosted gateway does.
    auto gated = [this](auto handler) {
        // The handler is captured by value because the returned lambda lives on in the route table
        // after gated() has returned. The key check runs before the handler, so a refused request
        // does not use up an armed hold.
        return [this, handler](HttpExchange& exchange) {
            HttpResponse refusal;
            if (!m_auth->checkApiKey(exchange.request(), &refusal)) {
                exchange.respond(refusal);
                return;
            }
            handler(exchange);
        };
    };
    m_backend->route("/auth/v1", gated([this](HttpExchange& exchange) {
                         if (holds(exchange.request()))
                             hold(exchange, m_auth->answer(exchange.request()));
                         else
                             m_auth->handle(exchange);
                     }));
    m_backend->route("/rest/v1", gated([this](HttpExchange& exchange) {
                         const HttpRequest& request = exchange.request();
                         // The answer is computed before the hold is looked at, so a held read
                         // keeps the rows as they were when it was asked for, even if later writes
                         // are answered first.
                         const HttpResponse response = m_rest->answer(request);
                         if (holds(request))
                             hold(exchange, response);
                         else
                             exchange.respond(response);
                     }));
    m_backend->upgradeWebSockets("/realtime/v1/websocket", m_realtime->server(),
                                 [this](const HttpRequest& request, HttpResponse* refusal) {
                                     return m_realtime->acceptUpgrade(request, refusal);
                                 });

    // Public storage needs no key, like the hosted one's public buckets.
    m_backend->route("/storage/v1/object/public/desktop-releases/",
                     [this](HttpExchange& exchange) { serveRelease(exchange); });

    // Chat, routines and the seeder all need this base, so it is set before the seeding and before
    // the routine runner starts.
    const QUrl cdnBase(QStringLiteral("http://%1:%2/cdn").arg(m_options.host.toString()).arg(m_cdn->port()));
    m_chat->setCdnBase(cdnBase);
    m_routines->setCdnBase(cdnBase);
    Seeder seeder(m_db, *m_auth, m_options.demoPassword, cdnBase);
    auto users = m_db.exec(QStringLiteral("SELECT COUNT(*) FROM auth_users"));
    // A count that fails leaves this false, so nothing is seeded into a database whose contents
    // could not be determined.
    const bool fresh = users && users->next() && users->value(0).toInt() == 0;
    // A database file that already holds data keeps it: the seed only fills an empty one.
    if (!fresh)
        m_accounts = seeder.describeAccounts();
    else if (m_options.seed == QLatin1String("demo"))
        m_accounts = seeder.seedDemo();
    else
        m_accounts = seeder.seedAccountsOnly();
    m_routines->start();
    return true;
}

void DevServer::serveRelease(HttpExchange& exchange)
{
    const QByteArray prefix("/storage/v1/object/public/desktop-releases/");
    // Decoding comes before the name is checked: "..%2Fa" becomes "../a" and is refused for its
    // slash. The prefix has to stay equal to the one given to route(), or the wrong number of
    // bytes is cut off.
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(exchange.request().path.mid(prefix.size())));
    const QFileInfo file(QDir(m_options.releasesPath), name);
    // Plain names inside the folder only: nothing above it or beside it is reachable.
    const bool plain = !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
                       && name != QLatin1String(".") && name != QLatin1String("..");
    QFile content(file.absoluteFilePath());
    // The empty folder setting is tested by itself because QDir takes an empty path as the current
    // directory. open() stands last, so it is tried only for a plain name that is an existing
    // file; each refusal gives the same 404.
    if (m_options.releasesPath.isEmpty() || !plain || !file.isFile() || !content.open(QIODevice::ReadOnly)) {
        exchange.respond(
            HttpResponse::json(404, R"({"statusCode":"404","error":"not_found","message":"Object not found"})"));
        return;
    }
    HttpResponse response;
    response.body = content.readAll();
    response.setHeader("Content-Type",
                       name.endsWith(QLatin1String(".json")) ? "application/json" : "application/octet-stream");
    response.setHeader("Cache-Control", "no-cache");
    exchange.respond(response);
}

// The accounts are those gathered while starting and are not read again from the database.
QJsonObject DevServer::statusLine() const
{
    return {
        {QStringLiteral("backendPort"), m_backend->port()},
        {QStringLiteral("webPort"), m_web->port()},
        {QStringLiteral("cdnPort"), m_cdn->port()},
        {QStringLiteral("anonKey"), QString::fromLatin1(m_auth->anonKey())},
        {QStringLiteral("serviceKey"), QString::fromLatin1(m_auth->serviceKey())},
        {QStringLiteral("accounts"), m_accounts},
    };
}

// Matches and disarms in one step, so one arming catches one request. The path must be equal as a
// whole, but the query string is not part of it: after {"table": "notes"}, a PATCH on
// /rest/v1/notes passes and leaves the hold armed, and the next GET with any filter is caught.
bool DevServer::holds(const HttpRequest& request)
{
    if (m_holdPath.isEmpty() || request.path != m_holdPath || (m_holdReadsOnly && request.method != "GET"))
        return false;
    m_holdPath.clear();
    return true;
}

// The response is copied, while the exchange is only watched, since it is deleted with its
// connection when the client leaves. Such an entry still counts as held and does nothing on
// release. Until then the exchange is unfinished and its connection reads no further request, so
// an overtaking request needs another connection.
void DevServer::hold(HttpExchange& exchange, const HttpResponse& response)
{
    m_held.emplace_back([held = QPointer<HttpExchange>(&exchange), response] {
        if (held && !held->finished())
            held->respond(response);
    });
}

void DevServer::handleHold(HttpExchange& exchange)
{
    const HttpRequest& request = exchange.request();
    if (request.method == "GET") {
        exchange.respond(HttpResponse::json(200, QJsonObject{{QStringLiteral("held"), qint64(m_held.size())}}));
        return;
    }
    // A body that is not a JSON object becomes an empty one, which names nothing to hold or
    // release and is answered with 400.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const bool table = body.value(QStringLiteral("table")).isString();
    const QString wanted = body.value(QStringLiteral("path")).toString();
    const bool path = wanted.startsWith(QLatin1String("/auth/v1/")) || wanted.startsWith(QLatin1String("/api/mobile/"));
    if (request.method != "POST" || !(table || path || body.contains("release"))) {
        exchange.respond(HttpResponse::json(
            400,
            QJsonObject{
                {QStringLiteral("error"), QStringLiteral("bad_request")},
                {QStringLiteral("message"),
                 QStringLiteral(
                     R"(POST {"table": name}, {"path": "/auth/v1/…" or "/api/mobile/…"} or {"release": true})")}}));
        return;
    }
    // A true "release" wins over a table or path in the same body.
    if (body.value(QStringLiteral("release")).toBool()) {
        // The list is emptied before anything is sent, so the loop runs over its own vector,
        // oldest answer first, and the count reported below is 0.
        for (const std::function<void()>& send : std::exchange(m_held, {}))
            send();
    } else if (table) {
        // There is one slot: arming again replaces a hold that has not caught anything yet, but
        // leaves the answers already held.
        m_holdPath = "/rest/v1/" + body.value(QStringLiteral("table")).toString().toUtf8();
        m_holdReadsOnly = true;
    } else {
        m_holdPath = body.value(QStringLiteral("path")).toString().toUtf8();
        m_holdReadsOnly = false;
    }
    exchange.respond(HttpResponse::json(200, QJsonObject{{QStringLiteral("held"), qint64(m_held.size())}}));
}

void DevServer::handleClock(HttpExchange& exchange)
{
    const HttpRequest& request = exchange.request();
    const QJsonValue advance = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("advance_ms"));
    // Whole, positive and below a year: the clock only moves forward, and never by nonsense.
    const double ms = advance.toDouble(-1);
    // The range is tested before the cast, so the value fits a qint64. For 1.5 the cast gives 1,
    // which differs, and it is refused; 31536000000, exactly 365 days, still passes. A missing or
    // non-numeric value fails isDouble().
    if (request.method != "POST" || !advance.isDouble() || ms <= 0 || ms > 365.0 * 24 * 3600 * 1000
        || ms != double(qint64(ms))) {
        exchange.respond(
            HttpResponse::json(400, QJsonObject{{QStringLiteral("error"), QStringLiteral("bad_request")},
                                                {QStringLiteral("message"),
                                                 QStringLiteral(R"(POST {"advance_ms": a positive whole number})")}}));
        return;
    }
    // Advances add up: posting 60000 twice gives an offset of 120000. The limit applies to each
    // step, not to the sum.
    m_clockOffsetMs += qint64(ms);
    exchange.respond(HttpResponse::json(200, QJsonObject{{QStringLiteral("offset_ms"), m_clockOffsetMs}}));
}

} // namespace tolvin::devserver
