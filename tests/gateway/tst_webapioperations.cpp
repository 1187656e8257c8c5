/*
 * Drives WebApiOperations end to end, partly against a development server process and partly
 * against a small HTTP server inside the test, whose status and body come from a data row. The
 * process is started once and its data is shared, so what one slot stores is still there for the
 * slots declared after it, which Qt Test runs in that order. client() builds a client without a
 * session and signedIn() logs it in. A test then awaits one operation at a time and checks its
 * result, the ImportFailure it throws, or the request the route recorded.
 */
#include "awaittask.h"
#include "devserverprocess.h"
#include "httpserver.h"
#include "restquery.h"
#include "tablesclient.h"
#include "testclient.h"
#include "webapiclient.h"
#include "webapioperations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;

// The demo school used by the support, impersonation and import cases. supportCalls finds it by
// name and expects exactly this id, so the constant has to follow the demo data.
static const QString kSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");

// The web API operations against the development server, and their error texts against a server
// that answers whatever a case needs.
class TestWebApiOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signUpFlow();
    void signUpErrors_data();
    void signUpErrors();
    void supportCalls();
    void impersonationGrants();
    void decisions_data();
    void decisions();
    void importThroughTheServer();
    void importErrors_data();
    void importErrors();

private:
    // Adds the operations under test to the shared TestClient. Holding a unique_ptr makes it
    // move-only, so the helpers hand it back by value and the test owns it.
    struct Client : TestClient {
        // A derived member is destroyed before its base, so the operations go before the backend
        // and web API objects they were built on.
        std::unique_ptr<WebApiOperations> operations;
    };
    // The two URLs are separate so that an error case can point the web API at its own server
    // while the backend stays unreachable.
    Client client(const QUrl& backend, const QUrl& web, const QByteArray& anonKey);
    Client signedIn(const QString& email);

    // Declared first and so destroyed last: the directory with the clients' storage file outlives
    // the server process and the network manager.
    QTemporaryDir m_dir;
    // One process serves the whole class. Rows written by signUpFlow and importThroughTheServer
    // are not rolled back, so counts checked elsewhere depend on slot order.
    DevServerProcess m_server;
    QNetworkAccessManager m_network;
};

TestWebApiOperations::Client TestWebApiOperations::client(const QUrl& backend, const QUrl& web,
                                                          const QByteArray& anonKey)
{
    // The TestClient base is the first element of this aggregate and the empty braces are
    // operations, which can only be built once the backend and web API it refers to exist. Clients
    // from one test run share the same storage path.
    Client c{TestClient::make(m_dir.filePath(QStringLiteral("storage.json")), m_network, backend, anonKey, web), {}};
    c.operations = std::make_unique<WebApiOperations>(*c.backend, *c.webApi);
    return c;
}

TestWebApiOperations::Client TestWebApiOperations::signedIn(const QString& email)
{
    // Email and password go to the backend, not to the web API, so the session exists before any
    // operation is called. The demo accounts used here share one password.
    Client c = client(m_server.backendUrl(), m_server.webUrl(), m_server.anonKey());
    awaitTask(c.backend->signInWithPassword(email, DevServerProcess::kDemoPassword));
    return c;
}

void TestWebApiOperations::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the other slots, so they can rely on the
    // server's URLs and key.
    QVERIFY(m_server.start(QStringLiteral("demo")));
}

// Follows one new account from the proposed collection to a stored school, then shows that an
// account already working for other clubs is refused. The steps depend on each other: the school
// does not exist until createSchoolAccount has succeeded.
void TestWebApiOperations::signUpFlow()
{
    Client newcomer = signedIn(QStringLiteral("familia.ruiz@correo.es"));
    // Four sports are sent and at least four badges are expected back. The collection's name is
    // built from the club's name, so "Club Ruiz" gives "Insignias de Club Ruiz".
    const std::optional<QJsonObject> collection = awaitTask(newcomer.operations->fetchSignupCollection(
        QStringLiteral("Club Ruiz"),
        {QStringLiteral("tenis"), QStringLiteral("padel"), QStringLiteral("golf"), QStringLiteral("karate")}, 40));
    QVERIFY(collection);
    QCOMPARE(collection->value(QStringLiteral("collectionName")).toString(), QStringLiteral("Insignias de Club Ruiz"));
    QVERIFY(collection->value(QStringLiteral("badges")).toArray().size() >= 4);

    // createSchoolAccount reports through an optional text: nullopt is success and a value is the
    // message for the user. The fetched collection is handed back here, which is what makes the
    // collection count below 1.
    QCOMPARE(awaitTask(newcomer.operations->createSchoolAccount({QStringLiteral("Club Ruiz"),
                                                                 QStringLiteral("+34 600 111 222"),
                                                                 {QStringLiteral("tenis")},
                                                                 QStringLiteral("Zaragoza"),
                                                                 40,
                                                                 collection})),
             std::nullopt);
    TablesClient tables(*newcomer.backend);
    const QString userId = newcomer.backend->cachedSession()->userId();
    // The school created by a user takes that user's id, so resolving the school of userId must
    // give userId itself.
    QCOMPARE(awaitTask(tables.resolveSchoolId(userId)), std::optional<QString>(userId));
    QCOMPARE(awaitTask(tables.loadSetupCounts(userId)).collections, 1);

    const std::optional<QString> prompt =
        awaitTask(newcomer.operations->requestOnboardingPrompt(QStringLiteral("cobros"), QStringLiteral("excel")));
    QVERIFY(prompt);
    // Only the topic is checked in the prompt, since the rest of its wording belongs to the
    // server.
    QVERIFY(prompt->contains(QStringLiteral("cobros")));

    // Someone who works for other clubs cannot create one with that account.
    Client coach = signedIn(QStringLiteral("entrenadora@lasencinas.es"));
    // The expected text comes from signupErrorText rather than from a literal, so this checks that
    // the server's code reaches the mapping. The literal texts are checked in signUpErrors.
    QCOMPARE(awaitTask(coach.operations->createSchoolAccount({QStringLiteral("Mi club"),
                                                              QStringLiteral("600"),
                                                              {QStringLiteral("golf")},
                                                              QString(),
                                                              std::nullopt,
                                                              std::nullopt})),
             std::optional<QString>(WebApiOperations::signupErrorText(QStringLiteral("account_is_member"))));
}

// Qt Test pairs this with signUpErrors by name and runs that slot once for each row. A status of 0
// is this file's own mark for a server that cannot be reached.
void TestWebApiOperations::signUpErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    // Plain literals can fill this QString column because Qt Test converts them from UTF-8, which
    // keeps the accents in the messages.
    QTest::addColumn<QString>("message");
    QTest::newRow("terms") << 400 << QByteArray(R"({"error":"terms_required"})")
                           << "Acepta las condiciones para crear la escuela.";
    QTest::newRow("payload") << 400 << QByteArray(R"({"error":"invalid_payload"})")
                             << "Falta algún dato de la escuela. Revisa el nombre, el teléfono y el deporte.";
    // A code without its own text and a body that is not JSON must both end in the same general
    // message, so a new server code still gives the user something readable.
    QTest::newRow("unknown code") << 409 << QByteArray(R"({"error":"something_else"})")
                                  << "Tolvin no ha podido guardar la escuela ahora mismo. Inténtalo en un minuto.";
    QTest::newRow("502 without JSON") << 502 << QByteArray("<html>Bad gateway</html>")
                                      << "Tolvin no ha podido guardar la escuela ahora mismo. Inténtalo en un minuto.";
    QTest::newRow("no answer") << 0 << QByteArray()
                               << "Sin conexión con Tolvin. Comprueba la red y vuelve a intentarlo.";
}

// Checks the message for each failure, then reads the bodies that were sent. No session is needed
// here: the client is not signed in and its requests still reach the route.
void TestWebApiOperations::signUpErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    devserver::HttpServer web(QStringLiteral("web"), nullptr);
    // Overwritten by each request, so it holds the body of the latest call only. The checks below
    // must therefore come straight after the call they are about.
    QJsonObject sent;
    web.route("/api/mobile", [&](devserver::HttpExchange& exchange) {
        sent = QJsonDocument::fromJson(exchange.request().body).object();
        exchange.respond(devserver::HttpResponse::json(status, answer));
    });
    // Port 0 lets the system choose a free port, which is why the URL can only be built from
    // web.port() after listen() has succeeded.
    QVERIFY(web.listen(QHostAddress::LocalHost, 0));
    // For status 0 the client is sent to loopback port 9 instead of the listening server, so the
    // connection itself fails. The case relies on nothing listening there.
    const QUrl url = status == 0 ? QUrl(QStringLiteral("http://127.0.0.1:9"))
                                 : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(web.port()));
    // The backend URL is unreachable in every row, so the results can only come from the web API
    // side.
    Client c = client(QUrl(QStringLiteral("http://127.0.0.1:9")), url, "anon");
    QCOMPARE(awaitTask(c.operations->createSchoolAccount({QStringLiteral("Club"),
                                                          QStringLiteral("600"),
                                                          {QStringLiteral("golf")},
                                                          QString(),
                                                          std::nullopt,
                                                          std::nullopt})),
             std::optional<QString>(message));
    // The collection and the onboarding prompt are optional: any failure gives none.
    QCOMPARE(awaitTask(c.operations->requestOnboardingPrompt(QStringLiteral("cobros"), QStringLiteral("excel"))),
             std::nullopt);
    // With status 0 no request arrived and sent is still empty, so the body checks apply only to
    // the other rows. At this point it holds the onboarding prompt's body.
    if (status != 0) {
        QCOMPARE(sent.value(QStringLiteral("client")).toString(), QStringLiteral("agents_desktop"));
        QCOMPARE(awaitTask(c.operations->fetchSignupCollection(QStringLiteral("Club"), {QStringLiteral("golf")},
                                                               std::nullopt)),
                 std::nullopt);
        QCOMPARE(sent.value(QStringLiteral("locale")).toString(), QStringLiteral("es"));
        // isNull() is true only for a key that is present with a JSON null; a missing key would
        // read as undefined and fail. The student count is therefore sent even when it is not
        // known.
        QVERIFY(sent.value(QStringLiteral("numStudents")).isNull());
        // Called again only to put a sign-up body back into sent, which the collection request had
        // replaced. The value it returns is the error text, so a truthy result here means the
        // expected failure.
        QVERIFY(awaitTask(c.operations->createSchoolAccount({QStringLiteral("Club"),
                                                             QStringLiteral("600"),
                                                             {QStringLiteral("golf")},
                                                             QString(),
                                                             std::nullopt,
                                                             std::nullopt})));
        QCOMPARE(sent.value(QStringLiteral("platform")).toString(), QStringLiteral("linux"));
        QCOMPARE(sent.value(QStringLiteral("terms_accepted")), QJsonValue(true));
        // An absent collection is left out altogether, unlike the student count above, which is
        // sent as null.
        QVERIFY(!sent.contains(QStringLiteral("collection")));
    }
}

// Checks the same two calls for three kinds of caller: an administrator, a school owner and a
// client without a session. It has to run before importThroughTheServer, which adds two students
// to the school whose count of 10 is checked here.
void TestWebApiOperations::supportCalls()
{
    Client admin = signedIn(QStringLiteral("soporte@tolvin.dev"));
    QVERIFY(awaitTask(admin.operations->checkAdmin()));
    // The blanks around the query must not count: "  encinas " has to find the school just as
    // "encinas" would.
    const AccountSearchResult found = awaitTask(admin.operations->searchSchoolAccounts(QStringLiteral("  encinas ")));
    QCOMPARE(found.status, 200);
    QCOMPARE(found.items.size(), 1);
    QCOMPARE(found.items.first().id, kSchool);
    QCOMPARE(found.items.first().email, std::optional<QString>(QStringLiteral("direccion@lasencinas.es")));
    QCOMPARE(found.items.first().studentCount, std::optional<qint64>(10));
    // An empty query lists accounts instead of finding none, and the demo data has at least two.
    QVERIFY(awaitTask(admin.operations->searchSchoolAccounts(QString())).items.size() >= 2);
    // As wildcards, % and _ would match any address that goes on after "sakura@". Zero results are
    // expected because they are taken as ordinary characters.
    QCOMPARE(awaitTask(admin.operations->searchSchoolAccounts(QStringLiteral("sakura@%_"))).items.size(), 0);

    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    QVERIFY(!awaitTask(owner.operations->checkAdmin()));
    // 403 is for a signed-in user without the right and 401, below, for no session at all. The
    // status is returned in the result, so the caller can tell a refusal from an empty search.
    QCOMPARE(awaitTask(owner.operations->searchSchoolAccounts(QString())).status, 403);
    // Made with client() alone: it shares the storage path with the clients before it but has not
    // signed in, so it must be treated as nobody.
    Client nobody = client(m_server.backendUrl(), m_server.webUrl(), m_server.anonKey());
    QVERIFY(!awaitTask(nobody.operations->checkAdmin()));
    QCOMPARE(awaitTask(nobody.operations->searchSchoolAccounts(QString())).status, 401);
}

// Walks a grant through its life: request, use, renewal, refusal for another school and end. It
// shows which calls use the school's token and which keep the administrator's own.
void TestWebApiOperations::impersonationGrants()
{
    Client admin = signedIn(QStringLiteral("soporte@tolvin.dev"));
    // The second argument is the current grant. It is empty for a first request and carries the
    // old token when renewing.
    const std::optional<QString> token = awaitTask(admin.operations->requestImpersonationToken(kSchool, std::nullopt));
    QVERIFY(token);

    // Table reads now speak as the school; the support calls still as the administrator.
    admin.impersonation->save({*token, QDateTime::currentMSecsSinceEpoch(), kSchool, QStringLiteral("Las Encinas")});
    // This one object reads 9 teammates now and none after clear(), so the token has to be chosen
    // for each request and not when the client is built.
    TablesClient tables(*admin.backend);
    QCOMPARE(awaitTask(tables.listTeammates(kSchool)).size(), 9);
    QVERIFY(awaitTask(admin.operations->checkAdmin()));
    QCOMPARE(awaitTask(admin.backend->effectiveAccessToken()), token);

    const std::optional<QString> renewed = awaitTask(admin.operations->requestImpersonationToken(kSchool, token));
    QVERIFY(renewed);
    // A grant renews only the school it was for.
    QCOMPARE(awaitTask(admin.operations->requestImpersonationToken(
                 QStringLiteral("0a1b2c3d-0000-4000-8000-000000000004"), token)),
             std::nullopt);
    admin.impersonation->clear();
    // Without the grant the administrator's own token sees no teammates of this school. The read
    // gives an empty list, not an error.
    QCOMPARE(awaitTask(tables.listTeammates(kSchool)).size(), 0);

    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    QCOMPARE(awaitTask(owner.operations->requestImpersonationToken(kSchool, std::nullopt)), std::nullopt);
}

// The rows separate the ok flag from the text: each can be missing or malformed without the other,
// and the summary must have a fallback for every outcome.
void TestWebApiOperations::decisions_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("summary");
    QTest::newRow("done with a summary") << 200 << QByteArray(R"({"ok":true,"summary":"Aviso enviado a 2 familias."})")
                                         << true << "Aviso enviado a 2 familias.";
    // The flag must be a real JSON true. The text "yes" gives false even with status 200, while
    // the missing summary falls back to "Hecho." because of the 2xx status.
    QTest::newRow("2xx without a summary") << 200 << QByteArray(R"({"ok":"yes"})") << false << "Hecho.";
    QTest::newRow("failure without JSON") << 500 << QByteArray("oops") << false << "No se pudo completar la acción.";
    QTest::newRow("no answer") << 0 << QByteArray() << false << "Sin conexión: inténtalo otra vez.";
}

// Each row first decides without any token and then with an impersonation token, which is enough
// by itself although nobody has signed in.
void TestWebApiOperations::decisions()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, ok);
    QFETCH(QString, summary);
    devserver::HttpServer web(QStringLiteral("web"), nullptr);
    devserver::HttpRequest received;
    web.route("/api/mobile/agent/actions", [&](devserver::HttpExchange& exchange) {
        received = exchange.request();
        exchange.respond(devserver::HttpResponse::json(status, answer));
    });
    QVERIFY(web.listen(QHostAddress::LocalHost, 0));
    const QUrl url = status == 0 ? QUrl(QStringLiteral("http://127.0.0.1:9"))
                                 : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(web.port()));
    Client c = client(QUrl(QStringLiteral("http://127.0.0.1:9")), url, "anon");
    // The expired-session text is the same for all rows, including the one with no reachable
    // server, so a missing token has to be noticed without depending on the server's answer.
    QCOMPARE(awaitTask(c.operations->decideAction(QStringLiteral("a-1"), QStringLiteral("approve"))).summary,
             QStringLiteral("Sesión caducada: vuelve a entrar."));
    c.impersonation->save({QStringLiteral("imp-token"), QDateTime::currentMSecsSinceEpoch(), kSchool, QString()});
    const ActionDecision decision =
        awaitTask(c.operations->decideAction(QStringLiteral("a-1"), QStringLiteral("approve")));
    QCOMPARE(decision.ok, ok);
    QCOMPARE(decision.summary, summary);
    // The route was not reached in this row, so received has nothing to check.
    if (status == 0)
        return;
    QCOMPARE(received.header("authorization"), QByteArray("Bearer imp-token"));
    // Comparing whole objects also fails on an extra key, so the body is exactly these two fields.
    QCOMPARE(QJsonDocument::fromJson(received.body).object(),
             QJsonObject({{QStringLiteral("actionId"), QStringLiteral("a-1")},
                          {QStringLiteral("decision"), QStringLiteral("approve")}}));
}

// Previews a small CSV, commits it with the mapping the preview proposed and then checks the two
// refusals. The preview stores nothing the test counts; the commit must add exactly the valid
// rows.
void TestWebApiOperations::importThroughTheServer()
{
    // One header and three rows. Ana is complete, Luis has no email of his own but shares the
    // father's address with Ana, and the last row has no name.
    const QByteArray csv =
        "Nombre;Apellidos;Email;Email padre\nAna;Ruiz;ana@x.es;padre@x.es\nLuis;Ruiz;;padre@x.es\n;Sin;x@x.es;\n";
    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    const QJsonObject preview =
        awaitTask(owner.operations->previewStudentImport(QStringLiteral("alumnos.csv"), csv, std::nullopt));
    QCOMPARE(preview.value(QStringLiteral("columns")).toArray().size(), 4);
    QCOMPARE(preview.value(QStringLiteral("mapping")).toObject().value(QStringLiteral("Email padre")).toString(),
             QStringLiteral("father_email"));
    const QJsonObject summary = preview.value(QStringLiteral("summary")).toObject();
    // Ana and Luis are valid and the nameless row is not. The shared father's address makes both
    // of them siblings, which gives 2 students and not 1 pair; only Luis needs a made-up email.
    QCOMPARE(summary.value(QStringLiteral("valid")).toInt(), 2);
    QCOMPARE(summary.value(QStringLiteral("invalid")).toInt(), 1);
    QCOMPARE(summary.value(QStringLiteral("siblingStudents")).toInt(), 2);
    QCOMPARE(summary.value(QStringLiteral("withSyntheticEmail")).toInt(), 1);
    // Rows are numbered as in the file, with the header as row 1: Ana is 2, Luis 3 and the
    // nameless row 4.
    QCOMPARE(preview.value(QStringLiteral("invalid")).toArray().first().toObject().value(QStringLiteral("row")).toInt(),
             4);

    TablesClient tables(*owner.backend);
    // Read just before the commit so that the check is on the difference and does not depend on
    // how many students the demo data holds.
    const qint64 before = awaitTask(tables.loadSetupCounts(kSchool)).students;
    const int imported = awaitTask(owner.operations->commitStudentImport(
        QStringLiteral("alumnos.csv"), csv, preview.value(QStringLiteral("mapping")).toObject(), false));
    QCOMPARE(imported, 2);
    QCOMPARE(awaitTask(tables.loadSetupCounts(kSchool)).students, before + 2);

    // Nothing to import without a name column.
    try {
        // "__skip__" leaves a column out. Skipping the only name column leaves all the rows
        // without a name, and that must throw instead of returning 0.
        awaitTask(owner.operations->commitStudentImport(
            QStringLiteral("alumnos.csv"), csv, {{QStringLiteral("Nombre"), QStringLiteral("__skip__")}}, false));
        // QFAIL records the failure and leaves the slot, so a call that wrongly succeeds cannot
        // pass unnoticed.
        QFAIL("imported rows without names");
    } catch (const ImportFailure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("Ninguna fila tiene el nombre del alumno."));
    }
    // Only the school's owner imports.
    Client coach = signedIn(QStringLiteral("entrenadora@lasencinas.es"));
    try {
        awaitTask(coach.operations->previewStudentImport(QStringLiteral("alumnos.csv"), csv, std::nullopt));
        QFAIL("a collaborator imported");
    } catch (const ImportFailure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("Solo el dueño de la escuela puede importar alumnos."));
    }
}

// Preview and commit have separate texts because an unknown failure means different things: a
// preview blames the file, while a commit tells the user to check how many students there are
// before repeating it. Known codes and a lost connection read the same in both.
void TestWebApiOperations::importErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("commit");
    const QString unreadable =
        QStringLiteral("No hemos podido leer el archivo. Tiene que ser un Excel (.xlsx) o un CSV.");
    const QString failed = QStringLiteral(
        "La importación ha fallado. Antes de repetirla, pregunta al Zazur Avede cuántos alumnos tienes ya.");
    QTest::newRow("legacy xls") << 400 << QByteArray(R"({"error":"unsupported_xls"})")
                                << "Es un .xls antiguo. Ábrelo y guárdalo como .xlsx o CSV."
                                << "Es un .xls antiguo. Ábrelo y guárdalo como .xlsx o CSV.";
    QTest::newRow("too many rows") << 400 << QByteArray(R"({"error":"too_many_rows"})")
                                   << "Máximo 1.000 alumnos por carga. Divide el archivo en varios."
                                   << "Máximo 1.000 alumnos por carga. Divide el archivo en varios.";
    QTest::newRow("unknown code") << 500 << QByteArray(R"({"error":"boom"})") << unreadable << failed;
    QTest::newRow("no answer") << 0 << QByteArray()
                               << "Sin conexión con Tolvin. Comprueba la red y vuelve a intentarlo."
                               << "Sin conexión con Tolvin. Comprueba la red y vuelve a intentarlo.";
}

// Makes one preview and one commit for each row and compares the thrown messages, then the two
// recorded bodies. The client has no session, and its requests are still sent.
void TestWebApiOperations::importErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, preview);
    QFETCH(QString, commit);
    devserver::HttpServer web(QStringLiteral("web"), nullptr);
    // Keeps every body in arrival order, so index 0 is the preview and index 1 the commit.
    QList<QJsonObject> bodies;
    web.route("/api/mobile/students/import", [&](devserver::HttpExchange& exchange) {
        bodies.append(QJsonDocument::fromJson(exchange.request().body).object());
        exchange.respond(devserver::HttpResponse::json(status, answer));
    });
    QVERIFY(web.listen(QHostAddress::LocalHost, 0));
    const QUrl url = status == 0 ? QUrl(QStringLiteral("http://127.0.0.1:9"))
                                 : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(web.port()));
    Client c = client(QUrl(QStringLiteral("http://127.0.0.1:9")), url, "anon");
    try {
        awaitTask(c.operations->previewStudentImport(QStringLiteral("alumnos.csv"), "nombre\nAna\n", std::nullopt));
        QFAIL("preview succeeded");
    } catch (const ImportFailure& failure) {
        QCOMPARE(failure.message(), preview);
    }
    try {
        awaitTask(c.operations->commitStudentImport(QStringLiteral("alumnos.csv"), "nombre\nAna\n",
                                                    {{QStringLiteral("nombre"), QStringLiteral("name")}}, false));
        QFAIL("commit succeeded");
    } catch (const ImportFailure& failure) {
        QCOMPARE(failure.message(), commit);
    }
    if (status == 0)
        return;
    // Exactly two bodies also means that neither call is sent again after an error, which matters
    // for a commit that may have stored rows.
    QCOMPARE(bodies.size(), 2);
    // The preview was given no mapping, so the key is left out and not sent as null.
    QVERIFY(!bodies.at(0).contains(QStringLiteral("mapping")));
    // The 11 bytes of "nombre\nAna\n" encoded in base64, which takes 16 characters with one for
    // padding. Line ends must reach the server unchanged.
    QCOMPARE(bodies.at(0).value(QStringLiteral("file_base64")).toString(), QStringLiteral("bm9tYnJlCkFuYQo="));
    QCOMPARE(bodies.at(1).value(QStringLiteral("mode")).toString(), QStringLiteral("commit"));
    QCOMPARE(bodies.at(1).value(QStringLiteral("send_emails")), QJsonValue(false));
}

// Runs on a QCoreApplication: no display is needed, but there is an event loop for the network
// replies and the in-process servers.
QTEST_GUILESS_MAIN(TestWebApiOperations)
#include "tst_webapioperations.moc"
