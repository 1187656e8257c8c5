/*
 * Drives AgentCreatorController through real requests to a development server process and checks
 * the rules of its form, the row a creation stores, and the recovery after a failed load or
 * creation. One server with the demo data serves the whole class; each test signs in through
 * owner(), which also records the user id that creator() passes on, so owner() has to come first.
 * The controller answers asynchronously, so the tests connect a QSignalSpy before a call and then
 * wait in the event loop.
 */
#include "agentcreatorcontroller.h"
#include "awaittask.h"
#include "devserverprocess.h"
#include "httpserver.h"
#include "tablesclient.h"
#include "testclient.h"
#include "testhttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;

// The agent creator against the development server: what it lets the user create, and what a
// creation stores.
class TestAgentCreator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rules_data();
    void rules();
    void templateThenAnotherColour();
    void failedTemplatesLeaveCreatingFromScratch();
    void failedCreationCanBeTriedAgain();

private:
    using Client = TestClient;
    // The owner, signed in, with the web API at `web` (the server's own when empty).
    Client owner(const QUrl& web = {});
    // Parts carries raw pointers into the client, so the client has to outlive the controller; the
    // tests declare the client first, which destroys it last.
    std::unique_ptr<AgentCreatorController> creator(Client& client);
    QJsonObject stored(const QString& id);

    QTemporaryDir m_dir;
    DevServerProcess m_server;
    QNetworkAccessManager m_network;
    TestHttp m_http;
    QString m_school;
};

TestAgentCreator::Client TestAgentCreator::owner(const QUrl& web)
{
    Client c = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("storage.json")), m_network,
                                    QStringLiteral("direccion@lasencinas.es"), web);
    m_school = c.userId();
    return c;
}

std::unique_ptr<AgentCreatorController> TestAgentCreator::creator(Client& client)
{
    return std::make_unique<AgentCreatorController>(
        AgentCreatorController::Parts{.webApi = client.webApi.get(), .tables = client.tables.get()}, m_school);
}

QJsonObject TestAgentCreator::stored(const QString& id)
{
    // first() needs a non-empty array, so the id must belong to a stored row.
    return m_server.serviceRows(m_http, "GET", QStringLiteral("agent_teammates?id=eq.") + id).first().toObject();
}

void TestAgentCreator::initTestCase()
{
    // Lets QSignalSpy record the Teammate that created() carries, which the tests read back with
    // value<Teammate>().
    qRegisterMetaType<Teammate>();
    QVERIFY(m_server.start(QStringLiteral("demo")));
}

void TestAgentCreator::rules_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("canCreate");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("placeholder");

    const QString ask = QStringLiteral("Ponle nombre (y color) o elige una plantilla base");
    const QString custom =
        QStringLiteral("A tu medida: al abrirlo, el propio agente te entrevista y se configura contigo");
    const QString blank = QStringLiteral("Nombre del agente");
    QTest::newRow("nothing") << ""
                             << "" << false << ask << blank;
    QTest::newRow("one character, no template") << ""
                                                << "A" << false << ask << blank;
    // Surrounding spaces do not count towards the length: this is still one character, one short
    // of the two that suffice below.
    QTest::newRow("one character between spaces") << ""
                                                  << "  A  " << false << ask << blank;
    QTest::newRow("two characters") << ""
                                    << "Al" << true << custom << blank;
    // A template is enough without a name; its own name then stands as the placeholder and the
    // hint goes empty.
    QTest::newRow("a template, no name") << "cobros"
                                         << "" << true << ""
                                         << "Cobros";
    // An unknown slug leaves the same state as choosing nothing, down to the hint and the
    // placeholder.
    QTest::newRow("an unknown template is not chosen") << "astronauta"
                                                       << "" << false << ask << blank;
}

void TestAgentCreator::rules()
{
    QFETCH(QString, slug);
    QFETCH(QString, name);
    QFETCH(bool, canCreate);
    QFETCH(QString, hint);
    QFETCH(QString, placeholder);

    Client client = owner();
    std::unique_ptr<AgentCreatorController> c = creator(client);
    QSignalSpy changed(c.get(), &AgentCreatorController::changed);
    c->load();
    // chooseTemplate() has to wait for the list, as a slug that is not among the templates is not
    // chosen.
    QVERIFY(changed.wait());
    QVERIFY(c->templates().size() >= 2);
    if (!slug.isEmpty())
        c->chooseTemplate(slug);
    c->setName(name);
    QCOMPARE(c->canCreate(), canCreate);
    QCOMPARE(c->hint(), hint);
    QCOMPARE(c->placeholder(), placeholder);
    // Creating what cannot be created does nothing.
    c->create();
    // Read before the event loop runs again, so this sees the flag that create() itself sets, not
    // the outcome of the request.
    QCOMPARE(c->creating(), canCreate);
}

void TestAgentCreator::templateThenAnotherColour()
{
    Client client = owner();
    std::unique_ptr<AgentCreatorController> c = creator(client);
    QSignalSpy changed(c.get(), &AgentCreatorController::changed);
    c->load();
    QVERIFY(changed.wait());
    c->chooseTemplate(QStringLiteral("cobros"));
    // Choosing a template brings its colour along; a colour chosen afterwards replaces it, while
    // the role stays the template's.
    QCOMPARE(c->chosenColor(), QStringLiteral("rose"));
    QCOMPARE(c->previewSeed(), QStringLiteral("cobros"));
    c->chooseColor(QStringLiteral("teal"));
    c->setName(QString(45, QLatin1Char('x')));
    QCOMPARE(c->name().size(), AgentCreatorController::kNameMax);
    // The spaces are dropped by the creation: the teammate comes back named Recibos.
    c->setName(QStringLiteral("  Recibos  "));

    QSignalSpy created(c.get(), &AgentCreatorController::created);
    c->create();
    QVERIFY(c->creating());
    QVERIFY(created.wait());
    const auto teammate = created.first().first().value<Teammate>();
    QCOMPARE(teammate.color, std::optional<QString>(QStringLiteral("teal")));
    QCOMPARE(teammate.role, std::optional<QString>(QStringLiteral("cobros")));
    QCOMPARE(teammate.name, QStringLiteral("Recibos"));
    // The template was created, then dressed in the other colour.
    const QJsonObject row = stored(teammate.id);
    QCOMPARE(row.value(QStringLiteral("color")).toString(), QStringLiteral("teal"));
    QCOMPARE(row.value(QStringLiteral("role")).toString(), QStringLiteral("cobros"));
    // A success leaves the flag set, unlike a failure, which clears it so that the user can try
    // again.
    QVERIFY(c->creating());
}

void TestAgentCreator::failedTemplatesLeaveCreatingFromScratch()
{
    // A web API whose template list fails; a creation goes through to the server.
    devserver::HttpServer web(QStringLiteral("web"), nullptr);
    web.route("/api/mobile/agent/teammates", [this](devserver::HttpExchange& exchange) {
        const devserver::HttpRequest& request = exchange.request();
        // Only the GET fails; any other method is passed on to the development server with the
        // caller's authorization and body, and the status and body of the reply come back
        // unchanged.
        if (request.method == "GET") {
            exchange.respond(devserver::HttpResponse::json(502, QByteArray("{}")));
            return;
        }
        const TestReply reply = m_http.send(
            request.method, QUrl(m_server.webUrl().toString() + QStringLiteral("/api/mobile/agent/teammates")),
            {{"Authorization", request.header("authorization")}, {"Content-Type", "application/json"}}, request.body);
        exchange.respond(devserver::HttpResponse::json(reply.status, reply.body));
    });
    // Port 0 lets the system pick a free port, so the address for owner() can only be built after
    // listen().
    QVERIFY(web.listen(QHostAddress::LocalHost, 0));
    Client client = owner(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(web.port())));
    std::unique_ptr<AgentCreatorController> c = creator(client);
    QSignalSpy changed(c.get(), &AgentCreatorController::changed);
    c->load();
    QVERIFY(changed.wait());
    QCOMPARE(c->error(), QStringLiteral("No se pudieron cargar las plantillas."));
    QVERIFY(c->templates().isEmpty());

    c->setName(QStringLiteral("Secretaría"));
    QSignalSpy created(c.get(), &AgentCreatorController::created);
    c->create();
    // create() clears the load error at once, before any reply.
    QVERIFY(c->error().isEmpty());
    QVERIFY(created.wait());
    const auto teammate = created.first().first().value<Teammate>();
    // Without a template the role becomes custom, and a colour never chosen stays unset rather
    // than getting a default.
    QCOMPARE(teammate.role, std::optional<QString>(QStringLiteral("custom")));
    QCOMPARE(teammate.color, std::nullopt);
    QCOMPARE(stored(teammate.id).value(QStringLiteral("name")).toString(), QStringLiteral("Secretaría"));
}

void TestAgentCreator::failedCreationCanBeTriedAgain()
{
    Client client = owner();
    std::unique_ptr<AgentCreatorController> c = creator(client);
    // No load() here: a name alone is enough to create, so the templates are not needed.
    c->setName(QStringLiteral("Uno"));
    // A colour the server does not know: refused.
    c->chooseColor(QStringLiteral("gold"));
    QSignalSpy changed(c.get(), &AgentCreatorController::changed);
    c->create();
    QTRY_VERIFY(!c->creating());
    QCOMPARE(c->error(), QStringLiteral("No se pudo crear el agente. Inténtalo de nuevo."));
    c->chooseColor(QStringLiteral("sky"));
    QSignalSpy created(c.get(), &AgentCreatorController::created);
    c->create();
    QVERIFY(c->error().isEmpty());
    QVERIFY(created.wait());
    QCOMPARE(created.first().first().value<Teammate>().color, std::optional<QString>(QStringLiteral("sky")));
}

QTEST_GUILESS_MAIN(TestAgentCreator)
#include "tst_agentcreator.moc"
