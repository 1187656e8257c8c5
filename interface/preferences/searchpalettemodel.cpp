/*
 * Merges agents and settings sections, matched in memory, with three kinds of backend hits into
 * one flat list of rows. A new query, a new scope and a finished search all end in rebuild(),
 * which makes the rows afresh from the stored hits inside a model reset. startSearch() raises
 * m_request for each search, and search() keeps its answers only while that number is still
 * current. A row carries its kind and target, from which activate() chooses the signals to emit.
 */
#include "searchpalettemodel.h"

#include "searchrules.h"
#include "settingscatalogue.h"
#include "spanishtime.h"
#include "tablesclient.h"

#include <QPointer>
#include <QVariantMap>

namespace tolvin {

SearchPaletteModel::SearchPaletteModel(TablesClient& tables, QString school, QString actingUser,
                                       QList<Teammate> teammates, QObject* parent)
    : QAbstractListModel(parent)
    , m_tables(tables)
    , m_school(std::move(school))
    , m_user(std::move(actingUser))
    , m_teammates(std::move(teammates))
{
    m_wait.setSingleShot(true);
    m_wait.setInterval(kWaitMs);
    // Reads the number and the text when the wait ends, not when it began; they still belong
    // together, as setQuery() stores the text before startSearch() raises the number.
    connect(&m_wait, &QTimer::timeout, this, [this] { m_tasks.add(search(m_request, m_query.trimmed())); });
    rebuild();
    // Empty, it shows the newest routines and proposals at once.
    startSearch();
}

int SearchPaletteModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SearchPaletteModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Item& item = m_items.at(index.row());
    switch (role) {
    case KindRole:
        return item.kind;
    case GroupRole:
        return item.group;
    case TitleRole:
        return item.title;
    case SubtitleRole:
        return item.subtitle;
    case TrailingRole:
        return item.trailing;
    case ShortcutRole:
        return item.shortcut;
    case ColorRole:
        return item.color;
    case SeedRole:
        return item.seed;
    case GoldenRole:
        return item.golden;
    case SelectedRole:
        return index.row() == m_selected;
    case HeadingRole:
        // A heading stands where the group differs from the row above, which works because
        // rebuild() appends a group's rows in one run. With agents in rows 0 to 2 and messages in
        // 3 and 4, rows 0 and 3 give their group and the others an empty string.
        return index.row() == 0 || m_items.at(index.row() - 1).group != item.group ? item.group : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchPaletteModel::roleNames() const
{
    return {{KindRole, "kind"},          {GroupRole, "group"},       {TitleRole, "title"},
            {SubtitleRole, "subtitle"},  {TrailingRole, "trailing"}, {ShortcutRole, "shortcut"},
            {ColorRole, "paletteColor"}, {SeedRole, "seed"},         {GoldenRole, "golden"},
            {SelectedRole, "selected"},  {HeadingRole, "heading"}};
}

QVariantList SearchPaletteModel::scopes()
{
    QVariantList list;
    for (const search::Scope& scope : search::scopes())
        list.append(QVariantMap{{QStringLiteral("id"), scope.id}, {QStringLiteral("label"), scope.label}});
    return list;
}

// Compares the text untrimmed, so an added space counts as a change. Until new answers arrive,
// rebuild() goes on listing the stored hits of the earlier search, while agents and sections
// follow the new text at once.
void SearchPaletteModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    m_selected = 0;
    Q_EMIT queryChanged();
    rebuild();
    startSearch();
}

// An unknown or unchanged id is ignored. No search starts here: search() asks for its hits
// whatever the scope, and rebuild() leaves out the groups outside it.
void SearchPaletteModel::setScope(const QString& scope)
{
    const auto& all = search::scopes();
    if (scope == m_scope
        || std::none_of(all.cbegin(), all.cend(), [&scope](const search::Scope& s) { return s.id == scope; }))
        return;
    m_scope = scope;
    m_selected = 0;
    Q_EMIT scopeChanged();
    rebuild();
}

void SearchPaletteModel::select(int index)
{
    // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs its bounds
    // in order. With 4 rows, a wanted 9 becomes 3 and -1 becomes 0.
    const int wanted = std::clamp(index, 0, std::max(0, int(m_items.size()) - 1));
    if (wanted == m_selected)
        return;
    const int before = std::exchange(m_selected, wanted);
    for (const int row : {before, wanted}) {
        if (row < m_items.size())
            Q_EMIT dataChanged(this->index(row), this->index(row), {SelectedRole});
    }
    Q_EMIT selectedChanged();
}

void SearchPaletteModel::move(int by)
{
    select(m_selected + by);
}

void SearchPaletteModel::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    Q_EMIT searchingChanged();
    // emptyText() depends on m_searching too and is notified through itemsChanged, so its text
    // would go stale without this.
    Q_EMIT itemsChanged();
}

void SearchPaletteModel::startSearch()
{
    // Raised before the wait and not after it, so answers of a search still running are already
    // outdated while the new text waits.
    ++m_request;
    setSearching(true);
    if (m_query.trimmed().isEmpty()) {
        // A wait left from earlier text would otherwise end in a second search for the empty text.
        m_wait.stop();
        m_tasks.add(search(m_request, QString()));
    } else {
        // A further change within the wait searches instead of this one.
        m_wait.start();
    }
}

// Takes the text by value, since the coroutine outlives the call and m_query may change while it
// is suspended. Between the awaits only locals are touched, so the model is first looked at again
// after the check of `self`.
QCoro::Task<> SearchPaletteModel::search(int request, QString text)
{
    QPointer self(this);
    // The three go out together.
    std::optional<QCoro::Task<QList<MessageHit>>> messages;
    if (!text.isEmpty() && !m_user.isEmpty())
        messages.emplace(m_tables.searchMessages(m_school, m_user, text));
    // A QCoro task starts running when it is created, not when it is awaited, so awaiting them one
    // by one below does not queue the requests.
    QCoro::Task<QList<RoutineHit>> routines = m_tables.searchRoutines(m_school, text);
    QCoro::Task<QList<ActionHit>> actions = m_tables.searchActions(m_school, text);
    bool failed = false;
    QList<MessageHit> foundMessages;
    QList<RoutineHit> foundRoutines;
    QList<ActionHit> foundActions;
    try {
        if (messages)
            foundMessages = co_await std::move(*messages);
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        foundRoutines = co_await std::move(routines);
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        foundActions = co_await std::move(actions);
    } catch (const std::exception&) {
        failed = true;
    }
    // A later search owns the list and the indicator.
    if (!self || request != m_request)
        co_return;
    // One failure empties all three groups, so a partial answer is not shown as if it were
    // complete; agents and sections stay.
    if (failed) {
        foundMessages.clear();
        foundRoutines.clear();
        foundActions.clear();
    }
    m_messages = std::move(foundMessages);
    m_routines = std::move(foundRoutines);
    m_actions = std::move(foundActions);
    // The rows come first and the indicator goes off after them: while m_searching holds,
    // emptyText() stays empty, so "Sin resultados" cannot appear before the new rows are in.
    rebuild();
    setSearching(false);
}

// Matches name or description without regard to case and keeps the order of m_teammates. rebuild()
// numbers agents by their place in this result and openAgent() looks them up by it, so both must
// go on using it.
QList<Teammate> SearchPaletteModel::filteredAgents() const
{
    const QString q = m_query.trimmed().toLower();
    QList<Teammate> agents;
    for (const Teammate& teammate : m_teammates) {
        if (q.isEmpty() || teammate.name.toLower().contains(q)
            || teammate.description.value_or(QString()).toLower().contains(q))
            agents.append(teammate);
    }
    return agents;
}

QString SearchPaletteModel::agentName(const std::optional<QString>& teammateId) const
{
    if (!teammateId)
        return kGeneralName;
    for (const Teammate& teammate : m_teammates) {
        if (teammate.id == *teammateId)
            return teammate.name;
    }
    return QStringLiteral("Agente");
}

QString SearchPaletteModel::channelOf(const std::optional<QString>& teammateId)
{
    return teammateId.value_or(kGeneralChannel);
}

void SearchPaletteModel::rebuild()
{
    const QString q = m_query.trimmed().toLower();
    const QDateTime now = QDateTime::currentDateTime();
    const bool all = m_scope == QLatin1String("todos");
    const auto shows = [this, all](const char* scope) { return all || m_scope == QLatin1String(scope); };
    QList<Item> items;
    if (shows("agentes")) {
        const QList<Teammate> agents = filteredAgents();
        for (qsizetype i = 0; i < agents.size(); ++i) {
            const Teammate& agent = agents.at(i);
            items.append({.kind = QStringLiteral("agent"),
                          .group = QStringLiteral("Agentes"),
                          .title = agent.name,
                          .subtitle = agent.description.value_or(agent.role.value_or(QString())),
                          .shortcut = all && i < 9 ? int(i) + 1 : 0,
                          .color = agent.color.value_or(QString()),
                          .seed = agent.id,
                          .golden = agent.directChannel,
                          .target = agent.id});
        }
    }
    if (shows("mensajes")) {
        for (const MessageHit& hit : std::as_const(m_messages)) {
            const QString snippet = search::messageSnippet(hit.content, m_query);
            items.append({.kind = QStringLiteral("message"),
                          .group = QStringLiteral("Mensajes"),
                          .title = hit.role == QLatin1String("user") ? QStringLiteral("Tú: ") + snippet : snippet,
                          .subtitle = agentName(hit.teammateId),
                          .trailing = spanishtime::timeLabel(hit.createdAt, now),
                          .target = channelOf(hit.teammateId)});
        }
    }
    if (shows("rutinas")) {
        for (const RoutineHit& hit : std::as_const(m_routines)) {
            items.append({.kind = QStringLiteral("routine"),
                          .group = QStringLiteral("Rutinas"),
                          .title = hit.name.isEmpty() ? QStringLiteral("Rutina") : hit.name,
                          .subtitle = hit.instruction,
                          .trailing = hit.isActive ? spanishtime::timeLabel(hit.nextRunAt.value_or(QString()), now)
                                                   : QStringLiteral("En pausa"),
                          .target = channelOf(hit.teammateId)});
        }
    }
    if (shows("acciones")) {
        for (const ActionHit& hit : std::as_const(m_actions)) {
            // `target` is filled even when the proposal has no conversation, so hasConversation
            // tells activate() whether to open the channel.
            items.append({.kind = QStringLiteral("action"),
                          .group = QStringLiteral("Acciones"),
                          .title = hit.title.isEmpty() ? QStringLiteral("Propuesta del agente") : hit.title,
                          .subtitle = hit.domain,
                          .trailing = search::actionStatusLabel(hit.status),
                          .target = channelOf(hit.teammateId),
                          .hasConversation = hit.conversationId.has_value()});
        }
    }
    if (shows("ajustes")) {
        for (const settings::Section& section : settings::sections()) {
            if (!search::settingMatches(section.label, section.keywords, q))
                continue;
            items.append({.kind = QStringLiteral("setting"),
                          .group = QStringLiteral("Ajustes"),
                          .title = section.label,
                          .subtitle = section.hint,
                          .trailing = QStringLiteral("Ajustes"),
                          .target = section.id});
        }
    }
    beginResetModel();
    m_items = std::move(items);
    // A shorter list pulls the selection back to its last row: 7 with 3 rows left becomes 2. The
    // signals wait until the reset is over, so that listeners read the new rows.
    const int before = m_selected;
    m_selected = std::clamp(m_selected, 0, std::max(0, int(m_items.size()) - 1));
    endResetModel();
    if (before != m_selected)
        Q_EMIT selectedChanged();
    Q_EMIT itemsChanged();
}

QString SearchPaletteModel::emptyText() const
{
    if (!m_items.isEmpty() || m_searching)
        return {};
    const QString q = m_query.trimmed();
    return q.isEmpty() ? QStringLiteral("Escribe para buscar")
                       : QStringLiteral("Sin resultados para “") + q + QStringLiteral("”");
}

void SearchPaletteModel::activate(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // A copy, since slots of the signals below may change the query or scope and so replace
    // m_items.
    const Item item = m_items.at(index);
    Q_EMIT closeRequested();
    if (item.kind == QLatin1String("agent") || item.kind == QLatin1String("message")) {
        Q_EMIT channelRequested(item.target);
    } else if (item.kind == QLatin1String("routine")) {
        Q_EMIT channelRequested(item.target);
        Q_EMIT routinesRequested(item.target);
    } else if (item.kind == QLatin1String("action")) {
        if (item.hasConversation)
            Q_EMIT channelRequested(item.target);
        Q_EMIT actionChosen();
    } else if (item.kind == QLatin1String("setting")) {
        Q_EMIT settingsRequested(item.target);
    }
}

// Filters again with the current query, counting from 1 as the shortcuts do: with 3 agents left, 3
// opens the last and 4 returns false without closing the palette.
bool SearchPaletteModel::openAgent(int n)
{
    const QList<Teammate> agents = filteredAgents();
    if (n < 1 || n > agents.size())
        return false;
    const QString id = agents.at(n - 1).id;
    Q_EMIT closeRequested();
    Q_EMIT channelRequested(id);
    return true;
}

} // namespace tolvin
