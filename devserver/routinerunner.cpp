/*
 * Starts routines and answers them in two stages, driven by a minute timer or by an HTTP request.
 * The first stage, run(), writes a conversation, its opening message and a running run, moves the
 * routine to its next time and sets a single-shot timer. The second stage, answer(), fires from
 * that timer, writes the scripted reply and closes the run and the routine's status. Each row
 * written is also published to the change feed, so that connected clients follow along. Between
 * the stages only ids and a copy of the routine are kept, so the second stage reads the routine
 * again before it updates it.
 */
#include "routinerunner.h"

#include "changefeed.h"
#include "chatscript.h"
#include "database.h"
#include "httpserver.h"
#include "schedule.h"
#include "spanishtime.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSqlQuery>

namespace tolvin::devserver {

// The interval is set here, but the clock stands still until start() is called. Requests through
// handle() work without it.
RoutineRunner::RoutineRunner(Database& db, ChangeFeed& feed, int answerDelayMs, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_feed(feed)
    , m_answerDelayMs(answerDelayMs)
{
    m_clock.setInterval(60 * 1000);
    connect(&m_clock, &QTimer::timeout, this, [this] { runDue(); });
}

// The first tick comes one minute later; nothing that is already due runs at this moment.
void RoutineRunner::start()
{
    m_clock.start();
}

void RoutineRunner::publish(const QString& table, const QString& type, const QJsonObject& row, const QJsonObject& old)
{
    m_feed.publish({table, type, row, old, Database::now()});
}

// Gives an empty object both when the query fails and when no such routine exists, and callers
// test for that. The schema must list agent_routines, since the table pointer is used unchecked.
QJsonObject RoutineRunner::routineRow(const QString& id)
{
    std::optional<QSqlQuery> row = m_db.exec(QStringLiteral("SELECT * FROM agent_routines WHERE id = ?"), {id});
    if (!row || !row->next())
        return {};
    return Database::rowToJson(*m_db.schema().table(QStringLiteral("agent_routines")), *row);
}

int RoutineRunner::runDue()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Ids are collected first and run afterwards, so the query is finished with before run()
    // starts to write to the table it reads.
    QStringList due;
    if (std::optional<QSqlQuery> rows =
            m_db.exec(QStringLiteral("SELECT id, next_run_at FROM agent_routines WHERE is_active = 1"), {})) {
        while (rows->next()) {
            const QDateTime next = spanishtime::parseInstant(rows->value(1).toString());
            // A time that does not parse is never due. The comparison includes equality: a routine
            // set for 09:00:00 starts on a tick at exactly 09:00:00 or on the first one after it.
            if (next.isValid() && next <= now)
                due.append(rows->value(0).toString());
        }
    }
    for (const QString& id : due) {
        // The row is read afresh for each id, so one that has gone since the query is passed over.
        const QJsonObject routine = routineRow(id);
        if (!routine.isEmpty())
            run(routine);
    }
    return int(due.size());
}

void RoutineRunner::handle(HttpExchange& exchange)
{
    if (exchange.request().method != "POST") {
        exchange.respond(HttpResponse::json(405, QJsonObject{{QStringLiteral("error"), QStringLiteral("Solo POST")}}));
        return;
    }
    // A body that is empty, malformed or not an object yields no id here, and the request then
    // means the same as {}: run what is due.
    const QJsonValue id = QJsonDocument::fromJson(exchange.request().body).object().value(QStringLiteral("id"));
    int ran = 0;
    if (id.isString()) {
        // A routine named by id runs whether or not it is active or due.
        const QJsonObject routine = routineRow(id.toString());
        if (routine.isEmpty()) {
            exchange.respond(HttpResponse::json(
                404, QJsonObject{{QStringLiteral("error"), QStringLiteral("No existe esa rutina")}}));
            return;
        }
        run(routine);
        ran = 1;
    } else {
        ran = runDue();
    }
    exchange.respond(HttpResponse::json(200, QJsonObject{{QStringLiteral("ran"), ran}}));
}

// Opens the routine's conversation and sets off its answer. The rows are written in order of
// dependence: the message and the run both need the conversation's id, and answer() needs the
// run's.
void RoutineRunner::run(const QJsonObject& routine)
{
    const QString school = routine.value(QStringLiteral("school_id")).toString();
    const QJsonValue teammate = routine.value(QStringLiteral("teammate_id"));
    const QString name = routine.value(QStringLiteral("name")).toString();
    // Routines belong to the school: their conversations are its owner's, whose id is the school's.
    const std::optional<QJsonObject> conversation =
        m_db.insertRow(QStringLiteral("agent_conversations"), {{QStringLiteral("school_id"), school},
                                                               {QStringLiteral("user_id"), school},
                                                               {QStringLiteral("teammate_id"), teammate},
                                                               {QStringLiteral("title"), QStringLiteral("⏰ ") + name}});
    // Leaving here keeps next_run_at as it was, so the routine is still due and the next tick
    // tries again.
    if (!conversation)
        return;
    publish(QStringLiteral("agent_conversations"), QStringLiteral("INSERT"), *conversation);
    const QString conversationId = conversation->value(QStringLiteral("id")).toString();
    // The two-argument arg() fills both places in one pass, so a "%2" inside a routine's name
    // stays plain text.
    if (const std::optional<QJsonObject> message = m_db.insertRow(
            QStringLiteral("agent_messages"),
            {{QStringLiteral("school_id"), school},
             {QStringLiteral("conversation_id"), conversationId},
             {QStringLiteral("role"), QStringLiteral("user")},
             {QStringLiteral("content"),
              QStringLiteral("⏰ Rutina «%1»: %2").arg(name, routine.value(QStringLiteral("instruction")).toString())}}))
        publish(QStringLiteral("agent_messages"), QStringLiteral("INSERT"), *message);
    const std::optional<QJsonObject> run =
        m_db.insertRow(QStringLiteral("agent_runs"), {{QStringLiteral("school_id"), school},
                                                      {QStringLiteral("user_id"), school},
                                                      {QStringLiteral("conversation_id"), conversationId},
                                                      {QStringLiteral("teammate_id"), teammate},
                                                      {QStringLiteral("status"), QStringLiteral("running")}});
    if (run)
        publish(QStringLiteral("agent_runs"), QStringLiteral("INSERT"), *run);

    // The next run moves on at once, by the schedule read as the client reads it, so that a tick
    // during the answer does not start it again.
    const QString now = Database::now();
    // Counted from the same instant that is stored as last_run_at, not from the time the routine
    // was due. A routine that starts late therefore moves to a time after now and does not catch
    // up on missed ones.
    const QDateTime next =
        schedule::nextRunAfter(schedule::routineSchedule(Routine::fromRow(routine)), spanishtime::parseInstant(now));
    const QString id = routine.value(QStringLiteral("id")).toString();
    if (const std::optional<QJsonObject> updated =
            m_db.updateRow(QStringLiteral("agent_routines"), id,
                           {{QStringLiteral("last_run_at"), now},
                            {QStringLiteral("last_status"), QStringLiteral("running")},
                            {QStringLiteral("next_run_at"), schedule::instantText(next)},
                            {QStringLiteral("updated_at"), now}}))
        publish(QStringLiteral("agent_routines"), QStringLiteral("UPDATE"), *updated, routine);

    // An empty id tells answer() that no run was stored and there is none to close.
    const QString runId = run ? run->value(QStringLiteral("id")).toString() : QString();
    // The lambda holds copies, because run() has returned by the time it fires; even a delay of 0
    // waits for the event loop. With this as context, the call is dropped if the runner is
    // destroyed first.
    QTimer::singleShot(m_answerDelayMs, this,
                       [this, routine, conversationId, runId] { answer(routine, conversationId, runId); });
}

void RoutineRunner::answer(const QJsonObject& routine, const QString& conversationId, const QString& runId)
{
    const QString school = routine.value(QStringLiteral("school_id")).toString();
    // Stays as constructed when the routine has no teammate or the teammate's row is not found.
    Channel channel;
    if (routine.value(QStringLiteral("teammate_id")).isString()) {
        std::optional<QSqlQuery> row =
            m_db.exec(QStringLiteral("SELECT id, name, role, description, color FROM agent_teammates WHERE id = ?"),
                      {routine.value(QStringLiteral("teammate_id")).toString()});
        if (row && row->next())
            channel = channelFrom(*row);
    }
    ScriptedAnswer scripted = scriptedAnswer({m_db, routine.value(QStringLiteral("instruction")).toString().toLower(),
                                              school, m_cdnBase.toString(), channel});
    // Nothing waits for approval in a routine's own conversation.
    if (scripted.proposes)
        scripted.script.text = scripted.script.text.arg(QStringLiteral("Lo dejo preparado para que lo revises."));
    const std::optional<QJsonObject> message =
        m_db.insertRow(QStringLiteral("agent_messages"), {{QStringLiteral("school_id"), school},
                                                          {QStringLiteral("conversation_id"), conversationId},
                                                          {QStringLiteral("role"), QStringLiteral("assistant")},
                                                          {QStringLiteral("content"), scripted.script.text}});
    if (message)
        publish(QStringLiteral("agent_messages"), QStringLiteral("INSERT"), *message);
    if (!runId.isEmpty()) {
        QJsonObject done{{QStringLiteral("status"), QStringLiteral("done")},
                         {QStringLiteral("updated_at"), Database::now()}};
        // The run is closed even if the message could not be stored; it then has no message id to
        // point to.
        if (message)
            done.insert(QStringLiteral("assistant_message_id"), message->value(QStringLiteral("id")));
        if (const std::optional<QJsonObject> run = m_db.updateRow(QStringLiteral("agent_runs"), runId, done))
            publish(QStringLiteral("agent_runs"), QStringLiteral("UPDATE"), *run, *run);
    }
    const QString id = routine.value(QStringLiteral("id")).toString();
    // The routine may have been edited during the delay, so the copy from run() could be stale.
    // The fresh row is the old side of the published change, and the update touches just the
    // status and its stamp, leaving a schedule edited meanwhile as it is.
    const QJsonObject before = routineRow(id);
    if (before.isEmpty())
        return; // deleted while it ran
    if (const std::optional<QJsonObject> updated = m_db.updateRow(
            QStringLiteral("agent_routines"), id,
            {{QStringLiteral("last_status"), QStringLiteral("ok")}, {QStringLiteral("updated_at"), Database::now()}}))
        publish(QStringLiteral("agent_routines"), QStringLiteral("UPDATE"), *updated, before);
}

} // namespace tolvin::devserver
