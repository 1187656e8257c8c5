// Routines, settings, school data and search.

#include "backendclient.h"
#include "restquery.h"
#include "tablesclient.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QJsonArray>

namespace tolvin {

namespace {

// Reads and writes a school's routines and delegation levels, reads its credits, modules, time
// zone, connections and setup counts, and searches messages, routines and actions. Each request is
// a RestQuery tied to the school, by a school_id filter or by a school_id in the written row, and
// its JSON answer is turned into plain values here. A BackendError either travels on to the caller
// or is caught and answered with an empty, absent or default value. The state shared between calls
// is m_delegationBusy, which together with the delegationWritten signal queues delegation writes
// per school.
QString now()
{
    // The Z in the format is literal text, so the time has to be taken in UTC for the string to be
    // true, as in 2024-03-01T09:05:07.042Z.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace

// Without a teammateId this lists the routines that belong to no teammate, not the routines of all
// of them.
QCoro::Task<QList<Routine>> TablesClient::listRoutines(QString school, std::optional<QString> teammateId)
{
    RestQuery query = RestQuery::from(QStringLiteral("agent_routines"));
    query.select(kRoutineColumns).eq(QStringLiteral("school_id"), school);
    // Null needs its own filter because an equality test never matches a null column.
    if (teammateId)
        query.eq(QStringLiteral("teammate_id"), *teammateId);
    else
        query.isNull(QStringLiteral("teammate_id"));
    query.order(QStringLiteral("created_at"), false);
    const QJsonArray found = co_await rows(query);
    QList<Routine> routines;
    for (const QJsonValue& row : found)
        routines.append(Routine::fromRow(row.toObject()));
    co_return routines;
}

// Copies named columns from the draft, so other keys in it are ignored and a school_id there
// cannot replace the argument. A BackendError gives none. The created row is read back with
// kRoutineColumns, so the caller gets the same fields as from listRoutines.
QCoro::Task<std::optional<Routine>> TablesClient::createRoutine(QString school, QJsonObject draft)
{
    QJsonObject row{{QStringLiteral("school_id"), school}};
    for (const char* column :
         {"teammate_id", "name", "instruction", "schedule_kind", "at_time", "weekday", "timezone", "next_run_at"})
        row.insert(QLatin1String(column), draft.value(QLatin1String(column)));
    // These four are written as an explicit null when the draft lacks them. The conversion comes
    // before the insert because QJsonObject::insert drops a key whose value is undefined. A draft
    // without month_day thus still sends month_day as null.
    for (const char* column : {"every_minutes", "window_start", "window_end", "month_day"}) {
        const QJsonValue value = draft.value(QLatin1String(column));
        row.insert(QLatin1String(column), value.isUndefined() ? QJsonValue() : value);
    }
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it.value().isUndefined())
            it.value() = QJsonValue();
    }
    try {
        RestQuery insert = RestQuery::from(QStringLiteral("agent_routines"));
        insert.insert(row).returning(kRoutineColumns).single();
        const QJsonValue created = co_await one(insert);
        co_return Routine::fromRow(created.toObject());
    } catch (const BackendError&) {
        co_return std::nullopt;
    }
}

// The patch decides which columns change, except updated_at, which is replaced by the current time
// even if the patch carries one. The result of the request is not looked at, so the caller does
// not learn whether a routine matched.
QCoro::Task<> TablesClient::updateRoutine(QString school, QString routineId, QJsonObject patch)
{
    patch.insert(QStringLiteral("updated_at"), now());
    RestQuery query = RestQuery::from(QStringLiteral("agent_routines"));
    // Both filters must hold: the id picks the routine and school_id keeps the change inside the
    // given school.
    query.update(patch).eq(QStringLiteral("id"), routineId).eq(QStringLiteral("school_id"), school);
    co_await m_backend.execute(query);
}

QCoro::Task<> TablesClient::deleteRoutine(QString school, QString routineId)
{
    RestQuery query = RestQuery::from(QStringLiteral("agent_routines"));
    query.remove().eq(QStringLiteral("id"), routineId).eq(QStringLiteral("school_id"), school);
    co_await m_backend.execute(query);
}

// Runs are found through the messages that announce them, by the routine's name and not by its id.
// Messages written under an earlier name are therefore not found after a rename. The newest come
// first, at most count of them.
QCoro::Task<QList<RoutineRunEntry>> TablesClient::listRoutineRuns(QString school, QString routineName, int count)
{
    QList<RoutineRunEntry> entries;
    try {
        RestQuery query = RestQuery::from(QStringLiteral("agent_messages"));
        // The pattern has no leading %, so the announcement must open the message, and its final %
        // lets any text follow the name. For a routine called Lunes it is ⏰ Rutina «Lunes»%. The
        // closing » keeps a longer name such as Lunes tarde from matching.
        query.select(QStringLiteral("content, created_at"))
            .eq(QStringLiteral("school_id"), school)
            .eq(QStringLiteral("role"), QStringLiteral("user"))
            .like(QStringLiteral("content"),
                  QStringLiteral("⏰ Rutina «") + RestQuery::escapeLike(routineName) + QStringLiteral("»%"))
            .order(QStringLiteral("created_at"), false)
            .limit(count);
        const QJsonArray found = co_await rows(query);
        for (const QJsonValue& value : found) {
            const QJsonObject row = value.toObject();
            entries.append(
                {row.value(QStringLiteral("created_at")).toString(), row.value(QStringLiteral("content")).toString()});
        }
    } catch (const BackendError&) {
        entries.clear();
    }
    co_return entries;
}

// Settings, credits and school data

QCoro::Task<QJsonObject> TablesClient::getDelegation(QString school)
{
    try {
        RestQuery query = RestQuery::from(QStringLiteral("agent_settings"));
        query.select(QStringLiteral("delegation")).eq(QStringLiteral("school_id"), school).maybeSingle();
        const QJsonValue row = co_await one(query);
        // Each step turns a missing or null value into an empty object, so a school without a
        // settings row answers {} just as a failed read does.
        co_return row.toObject().value(QStringLiteral("delegation")).toObject();
    } catch (const BackendError&) {
        co_return QJsonObject();
    }
}

// Changes one domain in a map that is stored whole: read the map, set the entry, write everything
// back. Two overlapping calls for one school would both start from the old map and the later write
// would lose the earlier change, hence the queue. Writes for different schools do not wait for
// each other.
QCoro::Task<> TablesClient::setDelegation(QString school, QString domain, QString level)
{
    // One write per school at a time: a quick second change must read the first one's result.
    while (m_delegationBusy.contains(school))
        co_await qCoro(this, &TablesClient::delegationWritten);
    m_delegationBusy.insert(school);
    try {
        RestQuery read = RestQuery::from(QStringLiteral("agent_settings"));
        read.select(QStringLiteral("delegation")).eq(QStringLiteral("school_id"), school).maybeSingle();
        // No row or a null column gives an empty map, and the upsert then creates the row with
        // this one entry. A failed read raises instead, so it never leads to a write that would
        // wipe the stored levels.
        QJsonObject map = (co_await one(read)).toObject().value(QStringLiteral("delegation")).toObject();
        map.insert(domain, level);
        RestQuery write = RestQuery::from(QStringLiteral("agent_settings"));
        // The second argument names school_id as the conflict column, so an existing row of the
        // school is updated rather than a second one added.
        write.upsert(QJsonObject{{QStringLiteral("school_id"), school},
                                 {QStringLiteral("delegation"), map},
                                 {QStringLiteral("updated_at"), now()}},
                     QStringLiteral("school_id"));
        co_await m_backend.execute(write);
    } catch (...) {
        m_delegationBusy.remove(school);
        Q_EMIT delegationWritten(school);
        throw;
    }
    // The school is removed before the signal goes out, because a waiter may resume inside the
    // emit. If it still found the school busy it would wait for another signal that might never
    // come.
    m_delegationBusy.remove(school);
    Q_EMIT delegationWritten(school);
}

// None means that the read failed. A school without a row gets a real balance instead, so the
// caller can tell the two apart.
QCoro::Task<std::optional<CreditBalance>> TablesClient::getCredits(QString school)
{
    try {
        RestQuery query = RestQuery::from(QStringLiteral("agent_credits"));
        query.select(QStringLiteral("balance, total_consumed")).eq(QStringLiteral("school_id"), school).maybeSingle();
        const QJsonValue row = co_await one(query);
        if (!row.isObject())
            co_return CreditBalance{200, 0}; // a school without a row starts with 200 credits
        const QJsonObject credits = row.toObject();
        // A null or non-numeric column reads as 0.
        co_return CreditBalance{credits.value(QStringLiteral("balance")).toDouble(0),
                                credits.value(QStringLiteral("total_consumed")).toDouble(0)};
    } catch (const BackendError&) {
        co_return std::nullopt;
    }
}

// Picks the zone named by the most rows and, on a tie, the one met first. Rows with Paris, Madrid,
// Madrid give Madrid by 2 to 1, while Paris, Madrid give Paris. Blank or missing zones do not
// count, and if no row names one the default is returned.
QString TablesClient::mostFrequentZone(const QJsonArray& rows)
{
    QHash<QString, int> counts;
    // Needed next to the counts because QHash has no defined iteration order, which would make
    // ties come out at random.
    QStringList order; // first met, newest first
    for (const QJsonValue& value : rows) {
        const QString zone = value.toObject().value(QStringLiteral("timezone")).toString().trimmed();
        if (zone.isEmpty())
            continue;
        if (!counts.contains(zone))
            order.append(zone);
        ++counts[zone];
    }
    QString best;
    for (const QString& zone : order) {
        // The strict comparison keeps the earlier zone on a tie. An empty best can only mean that
        // nothing is chosen yet, since blank zones were skipped above.
        if (best.isEmpty() || counts.value(zone) > counts.value(best))
            best = zone;
    }
    return best.isEmpty() ? kDefaultTimezone : best;
}

// The zone is voted for by the 200 newest event series. As they arrive newest first, a tie goes to
// the zone used most recently.
QCoro::Task<QString> TablesClient::resolveSchoolTimezone(QString school)
{
    try {
        RestQuery query = RestQuery::from(QStringLiteral("event_series"));
        query.select(QStringLiteral("timezone"))
            .eq(QStringLiteral("school_id"), school)
            .order(QStringLiteral("created_at"), false)
            .limit(200);
        const QJsonArray found = co_await rows(query);
        co_return mostFrequentZone(found);
    } catch (const BackendError&) {
        co_return kDefaultTimezone;
    }
}

// None covers both a failed read and a school without a settings row. Otherwise the object holds
// the columns listed in kModuleColumns, with the values as stored.
QCoro::Task<std::optional<QJsonObject>> TablesClient::getSchoolModules(QString school)
{
    try {
        RestQuery query = RestQuery::from(QStringLiteral("school_settings"));
        query.select(kModuleColumns.join(QLatin1Char(','))).eq(QStringLiteral("school_id"), school).maybeSingle();
        const QJsonValue row = co_await one(query);
        if (!row.isObject())
            co_return std::nullopt;
        co_return row.toObject();
    } catch (const BackendError&) {
        co_return std::nullopt;
    }
}

// Merges three tables into one list, in the order social, integrations, Stripe. A table that fails
// is skipped, and none is returned only when all three fail. Two failures and one empty table
// therefore give an empty list, not none.
QCoro::Task<std::optional<QList<FieldRow>>> TablesClient::listConnections(QString school)
{
    RestQuery social = RestQuery::from(QStringLiteral("social_connections"));
    social.select(QStringLiteral("*")).eq(QStringLiteral("school_id"), school);
    RestQuery integrations = RestQuery::from(QStringLiteral("school_integrations"));
    integrations.select(QStringLiteral("*")).eq(QStringLiteral("school_id"), school);
    RestQuery stripe = RestQuery::from(QStringLiteral("school_stripe_config"));
    stripe.select(QStringLiteral("stripe_account_id, stripe_charges_enabled"))
        .eq(QStringLiteral("school_id"), school)
        .eqBool(QStringLiteral("stripe_charges_enabled"), true);

    // The three reads go out together.
    QCoro::Task<QList<FieldRow>> reads[] = {orderedRows(social), orderedRows(integrations), orderedRows(stripe)};
    QList<FieldRow> all;
    int failures = 0;
    for (int i = 0; i < 3; ++i) {
        // The try stands inside the loop so that one failing table does not stop the others from
        // being collected.
        try {
            QList<FieldRow> found = co_await std::move(reads[i]);
            for (FieldRow& row : found) {
                // Index 2 is the Stripe read. Its query selects no provider column, so the field
                // is added here.
                if (i == 2)
                    row.append({QStringLiteral("provider"), QStringLiteral("stripe")});
                all.append(std::move(row));
            }
        } catch (const BackendError&) {
            ++failures;
        }
    }
    if (failures == 3)
        co_return std::nullopt;
    co_return all;
}

// The table is the caller's choice but must have a school_id column to filter on. An answer
// without a count is taken as 0, while a failed request raises.
QCoro::Task<qint64> TablesClient::countSchoolRows(QString table, QString school)
{
    RestQuery query = RestQuery::from(table);
    query.select(QStringLiteral("*")).eq(QStringLiteral("school_id"), school).countOnly();
    const RestResult result = co_await m_backend.execute(query);
    co_return result.count.value_or(0);
}

// The four counts are started together and then collected one by one. If one raises, the whole
// call raises, so a partly filled result is never returned.
QCoro::Task<SetupCounts> TablesClient::loadSetupCounts(QString school)
{
    QCoro::Task<qint64> counts[] = {countSchoolRows(QStringLiteral("student_school"), school),
                                    countSchoolRows(QStringLiteral("teacher"), school),
                                    countSchoolRows(QStringLiteral("event_series"), school),
                                    countSchoolRows(QStringLiteral("collections"), school)};
    SetupCounts result;
    result.students = co_await std::move(counts[0]);
    result.teachers = co_await std::move(counts[1]);
    result.schedules = co_await std::move(counts[2]);
    result.collections = co_await std::move(counts[3]);
    co_return result;
}

// Search

QCoro::Task<QList<MessageHit>> TablesClient::searchMessages(QString school, QString user, QString query)
{
    const QString text = query.trimmed();
    QList<MessageHit> hits;
    if (text.isEmpty())
        co_return hits;
    RestQuery search = RestQuery::from(QStringLiteral("agent_messages"));
    // The !inner join is what lets the filter on agent_conversations.user_id drop messages. With a
    // plain embed, messages of other users would remain and merely lack the embedded conversation.
    search.select(QStringLiteral("id, conversation_id, role, content, created_at, agent_conversations!inner(user_id)"))
        .eq(QStringLiteral("school_id"), school)
        .eq(QStringLiteral("agent_conversations.user_id"), user)
        .in(QStringLiteral("role"), {QStringLiteral("user"), QStringLiteral("assistant")})
        .ilike(QStringLiteral("content"), QLatin1Char('%') + RestQuery::escapeLike(text) + QLatin1Char('%'))
        .order(QStringLiteral("created_at"), false)
        .limit(20);
    const QJsonArray found = co_await rows(search);
    QStringList conversations;
    for (const QJsonValue& value : found) {
        const QJsonObject row = value.toObject();
        hits.append({row.value(QStringLiteral("id")).toString(),
                     row.value(QStringLiteral("conversation_id")).toString(),
                     row.value(QStringLiteral("role")).toString(), row.value(QStringLiteral("content")).toString(),
                     row.value(QStringLiteral("created_at")).toString(), std::nullopt});
        conversations.append(hits.last().conversationId);
    }
    // Several hits often share a conversation, so each id is asked for once.
    conversations.removeDuplicates();
    const QHash<QString, std::optional<QString>> teammates = co_await mapConversationTeammates(school, conversations);
    // The lookup does not raise on failure, and a conversation missing from its answer gives none,
    // so a hit is kept even when its teammate is unknown.
    for (MessageHit& hit : hits)
        hit.teammateId = teammates.value(hit.conversationId);
    co_return hits;
}

QCoro::Task<QList<RoutineHit>> TablesClient::searchRoutines(QString school, QString query)
{
    // This text goes inside an or filter, where commas and parentheses are syntax, so it is
    // cleaned differently from the single-column searches.
    const QString cleaned = RestQuery::cleanOrFilter(query.trimmed());
    RestQuery search = RestQuery::from(QStringLiteral("agent_routines"));
    search.select(QStringLiteral("id, name, instruction, teammate_id, is_active, next_run_at"))
        .eq(QStringLiteral("school_id"), school);
    // A query of piano becomes name.ilike.%piano%,instruction.ilike.%piano%, so a match in either
    // column is enough. If nothing is left after cleaning, the filter is omitted and the newest 20
    // routines are listed, inactive ones included.
    if (!cleaned.isEmpty())
        search.orFilter(QStringLiteral("name.ilike.%") + cleaned + QStringLiteral("%,instruction.ilike.%") + cleaned
                        + QStringLiteral("%"));
    search.order(QStringLiteral("created_at"), false).limit(20);
    const QJsonArray found = co_await rows(search);
    QList<RoutineHit> hits;
    for (const QJsonValue& value : found) {
        const QJsonObject row = value.toObject();
        hits.append({row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("name")).toString(),
                     row.value(QStringLiteral("instruction")).toString(),
                     optionalText(row.value(QStringLiteral("teammate_id"))),
                     row.value(QStringLiteral("is_active")).toBool(false),
                     optionalText(row.value(QStringLiteral("next_run_at")))});
    }
    co_return hits;
}

// Matches the title alone and covers the whole school, not one user. A blank query lists the
// newest 20 actions.
QCoro::Task<QList<ActionHit>> TablesClient::searchActions(QString school, QString query)
{
    const QString text = query.trimmed();
    RestQuery search = RestQuery::from(QStringLiteral("agent_actions"));
    search.select(QStringLiteral("id, title, status, domain, conversation_id, created_at"))
        .eq(QStringLiteral("school_id"), school);
    if (!text.isEmpty())
        search.ilike(QStringLiteral("title"), QLatin1Char('%') + RestQuery::escapeLike(text) + QLatin1Char('%'));
    search.order(QStringLiteral("created_at"), false).limit(20);
    const QJsonArray found = co_await rows(search);
    QList<ActionHit> hits;
    QStringList conversations;
    for (const QJsonValue& value : found) {
        const QJsonObject row = value.toObject();
        hits.append({row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("title")).toString(),
                     row.value(QStringLiteral("status")).toString(), row.value(QStringLiteral("domain")).toString(),
                     optionalText(row.value(QStringLiteral("conversation_id"))),
                     row.value(QStringLiteral("created_at")).toString(), std::nullopt});
        // An action may have no conversation. It then takes no part in the lookup and keeps an
        // absent teammate.
        if (hits.last().conversationId)
            conversations.append(*hits.last().conversationId);
    }
    conversations.removeDuplicates();
    const QHash<QString, std::optional<QString>> teammates = co_await mapConversationTeammates(school, conversations);
    for (ActionHit& hit : hits) {
        if (hit.conversationId)
            hit.teammateId = teammates.value(*hit.conversationId);
    }
    co_return hits;
}

} // namespace tolvin
