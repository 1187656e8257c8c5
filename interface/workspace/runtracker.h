#pragma once

#include "realtimesubscriptions.h"
#include "records.h"
#include "runningtasks.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <optional>

namespace tolvin {

class TablesClient;

// The acting user's runs that are in progress or finished and not yet seen, newest first: from a
// first read, the realtime run feed and a polling timer (fast while something runs). Lives on the
// GUI thread; empty and idle until started with a school and a user.
class RunTracker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kBusyPollMs = 2500;
    static constexpr int kIdlePollMs = 20000;

    RunTracker(TablesClient& tables, RealtimeSubscriptions& realtime, QObject* parent = nullptr);
    ~RunTracker() override;

    // Reads, subscribes and polls for these ids; restarts all three when they change.
    void start(const QString& school, const QString& user);
    void stop();
    // Reads the list again, without reporting updates.
    void refresh();

    [[nodiscard]] const QList<AgentRun>& runs() const { return m_runs; }
    [[nodiscard]] bool running(const QString& channelKey) const { return m_running.contains(channelKey); }
    [[nodiscard]] const QSet<QString>& runningKeys() const { return m_running; }
    [[nodiscard]] const QHash<QString, int>& unseenByKey() const { return m_unseen; }
    [[nodiscard]] int unseen(const QString& channelKey) const { return m_unseen.value(channelKey); }
    // The first listed run of the channel that is running.
    [[nodiscard]] std::optional<QString> runningRunId(const QString& channelKey) const;
    [[nodiscard]] int pollInterval() const { return m_poll.interval(); }
    [[nodiscard]] bool idle() const { return m_tasks.idle(); }

    // Quicker timers for tests.
    void setIntervals(int busyMs, int idleMs);

    [[nodiscard]] static QString channelKeyOf(const AgentRun& run);

Q_SIGNALS:
    // The list, and with it the derived values, changed.
    void changed();
    // A run was announced by the feed (relevant or not), or vanished from a poll while running
    // (then reported as "done").
    void runUpdated(const tolvin::AgentRun& run);
    // A poll went out; for tests.
    void polled();

private:
    QCoro::Task<> load(quint64 generation, bool poll);
    void setRuns(QList<AgentRun> runs);
    void upsert(const AgentRun& run);
    void remove(const QString& id);
    void rearmPoll();

    TablesClient& m_tables;
    RealtimeSubscriptions& m_realtime;
    QString m_school;
    QString m_user;
    quint64 m_generation = 0;
    RealtimeSubscriptions::Subscription m_subscription;
    QList<AgentRun> m_runs;
    QSet<QString> m_running;
    QHash<QString, int> m_unseen;
    int m_busyMs = kBusyPollMs;
    int m_idleMs = kIdlePollMs;
    QTimer m_poll;
    RunningTasks m_tasks;
};

} // namespace tolvin
