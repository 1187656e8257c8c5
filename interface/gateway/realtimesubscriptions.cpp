/*
 * Turns realtime row events of two tables into the callbacks the workspace passes in. Each
 * subscribe method builds its bindings, joins a channel through the shared RealtimeClient and
 * returns the channel's name with a function that leaves it. The callbacks are captured by value,
 * so they live as long as the binding that holds them. The client is kept as a plain reference and
 * must be alive for every subscribe call.
 */
#include "realtimesubscriptions.h"

#include "realtimeclient.h"

#include <QPointer>

namespace tolvin {

RealtimeSubscriptions::RealtimeSubscriptions(RealtimeClient& client)
    : m_client(client)
{}

namespace {

// Holds a QPointer rather than the reference, so that a Subscription ended after the client was
// destroyed does nothing instead of calling into freed memory.
std::function<void()> unsubscriber(RealtimeClient& client, int channel)
{
    return [client = QPointer<RealtimeClient>(&client), channel] {
        if (client)
            client->unsubscribe(channel);
    };
}

} // namespace

RealtimeSubscriptions::Subscription
RealtimeSubscriptions::subscribeRuns(const QString& school, const QString& user,
                                     std::function<void(const AgentRun&)> onUpsert,
                                     std::function<void(const QString& runId)> onDelete)
{
    const QString name = QStringLiteral("agent-runs-desktop-") + school;
    RealtimeClient::Binding binding;
    binding.event = QStringLiteral("*");
    binding.table = QStringLiteral("agent_runs");
    binding.filter = QStringLiteral("school_id=eq.") + school;
    binding.callback = [user, onUpsert = std::move(onUpsert), onDelete = std::move(onDelete)](const QJsonObject& data) {
        if (data.value(QStringLiteral("type")).toString() == QLatin1String("DELETE")) {
            const QJsonValue id = data.value(QStringLiteral("old_record")).toObject().value(QStringLiteral("id"));
            // Deletions are passed on without comparing the user, so the receiver must expect ids
            // it does not hold.
            if (id.isString() && onDelete)
                onDelete(id.toString());
            return;
        }
        const QJsonObject row = data.value(QStringLiteral("record")).toObject();
        // Runs of the school's other users are not this user's business.
        if (row.value(QStringLiteral("id")).isString() && row.value(QStringLiteral("user_id")).toString() == user
            && onUpsert)
            onUpsert(AgentRun::fromRow(row));
    };
    const int channel = m_client.subscribe(name, {binding});
    return {name, unsubscriber(m_client, channel)};
}

RealtimeSubscriptions::Subscription
RealtimeSubscriptions::subscribeTeammates(const QString& school, std::function<void(const TeammateChange&)> onChange,
                                          std::function<void()> onSubscribed, std::function<void()> onLost)
{
    // The counter gives each call its own channel name, even for the same school: the third call
    // for "s1" joins "agent-teammates-desktop-s1-3".
    const QString name = QStringLiteral("agent-teammates-desktop-%1-%2").arg(school).arg(++m_teammateChannels);
    auto upsert = [onChange](const QJsonObject& data) {
        const QJsonObject row = data.value(QStringLiteral("record")).toObject();
        // Only an explicit false makes the teammate inactive; a missing or null `is_active` counts
        // as active.
        if (row.value(QStringLiteral("id")).isString() && onChange)
            onChange({TeammateChange::Kind::Upsert, row.value(QStringLiteral("id")).toString(),
                      row.value(QStringLiteral("is_active")) != QJsonValue(false)});
    };
    auto remove = [onChange](const QJsonObject& data) {
        const QJsonValue id = data.value(QStringLiteral("old_record")).toObject().value(QStringLiteral("id"));
        if (id.isString() && onChange)
            onChange({TeammateChange::Kind::Delete, id.toString(), false});
    };
    const QString filter = QStringLiteral("school_id=eq.") + school;
    // The delete binding has no school filter, so ids of other schools' teammates can arrive
    // through it.
    QList<RealtimeClient::Binding> bindings{
        {QStringLiteral("INSERT"), QStringLiteral("agent_teammates"), filter, upsert},
        {QStringLiteral("UPDATE"), QStringLiteral("agent_teammates"), filter, upsert},
        {QStringLiteral("DELETE"), QStringLiteral("agent_teammates"), QString(), remove}};
    // CLOSED matches neither branch, so it triggers no callback.
    const int channel = m_client.subscribe(name, bindings, [onSubscribed, onLost](const QString& status) {
        if (status == QLatin1String("SUBSCRIBED") && onSubscribed)
            onSubscribed();
        else if (status == QLatin1String("CHANNEL_ERROR") && onLost)
            onLost();
    });
    return {name, unsubscriber(m_client, channel)};
}

} // namespace tolvin
