/*
 * Opens AgentEditorController on teammates of a development server and checks what reaches the
 * stored row after a save or a deactivation, and the local storage file after the notification
 * switch. owner() signs in, the roster supplies the teammate, the controller is edited, and
 * stored() reads the row back without going through the controller. The server and the storage
 * file are shared by the class, so the tests that pick a teammate by name each take a different
 * one, and the test that stops a server starts its own.
 */
#include "agenteditorcontroller.h"
#include "awaittask.h"
#include "devserverprocess.h"
#include "tablesclient.h"
#include "testclient.h"
#include "testhttp.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;

// The agent editor against the development server: what a save and a deactivation store, and what
// a failure leaves on screen.
class TestAgentEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void savesTrimmedEdits();
    void directChannelKeepsItsColour();
    void deactivatesOnTheSecondPress();
    void notificationsSwitchAtOnce();
    void failuresKeepThePanelAndTheEdits();

private:
    struct Client : TestClient {
        QString school;
    };
    Client owner(DevServerProcess& server);
    // Null when the roster has no such name, so callers check it before use. The client must
    // outlive the editor, which is given raw pointers to its tables and bridge.
    std::unique_ptr<AgentEditorController> editor(Client& client, const QString& name);
    QJsonObject stored(const QString& id);

    QTemporaryDir m_dir;
    DevServerProcess m_server;
    QNetworkAccessManager m_network;
    TestHttp m_http;
};

TestAgentEditor::Client TestAgentEditor::owner(DevServerProcess& server)
{
    Client c{TestClient::signedIn(server, m_dir.filePath(QStringLiteral("storage.json")), m_network), {}};
    c.school = c.userId();
    return c;
}

// The editor of the demo teammate with that name, as the roster reads it.
std::unique_ptr<AgentEditorController> TestAgentEditor::editor(Client& client, const QString& name)
{
    const QList<Teammate> roster = awaitTask(client.tables->listTeammates(client.school));
    for (const Teammate& teammate : roster) {
        if (teammate.name == name)
            return std::make_unique<AgentEditorController>(
                AgentEditorController::Parts{.tables = client.tables.get(), .bridge = client.bridge.get()},
                client.school, teammate);
    }
    return nullptr;
}

QJsonObject TestAgentEditor::stored(const QString& id)
{
    return m_server.serviceRows(m_http, "GET", QStringLiteral("agent_teammates?id=eq.") + id).first().toObject();
}

void TestAgentEditor::initTestCase()
{
    QVERIFY(m_server.start(QStringLiteral("demo")));
}

void TestAgentEditor::savesTrimmedEdits()
{
    Client client = owner(m_server);
    std::unique_ptr<AgentEditorController> e = editor(client, QStringLiteral("Torneos"));
    QVERIFY(e);
    QCOMPARE(e->color(), QStringLiteral("indigo"));
    // A blank name cannot be saved, and the shown name falls back to the teammate's own.
    e->setName(QStringLiteral("   "));
    QVERIFY(!e->canSave());
    QCOMPARE(e->shownName(), QStringLiteral("Torneos"));
    e->setName(QStringLiteral("  Ligas y torneos  "));
    QCOMPARE(e->shownName(), QStringLiteral("Ligas y torneos"));
    e->setColor(QStringLiteral("orange"));
    e->setRemit(QStringLiteral("   "));
    QSignalSpy saved(e.get(), &AgentEditorController::saved);
    e->save();
    QVERIFY(e->saving());
    QVERIFY(saved.wait());
    // The seed is the teammate's id, so it finds the row even after the rename.
    const QJsonObject row = stored(e->seed());
    QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("Ligas y torneos"));
    QCOMPARE(row.value(QStringLiteral("color")).toString(), QStringLiteral("orange"));
    // A blank remit is none.
    QVERIFY(row.value(QStringLiteral("description")).isNull());
}

void TestAgentEditor::directChannelKeepsItsColour()
{
    Client client = owner(m_server);
    const QList<Teammate> roster = awaitTask(client.tables->listTeammates(client.school));
    const auto direct = std::find_if(roster.cbegin(), roster.cend(), [](const Teammate& t) { return t.directChannel; });
    QVERIFY(direct != roster.cend());
    // The raw JSON value is kept so that a null colour and an empty one stay distinct in the
    // comparison after the save.
    const QJsonValue before = stored(direct->id).value(QStringLiteral("color"));
    AgentEditorController e({.tables = client.tables.get(), .bridge = client.bridge.get()}, client.school, *direct);
    QVERIFY(e.directChannel());
    // setColor() has no effect on the direct channel, while its remit can still be edited and
    // saved.
    e.setColor(QStringLiteral("rose"));
    QCOMPARE(e.color(), direct->color.value_or(QString()));
    e.setRemit(QStringLiteral("Habla conmigo de todo"));
    QSignalSpy saved(&e, &AgentEditorController::saved);
    e.save();
    QVERIFY(saved.wait());
    const QJsonObject row = stored(direct->id);
    QCOMPARE(row.value(QStringLiteral("color")), before);
    QCOMPARE(row.value(QStringLiteral("description")).toString(), QStringLiteral("Habla conmigo de todo"));
}

void TestAgentEditor::deactivatesOnTheSecondPress()
{
    Client client = owner(m_server);
    std::unique_ptr<AgentEditorController> e = editor(client, QStringLiteral("Insignias"));
    QVERIFY(e);
    QCOMPARE(e->deactivateLabel(), QStringLiteral("Desactivar agente"));
    QSignalSpy saved(e.get(), &AgentEditorController::saved);
    // The first press only asks: the label turns into a question, nothing is being saved and the
    // row is still active.
    e->deactivate();
    QCOMPARE(e->deactivateLabel(), QStringLiteral("¿Seguro? Desaparecerá del equipo"));
    QVERIFY(!e->saving());
    QCOMPARE(stored(e->seed()).value(QStringLiteral("is_active")), QJsonValue(true));
    // Read before the second press, to show that deactivating leaves the pin order as it was.
    const QJsonValue pin = stored(e->seed()).value(QStringLiteral("pin_order"));
    e->deactivate();
    QVERIFY(e->saving());
    QVERIFY(saved.wait());
    QCOMPARE(stored(e->seed()).value(QStringLiteral("is_active")), QJsonValue(false));
    QCOMPARE(stored(e->seed()).value(QStringLiteral("pin_order")), pin);
}

void TestAgentEditor::notificationsSwitchAtOnce()
{
    Client client = owner(m_server);
    std::unique_ptr<AgentEditorController> e = editor(client, QStringLiteral("Coach"));
    QVERIFY(e);
    QVERIFY(e->notifies());
    QCOMPARE(e->notificationsNote(), QStringLiteral("Aviso cuando este agente termine o te necesite"));
    e->setNotifies(false);
    // Stored at once, without saving.
    LocalStorage reread(m_dir.filePath(QStringLiteral("storage.json")));
    // LocalStorage is opened afresh on the file, so the value cannot come from the client's
    // memory. The muted ids form a JSON array: one id after switching off, [] after switching back
    // on.
    QCOMPARE(reread.value(QStringLiteral("tlv-notifs-muted")), QStringLiteral("[\"%1\"]").arg(e->seed()));
    e->setNotifies(true);
    QCOMPARE(LocalStorage(m_dir.filePath(QStringLiteral("storage.json"))).value(QStringLiteral("tlv-notifs-muted")),
             QStringLiteral("[]"));

    // Off altogether: the switch does nothing and says why.
    client.bridge->setNotificationsEnabled(false);
    QCOMPARE(e->notificationsNote(), QStringLiteral("Apagadas en general (Ajustes → General)"));
    e->setNotifies(false);
    QVERIFY(e->notifies());
    client.bridge->setNotificationsEnabled(true);
}

void TestAgentEditor::failuresKeepThePanelAndTheEdits()
{
    // A server of its own, since it is stopped half way; the shared one has to stay up for the
    // other tests.
    DevServerProcess gone;
    QVERIFY(gone.start(QStringLiteral("demo")));
    Client client = owner(gone);
    std::unique_ptr<AgentEditorController> e = editor(client, QStringLiteral("Alumnos"));
    QVERIFY(e);
    // Stopped only after the roster was read, so signing in and loading succeed and the save is
    // what fails.
    gone.stop();
    e->setName(QStringLiteral("Fichas"));
    e->setColor(QStringLiteral("teal"));
    QSignalSpy saved(e.get(), &AgentEditorController::saved);
    e->save();
    QTRY_VERIFY(!e->saving());
    QCOMPARE(e->error(), QStringLiteral("No se pudo guardar. Inténtalo de nuevo."));
    QCOMPARE(e->name(), QStringLiteral("Fichas"));
    QCOMPARE(e->color(), QStringLiteral("teal"));
    // Two presses again: the first asks, the second sends the request that fails.
    e->deactivate();
    e->deactivate();
    QTRY_VERIFY(!e->saving());
    QCOMPARE(e->error(), QStringLiteral("No se pudo desactivar. Inténtalo de nuevo."));
    // saved() reports the success of either action, so two failures leave the count at 0.
    QCOMPARE(saved.size(), 0);
}

QTEST_GUILESS_MAIN(TestAgentEditor)
#include "tst_agenteditor.moc"
