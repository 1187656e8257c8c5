/*
 * Maps JSON rows to plain structs and decides whether a run still counts as open. The fromRow
 * functions never fail: a column that is missing, null or of another type becomes an empty value,
 * none or a default, so a caller that needs an id must check it. For nullable columns the optional
 * helpers keep null apart from an empty text or a zero.
 */
#include "records.h"

namespace tolvin {

std::optional<QString> optionalText(const QJsonValue& value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Null gives none while 0 stays 0. One with a fraction, such as 2.5, gives 0, because toInt()
// falls back to its default for numbers that are not whole.
std::optional<int> optionalInt(const QJsonValue& value)
{
    return value.isDouble() ? std::optional<int>(value.toInt()) : std::nullopt;
}

bool AgentRun::isOpen() const
{
    // A finished run stays open until it is seen: "done" without seenAt is open, "done" with it is
    // not, and "cancelled" never is. TablesClient::listOpenRuns puts the same rule in its filter,
    // so the two must change together.
    return status == QLatin1String("running")
           || ((status == QLatin1String("done") || status == QLatin1String("error")) && !seenAt);
}

AgentRun AgentRun::fromRow(const QJsonObject& row)
{
    AgentRun run;
    run.id = row.value(QStringLiteral("id")).toString();
    run.conversationId = row.value(QStringLiteral("conversation_id")).toString();
    run.teammateId = optionalText(row.value(QStringLiteral("teammate_id")));
    run.status = row.value(QStringLiteral("status")).toString();
    run.partialText = row.value(QStringLiteral("partial_text")).toString();
    run.steps = row.value(QStringLiteral("steps")).toArray();
    run.assistantMessageId = optionalText(row.value(QStringLiteral("assistant_message_id")));
    run.updatedAt = row.value(QStringLiteral("updated_at")).toString();
    run.seenAt = optionalText(row.value(QStringLiteral("seen_at")));
    return run;
}

Routine Routine::fromRow(const QJsonObject& row)
{
    Routine routine;
    routine.id = row.value(QStringLiteral("id")).toString();
    routine.teammateId = optionalText(row.value(QStringLiteral("teammate_id")));
    routine.name = row.value(QStringLiteral("name")).toString();
    routine.instruction = row.value(QStringLiteral("instruction")).toString();
    routine.scheduleKind = row.value(QStringLiteral("schedule_kind")).toString();
    routine.atTime = optionalText(row.value(QStringLiteral("at_time")));
    routine.weekday = optionalInt(row.value(QStringLiteral("weekday")));
    routine.timezone = row.value(QStringLiteral("timezone")).toString();
    routine.everyMinutes = optionalInt(row.value(QStringLiteral("every_minutes")));
    routine.windowStart = optionalText(row.value(QStringLiteral("window_start")));
    routine.windowEnd = optionalText(row.value(QStringLiteral("window_end")));
    routine.monthDay = optionalInt(row.value(QStringLiteral("month_day")));
    // Active unless the row says false: the default covers a missing or null column.
    routine.isActive = row.value(QStringLiteral("is_active")).toBool(true);
    routine.nextRunAt = optionalText(row.value(QStringLiteral("next_run_at")));
    routine.lastRunAt = optionalText(row.value(QStringLiteral("last_run_at")));
    routine.lastStatus = optionalText(row.value(QStringLiteral("last_status")));
    return routine;
}

} // namespace tolvin
