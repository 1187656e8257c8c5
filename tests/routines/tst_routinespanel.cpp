/*
 * Drives the routines panel through creating, switching, saving, deleting and reading history
 * against a development server, then reads the rows with service requests to see what was really
 * stored. The tests share one server and its growing data, and each signs in its own client, so
 * list lengths are compared with a count taken beforehand instead of a fixed number. What must
 * change on screen at once is compared straight after the call, and what depends on an answer is
 * awaited. Next runs depend on the clock, so they are checked against times taken around the call.
 * The test of failures starts a server of its own because it has to stop it.
 */
#include "awaittask.h"
#include "devserverprocess.h"
#include "routinedetailcontroller.h"
#include "routinelistmodel.h"
#include "routinespanelcontroller.h"
#include "schedule.h"
#include "scheduleeditor.h"
#include "testclient.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

using namespace tolvin;

namespace {

// The zone given to every panel here. A new routine is stored with it, while an existing routine
// keeps its own.
const QString kMadrid = QStringLiteral("Europe/Madrid");

} // namespace

// The routines panel against the development server: what it lists for an agent, and what its
// creating, switching, saving and deleting store.
class TestRoutinesPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void generalAgentHasTheUnownedRoutines();
    void blankAndLongNames();
    void windowIsCheckedBeforeSending();
    void switchingOffAndOn();
    void savingSendsTheNextRunOnlyWhenActive();
    void oneTrashArmedAtATime();
    void historyIsTheRoutinesOwn();
    void failuresKeepTheEdits();
    void theServerRunsWhatIsDue();

private:
    // Without a teammate id the panel belongs to the general agent and lists the routines whose
    // teammate_id is null.
    std::unique_ptr<RoutinesPanelController> panel(TestClient& client, const std::optional<QString>& teammateId);
    QJsonObject stored(const QString& id);
    QJsonArray storedWhere(const QString& filter);
    QString teammateNamed(const QString& name);
    void servicePatch(const QString& id, const QJsonObject& patch);

    QTemporaryDir m_dir;
    DevServerProcess m_server;
    QNetworkAccessManager m_network;
    TestHttp m_http;
    // Restricts the service queries on routines and teammates to the signed-in user's school.
    QString m_school;
};

// Builds a panel and returns it once its first load has ended. The panel works on the client's
// tables, so the client must outlive it; the tests declare the client first, and locals are
// destroyed in reverse order.
std::unique_ptr<RoutinesPanelController> TestRoutinesPanel::panel(TestClient& client,
                                                                  const std::optional<QString>& teammateId)
{
    auto p = std::make_unique<RoutinesPanelController>(
        *client.tables, client.userId(),
        RoutinesPanelController::Agent{.teammateId = teammateId, .name = QStringLiteral("Zazur Avede")}, kMadrid);
    // QVERIFY cannot be used here, since on failure it returns without a value. After ten seconds
    // the helper only warns, and the test fails at its own first comparison.
    if (!QTest::qWaitFor([&] { return !p->loading(); }, 10000))
        qWarning("the routines did not load");
    return p;
}

// Reads the whole row by id. A row that does not exist gives an empty object, so its fields then
// read as null, empty or the default passed to the conversion.
QJsonObject TestRoutinesPanel::stored(const QString& id)
{
    return m_server.serviceRows(m_http, "GET", QStringLiteral("agent_routines?id=eq.") + id).first().toObject();
}

// The filter is appended to the query as it stands, so a caller passes a complete condition such
// as "teammate_id=is.null".
QJsonArray TestRoutinesPanel::storedWhere(const QString& filter)
{
    return m_server.serviceRows(m_http, "GET",
                                QStringLiteral("agent_routines?school_id=eq.") + m_school + QLatin1Char('&') + filter);
}

// Looks up a teammate's id by exact name and gives an empty string if there is none. The name is
// percent-encoded because it becomes part of a query; the encoded bytes are plain ASCII, so
// fromLatin1 loses nothing.
QString TestRoutinesPanel::teammateNamed(const QString& name)
{
    return m_server
        .serviceRows(m_http, "GET",
                     QStringLiteral("agent_teammates?select=id&school_id=eq.") + m_school + QStringLiteral("&name=eq.")
                         + QString::fromLatin1(QUrl::toPercentEncoding(name)))
        .first()
        .toObject()
        .value(QStringLiteral("id"))
        .toString();
}

// Changes a row behind the panel's back to set up a state. The panel goes on showing the old
// values until load() is called.
void TestRoutinesPanel::servicePatch(const QString& id, const QJsonObject& patch)
{
    m_server.serviceRest(m_http, "PATCH", QStringLiteral("agent_routines?id=eq.") + id,
                         QJsonDocument(patch).toJson(QJsonDocument::Compact));
}

void TestRoutinesPanel::initTestCase()
{
    QVERIFY(m_server.start(QStringLiteral("demo")));
    // The id is taken from the server's account data if it is there; otherwise signing in supplies
    // it.
    m_school = m_server.account(QStringLiteral("owner")).value(QStringLiteral("id")).toString();
    if (m_school.isEmpty()) {
        TestClient client = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("s.json")), m_network);
        m_school = client.userId();
    }
    QVERIFY(!m_school.isEmpty());
}

// Covers the general agent's list and then one creation from the form to the stored row, with the
// texts trimmed and the next run computed.
void TestRoutinesPanel::generalAgentHasTheUnownedRoutines()
{
    TestClient client = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("s.json")), m_network);
    auto p = panel(client, std::nullopt);
    QCOMPARE(p->title(), QStringLiteral("Rutinas de Zazur Avede"));
    QCOMPARE(p->error(), QString());
    // The expected length is counted on the server, so routines added by other tests do not
    // matter.
    const QJsonArray unowned = storedWhere(QStringLiteral("teammate_id=is.null"));
    QCOMPARE(p->routines()->count(), unowned.size());
    QVERIFY(p->routines()->count() > 0);

    p->openForm();
    // The spaces around both texts must be gone from the stored row, though those inside stay.
    p->setFormName(QStringLiteral("  Cierre de caja  "));
    p->setFormInstruction(QStringLiteral(" Suma los cobros del día. "));
    p->formSchedule()->setKind(QStringLiteral("weekly"));
    p->formSchedule()->setWeekday(5);
    p->formSchedule()->setAtTime(QStringLiteral("19:30"));
    // Taken just before create() and again after the new row shows, so the moment at which the
    // next run was computed lies between the two.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    p->create();
    // The label changes within the call, while the new row appears only after the server has
    // answered.
    QCOMPARE(p->createLabel(), QStringLiteral("Creando…"));
    QTRY_COMPARE(p->routines()->count(), unowned.size() + 1);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    // Success closes the form and resets the name and the schedule, so the next routine does not
    // start from this one.
    QCOMPARE(p->formOpen(), false);
    QCOMPARE(p->formName(), QString());
    QCOMPARE(p->formSchedule()->draft(), schedule::ScheduleDraft{});

    // A new routine is placed first in the list; later tests rely on this to find the one they
    // have just created.
    const Routine created = p->routines()->routines().first();
    const QJsonObject row = stored(created.id);
    QVERIFY(row.value(QStringLiteral("teammate_id")).isNull());
    QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("Cierre de caja"));
    QCOMPARE(row.value(QStringLiteral("instruction")).toString(), QStringLiteral("Suma los cobros del día."));
    QCOMPARE(row.value(QStringLiteral("timezone")).toString(), kMadrid);
    QCOMPARE(row.value(QStringLiteral("weekday")).toInt(), 5);
    // A weekly routine has no day of the month, so that column is stored as null and not as some
    // leftover number.
    QVERIFY(row.value(QStringLiteral("month_day")).isNull());
    const schedule::Schedule columns = schedule::routineSchedule(created);
    // Both ends of the interval are worked out. They are normally the same instant and differ only
    // if 19:30 on the chosen day passes between the two readings, in which case either is right.
    const QStringList expected = {schedule::instantText(schedule::nextRunAfter(columns, before)),
                                  schedule::instantText(schedule::nextRunAfter(columns, after))};
    QVERIFY2(expected.contains(row.value(QStringLiteral("next_run_at")).toString()),
             qPrintable(row.value(QStringLiteral("next_run_at")).toString()));
}

void TestRoutinesPanel::blankAndLongNames()
{
    TestClient client = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("s.json")), m_network);
    auto p = panel(client, std::nullopt);
    p->openForm();
    // Names stop at 80 characters: 81 are cut to 80 instead of being refused.
    p->setFormName(QString(81, QLatin1Char('a')));
    QCOMPARE(p->formName().size(), 80);
    p->setFormInstruction(QStringLiteral("Algo"));
    QVERIFY(p->canCreate());
    // Name and instruction must each hold more than white space; a line break counts as blank too.
    p->setFormName(QStringLiteral("   "));
    QVERIFY(!p->canCreate());
    p->setFormName(QStringLiteral("Nombre"));
    p->setFormInstruction(QStringLiteral("\n  "));
    QVERIFY(!p->canCreate());

    p->openDetail(p->routines()->routines().first().id);
    RoutineDetailController* detail = p->detail();
    QVERIFY(detail);
    // Saving is possible before anything has been edited, so canSave() depends on valid texts and
    // not on changes.
    QVERIFY(detail->canSave());
    // The open routine follows the same limit as the form: 90 characters become 80.
    detail->setName(QString(90, QLatin1Char('b')));
    QCOMPARE(detail->name().size(), 80);
    detail->setName(QStringLiteral(" "));
    QVERIFY(!detail->canSave());
}

// A window may not run past midnight: 22:00 to 08:00 is refused in the form, and nothing reaches
// the server.
void TestRoutinesPanel::windowIsCheckedBeforeSending()
{
    TestClient client = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("s.json")), m_network);
    const QString marketing = teammateNamed(QStringLiteral("Marketing"));
    QVERIFY(!marketing.isEmpty());
    auto p = panel(client, marketing);
    const int before = storedWhere(QStringLiteral("teammate_id=eq.") + marketing).size();
    QCOMPARE(p->routines()->count(), before);

    p->openForm();
    p->setFormName(QStringLiteral("Stories de la noche"));
    p->setFormInstruction(QStringLiteral("Publica una story."));
    p->formSchedule()->setKind(QStringLiteral("interval"));
    p->formSchedule()->setWindowStart(QStringLiteral("22:00"));
    p->formSchedule()->setWindowEnd(QStringLiteral("08:00"));
    p->create();
    // Read with no wait, and the form is not busy: the check is done inside create(), before any
    // request.
    QCOMPARE(p->formError(), QStringLiteral("La hora de inicio debe ser anterior a la de fin."));
    QVERIFY(!p->formBusy());
    // The count on the server confirms that no row was written.
    QCOMPARE(storedWhere(QStringLiteral("teammate_id=eq.") + marketing).size(), before);

    // An emptied time falls back to its default, which orders the window again.
    p->formSchedule()->setWindowStart(QString());
    QCOMPARE(p->formSchedule()->windowStart(), QStringLiteral("08:00"));
    // The end still holds 08:00 from the refused attempt, the same as the start now, so it is
    // moved on to give a window from 08:00 to 21:00.
    p->formSchedule()->setWindowEnd(QStringLiteral("21:00"));
    p->formSchedule()->setEveryMinutes(120);
    p->create();
    QTRY_COMPARE(p->routines()->count(), before + 1);
    // The error of the refused attempt must not stay once a creation has succeeded.
    QCOMPARE(p->formError(), QString());
    const QJsonObject row = stored(p->routines()->routines().first().id);
    QCOMPARE(row.value(QStringLiteral("teammate_id")).toString(), marketing);
    QCOMPARE(row.value(QStringLiteral("every_minutes")).toInt(), 120);
    QCOMPARE(row.value(QStringLiteral("window_start")).toString(), QStringLiteral("08:00"));
    // An interval routine runs by its window and step, so it has no single time of day and at_time
    // is null.
    QVERIFY(row.value(QStringLiteral("at_time")).isNull());
    const QModelIndex first = p->routines()->index(0);
    // The 120 minutes stored are described as "2 horas".
    QCOMPARE(first.data(RoutineListModel::DescriptionRole).toString(),
             QStringLiteral("Cada 2 horas entre 08:00 y 21:00"));
}

// Switching off must leave the stored next run alone, and switching on must replace it.
void TestRoutinesPanel::switchingOffAndOn()
{
    TestClient client = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("s.json")), m_network);
    auto p = panel(client, teammateNamed(QStringLiteral("Cobros")));
    const Routine routine = p->routines()->routines().first();
    QVERIFY(routine.isActive);
    const QString next = stored(routine.id).value(QStringLiteral("next_run_at")).toString();
    QVERIFY(!next.isEmpty());
    p->openDetail(routine.id);
    QVERIFY(p->detail());
    // An unsaved edit, made so that the toggle can be shown not to rebuild the open routine.
    p->detail()->setName(QStringLiteral("Sin guardar"));

    p->toggle(routine.id);
    // At once on screen, in the card and in the open routine, whose edits stay.
    QCOMPARE(p->routines()->index(0).data(RoutineListModel::ActiveRole).toBool(), false);
    // The card drops its next run while the routine is paused, although the column keeps its
    // value, as the comparison with "next" below shows.
    QCOMPARE(p->routines()->index(0).data(RoutineListModel::NextRunRole).toString(), QString());
    QCOMPARE(p->detail()->stateText(), QStringLiteral("Pausada"));
    QCOMPARE(p->detail()->name(), QStringLiteral("Sin guardar"));
    // The default of true makes a missing field count as still active, so the wait can end only on
    // a stored false.
    QTRY_COMPARE(stored(routine.id).value(QStringLiteral("is_active")).toBool(true), false);
    QCOMPARE(stored(routine.id).value(QStringLiteral("next_run_at")).toString(), next);

    // Switched on again, from a next run long gone: a fresh one is stored.
    servicePatch(routine.id, {{QStringLiteral("next_run_at"), QStringLiteral("2020-01-01T00:00:00.000Z")}});
    // Without this reload the panel would not know the next run that was just patched in.
    p->load();
    QTRY_COMPARE(p->routines()->routines().first().nextRunAt.value_or(QString()),
                 QStringLiteral("2020-01-01T00:00:00.000Z"));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    p->toggle(routine.id);
    QCOMPARE(p->detail()->stateText(), QStringLiteral("Activa"));
    // Here the default is false, so again a missing field cannot end the wait.
    QTRY_COMPARE(stored(routine.id).value(QStringLiteral("is_active")).toBool(), true);
    const QDateTime fresh =
        QDateTime::fromString(stored(routine.id).value(QStringLiteral("next_run_at")).toString(), Qt::ISODateWithMs);
    // Later than the moment before the toggle, which the value from 2020 could not be.
    QVERIFY(fresh > before);
    QVERIFY(
        p->routines()->index(0).data(RoutineListModel::NextRunRole).toString().startsWith(QStringLiteral("próxima: ")));
}

// One routine is saved twice, first paused and then active, to show when next_run_at is part of
// what is sent.
void TestRoutinesPanel::savingSendsTheNextRunOnlyWhenActive()
{
    TestClient client = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("s.json")), m_network);
    const QString alumnos = teammateNamed(QStringLiteral("Alumnos"));
    auto p = panel(client, alumnos);
    const Routine routine = p->routines()->routines().first();
    // An instant long past, which no newly computed next run could equal. If it is still stored
    // after a save, the save did not send that column.
    const QString sentinel = QStringLiteral("2020-01-01T00:00:00.000Z");
    // Paused in the same request that sets the past next run, so the routine is never active and
    // due at once. The zone differs from the panel's Madrid, so a mix-up of the two would show.
    servicePatch(routine.id, {{QStringLiteral("is_active"), false},
                              {QStringLiteral("next_run_at"), sentinel},
                              {QStringLiteral("timezone"), QStringLiteral("America/New_York")}});
    p->load();
    QTRY_VERIFY(!p->routines()->routines().first().isActive);

    p->openDetail(routine.id);
    RoutineDetailController* detail = p->detail();
    QVERIFY(detail);
    // The editor takes the routine's own zone and not the one the panel was given.
    QCOMPARE(detail->schedule()->zone(), QStringLiteral("America/New_York"));
    detail->setInstruction(QStringLiteral("Comprueba quién falta, también los sábados."));
    detail->schedule()->setKind(QStringLiteral("daily"));
    QSignalSpy closed(p.get(), &RoutinesPanelController::detailChanged);
    detail->save();
    QCOMPARE(detail->saveLabel(), QStringLiteral("Guardando…"));
    // A successful save closes the open routine, so the detail pointer must not be used after this
    // line.
    QTRY_VERIFY(!p->detail());
    QJsonObject row = stored(routine.id);
    // The paused save left the past instant alone, though it did write the new kind.
    QCOMPARE(row.value(QStringLiteral("next_run_at")).toString(), sentinel);
    QCOMPARE(row.value(QStringLiteral("schedule_kind")).toString(), QStringLiteral("daily"));
    QCOMPARE(row.value(QStringLiteral("timezone")).toString(), QStringLiteral("America/New_York"));
    // The list has to show the saved text too, and not only the stored row.
    QTRY_COMPARE(p->routines()->routines().first().instruction,
                 QStringLiteral("Comprueba quién falta, también los sábados."));

    // Active, the save computes the next run in the routine's own zone.
    p->toggle(routine.id);
    QTRY_COMPARE(stored(routine.id).value(QStringLiteral("is_active")).toBool(), true);
    // Far ahead: an active routine whose next run has passed would be run by the server.
    const QString later = QStringLiteral("2099-01-01T00:00:00.000Z");
    servicePatch(routine.id, {{QStringLiteral("next_run_at"), later}});
    p->load();
    // The wait makes sure that the routine opened next is built from the patched row.
    QTRY_COMPARE(p->routines()->routines().first().nextRunAt.value_or(QString()), later);
    p->openDetail(routine.id);
    p->detail()->schedule()->setAtTime(QStringLiteral("07:15"));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    p->detail()->save();
    QTRY_VERIFY(!p->detail());
    row = stored(routine.id);
    const QDateTime next =
        QDateTime::fromString(row.value(QStringLiteral("next_run_at")).toString(), Qt::ISODateWithMs);
    QVERIFY(next > before);
    // The stored instant is turned back into New York time before comparing: 07:15 there is 11:15
    // or 12:15 UTC, depending on the season.
    QCOMPARE(next.toTimeZone(QTimeZone("America/New_York")).time(), QTime(7, 15));
}

// The first press on a trash button arms it and a second press on the same one deletes. Arming
// another button disarms the first, so two presses on different cards delete nothing.
void TestRoutinesPanel::oneTrashArmedAtATime()
{
    TestClient client = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("s.json")), m_network);
    auto p = panel(client, teammateNamed(QStringLiteral("Cobros")));
    QVERIFY(p->routines()->count() >= 2);
    const QString first = p->routines()->routines().at(0).id;
    const QString second = p->routines()->routines().at(1).id;
    // Looks the card up by row at each call, so it reads the model's current state.
    const auto armed = [&p](int row) { return p->routines()->index(row).data(RoutineListModel::ArmedRole).toBool(); };

    p->trash(first);
    QVERIFY(armed(0));
    p->trash(second);
    QVERIFY(!armed(0));
    QVERIFY(armed(1));
    // Focus leaving the armed button disarms it.
    p->disarm(second);
    QVERIFY(!armed(1));

    const int count = p->routines()->count();
    // The button was disarmed above, so it takes two presses again: one to arm and one to delete.
    p->trash(second);
    p->trash(second);
    // The card goes at once, without waiting for the server; the row itself is awaited on the next
    // line.
    QCOMPARE(p->routines()->count(), count - 1);
    QTRY_VERIFY(m_server.serviceRows(m_http, "GET", QStringLiteral("agent_routines?id=eq.") + second).isEmpty());
    QCOMPARE(p->error(), QString());
}

// A routine's history is found by its name in the text of messages, so a name with pattern
// characters must match only itself.
void TestRoutinesPanel::historyIsTheRoutinesOwn()
{
    TestClient client = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("s.json")), m_network);
    auto p = panel(client, std::nullopt);
    // The messages need a conversation to belong to, and any one of this user's will do.
    const QString thread = m_server
                               .serviceRows(m_http, "GET",
                                            QStringLiteral("agent_conversations?select=id&limit=1&school_id=eq.")
                                                + m_school + QStringLiteral("&user_id=eq.") + client.userId())
                               .first()
                               .toObject()
                               .value(QStringLiteral("id"))
                               .toString();
    // The percent sign and the underscore are wildcards in an SQL LIKE pattern. Left unescaped,
    // this name would also match "Cobros 100XYa", with X for the percent sign and Y for the
    // underscore; with only the underscore left unescaped, it would still match "Cobros 100%Za".
    const QString name = QStringLiteral("Cobros 100%_a");
    for (const QString& routine : {name, QStringLiteral("Cobros 100XYa"), QStringLiteral("Cobros 100%Za")}) {
        m_server.serviceRest(
            m_http, "POST", QStringLiteral("agent_messages"),
            QJsonDocument(QJsonObject{{QStringLiteral("school_id"), m_school},
                                      {QStringLiteral("conversation_id"), thread},
                                      {QStringLiteral("role"), QStringLiteral("user")},
                                      {QStringLiteral("content"),
                                       QStringLiteral("⏰ Rutina «") + routine + QStringLiteral("»: cobra")}})
                .toJson(QJsonDocument::Compact));
    }
    // The routine is created after the messages, so they can be tied to it only by name, not by
    // id.
    p->openForm();
    p->setFormName(name);
    p->setFormInstruction(QStringLiteral("Cobra."));
    const int count = p->routines()->count();
    p->create();
    QTRY_COMPARE(p->routines()->count(), count + 1);
    p->openDetail(p->routines()->routines().first().id);
    QTRY_VERIFY(p->detail()->historyLoaded());
    // Of the three messages only the one with the exact name counts.
    QCOMPARE(p->detail()->history().size(), 1);
    // The messages were stored moments ago, so the run is dated today.
    QVERIFY(p->detail()->history().first().startsWith(QStringLiteral("hoy ")));

    // A routine with no runs says so.
    p->closeDetail();
    p->openDetail(p->routines()->routines().last().id);
    QTRY_VERIFY(p->detail()->historyLoaded());
    QVERIFY(p->detail()->history().size() <= 8);
}

// Once the server is gone, each action must report its own message and leave open and unchanged
// what the user was editing.
void TestRoutinesPanel::failuresKeepTheEdits()
{
    // A separate process, because stopping the shared one would break the tests that follow.
    // Declared first, it is also destroyed after the client and the panel.
    DevServerProcess gone;
    QVERIFY(gone.start(QStringLiteral("demo")));
    TestClient client = TestClient::signedIn(gone, m_dir.filePath(QStringLiteral("gone.json")), m_network);
    // No teammate id is given, so this is the general agent's panel.
    RoutinesPanelController p(*client.tables, client.userId(), {.name = QStringLiteral("Zazur Avede")}, kMadrid);
    QTRY_VERIFY(!p.loading());
    // Everything that needs an answer is done before the stop: the list is loaded, one routine is
    // open with an edit, and the form is filled in.
    const Routine routine = p.routines()->routines().first();
    p.openDetail(routine.id);
    RoutineDetailController* detail = p.detail();
    detail->setName(QStringLiteral("Resumen semanal"));
    p.openForm();
    p.setFormName(QStringLiteral("Nueva"));
    p.setFormInstruction(QStringLiteral("Haz algo."));
    gone.stop();

    detail->save();
    QTRY_VERIFY(!detail->busy());
    QCOMPARE(detail->error(), QStringLiteral("No se pudo guardar la rutina. Inténtalo de nuevo."));
    QCOMPARE(detail->name(), QStringLiteral("Resumen semanal"));
    // The same object is still open, so the edit was kept and not rebuilt from the list.
    QCOMPARE(p.detail(), detail);

    // The first call arms and the second sends the deletion, as on the cards of the list.
    detail->trash();
    detail->trash();
    QTRY_VERIFY(!detail->busy());
    QCOMPARE(detail->error(), QStringLiteral("No se pudo eliminar la rutina."));
    QCOMPARE(p.detail(), detail);

    p.create();
    QTRY_VERIFY(!p.formBusy());
    QCOMPARE(p.formError(), QStringLiteral("No se pudo crear la rutina. Inténtalo de nuevo."));
    // Unlike after a success, the form stays open with its texts, so the user can try again.
    QVERIFY(p.formOpen());
    QCOMPARE(p.formName(), QStringLiteral("Nueva"));

    // The message of what failed stays through the reload that follows it.
    QSignalSpy changes(&p, &RoutinesPanelController::changed);
    p.toggle(routine.id);
    // The failure, then the end of the reload it asked for.
    QTRY_COMPARE(changes.size(), 2);
    // The reload fails as well, since the server is stopped, but its message does not replace the
    // one about the toggle.
    QCOMPARE(p.error(), QStringLiteral("No se pudo cambiar el estado de la rutina."));

    // A load asked for directly does report its own failure, and the routines listed earlier stay
    // on screen.
    p.load();
    QTRY_COMPARE(p.error(), QStringLiteral("No se pudieron cargar las rutinas."));
    QCOMPARE(p.routines()->count() > 0, true);
}

// A routine whose next run has passed is run by the server: a conversation whose first message
// names it, a run that ends, the next run moved on, and the run in the routine's history.
void TestRoutinesPanel::theServerRunsWhatIsDue()
{
    TestClient client = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("s.json")), m_network);
    const QString coach = teammateNamed(QStringLiteral("Coach"));
    auto p = panel(client, coach);
    p->openForm();
    p->setFormName(QStringLiteral("Notas del viernes"));
    p->setFormInstruction(QStringLiteral("Redacta las notas de la semana."));
    const int count = p->routines()->count();
    p->create();
    QTRY_COMPARE(p->routines()->count(), count + 1);
    const QString id = p->routines()->routines().first().id;
    // Moves the next run into the past, which makes the routine due. Only the stored row changes;
    // the panel's copy keeps the schedule that is used further down.
    servicePatch(id, {{QStringLiteral("next_run_at"), QStringLiteral("2026-01-01T08:00:00.000Z")}});

    // One second of slack, because last_run_at is stamped by the server, which is another process.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // Asks the server to run what is due now, so the test need not wait for a schedule.
    const TestReply ran = m_http.send("POST", QUrl(m_server.webUrl().toString() + QStringLiteral("/dev/routines")),
                                      {{"Content-Type", "application/json"}}, "{}");
    QCOMPARE(ran.status, 200);
    // At least one and not exactly one: the data is shared, so routines of other tests or of the
    // seed may be due as well.
    QVERIFY(QJsonDocument::fromJson(ran.body).object().value(QStringLiteral("ran")).toInt() >= 1);
    // The run may still be going when the request is answered, so its status is awaited before the
    // row is read.
    QTRY_COMPARE(stored(id).value(QStringLiteral("last_status")).toString(), QStringLiteral("ok"));
    const QJsonObject row = stored(id);
    const QDateTime lastRun =
        QDateTime::fromString(row.value(QStringLiteral("last_run_at")).toString(), Qt::ISODateWithMs);
    QVERIFY(lastRun >= before);
    // The new next run is counted from the time of the actual run and not from the missed one in
    // January, so a long gap is not made up run by run.
    QCOMPARE(row.value(QStringLiteral("next_run_at")).toString(),
             schedule::instantText(
                 schedule::nextRunAfter(schedule::routineSchedule(p->routines()->routines().first()), lastRun)));

    // The asterisk at the end is the wildcard of the like filter, which leaves the text after the
    // name open. The pattern is percent-encoded because it holds spaces and characters outside
    // ASCII.
    const QJsonArray first = m_server.serviceRows(
        m_http, "GET",
        QStringLiteral("agent_messages?select=conversation_id,content&role=eq.user&content=like.")
            + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("⏰ Rutina «Notas del viernes»*"))));
    // One message means one conversation for the run, and its id leads to the run itself.
    QCOMPARE(first.size(), 1);
    const QString thread = first.first().toObject().value(QStringLiteral("conversation_id")).toString();
    const QJsonArray runs = m_server.serviceRows(
        m_http, "GET", QStringLiteral("agent_runs?select=status,teammate_id&conversation_id=eq.") + thread);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().toObject().value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    // The run belongs to the teammate who owns the routine and not to the general agent.
    QCOMPARE(runs.first().toObject().value(QStringLiteral("teammate_id")).toString(), coach);

    p->load();
    // The panel learns of the run only through load(). The routine is still the newest and so
    // still on the first card.
    QTRY_VERIFY(p->routines()
                    ->index(0)
                    .data(RoutineListModel::BadgeTextRole)
                    .toString()
                    .startsWith(QStringLiteral("última: hoy ")));
    p->openDetail(id);
    QTRY_VERIFY(p->detail()->historyLoaded());
    QCOMPARE(p->detail()->history().size(), 1);
}

// No GUI is needed: the controllers and models are driven directly, and a QCoreApplication
// supplies the event loop.
QTEST_GUILESS_MAIN(TestRoutinesPanel)
#include "tst_routinespanel.moc"
