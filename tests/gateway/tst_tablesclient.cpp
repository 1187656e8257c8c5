/*
 * Runs TablesClient through its reads, writes and searches, mostly as a signed-in user, and
 * compares the results with the demo data. initTestCase starts one server, and the tests then run
 * against it in the order in which their slots are declared. Exact counts, such as nine teammates,
 * therefore depend on earlier tests taking back what they add. serviceWrite bypasses the client to
 * seed rows or to read what was stored, and the request log shows which tables were queried. Two
 * tests use backends of their own, one that fails for most tables and one that is not there.
 */
#include "awaittask.h"
#include "devserverprocess.h"
#include "httpserver.h"
#include "tablesclient.h"
#include "testclient.h"
#include "testhttp.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;

static const QString kSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
// The demo owner's user id equals the school id, so take care with the argument order: the client
// calls that need both take the school first and the user second.
static const QString kOwner = kSchool;
static const QString kOtherSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000004");
static const QString kCollaborator = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000003");

// The table operations against the demo school of a real development server.
class TestTablesClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void previews_data();
    void previews();
    void zones_data();
    void zones();
    void schoolResolution();
    void threadSummaries();
    void noConversationsMakeNoMessageQuery();
    void storedHistory();
    void feedback();
    void teammates();
    void runsAndProposals();
    void routines();
    void settingsAndCounts();
    void delegationWritesDoNotLoseEachOther();
    void connectionsWithFailingTables();
    void failedReadsGiveNeutralAnswers();
    void searches();

private:
    using Client = TestClient;
    // Points a client at any address, which the tests with failing backends need; signedIn is for
    // the demo server. Both hand over the same storage file and network manager, so the clients of
    // this class are not separate in that respect.
    Client client(const QUrl& backendUrl, const QByteArray& anonKey);
    Client signedIn(const QString& email);
    // Used for reads as well as writes. It hands back just the body, so a refused request shows up
    // only when the caller looks into the JSON.
    QByteArray serviceWrite(const QByteArray& method, const QString& target, const QByteArray& body);

    QTemporaryDir m_dir;
    DevServerProcess m_server;
    QNetworkAccessManager m_network;
    TestHttp m_http;
    QString m_log;
};

TestTablesClient::Client TestTablesClient::client(const QUrl& backendUrl, const QByteArray& anonKey)
{
    return TestClient::make(m_dir.filePath(QStringLiteral("storage.json")), m_network, backendUrl, anonKey);
}

TestTablesClient::Client TestTablesClient::signedIn(const QString& email)
{
    return TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("storage.json")), m_network, email);
}

QByteArray TestTablesClient::serviceWrite(const QByteArray& method, const QString& target, const QByteArray& body)
{
    return m_server.serviceRest(m_http, method, target, body).body;
}

void TestTablesClient::initTestCase()
{
    m_log = m_dir.filePath(QStringLiteral("requests.jsonl"));
    QVERIFY(m_server.start(QStringLiteral("demo"), {QStringLiteral("--request-log"), m_log}));
}

void TestTablesClient::previews_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("preview");
    // The link keeps its label and loses its address, the fenced block goes together with its
    // content, and the line breaks left over shrink to one blank.
    QTest::newRow("bold, link and code") << "**Hola** mira [la ficha](https://x.es/a)\n```js\nlet a = 1;\n```\nfin"
                                         << "Hola mira la ficha fin";
    QTest::newRow("image") << "![cartel](https://cdn/x.png) listo"
                           << "cartel listo";
    QTest::newRow("headings, quotes, tables") << "## Título\n> cita\n| a | b |"
                                              << "Título cita a b";
    // A greedy match would run from the first fence to the last and leave "a c", losing the b
    // between the blocks.
    QTest::newRow("two code blocks, shortest match") << "a ```x``` b ```y``` c"
                                                     << "a b c";
    QTest::newRow("blank") << "  \n\t "
                           << "";
}

void TestTablesClient::previews()
{
    QFETCH(QString, text);
    QFETCH(QString, preview);
    QCOMPARE(TablesClient::previewText(text), preview);
}

void TestTablesClient::zones_data()
{
    QTest::addColumn<QStringList>("zones"); // newest first
    QTest::addColumn<QString>("zone");
    QTest::newRow("majority") << QStringList{"A", "B", "B"} << "B";
    // Since the rows come newest first, a tie goes to the zone of the newest row.
    QTest::newRow("tie: first met wins") << QStringList{"A", "B"} << "A";
    QTest::newRow("blanks skipped, trimmed") << QStringList{" ", " B ", "", "A", "B"} << "B";
    QTest::newRow("nothing counted") << QStringList{"", " "} << "Europe/Madrid";
}

void TestTablesClient::zones()
{
    QFETCH(QStringList, zones);
    QFETCH(QString, zone);
    QJsonArray rows;
    for (const QString& z : zones)
        rows.append(QJsonObject{{QStringLiteral("timezone"), z}});
    QCOMPARE(TablesClient::mostFrequentZone(rows), zone);
}

void TestTablesClient::schoolResolution()
{
    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    const SchoolRef school = awaitTask(owner.tables->resolveSchool(kOwner));
    QCOMPARE(school.schoolId, std::optional<QString>(kSchool));
    QCOMPARE(school.schoolName, std::optional<QString>(QStringLiteral("Academia Deportiva Las Encinas")));

    // The collaborator's two schools: the smaller id in plain text order.
    Client coach = signedIn(QStringLiteral("entrenadora@lasencinas.es"));
    QCOMPARE(awaitTask(coach.tables->resolveSchoolId(kCollaborator)), std::optional<QString>(kSchool));
    Client nobody = signedIn(QStringLiteral("familia.ruiz@correo.es"));
    QCOMPARE(awaitTask(nobody.tables->resolveSchoolId(QStringLiteral("0a1b2c3d-0000-4000-8000-000000000005"))),
             std::nullopt);
}

void TestTablesClient::threadSummaries()
{
    // A second current conversation of Coach, newer than the seeded one.
    const QJsonArray mates =
        QJsonDocument::fromJson(serviceWrite("GET", QStringLiteral("agent_teammates?select=id&name=eq.Coach"), {}))
            .array();
    const QString coach = mates.first().toObject().value(QStringLiteral("id")).toString();
    const QByteArray created =
        serviceWrite("POST", QStringLiteral("agent_conversations"),
                     QJsonDocument(QJsonObject{{QStringLiteral("school_id"), kSchool},
                                               {QStringLiteral("user_id"), kOwner},
                                               {QStringLiteral("teammate_id"), coach},
                                               {QStringLiteral("title"), QStringLiteral("Notas nuevas")},
                                               {QStringLiteral("updated_at"),
                                                QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}})
                         .toJson());
    const QString newest =
        QJsonDocument::fromJson(created).array().first().toObject().value(QStringLiteral("id")).toString();

    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    const QList<ThreadSummary> summaries = awaitTask(owner.tables->listThreadSummaries(kSchool, kOwner));
    // The list keeps one thread for a teammate, the newest. The conversation just added stands
    // first and replaces Coach's seeded one, which is why coachThreads below is 1 although Coach
    // has two conversations.
    QCOMPARE(summaries.size(), 5);
    QCOMPARE(summaries.first().conversationId, newest);
    QCOMPARE(summaries.first().lastMessage, std::nullopt);
    int coachThreads = 0;
    for (const ThreadSummary& s : summaries)
        coachThreads += s.teammateId == coach ? 1 : 0;
    QCOMPARE(coachThreads, 1);
    // The thread without a teammate id is the general one. Its last message must come as plain
    // text, so the asterisks of bold type may not show up in it.
    const auto general =
        std::find_if(summaries.cbegin(), summaries.cend(), [](const ThreadSummary& s) { return !s.teammateId; });
    QVERIFY(general != summaries.cend());
    QCOMPARE(general->title, std::optional<QString>(QStringLiteral("Plan de la semana")));
    QVERIFY(general->lastMessage.has_value());
    QVERIFY(!general->lastMessage->contains(QLatin1Char('*')));
    // Later tests use the same server. Left in place, this conversation would go on standing in
    // for Coach's seeded thread in the summaries.
    serviceWrite("DELETE", QStringLiteral("agent_conversations?id=eq.") + newest, {});
}

void TestTablesClient::noConversationsMakeNoMessageQuery()
{
    Client other = signedIn(QStringLiteral("sensei@dojosakura.es"));
    // Emptied after the sign-in and right before the call, so that the log is about this call
    // alone. The message queries of threadSummaries would otherwise still be in it and make the
    // last check fail.
    QFile::resize(m_log, 0);
    QCOMPARE(awaitTask(other.tables->listThreadSummaries(kOtherSchool, kOtherSchool)).size(), 0);
    QFile log(m_log);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray requests = log.readAll();
    // Gives the next check its meaning: it proves that the log was written and the conversations
    // were asked for. An empty log would pass the next check on its own.
    QVERIFY(requests.contains("/rest/v1/agent_conversations"));
    QVERIFY(!requests.contains("/rest/v1/agent_messages"));
}

void TestTablesClient::storedHistory()
{
    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    const QList<ThreadSummary> summaries = awaitTask(owner.tables->listThreadSummaries(kSchool, kOwner));
    QHash<QString, QString> byTitle;
    for (const ThreadSummary& s : summaries)
        byTitle.insert(s.title.value_or(QString()), s.conversationId);

    const QList<UiMessage> general =
        awaitTask(owner.tables->loadConversationMessages(kSchool, byTitle.value(QStringLiteral("Plan de la semana"))));
    QVERIFY(general.size() >= 5);
    QVERIFY(general.first().metadata.createdAt < general.last().metadata.createdAt);
    // Attachments are shown as text: a second line in the first part, with a paperclip and the
    // names joined by commas. The lambda reads parts.first(), so the messages it visits must have
    // at least one part.
    const auto attached = std::find_if(general.cbegin(), general.cend(), [](const UiMessage& m) {
        return m.parts.first().text.contains(QStringLiteral("📎"));
    });
    QVERIFY(attached != general.cend());
    QCOMPARE(attached->role, QStringLiteral("user"));
    QCOMPARE(attached->parts.first().text,
             QStringLiteral(
                 "Te paso la lista de inscritos y la normativa.\n📎 inscritos-navidad.pdf, normativa.pdf, adjunto"));
    // The messages run from oldest to newest, so this finds the hand-off to the teammate, marked
    // with result false. The any_of further down looks for a message of the way back, marked true.
    const auto handOff = std::find_if(general.cbegin(), general.cend(),
                                      [](const UiMessage& m) { return m.metadata.delegate.has_value(); });
    QVERIFY(handOff != general.cend());
    QCOMPARE(handOff->metadata.delegate->name, QStringLiteral("Cobros"));
    QCOMPARE(handOff->metadata.delegate->color, std::optional<QString>(QStringLiteral("violet")));
    QCOMPARE(handOff->metadata.delegate->result, false);
    QVERIFY(std::any_of(general.cbegin(), general.cend(),
                        [](const UiMessage& m) { return m.metadata.delegate && m.metadata.delegate->result; }));

    const QList<UiMessage> social = awaitTask(
        owner.tables->loadConversationMessages(kSchool, byTitle.value(QStringLiteral("Publicación del torneo"))));
    // Two generated images make two parts of one message. The call ids count from zero and the
    // file names from one: parts.at(1) has the suffix -img-1 and the file post-torneo-2.png.
    const auto images =
        std::find_if(social.cbegin(), social.cend(), [](const UiMessage& m) { return m.parts.size() == 2; });
    QVERIFY(images != social.cend());
    QCOMPARE(images->parts.at(0).type, QStringLiteral("tool-generate_post_image"));
    QCOMPARE(images->parts.at(1).type, QStringLiteral("tool-generate_post_image"));
    QCOMPARE(images->parts.at(1).toolCallId, images->id + QStringLiteral("-img-1"));
    QCOMPARE(images->parts.at(1).state, QStringLiteral("output-available"));
    QVERIFY(images->parts.at(1)
                .output.toObject()
                .value(QStringLiteral("url"))
                .toString()
                .endsWith(QStringLiteral("post-torneo-2.png")));

    const QList<UiMessage> longOne = awaitTask(
        owner.tables->loadConversationMessages(kSchool, byTitle.value(QStringLiteral("Asistencia del trimestre"))));
    QCOMPARE(longOne.size(), 200);
}

void TestTablesClient::feedback()
{
    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    // An id that does not have the form of a UUID gives false, not an exception.
    QCOMPARE(awaitTask(owner.tables->setMessageFeedback(kSchool, QStringLiteral("AbCd1234EfGh5678"), 1, std::nullopt)),
             false);
    const QJsonArray answers =
        QJsonDocument::fromJson(
            serviceWrite("GET", QStringLiteral("agent_messages?select=id&role=eq.assistant&limit=1"), {}))
            .array();
    const QString id = answers.first().toObject().value(QStringLiteral("id")).toString();
    // Two blanks and 600 letters make 602 characters, of which 500 are stored: a long note is cut,
    // not refused. The id goes in as upper case and still reaches the row, which is read back
    // below with the id as the server wrote it.
    QVERIFY(awaitTask(owner.tables->setMessageFeedback(kSchool, id.toUpper(), -1,
                                                       QStringLiteral("  ") + QString(600, QLatin1Char('n')))));
    const QJsonObject stored =
        QJsonDocument::fromJson(
            serviceWrite("GET", QStringLiteral("agent_messages?select=feedback,feedback_note&id=eq.") + id, {}))
            .array()
            .first()
            .toObject();
    QCOMPARE(stored.value(QStringLiteral("feedback")).toInt(), -1);
    QCOMPARE(stored.value(QStringLiteral("feedback_note")).toString().size(), 500);
}

void TestTablesClient::teammates()
{
    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    QList<Teammate> mates = awaitTask(owner.tables->listTeammates(kSchool));
    QCOMPARE(mates.size(), 9);
    QCOMPARE(mates.first().name, QStringLiteral("Cobros"));
    QCOMPARE(mates.first().pinOrder, std::optional<int>(1));
    QVERIFY(std::any_of(mates.cbegin(), mates.cend(), [](const Teammate& m) { return m.directChannel; }));
    QVERIFY(std::any_of(mates.cbegin(), mates.cend(), [](const Teammate& m) { return !m.color; }));

    // Taken by position, so the check after pinning also requires the teammate to stay third in
    // the list when its pin order is 2.
    const QString coach = mates.at(2).id;
    awaitTask(owner.tables->setTeammatePinOrder(kSchool, coach, 2));
    mates = awaitTask(owner.tables->listTeammates(kSchool));
    QCOMPARE(mates.at(2).pinOrder, std::optional<int>(2));
    // The pin is taken off again before the copy is made, while mates still holds the list from
    // before that. The checks on the copy take just the name and color from it.
    awaitTask(owner.tables->setTeammatePinOrder(kSchool, coach, std::nullopt));

    const std::optional<Teammate> copy = awaitTask(owner.tables->duplicateTeammate(kSchool, coach));
    QVERIFY(copy);
    QCOMPARE(copy->name, mates.at(2).name + QStringLiteral(" (copia)"));
    QCOMPARE(copy->color, mates.at(2).color);
    QCOMPARE(copy->pinOrder, std::nullopt);
    QCOMPARE(
        awaitTask(owner.tables->duplicateTeammate(kSchool, QStringLiteral("00000000-0000-4000-8000-00000000dead"))),
        std::nullopt);

    // Text is tidied on the way in: the name comes back as Coach B, and a description made of
    // blanks comes back as no description.
    awaitTask(owner.tables->updateTeammate(kSchool, copy->id, QStringLiteral("  Coach B  "), QStringLiteral("teal"),
                                           QStringLiteral("   ")));
    mates = awaitTask(owner.tables->listTeammates(kSchool));
    const auto updated =
        std::find_if(mates.cbegin(), mates.cend(), [&copy](const Teammate& m) { return m.id == copy->id; });
    QCOMPARE(updated->name, QStringLiteral("Coach B"));
    QCOMPARE(updated->description, std::nullopt);
    // Deactivating takes the copy out of the list, which is back at nine, so it does not disturb
    // the tests that come after.
    awaitTask(owner.tables->deactivateTeammate(kSchool, copy->id));
    QCOMPARE(awaitTask(owner.tables->listTeammates(kSchool)).size(), 9);
}

void TestTablesClient::runsAndProposals()
{
    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    const QList<AgentRun> runs = awaitTask(owner.tables->listOpenRuns(kSchool, kOwner));
    QStringList statuses;
    for (const AgentRun& run : runs)
        statuses.append(run.status);
    // Open does not mean still running: a finished and a failed run are in the list as well, and
    // isOpen holds for all three.
    QCOMPARE(statuses, QStringList({QStringLiteral("running"), QStringLiteral("done"), QStringLiteral("error")}));
    QVERIFY(std::all_of(runs.cbegin(), runs.cend(), [](const AgentRun& r) { return r.isOpen(); }));
    QCOMPARE(runs.first().steps.size(), 1);

    const QList<AgentAction> actions = awaitTask(owner.tables->listProposedActions(kSchool));
    QCOMPARE(actions.size(), 4);
    QVERIFY(std::any_of(actions.cbegin(), actions.cend(),
                        [](const AgentAction& a) { return a.title == QLatin1String("Propuesta del agente"); }));
}

void TestTablesClient::routines()
{
    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    // Passing nullopt asks for routines without a teammate. The routine created below with a null
    // teammate_id turns up in this same list.
    QCOMPARE(awaitTask(owner.tables->listRoutines(kSchool, std::nullopt)).size(), 1);
    // The percent sign, underscore, comma, parentheses, quotes and backslash have a meaning in
    // filters or patterns, so this name tests both the insert and the later search for its runs.
    const QString name = QStringLiteral("50%_off (a,b) \"x\"\\");
    // next_run_at is in UTC. In December Madrid is one hour ahead, so 08:00Z is 09:00 there and
    // agrees with at_time.
    const std::optional<Routine> created = awaitTask(owner.tables->createRoutine(
        kSchool, {{QStringLiteral("teammate_id"), QJsonValue()},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("instruction"), QStringLiteral("Prueba")},
                  {QStringLiteral("schedule_kind"), QStringLiteral("daily")},
                  {QStringLiteral("at_time"), QStringLiteral("09:00")},
                  {QStringLiteral("timezone"), QStringLiteral("Europe/Madrid")},
                  {QStringLiteral("next_run_at"), QStringLiteral("2026-12-16T08:00:00.000Z")}}));
    QVERIFY(created);
    QCOMPARE(created->name, name);
    QCOMPARE(created->everyMinutes, std::nullopt);
    // A row with nothing but a name is not accepted, and the caller learns this from nullopt, not
    // from an exception.
    QCOMPARE(awaitTask(owner.tables->createRoutine(kSchool, {{QStringLiteral("name"), QStringLiteral("sin datos")}})),
             std::nullopt);

    // Its runs, and a look-alike that a wildcard would also catch, in a thread the owner reads.
    const QString thread = QJsonDocument::fromJson(
                               serviceWrite("GET",
                                            QStringLiteral("agent_conversations?select=id&user_id=eq.%1&school_id=eq.%2"
                                                           "&limit=1")
                                                .arg(kOwner, kSchool),
                                            {}))
                               .array()
                               .first()
                               .toObject()
                               .value(QStringLiteral("id"))
                               .toString();
    QVERIFY(!thread.isEmpty());
    // Unescaped, the pattern 50%_off would match 50Xaoff: the percent sign takes the X and the
    // underscore takes the a. The single result further down shows that both were read literally.
    for (const QString& routine : {name, QStringLiteral("50Xaoff (a,b) \"x\"\\")}) {
        // A run is recognised by its message text, which opens with the routine's name between «
        // and »; the row carries no routine id. The test deletes the routine at its end but not
        // these two messages, so later searches run with them in place.
        serviceWrite("POST", QStringLiteral("agent_messages"),
                     QJsonDocument(QJsonObject{{QStringLiteral("school_id"), kSchool},
                                               {QStringLiteral("conversation_id"), thread},
                                               {QStringLiteral("role"), QStringLiteral("user")},
                                               {QStringLiteral("content"),
                                                QStringLiteral("⏰ Rutina «") + routine + QStringLiteral("»: hazlo")}})
                         .toJson());
    }
    const QList<RoutineRunEntry> runs = awaitTask(owner.tables->listRoutineRuns(kSchool, name));
    QCOMPARE(runs.size(), 1);
    QVERIFY(runs.first().content.contains(name));
    QCOMPARE(awaitTask(owner.tables->listRoutineRuns(kSchool, QStringLiteral("Resumen diario"))).size(), 3);

    awaitTask(owner.tables->updateRoutine(kSchool, created->id, {{QStringLiteral("is_active"), false}}));
    const QList<Routine> general = awaitTask(owner.tables->listRoutines(kSchool, std::nullopt));
    // The new routine stands first, and switching it off does not take it out of the list. Only
    // the delete below brings the count back to one.
    QCOMPARE(general.first().id, created->id);
    QCOMPARE(general.first().isActive, false);
    awaitTask(owner.tables->deleteRoutine(kSchool, created->id));
    QCOMPARE(awaitTask(owner.tables->listRoutines(kSchool, std::nullopt)).size(), 1);
}

void TestTablesClient::settingsAndCounts()
{
    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    const std::optional<CreditBalance> credits = awaitTask(owner.tables->getCredits(kSchool));
    QVERIFY(credits);
    QCOMPARE(credits->balance, 143.5);
    QCOMPARE(credits->used, 356.5);
    QCOMPARE(awaitTask(owner.tables->resolveSchoolTimezone(kSchool)), QStringLiteral("Europe/Madrid"));
    const std::optional<QJsonObject> modules = awaitTask(owner.tables->getSchoolModules(kSchool));
    QVERIFY(modules);
    QCOMPARE(modules->size(), 9);
    QCOMPARE(modules->value(QStringLiteral("golf_profiles_enabled")).toBool(), true);
    // A null is not the same as a missing key. For a missing key value() gives Undefined, for
    // which isNull() is false, so this check proves that the field is present and holds null.
    QVERIFY(modules->value(QStringLiteral("golf_sweepstakes_enabled")).isNull());
    const SetupCounts counts = awaitTask(owner.tables->loadSetupCounts(kSchool));
    QCOMPARE(counts.students, 10);
    QCOMPARE(counts.teachers, 3);
    QCOMPARE(counts.schedules, 4);
    QCOMPARE(counts.collections, 1);
    const std::optional<QList<FieldRow>> connections = awaitTask(owner.tables->listConnections(kSchool));
    QVERIFY(connections);
    QCOMPARE(connections->size(), 4);
    // A charges-enabled Stripe configuration comes last, named by an added provider field.
    QCOMPARE(connections->last().last(), std::pair(QStringLiteral("provider"), QJsonValue(QStringLiteral("stripe"))));

    // Another school's owner: no credit row there, so the starting balance.
    Client other = signedIn(QStringLiteral("sensei@dojosakura.es"));
    const std::optional<CreditBalance> fresh = awaitTask(other.tables->getCredits(kOtherSchool));
    QVERIFY(fresh);
    QCOMPARE(fresh->balance, 200.0);
    QCOMPARE(fresh->used, 0.0);
    // The two reads differ when nothing is found: modules give nullopt, delegation gives an empty
    // object.
    QCOMPARE(awaitTask(other.tables->getSchoolModules(kOtherSchool)), std::nullopt);
    QCOMPARE(awaitTask(other.tables->getDelegation(kOtherSchool)), QJsonObject());
}

void TestTablesClient::delegationWritesDoNotLoseEachOther()
{
    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    // Two changes made one right after the other, the first not yet written.
    QCoro::Task<> first = owner.tables->setDelegation(kSchool, QStringLiteral("billing"), QStringLiteral("auto"));
    // QCoro tasks begin to run when they are called, not when they are awaited, so both changes
    // are under way before the first await. Were both built on the object as first read, the
    // second write would put the old billing value back.
    QCoro::Task<> second = owner.tables->setDelegation(kSchool, QStringLiteral("marketing"), QStringLiteral("off"));
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    const QJsonObject delegation = awaitTask(owner.tables->getDelegation(kSchool));
    QCOMPARE(delegation.value(QStringLiteral("billing")).toString(), QStringLiteral("auto"));
    QCOMPARE(delegation.value(QStringLiteral("marketing")).toString(), QStringLiteral("off"));
    // Neither call names this key, so its value has to survive both writes.
    QCOMPARE(delegation.value(QStringLiteral("students")).toString(), QStringLiteral("auto"));
}

void TestTablesClient::connectionsWithFailingTables()
{
    devserver::HttpServer backend(QStringLiteral("failing"), nullptr);
    // The route covers the whole REST prefix and chooses by the end of the path:
    // school_integrations answers with one row, other tables with a 500. A result of one row then
    // means that a failing table costs its own rows and not the whole call.
    backend.route("/rest/v1", [](devserver::HttpExchange& exchange) {
        const QByteArray path = exchange.request().path;
        if (path.endsWith("school_integrations"))
            exchange.respond(devserver::HttpResponse::json(
                200, R"([{"status_detail":"ok","provider":"google_calendar","status":"error"}])"));
        else
            exchange.respond(
                devserver::HttpResponse::json(500, R"({"code":"XX000","message":"boom","details":null,"hint":null})"));
    });
    // Port 0 lets the system pick a free port, so the client's address can be put together only
    // after listen has succeeded.
    QVERIFY(backend.listen(QHostAddress::LocalHost, 0));
    Client c = client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(backend.port())), "anon");
    const std::optional<QList<FieldRow>> rows = awaitTask(c.tables->listConnections(kSchool));
    QVERIFY(rows);
    QCOMPARE(rows->size(), 1);
    // In the order the server wrote them, not sorted.
    QCOMPARE(rows->first().first(), std::pair(QStringLiteral("status_detail"), QJsonValue(QStringLiteral("ok"))));
    // QJsonObject keeps its keys sorted and would put provider before status_detail. FieldRow
    // holds a list of pairs instead, so the position of a field can be checked here.
    QCOMPARE(rows->first().at(1), std::pair(QStringLiteral("provider"), QJsonValue(QStringLiteral("google_calendar"))));
}

void TestTablesClient::failedReadsGiveNeutralAnswers()
{
    // Nothing listens on the discard port: every read fails.
    Client c = client(QUrl(QStringLiteral("http://127.0.0.1:9")), "anon");
    QCOMPARE(awaitTask(c.tables->getCredits(kSchool)), std::nullopt);
    QCOMPARE(awaitTask(c.tables->resolveSchoolTimezone(kSchool)), QStringLiteral("Europe/Madrid"));
    QCOMPARE(awaitTask(c.tables->getDelegation(kSchool)), QJsonObject());
    // With no table readable at all the answer is nullopt. The test before this one got a list,
    // because one table had answered.
    QCOMPARE(awaitTask(c.tables->listConnections(kSchool)), std::nullopt);
    QCOMPARE(awaitTask(c.tables->listRoutineRuns(kSchool, QStringLiteral("x"))).size(), 0);
    // These two do not turn a failure into a neutral value. BackendError passes through awaitTask
    // to the caller, so code that uses them has to handle it.
    QVERIFY_THROWS_EXCEPTION(BackendError, awaitTask(c.tables->listTeammates(kSchool)));
    QVERIFY_THROWS_EXCEPTION(BackendError, awaitTask(c.tables->loadSetupCounts(kSchool)));
}

void TestTablesClient::searches()
{
    Client owner = signedIn(QStringLiteral("direccion@lasencinas.es"));
    QFile::resize(m_log, 0);
    QCOMPARE(awaitTask(owner.tables->searchMessages(kSchool, kOwner, QStringLiteral("   "))).size(), 0);
    QFile log(m_log);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(!log.readAll().contains("agent_messages"));

    // The search text is trimmed at both ends and its case is ignored, while the blank between the
    // words stays part of the phrase.
    const QList<MessageHit> messages =
        awaitTask(owner.tables->searchMessages(kSchool, kOwner, QStringLiteral("  RECIBOS devueltos ")));
    QVERIFY(!messages.isEmpty());
    QVERIFY(std::all_of(messages.cbegin(), messages.cend(), [](const MessageHit& h) {
        return h.content.contains(QStringLiteral("recibos devueltos"), Qt::CaseInsensitive);
    }));
    // The collaborator's thread is never found by the owner.
    QCOMPARE(awaitTask(owner.tables->searchMessages(kSchool, kOwner, QStringLiteral("grupo de los martes"))).size(), 0);
    // As a pattern, 100%_ would match any message with 100 and at least one more character after
    // it. Read literally, it finds nothing.
    QCOMPARE(awaitTask(owner.tables->searchMessages(kSchool, kOwner, QStringLiteral("100%_"))).size(), 0);

    QCOMPARE(awaitTask(owner.tables->searchRoutines(kSchool, QStringLiteral("impagos"))).size(), 1);
    QCOMPARE(awaitTask(owner.tables->searchRoutines(kSchool, QStringLiteral(""))).size(), 6);
    // The parentheses, comma and quote neither break the filter nor narrow the search: the text
    // finds one routine, just as plain impagos does above.
    QCOMPARE(awaitTask(owner.tables->searchRoutines(kSchool, QStringLiteral("(impagos),\""))).size(), 1);

    const QList<ActionHit> actions = awaitTask(owner.tables->searchActions(kSchool, QStringLiteral("recibo")));
    QCOMPARE(actions.size(), 1);
    // A null search text sets no condition and gives six actions, against one for recibo. That is
    // more than the four of listProposedActions, so the search is not limited to that list.
    QCOMPARE(awaitTask(owner.tables->searchActions(kSchool, QString())).size(), 6);
}

// The tests need an event loop for the network but no windows, so the macro sets up a
// QCoreApplication. The moc output is included below because the Q_OBJECT class is declared in a
// source file, not in a header.
QTEST_GUILESS_MAIN(TestTablesClient)
#include "tst_tablesclient.moc"
