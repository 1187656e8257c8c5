/*
 * Keeps a user's open runs in one school up to date from realtime events and a timed poll, and
 * derives from them which channels are running and how many unseen results each has. start() loads
 * the list, subscribes and arms the poll. Changes to the list pass through setRuns(), which
 * rebuilds the derived data. stop() raises m_generation, so that loads and event callbacks
 * carrying an older number are dropped.
 */
#include "runtracker.h"

#include "tablesclient.h"

#include <QPointer>

#include <exception>

namespace tolvin {

RunTracker::RunTracker(TablesClient& tables, RealtimeSubscriptions& realtime, QObject* parent)
    : QObject(parent)
    , m_tables(tables)
    , m_realtime(realtime)
{
    m_poll.setInterval(m_idleMs);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        Q_EMIT polled();
        m_tasks.add(load(m_generation, true));
    });
}

RunTracker::~RunTracker()
{
    stop();
}

QString RunTracker::channelKeyOf(const AgentRun& run)
{
    return run.teammateId.value_or(kGeneralChannel);
}

void RunTracker::start(const QString& school, const QString& user)
{
    // The subscription is part of the test, so the same school and user can start again after
    // stop().
    if (school == m_school && user == m_user && m_subscription.unsubscribe)
        return;
    stop();
    m_school = school;
    m_user = user;
    if (school.isEmpty() || user.isEmpty())
        return;
    const quint64 generation = m_generation;
    m_tasks.add(load(generation, false));
    QPointer self(this);
    m_subscription = m_realtime.subscribeRuns(
        school, user,
        [self, generation](const AgentRun& run) {
            if (self && self->m_generation == generation)
                self->upsert(run);
        },
        [self, generation](const QString& id) {
            if (self && self->m_generation == generation)
                self->remove(id);
        });
    rearmPoll();
}

void RunTracker::stop()
{
    ++m_generation;
    m_poll.stop();
    if (m_subscription.unsubscribe)
        m_subscription.unsubscribe();
    m_subscription = {};
}

void RunTracker::refresh()
{
    // This load is not a poll, so a running run missing from the answer leaves the list without a
    // runUpdated().
    if (!m_school.isEmpty() && !m_user.isEmpty())
        m_tasks.add(load(m_generation, false));
}

void RunTracker::setIntervals(int busyMs, int idleMs)
{
    m_busyMs = busyMs;
    m_idleMs = idleMs;
    if (m_poll.isActive())
        rearmPoll();
    else
        m_poll.setInterval(m_running.isEmpty() ? m_idleMs : m_busyMs);
}

std::optional<QString> RunTracker::runningRunId(const QString& channelKey) const
{
    for (const AgentRun& run : m_runs) {
        if (run.status == QLatin1String("running") && channelKeyOf(run) == channelKey)
            return run.id;
    }
    return std::nullopt;
}

QCoro::Task<> RunTracker::load(quint64 generation, bool poll)
{
    QPointer self(this);
    const QString school = m_school;
    const QString user = m_user;
    QList<AgentRun> fresh;
    try {
        fresh = co_await m_tables.listOpenRuns(school, user);
    } catch (const std::exception&) {
        co_return; // the next event, tick or refresh repairs the list
    }
    if (!self || generation != m_generation)
        co_return;
    // A poll may be the first to notice an end: with a and b running and only b in the answer, a
    // is announced as "done" before the list becomes just b.
    if (poll) {
        // Compared with the list as it is now, just before the answer replaces it.
        QSet<QString> still;
        for (const AgentRun& run : std::as_const(fresh))
            still.insert(run.id);
        // The loop needs a copy because a slot of runUpdated() may change m_runs; a slot may also
        // stop or delete the tracker, hence the repeated test after the signal.
        const QList<AgentRun> before = m_runs;
        for (const AgentRun& run : before) {
            if (run.status == QLatin1String("running") && !still.contains(run.id)) {
                AgentRun finished = run;
                finished.status = QStringLiteral("done");
                Q_EMIT runUpdated(finished);
                if (!self || generation != m_generation)
                    co_return;
            }
        }
    }
    setRuns(std::move(fresh));
}

void RunTracker::upsert(const AgentRun& run)
{
    QList<AgentRun> runs = m_runs;
    // Removing first keeps one entry per id. A run that is no longer open isn't put back, but
    // runUpdated() still reports it, after the list has changed.
    runs.removeIf([&run](const AgentRun& listed) { return listed.id == run.id; });
    if (run.isOpen())
        runs.prepend(run);
    setRuns(std::move(runs));
    Q_EMIT runUpdated(run);
}

void RunTracker::remove(const QString& id)
{
    QList<AgentRun> runs = m_runs;
    if (runs.removeIf([&id](const AgentRun& listed) { return listed.id == id; }) > 0)
        setRuns(std::move(runs));
}

void RunTracker::setRuns(QList<AgentRun> runs)
{
    m_runs = std::move(runs);
    // This must be read before m_running is cleared, or the change of pace below would go
    // unnoticed.
    const bool wasRunning = !m_running.isEmpty();
    m_running.clear();
    m_unseen.clear();
    for (const AgentRun& run : std::as_const(m_runs)) {
        const QString key = channelKeyOf(run);
        if (run.status == QLatin1String("running"))
            m_running.insert(key);
        else if (!run.seenAt && (run.status == QLatin1String("done") || run.status == QLatin1String("error")))
            ++m_unseen[key];
    }
    // Rearming on each event would restart the countdown every time, and a steady stream of events
    // could keep the poll from firing.
    if (wasRunning != !m_running.isEmpty())
        rearmPoll();
    Q_EMIT changed();
}

void RunTracker::rearmPoll()
{
    m_poll.start(m_running.isEmpty() ? m_idleMs : m_busyMs);
}

} // namespace tolvin
