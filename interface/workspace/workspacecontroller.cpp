/*
 * Runs the workspace of one signed-in user, joining the realtime feeds, the run tracker, the
 * sidebar models and the open conversation. Constructing it only wires signals; start() then reads
 * the session's school and user and sets the reads, subscriptions and timers going. The active key
 * decides which channel is shown: changing it builds a fresh conversation from the roster, threads
 * and run state held here, and later changes to those are pushed into it by signal handlers.
 * Questions for the assistant wait in one pending slot until a conversation can take them.
 * Asynchronous reads are handed to a shared task holder, which idle() also consults.
 */
#include "workspacecontroller.h"

#include "agentpalette.h"
#include "backendclient.h"
#include "connectorcatalogue.h"
#include "conversationcontroller.h"
#include "desktopbridge.h"
#include "favouritesmodel.h"
#include "sessionstore.h"
#include "sidebarrules.h"
#include "tablesclient.h"
#include "teamlistmodel.h"
#include "webapiclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>

#include <exception>
#include <utility>

namespace tolvin {

namespace {

// The list is built on the first call and kept, so the returned reference stays valid. The two
// strings of an entry may differ, as in the last one, where the second adds "ahora mismo".
const QList<Suggestion>& generalSuggestions()
{
    static const QList<Suggestion> suggestions{
        {QStringLiteral("¿Qué puedes hacer por mí?"), QStringLiteral("¿Qué puedes hacer por mí?")},
        {QStringLiteral("¿Cuántos alumnos activos tiene la escuela?"),
         QStringLiteral("¿Cuántos alumnos activos tiene la escuela?")},
        {QStringLiteral("Resume la actividad de esta semana"),
         QStringLiteral("Resume la actividad de la escuela esta semana.")},
        {QStringLiteral("¿Qué facturas están vencidas?"), QStringLiteral("¿Qué facturas están vencidas ahora mismo?")},
    };
    return suggestions;
}

// Whole values get no decimals and others get one, with the Spanish decimal comma: 12 gives "12"
// and 12.5 gives "12,5". The test is made before rounding, so 12.04 gives "12,0".
QString formatCredits(double value)
{
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(value, 'f', value == qint64(value) ? 0 : 1);
}

} // namespace

// The tables, realtime and session parts must be set, as they are used right here; the backend may
// be null.
WorkspaceController::WorkspaceController(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_runs(*parts.tables, *parts.realtime)
{
    // Both models are children of this object and go with it. They get the key by hand here
    // because activeKeyChanged is emitted only when the key later changes.
    m_teamList = new TeamListModel(this);
    m_favourites = new FavouritesModel(this);
    m_teamList->setActiveKey(m_activeKey);
    m_favourites->setActiveKey(m_activeKey);
    // Each start() of a running timer begins the wait anew, so a burst of feed events ends in a
    // single read once the feed has been quiet for the whole interval.
    m_reread.setSingleShot(true);
    m_reread.setInterval(kRereadDebounceMs);
    connect(&m_reread, &QTimer::timeout, this, [this] { m_tasks.add(rereadTeammates()); });
    connect(&m_runs, &RunTracker::changed, this, [this] {
        const sidebar::ChannelStatus status{m_runs.runningKeys(), m_runs.unseenByKey()};
        m_teamList->setStatus(status);
        m_favourites->setStatus(status);
        applyMarkSeen();
        updateBadge();
        // The conversation hears only about its own channel; the sidebar models above get the
        // status of all of them.
        if (m_conversation)
            m_conversation->setRunning(m_runs.running(m_activeKey), m_runs.runningRunId(m_activeKey));
    });
    connect(this, &WorkspaceController::activeKeyChanged, this, [this] {
        m_teamList->setActiveKey(m_activeKey);
        m_favourites->setActiveKey(m_activeKey);
    });
    // Mentionables, suggestions and the thread are worked out from the teammates and threads, so
    // an open conversation needs them again whenever the roster changes.
    connect(this, &WorkspaceController::rosterChanged, this, [this] {
        m_teamList->setRoster(m_teammates, m_threads);
        m_favourites->setTeammates(m_teammates);
        if (!m_conversation)
            return;
        m_conversation->setRoster(mentionables(), suggestionsFor(m_activeKey));
        m_conversation->setThread(threadOf(m_activeKey));
    });
    connect(this, &WorkspaceController::suggestionsChanged, this, [this] {
        if (m_conversation)
            m_conversation->setRoster(mentionables(), suggestionsFor(m_activeKey));
    });
    connect(this, &WorkspaceController::pendingAskChanged, this, &WorkspaceController::deliverPendingAsk);
    connect(&m_runs, &RunTracker::runUpdated, this, &WorkspaceController::onRunUpdated);
    // A first ask can reach the session after start(), so each session change looks for one.
    connect(m_parts.session, &SessionStore::changed, this, [this] {
        Q_EMIT sessionChanged();
        takeFirstAsk();
    });
    // The first wait is the one start() sets; from then on the timer is restarted with the regular
    // interval.
    connect(&m_updateTimer, &QTimer::timeout, this, [this] {
        m_updateTimer.start(m_updateEveryMs);
        m_tasks.add(checkForUpdate());
    });
    m_probe.setInterval(kProbeMs);
    connect(&m_probe, &QTimer::timeout, this, [this] { m_tasks.add(loadRoster()); });
    if (m_parts.backend) {
        // Before start() there is no school or user to read for, so only the offline signal is
        // passed on. Afterwards, losing the backend starts a repeated roster read, which ends when
        // the backend is reachable again.
        connect(m_parts.backend, &BackendClient::reachableChanged, this, [this](bool reachable) {
            Q_EMIT offlineChanged();
            if (!m_started)
                return;
            if (!reachable) {
                m_probe.start();
                return;
            }
            // Back: everything read while away is read again.
            m_probe.stop();
            focusReloads();
        });
    }
}

// The feed and menu functions are empty unless start() has run, hence the checks.
WorkspaceController::~WorkspaceController()
{
    m_runs.stop();
    if (m_teammateFeed.unsubscribe)
        m_teammateFeed.unsubscribe();
    if (m_menuListener)
        m_menuListener();
}

// Works once; later calls return at once. The flag is set before anything else because
// openConversation() does nothing while it is false.
void WorkspaceController::start()
{
    if (m_started)
        return;
    m_started = true;
    m_school = m_parts.session->schoolId();
    m_user = m_parts.session->actingUserId();
    // 1. Runs; 2. the badge, cleared until they tell otherwise.
    m_runs.start(m_school, m_user);
    // Must follow the start of the runs and the copying of the ids, since the conversation takes
    // both as inputs. The roster is not read yet; rosterChanged brings it later.
    openConversation();
    m_badge = 0;
    m_tasks.add(m_parts.bridge->setDockBadge(std::nullopt));
    // 3. Credits; 4. time zone; 5. roster.
    m_tasks.add(loadCredits());
    m_tasks.add(loadTimezone());
    m_tasks.add(loadRoster());
    // 6. The teammate feed; its subscription is itself a reason to read again.
    QPointer self(this);
    // The callbacks hold a guarded pointer, so one that arrives after this object is gone does
    // nothing. The last one skips its read while the probe is active, as the probe is already
    // reading the roster at intervals.
    m_teammateFeed = m_parts.realtime->subscribeTeammates(
        m_school,
        [self](const TeammateChange& change) {
            if (self)
                self->onTeammateChange(change);
        },
        [self] {
            if (self)
                self->m_reread.start();
        },
        // A dropped feed often means the server went away: a read tells at once.
        [self] {
            if (self && !self->m_probe.isActive())
                self->m_tasks.add(self->loadRoster());
        });
    // 7. Templates; 8. listeners, the first ask, set-up counts and the update schedule.
    m_tasks.add(loadTemplates());
    m_menuListener = m_parts.bridge->onNativeMenu([self](const QString& id) {
        if (self)
            self->menu(id);
    });
    takeFirstAsk();
    if (setupApplies())
        m_tasks.add(loadSetup());
    // A negative first delay turns the update schedule off altogether.
    if (m_firstUpdateMs >= 0)
        m_updateTimer.start(m_firstUpdateMs);
}

// A waiting reread counts as work because its timeout will add a task. The probe and update timers
// are not counted, so this can be true while they run.
bool WorkspaceController::idle() const
{
    return m_tasks.idle() && m_runs.idle() && !m_reread.isActive();
}

QString WorkspaceController::schoolName() const
{
    return m_parts.session->schoolName();
}

bool WorkspaceController::impersonating() const
{
    return m_parts.session->isImpersonating();
}

// Empty for the general channel, and also when the key's teammate is not in the roster, for
// example before the first read. The name and colour then fall back to those of the general entry.
std::optional<Teammate> WorkspaceController::activeTeammate() const
{
    for (const Teammate& teammate : m_teammates) {
        if (teammate.id == m_activeKey)
            return teammate;
    }
    return std::nullopt;
}

QString WorkspaceController::activeName() const
{
    const std::optional<Teammate> teammate = activeTeammate();
    return teammate ? teammate->name : QStringLiteral("Zazur Avede");
}

// A teammate without a stored colour gives an empty string, not "neutral".
QString WorkspaceController::activeColor() const
{
    const std::optional<Teammate> teammate = activeTeammate();
    return teammate ? teammate->color.value_or(QString()) : QStringLiteral("neutral");
}

// A thread without a teammate belongs to the general channel. The first match wins.
std::optional<ThreadSummary> WorkspaceController::threadOf(const QString& channelKey) const
{
    for (const ThreadSummary& thread : m_threads) {
        if (thread.teammateId.value_or(kGeneral) == channelKey)
            return thread;
    }
    return std::nullopt;
}

bool WorkspaceController::hasTeammate(const QString& id) const
{
    return std::any_of(m_teammates.cbegin(), m_teammates.cend(), [&id](const Teammate& t) { return t.id == id; });
}

QString WorkspaceController::creditsText() const
{
    return m_credits ? formatCredits(m_credits->balance) : QString();
}

QString WorkspaceController::creditsTooltip() const
{
    return m_credits
               ? QStringLiteral("Créditos IA restantes · ") + formatCredits(m_credits->used) + QStringLiteral(" usados")
               : QString();
}

int WorkspaceController::setupMissing() const
{
    return SetupChecklist::missing(m_setup);
}

// Teammates get their suggestions by role, so two with the same role share them. A missing role, a
// role with no entry or an unknown key gives an empty list.
QList<Suggestion> WorkspaceController::suggestionsFor(const QString& channelKey) const
{
    if (channelKey == kGeneral)
        return generalSuggestions();
    for (const Teammate& teammate : m_teammates) {
        if (teammate.id == channelKey)
            return teammate.role ? m_suggestions.value(*teammate.role) : QList<Suggestion>{};
    }
    return {};
}

QList<Mentionable> WorkspaceController::mentionables() const
{
    static const QString grey = QStringLiteral("#9ca3af");
    QList<Mentionable> list{{QStringLiteral("agent"),
                             QStringLiteral("Zazur Avede"),
                             grey,
                             QStringLiteral("neutral"),
                             QStringLiteral("tolvin-general"),
                             {}}};
    // A colour that is not a palette name is shown in grey, but its stored name is still passed on
    // beside the hex value.
    for (const Teammate& teammate : m_teammates) {
        const QString color = teammate.color.value_or(QString());
        const QString hex = AgentPalette::isPaletteName(color) ? AgentPalette::colorOf(color).name() : grey;
        list.append({QStringLiteral("agent"), teammate.name, hex, color, teammate.id, {}});
    }
    // Connectors marked as soon are listed too, with the hint "pronto" and not available.
    for (const ConnectorEntry& entry : ConnectorCatalogue::entries())
        list.append(Mentionable{.kind = QStringLiteral("connector"),
                                .name = entry.label,
                                .color = entry.brand,
                                .blob = {},
                                .id = {},
                                .hint = entry.soon ? QStringLiteral("pronto") : QString(),
                                .available = !entry.soon});
    return list;
}

// Dialogs.

void WorkspaceController::requestDialog(Dialog dialog, const QString& argument)
{
    // The matching open function runs before the signal, so whoever receives dialogRequested acts
    // after it.
    if (dialog == Dialog::Creator)
        openCreator();
    else if (dialog == Dialog::Editor)
        openEditor(argument);
    else if (dialog == Dialog::Routines)
        openRoutines();
    else if (dialog == Dialog::Settings)
        openSettings(argument);
    else if (dialog == Dialog::Search)
        openSearch();
    else if (dialog == Dialog::Setup)
        openSetup();
    // Settings without a section are announced as "general", while openSettings() above still gets
    // the empty argument.
    if (dialog == Dialog::Settings && argument.isEmpty())
        Q_EMIT dialogRequested(dialog, QStringLiteral("general"));
    else
        Q_EMIT dialogRequested(dialog, argument);
}

// Channels.

void WorkspaceController::setActiveKey(const QString& key)
{
    // Selecting the current channel again keeps its conversation and emits nothing.
    if (key == m_activeKey)
        return;
    m_activeKey = key;
    // The key is set first because the conversation's inputs are looked up by it. The conversation
    // is replaced before activeKeyChanged, so listeners to that signal already find the new one.
    openConversation();
    // An open routines panel follows the selected agent.
    if (m_routines)
        m_routines->setAgent(routinesAgent());
    Q_EMIT activeKeyChanged();
    applyMarkSeen();
}

// Without a network part no conversation is ever opened. Before start() the call is ignored, and
// start() makes it again itself.
void WorkspaceController::openConversation()
{
    if (!m_parts.network || !m_started)
        return;
    // The old conversation is kept until conversationChanged has gone out, so that its users can
    // move to the new one before it is deleted.
    ConversationController* old = m_conversation;
    ConversationController::Inputs inputs{.school = m_school,
                                          .user = m_user,
                                          .teammate = activeTeammate(),
                                          .thread = threadOf(m_activeKey),
                                          .running = m_runs.running(m_activeKey),
                                          .runningRunId = m_runs.runningRunId(m_activeKey),
                                          .suggestions = suggestionsFor(m_activeKey),
                                          .mentionables = mentionables()};
    m_conversation = new ConversationController(ConversationController::Parts{.tables = m_parts.tables,
                                                                              .backend = m_parts.backend,
                                                                              .network = m_parts.network,
                                                                              .webApiUrl = m_parts.webApiUrl,
                                                                              .bridge = m_parts.bridge,
                                                                              .webSiteUrl = m_parts.webSiteUrl,
                                                                              .imageCdnUrl = m_parts.imageCdnUrl,
                                                                              .operations = m_parts.operations},
                                                std::move(inputs), this);
    connect(m_conversation, &ConversationController::turnSettled, this, &WorkspaceController::turnSettled);
    connect(m_conversation, &ConversationController::navigateRequested, this, &WorkspaceController::navigate);
    Q_EMIT conversationChanged();
    if (old) {
        // A turn still running goes on; its end still reaches the workspace.
        if (old->busy())
            connect(old, &ConversationController::turnSettled, old, &QObject::deleteLater);
        else
            old->deleteLater();
    }
    // An ask made while there was no conversation is still waiting and can go out now.
    deliverPendingAsk();
}

void WorkspaceController::deliverPendingAsk()
{
    if (!m_pendingAsk || !m_conversation)
        return;
    // The text is copied and the slot emptied before sending. Emptying it emits pendingAskChanged,
    // which calls this method again; that inner call finds no ask and returns, so the text is sent
    // once.
    const QString text = m_pendingAsk->first;
    consumePendingAsk();
    // Refused while a turn is in progress: the ask is then lost.
    m_conversation->send(text);
}

void WorkspaceController::selectChannel(const QString& key)
{
    setActiveKey(key.isEmpty() ? kGeneral : key);
}

void WorkspaceController::newConversation(const QString& channelKey)
{
    // Selecting first turns an empty key into the general one, so the lookup below can use the
    // active key. A channel without a thread has nothing to archive.
    selectChannel(channelKey);
    if (const std::optional<ThreadSummary> thread = threadOf(m_activeKey))
        m_tasks.add(archiveTask(thread->conversationId));
}

// The id is taken by value because the coroutine outlives the caller's string. This object may be
// gone when the archive call returns, so the pointer is checked before the roster is read again.
QCoro::Task<> WorkspaceController::archiveTask(QString conversationId)
{
    QPointer self(this);
    co_await m_parts.tables->archiveConversation(m_school, m_user, conversationId);
    if (self)
        co_await loadRoster();
}

// Unknown kinds and teammates not in the roster are ignored.
void WorkspaceController::navigate(const QString& kind, const QString& value)
{
    if (kind == QLatin1String("routines"))
        requestDialog(Dialog::Routines);
    else if (kind == QLatin1String("setup"))
        requestDialog(Dialog::Setup);
    else if (kind == QLatin1String("settings"))
        requestDialog(Dialog::Settings, value);
    else if (kind == QLatin1String("teammate") && hasTeammate(value))
        selectChannel(value);
}

void WorkspaceController::ask(const QString& text)
{
    // The channel must change before the ask is set, or the text would go to the conversation that
    // was open before. The rising number tells two equal texts apart: "Hola" asked twice gives two
    // different pairs.
    setActiveKey(kGeneral);
    m_pendingAsk = std::pair{text, ++m_askNonce};
    Q_EMIT pendingAskChanged();
}

void WorkspaceController::consumePendingAsk()
{
    if (!m_pendingAsk)
        return;
    m_pendingAsk.reset();
    Q_EMIT pendingAskChanged();
}

void WorkspaceController::takeFirstAsk()
{
    if (!m_started)
        return;
    const QString text = m_parts.session->firstAsk();
    if (text.isEmpty())
        return;
    // Cleared before asking, so that a session change arriving meanwhile finds no text and does
    // not ask twice.
    m_parts.session->setFirstAsk(QString());
    ask(text);
}

void WorkspaceController::turnSettled()
{
    m_tasks.add(loadRoster());
    m_runs.refresh();
    m_tasks.add(loadCredits());
    if (setupApplies())
        m_tasks.add(loadSetup());
}

// A teammate with no role, an empty one or "custom" is greeted; one with any other role is only
// selected. The selection is handed to loadRoster() because a conversation looks its teammate up
// in the roster, where a new one is not listed yet.
void WorkspaceController::teammateCreated(const Teammate& teammate)
{
    const bool greet = !teammate.role || teammate.role->isEmpty() || *teammate.role == QLatin1String("custom");
    QPointer self(this);
    std::function<void()> select = [self, id = teammate.id, greet] {
        if (!self)
            return;
        self->setActiveKey(id);
        if (greet) {
            // Set after the channel has changed, so the greeting goes to the new teammate's
            // conversation.
            self->m_pendingAsk = std::pair{kCreatedGreeting, ++self->m_askNonce};
            Q_EMIT self->pendingAskChanged();
        }
    };
    m_tasks.add(loadRoster(std::move(select)));
}

// Focus, menu, session.

bool WorkspaceController::offline() const
{
    return m_parts.backend && !m_parts.backend->reachable();
}

void WorkspaceController::setWindowActive(bool active)
{
    if (active == m_windowActive)
        return;
    m_windowActive = active;
    Q_EMIT windowActiveChanged();
    // Only gaining the focus triggers reads, and only once started; losing it just emits the
    // signal.
    if (active && m_started)
        focusReloads();
}

void WorkspaceController::focusReloads()
{
    m_tasks.add(loadRoster());
    m_runs.refresh();
    m_tasks.add(loadCredits());
    if (setupApplies())
        m_tasks.add(loadSetup());
}

// Refresh reads only the roster and the runs, not the credits. Ids not listed here do nothing.
void WorkspaceController::menu(const QString& id)
{
    if (id == QLatin1String("new-teammate")) {
        requestDialog(Dialog::Creator);
    } else if (id == QLatin1String("settings")) {
        requestDialog(Dialog::Settings, QStringLiteral("general"));
    } else if (id == QLatin1String("plugins")) {
        requestDialog(Dialog::Settings, QStringLiteral("conectores"));
    } else if (id == QLatin1String("refresh")) {
        m_tasks.add(loadRoster());
        m_runs.refresh();
    }
}

void WorkspaceController::signOut()
{
    m_tasks.add(m_parts.session->signOut());
}

void WorkspaceController::stopImpersonating()
{
    m_parts.session->stopImpersonating();
}

void WorkspaceController::relaunch()
{
    m_tasks.add(m_parts.bridge->relaunchApp());
}

// With version "1.4" the notice is "Versión 1.4 lista", or the longer text when the system
// installs it. No version gives an empty notice.
QString WorkspaceController::updateNotice() const
{
    if (m_updateVersion.isEmpty())
        return {};
    return m_updateBySystem ? QStringLiteral("Versión %1 disponible: instálala desde las actualizaciones del sistema")
                                  .arg(m_updateVersion)
                            : QStringLiteral("Versión %1 lista").arg(m_updateVersion);
}

// Only a notice about a system-installed update can be dismissed. The version is remembered before
// it is cleared.
void WorkspaceController::dismissUpdate()
{
    if (!m_updateBySystem)
        return;
    m_dismissedUpdate = m_updateVersion;
    m_updateVersion.clear();
    m_updateBySystem = false;
    Q_EMIT updateChanged();
}

// True only for an owner acting as themselves; while impersonating, the set-up counts are not
// read.
bool WorkspaceController::setupApplies() const
{
    return m_parts.session->isSchoolOwner() && !m_parts.session->isImpersonating();
}

} // namespace tolvin
