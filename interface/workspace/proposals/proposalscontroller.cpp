/*
 * Keeps the proposed actions of one conversation fresh by polling, turns them into cards and sends
 * the user's approval or rejection. The timer, a new conversation and a change of running state
 * all lead to load(), and m_generation lets only the latest read replace m_actions. decide() keeps
 * an id in m_deciding while its answer is awaited, then drops the action and shows a banner that
 * m_bannerTimer clears. The reload timer stays still until setConversation() or setRunning() is
 * first called.
 */
#include "proposalscontroller.h"

#include "tablesclient.h"
#include "webapioperations.h"

#include <QPointer>
#include <QRegularExpression>

#include <exception>

namespace tolvin {

ProposalsController::ProposalsController(Parts parts, QString school, QString channelName, QString channelColor,
                                         QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_school(std::move(school))
    , m_channelName(std::move(channelName))
    , m_channelColor(std::move(channelColor))
{
    m_reload.setInterval(kIdleReloadMs);
    connect(&m_reload, &QTimer::timeout, this, &ProposalsController::reload);
    m_bannerTimer.setSingleShot(true);
    m_bannerTimer.setInterval(kBannerMs);
    connect(&m_bannerTimer, &QTimer::timeout, this, [this] {
        m_banner.reset();
        Q_EMIT changed();
    });
}

// A spaced dash wins over a colon, and further dashes join the subject: "Enviar — nota — 3B" gives
// the action "Enviar" and the subject "Nota · 3B". "Aviso: examen" gives "Aviso" and "Examen"; a
// title with neither is all subject.
ProposalsController::Title ProposalsController::splitTitle(const QString& title)
{
    static const QRegularExpression dash(QStringLiteral("\\s[—–]\\s"));
    const auto tidy = [](const QString& text) { return text.simplified(); };
    const QString whole = tidy(title);
    Title out;
    if (whole.isEmpty())
        return out;
    if (whole.contains(dash)) {
        QStringList pieces = whole.split(dash);
        for (QString& piece : pieces)
            piece = tidy(piece);
        out.action = pieces.takeFirst();
        out.subject = pieces.join(QStringLiteral(" · "));
    } else if (const qsizetype colon = whole.indexOf(QLatin1String(": ")); colon > 0) {
        out.action = tidy(whole.left(colon));
        out.subject = tidy(whole.mid(colon + 2));
    } else {
        out.subject = whole;
    }
    if (!out.subject.isEmpty())
        out.subject[0] = out.subject.at(0).toUpper();
    return out;
}

void ProposalsController::setConversation(const std::optional<QString>& conversationId)
{
    // The timer is part of the test because the first call may pass the initial value, no
    // conversation, and still has to start the reloads.
    if (conversationId == m_conversationId && m_reload.isActive())
        return;
    m_conversationId = conversationId;
    restart();
}

void ProposalsController::setRunning(bool running)
{
    if (running == m_running && m_reload.isActive())
        return;
    m_running = running;
    restart();
}

void ProposalsController::restart()
{
    // Starting an active timer restarts it with the new interval; the direct reload spares the
    // user a wait of up to 15 seconds after a switch.
    m_reload.start(m_running ? kRunningReloadMs : kIdleReloadMs);
    reload();
}

void ProposalsController::reload()
{
    // The new number makes any read still in flight outdated, even when load() then finds no
    // conversation and sends nothing.
    m_tasks.add(load(++m_generation));
}

QCoro::Task<> ProposalsController::load(quint64 generation)
{
    QPointer self(this);
    if (!m_conversationId) {
        if (!m_actions.isEmpty()) {
            m_actions.clear();
            Q_EMIT changed();
        }
        co_return;
    }
    const QString conversation = *m_conversationId;
    Q_EMIT loaded();
    QList<AgentAction> found;
    try {
        found = co_await m_parts.tables->listProposedActions(m_school);
    } catch (const std::exception&) {
        co_return; // the next tick tries again
    }
    // The controller may be gone after the wait, so self is tested before the member is read.
    if (!self || generation != m_generation)
        co_return;
    QList<AgentAction> mine;
    for (const AgentAction& action : found) {
        // An action without a conversation id is shown in whichever conversation is on display.
        if (!action.conversationId || *action.conversationId == conversation)
            mine.append(action);
    }
    m_actions = std::move(mine);
    Q_EMIT changed();
}

QVariantList ProposalsController::cards() const
{
    QVariantList out;
    const qsizetype shown = m_expanded ? m_actions.size() : std::min<qsizetype>(m_actions.size(), kShownUntilExpanded);
    for (qsizetype i = 0; i < shown; ++i) {
        const AgentAction& action = m_actions.at(i);
        const Title title = splitTitle(action.title);
        out.append(QVariantMap{{QStringLiteral("id"), action.id},
                               {QStringLiteral("subject"), title.subject},
                               {QStringLiteral("detail"), title.action.isEmpty()
                                                              ? m_channelName
                                                              : title.action + QStringLiteral(" · ") + m_channelName}});
    }
    return out;
}

int ProposalsController::hidden() const
{
    // With 5 actions, 3 are shown and 2 hidden; with 2 actions the difference is -1, which becomes
    // 0.
    return m_expanded ? 0 : std::max(0, count() - kShownUntilExpanded);
}

void ProposalsController::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    Q_EMIT changed();
}

void ProposalsController::approve(const QString& id)
{
    // An id whose decision is on its way is ignored, so a second click sends nothing.
    if (!m_deciding.contains(id))
        m_tasks.add(decide(id, QStringLiteral("approve")));
}

void ProposalsController::reject(const QString& id)
{
    if (!m_deciding.contains(id))
        m_tasks.add(decide(id, QStringLiteral("reject")));
}

// The strings are taken by value because the coroutine still uses them after the caller's
// references may have ended.
QCoro::Task<> ProposalsController::decide(QString id, QString decision)
{
    QPointer self(this);
    m_deciding.append(id);
    Q_EMIT changed();
    const ActionDecision answer = co_await m_parts.operations->decideAction(id, decision);
    if (!self)
        co_return;
    m_deciding.removeAll(id);
    // The card goes whatever the answer; a later reload brings back an action that is still listed
    // as proposed.
    m_actions.removeIf([&id](const AgentAction& action) { return action.id == id; });
    // A rejection is the user's own word: it reads as done whatever the answer.
    const bool rejected = decision == QLatin1String("reject");
    m_banner =
        ActionDecision{rejected || answer.ok, rejected ? QStringLiteral("Propuesta rechazada.") : answer.summary};
    // This restarts a running countdown, so a second banner gets its full time.
    m_bannerTimer.start();
    Q_EMIT changed();
    Q_EMIT decided();
}

} // namespace tolvin
