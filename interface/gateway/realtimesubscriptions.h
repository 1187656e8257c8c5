#pragma once

#include "records.h"

#include <QString>

#include <functional>

namespace tolvin {

class RealtimeClient;

// What the teammate feed tells: that a teammate was created or changed (and whether it is still
// active), or that one was deleted. The roster is always re-read; rows are never applied.
struct TeammateChange {
    enum class Kind { Upsert, Delete };
    Kind kind = Kind::Upsert;
    QString id;
    bool active = true;
};

// The two live feeds the workspace follows: the acting user's runs, and the school's teammates.
// One per interface: the teammate channels are numbered for its whole lifetime.
class RealtimeSubscriptions
{
public:
    struct Subscription {
        QString channel;
        std::function<void()> unsubscribe;
    };

    explicit RealtimeSubscriptions(RealtimeClient& client);

    Subscription subscribeRuns(const QString& school, const QString& user,
                               std::function<void(const AgentRun&)> onUpsert,
                               std::function<void(const QString& runId)> onDelete);
    // `onLost`: the channel dropped (the connection went, or a join was refused).
    Subscription subscribeTeammates(const QString& school, std::function<void(const TeammateChange&)> onChange,
                                    std::function<void()> onSubscribed, std::function<void()> onLost = {});

private:
    RealtimeClient& m_client;
    int m_teammateChannels = 0;
};

} // namespace tolvin
