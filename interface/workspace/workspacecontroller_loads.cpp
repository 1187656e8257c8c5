// The workspace's reads (roster, credits, time zone, templates, set-up counts, the update check)
// and what follows the runs (completion notices, seen marks, the dock badge).
#include "workspacecontroller.h"

#include "desktopbridge.h"
#include "sessionstore.h"
#include "sidebarrules.h"
#include "tablesclient.h"
#include "webapiclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <exception>
#include <utility>

namespace tolvin {

// Loads.

QCoro::Task<> WorkspaceController::loadRoster(std::function<void()> then)
{
    // The workspace may be destroyed while a read is out, so members are touched after a co_await
    // only once self has been checked.
    QPointer self(this);
    // The counter is shared with rereadTeammates, which lets the two kinds of read be ordered
    // against each other by when they started.
    const quint64 sequence = ++m_readSequence;
    if (then)
        m_afterRoster.emplace_back(sequence, std::move(then));
    // Both reads start before either is awaited: they run side by side.
    QCoro::Task<QList<Teammate>> teammatesRead = m_parts.tables->listTeammates(m_school);
    QCoro::Task<QList<ThreadSummary>> threadsRead = m_parts.tables->listThreadSummaries(m_school, m_user);
    bool failed = false;
    QList<Teammate> teammates;
    QList<ThreadSummary> threads;
    try {
        teammates = co_await teammatesRead;
    } catch (const std::exception&) {
        // The other read is still awaited after a failure, and one failure is enough to discard
        // both results: teammates and threads from a half-failed load are not shown.
        failed = true;
    }
    try {
        threads = co_await threadsRead;
    } catch (const std::exception&) {
        failed = true;
    }
    // Only full loads read the threads: a later one supersedes this one entirely.
    if (!self || sequence < m_threadsShown)
        co_return;
    if (failed) {
        // The probe timer is started only when the backend is not answering; a failure while
        // online leaves it alone.
        if (offline() && !m_probe.isActive())
            m_probe.start();
        std::erase_if(m_afterRoster, [sequence](const auto& entry) { return entry.first <= sequence; });
        Q_EMIT rosterLoaded(false);
        co_return;
    }
    // Teammates and threads are versioned apart because a re-read may overtake a full load. If
    // load 5 is out and re-read 6 answers first, load 5 still shows its threads but keeps the
    // teammates of 6.
    if (sequence > m_teammatesShown) {
        m_teammates = std::move(teammates);
        m_teammatesShown = sequence;
    }
    m_threads = std::move(threads);
    m_threadsShown = sequence;
    Q_EMIT rosterChanged();
    // The key has not changed here, but activeName and activeColor notify through this signal and
    // may differ with the new roster.
    Q_EMIT activeKeyChanged();
    updateBadge();
    Q_EMIT rosterLoaded(true);
    // A load started later may still be out: what it was asked to do waits for its roster.
    std::vector<std::function<void()>> due;
    std::vector<std::pair<quint64, std::function<void()>>> later;
    // With load 4 shown and entries numbered 3, 4 and 6, the first two run now and 6 stays queued.
    for (auto& [asked, next] : m_afterRoster) {
        if (asked <= sequence)
            due.push_back(std::move(next));
        else
            later.emplace_back(asked, std::move(next));
    }
    // The member is replaced before the callbacks run, since one of them may start another load
    // and append to it.
    m_afterRoster = std::move(later);
    for (const std::function<void()>& next : due)
        next();
}

// The change is not applied to the roster directly; it only triggers a fresh read, so the tables
// stay the one source of what is shown.
void WorkspaceController::onTeammateChange(const TeammateChange& change)
{
    const bool known = hasTeammate(change.id);
    if (change.kind == TeammateChange::Kind::Delete && !known)
        return;
    const bool gone = change.kind == TeammateChange::Kind::Delete || !change.active;
    // A deactivated teammate counts as gone too. The selection moves to the general channel at
    // once, without waiting for the re-read.
    if (gone && change.id == m_activeKey)
        setActiveKey(kGeneral);
    // Starting a running QTimer restarts its countdown, so a burst of changes ends in one re-read.
    m_reread.start();
}

// Reads the teammates without the threads. On failure the roster on screen stays as it is.
QCoro::Task<> WorkspaceController::rereadTeammates()
{
    QPointer self(this);
    const quint64 sequence = ++m_readSequence;
    Q_EMIT rereadSent();
    QList<Teammate> teammates;
    try {
        teammates = co_await m_parts.tables->listTeammates(m_school);
    } catch (const std::exception&) {
        co_return;
    }
    // If re-reads 7 and 8 are out and 8 answers first, 7 is dropped here when it arrives.
    if (!self || sequence < m_teammatesShown)
        co_return;
    m_teammates = std::move(teammates);
    m_teammatesShown = sequence;
    Q_EMIT rosterChanged();
    updateBadge();
}

QCoro::Task<> WorkspaceController::loadCredits()
{
    QPointer self(this);
    const std::optional<CreditBalance> credits = co_await m_parts.tables->getCredits(m_school);
    // Unanswered, the balance shown stays until the backend answers again.
    if (!self || (!credits && offline()))
        co_return;
    // An empty answer while online is stored as well, which turns hasCredits false.
    m_credits = credits;
    Q_EMIT creditsChanged();
}

QCoro::Task<> WorkspaceController::loadTimezone()
{
    QPointer self(this);
    const QString zone = co_await m_parts.tables->resolveSchoolTimezone(m_school);
    // An empty zone keeps the previous one, initially Europe/Madrid. No signal announces a change.
    if (self && !zone.isEmpty())
        m_timezone = zone;
}

QCoro::Task<> WorkspaceController::loadTemplates()
{
    QPointer self(this);
    QJsonObject answer;
    const QString path = QStringLiteral("/agent/teammates");
    try {
        answer = co_await m_parts.webApi->callWebApi(path);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self)
        co_return;
    // Built aside and swapped in whole, so roles absent from the new answer lose their old
    // suggestions. A failed call returns earlier and keeps them.
    QHash<QString, QList<Suggestion>> byRole;
    const QJsonArray templates = answer.value(QStringLiteral("templates")).toArray();
    for (const QJsonValue& value : templates) {
        const QJsonObject entry = value.toObject();
        QList<Suggestion> suggestions;
        const QJsonArray list = entry.value(QStringLiteral("suggestions")).toArray();
        for (const QJsonValue& item : list) {
            const QJsonObject s = item.toObject();
            suggestions.append(
                {s.value(QStringLiteral("label")).toString(), s.value(QStringLiteral("prompt")).toString()});
        }
        // Roles without suggestions get no entry; if a slug occurs twice, the later one wins.
        if (!suggestions.isEmpty())
            byRole.insert(entry.value(QStringLiteral("slug")).toString(), suggestions);
    }
    m_suggestions = std::move(byRole);
    Q_EMIT suggestionsChanged();
}

QCoro::Task<> WorkspaceController::loadSetup()
{
    QPointer self(this);
    std::optional<SetupCounts> counts;
    try {
        counts = co_await m_parts.tables->loadSetupCounts(m_school);
    } catch (const std::exception&) {
        // Unlike a failed roster load, a failure here clears the counts shown before.
        counts.reset();
    }
    if (!self)
        co_return;
    m_setup = counts;
    Q_EMIT setupChanged();
}

QCoro::Task<> WorkspaceController::checkForUpdate()
{
    QPointer self(this);
    // The callback and the task are made before the co_await: GCC 12 destroys temporaries of a
    // co_await operand twice, and this one holds a guarded pointer to the workspace.
    std::function<void(const UpdateStatus&)> report = [self](const UpdateStatus& status) {
        if (!self)
            return;
        const bool bySystem = status.status == QLatin1String("system");
        // A notice of a package's update that was read once is not raised again for that version.
        if (bySystem && status.version == self->m_dismissedUpdate)
            return;
        // Other statuses leave the version already announced untouched.
        if (bySystem || status.status == QLatin1String("ready")) {
            self->m_updateVersion = status.version;
            self->m_updateBySystem = bySystem;
            Q_EMIT self->updateChanged();
        }
    };
    QCoro::Task<> check = m_parts.bridge->runUpdateCheck(std::move(report));
    co_await std::move(check);
}

// Runs.

void WorkspaceController::onRunUpdated(const AgentRun& run)
{
    // Only finished runs that nobody has seen yet lead to a notice.
    if ((run.status != QLatin1String("done") && run.status != QLatin1String("error")) || run.seenAt)
        return;
    const QString key = RunTracker::channelKeyOf(run);
    // The user is already looking at this channel. With the window inactive, the open channel does
    // notify.
    if (m_windowActive && key == m_activeKey)
        return;
    if (!m_parts.bridge->mayNotify(key))
        return;
    QString title = QStringLiteral("Zazur Avede");
    if (run.teammateId) {
        const auto found = std::find_if(m_teammates.cbegin(), m_teammates.cend(),
                                        [&run](const Teammate& t) { return t.id == *run.teammateId; });
        // A run of a teammate that is not in the loaded roster has no name to show, so it raises
        // no notice.
        if (found == m_teammates.cend())
            return;
        title = found->name;
    }
    const bool ok = run.status == QLatin1String("done");
    Q_EMIT noticeSent(title, ok);
    m_tasks.add(m_parts.bridge->notifyTurnFinished(title, ok));
}

void WorkspaceController::applyMarkSeen()
{
    if (!m_started)
        return;
    QStringList ids;
    for (const AgentRun& run : m_runs.runs()) {
        // Runs whose mark is still being written are skipped: with r1 on its way and r2 just
        // finished, only r2 is sent.
        if (RunTracker::channelKeyOf(run) == m_activeKey && !run.seenAt && !m_markingSeen.contains(run.id)
            && (run.status == QLatin1String("done") || run.status == QLatin1String("error")))
            ids.append(run.id);
    }
    if (!ids.isEmpty())
        m_tasks.add(markSeen(ids));
}

QCoro::Task<> WorkspaceController::markSeen(QStringList ids)
{
    QPointer self(this);
    // QCoro tasks run at once up to their first suspension, so the ids are registered before
    // applyMarkSeen can be called again.
    for (const QString& id : std::as_const(ids))
        m_markingSeen.insert(id);
    co_await m_parts.tables->markRunsSeen(m_school, m_user, ids);
    if (!self)
        co_return;
    // Released before the refresh, so a run that still comes back unseen can be sent again.
    for (const QString& id : std::as_const(ids))
        m_markingSeen.remove(id);
    m_runs.refresh();
}

void WorkspaceController::updateBadge()
{
    if (!m_started)
        return;
    const int sum = sidebar::dockBadge(m_runs.unseenByKey(), m_teammates);
    // m_badge starts at -1, so the first sum is sent even when it is 0, which clears the badge; a
    // second 0 is then skipped.
    if (sum == m_badge)
        return;
    m_badge = sum;
    m_tasks.add(m_parts.bridge->setDockBadge(sum > 0 ? std::optional<int>(sum) : std::nullopt));
}

} // namespace tolvin
