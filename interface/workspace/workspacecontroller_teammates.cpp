// The sidebar's writes (pins, duplicates and deactivation, each followed by a roster load) and the
// agent creator and editor.
#include "sessionstore.h"
#include "sidebarrules.h"
#include "tablesclient.h"
#include "workspacecontroller.h"

#include <QPointer>

#include <functional>

#include <exception>

namespace tolvin {

void WorkspaceController::dropOnStrip(const QString& dragValue, int position)
{
    // The rule decides whether the drag moves an existing pin or adds one; for other outcomes
    // nothing happens.
    const sidebar::StripDrop drop = sidebar::stripDrop(dragValue, position);
    if (drop.kind == sidebar::StripDrop::Kind::Reorder)
        reorderPin(drop.id, drop.position);
    else if (drop.kind == sidebar::StripDrop::Kind::Drop)
        dropPin(drop.id, drop.position);
}

void WorkspaceController::dropOnList(const QString& dragValue)
{
    // An empty id means the dropped value unpins nothing.
    const QString id = sidebar::listDropUnpins(dragValue);
    if (!id.isEmpty())
        unpin(id);
}

void WorkspaceController::togglePin(const QString& teammateId)
{
    const auto found = std::find_if(m_teammates.cbegin(), m_teammates.cend(),
                                    [&teammateId](const Teammate& t) { return t.id == teammateId; });
    if (found == m_teammates.cend())
        return;
    // A set pinOrder is what makes a teammate pinned, even when its value is 0. An unpinned one is
    // added behind the others: with three pinned, it asks for position 3.
    if (found->pinOrder)
        unpin(teammateId);
    else
        dropPin(teammateId, int(sidebar::pinnedTeammates(m_teammates).size()));
}

void WorkspaceController::dropPin(const QString& teammateId, int position)
{
    // The rule returns the wanted pins, or nothing when there is no change to make. m_teammates is
    // not altered here: the strip shows the new order once the roster has been loaded after the
    // writes.
    if (std::optional<QList<Teammate>> wanted = sidebar::droppedPins(m_teammates, teammateId, position))
        writePins(*wanted);
}

void WorkspaceController::reorderPin(const QString& teammateId, int position)
{
    if (std::optional<QList<Teammate>> wanted = sidebar::reorderedPins(m_teammates, teammateId, position))
        writePins(*wanted);
}

void WorkspaceController::unpin(const QString& teammateId)
{
    // The caller does not wait for the task; m_tasks takes it over.
    m_tasks.add(unpinTask(teammateId));
}

void WorkspaceController::duplicate(const QString& teammateId)
{
    m_tasks.add(duplicateTask(teammateId));
}

void WorkspaceController::deactivate(const QString& teammateId)
{
    m_tasks.add(deactivateTask(teammateId));
}

void WorkspaceController::openCreator()
{
    // A creator already open keeps its state; a second request does not replace it.
    if (m_creator)
        return;
    m_creator = new AgentCreatorController({.webApi = m_parts.webApi, .tables = m_parts.tables}, m_school, this);
    // Connected before load() so that no report can come too early. The teammate is handed over
    // first and the creator closed after, with its deletion deferred past this handler.
    connect(m_creator, &AgentCreatorController::created, this, [this](const Teammate& teammate) {
        teammateCreated(teammate);
        closeCreator();
    });
    m_creator->load();
    Q_EMIT teamEditorChanged();
}

void WorkspaceController::closeCreator()
{
    // Taken down later: it may be closing from within its own report.
    if (AgentCreatorController* creator = std::exchange(m_creator, nullptr)) {
        // The member is already null here, so a second close does nothing and whoever reads
        // creator on the signal sees it closed.
        creator->deleteLater();
        Q_EMIT teamEditorChanged();
    }
}

void WorkspaceController::openEditor(const QString& teammateId)
{
    const auto found = std::find_if(m_teammates.cbegin(), m_teammates.cend(),
                                    [&teammateId](const Teammate& t) { return t.id == teammateId; });
    // An unknown id leaves an editor that is already open in place.
    if (found == m_teammates.cend())
        return;
    // Unlike the creator, an open editor is replaced, since the request may be for another
    // teammate.
    closeEditor();
    m_editor = new AgentEditorController({.tables = m_parts.tables, .bridge = m_parts.bridge}, m_school, *found, this);
    // The id is copied into the handler because found points into m_teammates, which a later load
    // replaces. The editor closes without waiting for the load, and the callback checks everything
    // afresh, as the user may have changed channel meanwhile.
    connect(m_editor, &AgentEditorController::saved, this, [this, id = found->id] {
        QPointer self(this);
        m_tasks.add(loadRoster([self, id] {
            // The channel on screen takes its new name and colour; not while it answers, which
            // would leave the answer to the conversation no longer shown.
            if (self && self->m_activeKey == id && self->hasTeammate(id) && self->m_conversation
                && !self->m_conversation->busy())
                self->openConversation();
        }));
        closeEditor();
    });
    Q_EMIT teamEditorChanged();
}

void WorkspaceController::closeEditor()
{
    if (AgentEditorController* editor = std::exchange(m_editor, nullptr)) {
        editor->deleteLater();
        Q_EMIT teamEditorChanged();
    }
}

RoutinesPanelController::Agent WorkspaceController::routinesAgent() const
{
    const std::optional<Teammate> teammate = activeTeammate();
    // Without a selected teammate the panel is for the general channel: no teammate id, and a
    // fixed seed in place of the id used below.
    if (!teammate)
        return {.teammateId = std::nullopt,
                .name = activeName(),
                .color = activeColor(),
                .seed = QStringLiteral("tolvin-general"),
                .golden = false};
    return {.teammateId = teammate->id,
            .name = teammate->name,
            .color = teammate->color.value_or(QString()),
            .seed = teammate->id,
            .golden = teammate->directChannel};
}

void WorkspaceController::openRoutines()
{
    if (m_routines)
        return;
    // Agent and time zone are taken as they stand now; a zone that arrives later is not passed on
    // to an open panel from here.
    m_routines = new RoutinesPanelController(*m_parts.tables, m_school, routinesAgent(), m_timezone, this);
    Q_EMIT routinesChanged();
}

void WorkspaceController::openSettings(const QString& section)
{
    // One dialog at a time; a further request leaves the section shown as it is.
    if (m_settings)
        return;
    m_settings = new SettingsController(SettingsController::Parts{.bridge = m_parts.bridge,
                                                                  .tables = m_parts.tables,
                                                                  .backend = m_parts.backend,
                                                                  .appearance = m_parts.appearance,
                                                                  .webSiteUrl = m_parts.webSiteUrl},
                                        m_school, schoolName(), section, this);
    connect(m_settings, &SettingsController::closeRequested, this, &WorkspaceController::closeSettings);
    connect(m_settings, &SettingsController::signOutRequested, this, &WorkspaceController::signOut);
    // Closed before asking, so the dialog no longer covers the conversation. Deferred deletion
    // keeps the sender, and a text it may own, alive until ask() returns.
    connect(m_settings, &SettingsController::askRequested, this, [this](const QString& text) {
        closeSettings();
        ask(text);
    });
    Q_EMIT settingsChanged();
}

void WorkspaceController::openSearch()
{
    if (m_search)
        return;
    // The acting user is read from the session at this moment, and the palette gets the teammates
    // known when it opens.
    m_search = new SearchPaletteModel(*m_parts.tables, m_school, m_parts.session->actingUserId(), m_teammates, this);
    connect(m_search, &SearchPaletteModel::closeRequested, this, &WorkspaceController::closeSearch);
    connect(m_search, &SearchPaletteModel::channelRequested, this, &WorkspaceController::selectChannel);
    // Goes through requestDialog like other requests for a dialog, instead of opening the panel
    // directly.
    connect(m_search, &SearchPaletteModel::routinesRequested, this, [this] { requestDialog(Dialog::Routines); });
    connect(m_search, &SearchPaletteModel::settingsRequested, this,
            [this](const QString& section) { requestDialog(Dialog::Settings, section); });
    connect(m_search, &SearchPaletteModel::actionChosen, this, [this] { m_runs.refresh(); });
    Q_EMIT searchChanged();
}

void WorkspaceController::closeSearch()
{
    if (SearchPaletteModel* search = std::exchange(m_search, nullptr)) {
        search->deleteLater();
        Q_EMIT searchChanged();
    }
}

void WorkspaceController::openSetup()
{
    // Opens once, and only while setupApplies() holds; otherwise the request is dropped without a
    // signal.
    if (m_setupPanel || !setupApplies())
        return;
    m_setupPanel = new SetupChecklist(*m_parts.tables, m_school, this);
    connect(m_setupPanel, &SetupChecklist::askRequested, this, [this](const QString& text) {
        closeSetup();
        ask(text);
    });
    // The checklist stays open beneath the import, so that it can be told the count of imported
    // students afterwards.
    connect(m_setupPanel, &SetupChecklist::importRequested, this, &WorkspaceController::openImport);
    // The sidebar's entry counts what is still missing.
    connect(m_setupPanel, &SetupChecklist::changed, this, [this] { m_tasks.add(loadSetup()); });
    // Started after the connections, so a change reported during the load also refreshes the
    // counts in the sidebar.
    m_setupPanel->load();
    Q_EMIT setupPanelChanged();
}

void WorkspaceController::closeSetup()
{
    // The import belongs to the checklist and goes first. This runs even when no checklist is
    // open.
    closeImport();
    if (SetupChecklist* setup = std::exchange(m_setupPanel, nullptr)) {
        setup->deleteLater();
        Q_EMIT setupPanelChanged();
    }
}

void WorkspaceController::openImport()
{
    if (m_importer)
        return;
    m_importer = new StudentImport(*m_parts.operations, this);
    connect(m_importer, &StudentImport::imported, this, [this](int count) {
        // Closed before the count is passed on. An importer lives on until its deferred deletion,
        // so it can still report after the checklist has closed; the counts are then read
        // directly.
        closeImport();
        if (m_setupPanel)
            m_setupPanel->imported(count);
        else
            m_tasks.add(loadSetup());
    });
    Q_EMIT importerChanged();
}

void WorkspaceController::closeImport()
{
    if (StudentImport* importer = std::exchange(m_importer, nullptr)) {
        importer->deleteLater();
        Q_EMIT importerChanged();
    }
}

void WorkspaceController::closeSettings()
{
    if (SettingsController* settings = std::exchange(m_settings, nullptr)) {
        // Deferred because closing can come from the dialog's own signals, closeRequested and
        // askRequested, whose sender must outlive the handler.
        settings->deleteLater();
        Q_EMIT settingsChanged();
    }
}

void WorkspaceController::closeRoutines()
{
    if (RoutinesPanelController* routines = std::exchange(m_routines, nullptr)) {
        routines->deleteLater();
        Q_EMIT routinesChanged();
    }
}

void WorkspaceController::writePins(const QList<Teammate>& wanted)
{
    const QList<sidebar::PinWrite> writes = sidebar::pinWrites(wanted);
    // With no writes to make there is no reload either, since no write would be the last to end.
    if (writes.isEmpty())
        return;
    // All writes run side by side; the last one to end reloads, unless one of them failed.
    auto change = std::make_shared<PinChange>();
    // Set in full before the first write starts. A task runs at once and might end without
    // suspending; counted one by one, the first would reach zero and reload too early.
    change->pending = int(writes.size());
    // Each write holds its own share of the counter and takes its arguments by value, as they must
    // outlive this loop.
    for (const sidebar::PinWrite& write : writes)
        m_tasks.add(writePin(change, write.teammateId, write.position));
}

QCoro::Task<> WorkspaceController::writePin(std::shared_ptr<PinChange> change, QString teammateId, int position)
{
    QPointer self(this);
    try {
        co_await m_parts.tables->setTeammatePinOrder(m_school, teammateId, position);
    } catch (const std::exception&) {
        change->failed = true;
    }
    // The decrement stands first so that failed writes count down too. With three writes, the
    // count goes 2, 1, 0 and the last one decides: a failure in any of them means no reload. The
    // counter is shared by the writes, not owned by the workspace, so it can be used before the
    // guard is checked.
    if (--change->pending > 0 || change->failed || !self)
        co_return;
    co_await loadRoster();
}

QCoro::Task<> WorkspaceController::unpinTask(QString teammateId)
{
    QPointer self(this);
    try {
        // No position means not pinned. If the write fails, the roster is left as it is, without a
        // load.
        co_await m_parts.tables->setTeammatePinOrder(m_school, teammateId, std::nullopt);
    } catch (const std::exception&) {
        co_return;
    }
    if (self)
        co_await loadRoster();
}

QCoro::Task<> WorkspaceController::duplicateTask(QString teammateId)
{
    QPointer self(this);
    const std::optional<Teammate> copy = co_await m_parts.tables->duplicateTeammate(m_school, teammateId);
    if (!self)
        co_return;
    // Without a copy the id stays empty: the roster is loaded all the same, but the selection does
    // not move.
    const QString copyId = copy ? copy->id : QString();
    // Built outside the co_await: GCC 12 mishandles temporaries in its operand.
    std::function<void()> select = [self, copyId] {
        if (self && !copyId.isEmpty())
            self->setActiveKey(copyId);
    };
    co_await loadRoster(std::move(select));
}

QCoro::Task<> WorkspaceController::deactivateTask(QString teammateId)
{
    QPointer self(this);
    co_await m_parts.tables->deactivateTeammate(m_school, teammateId);
    if (!self)
        co_return;
    co_await loadRoster();
    // Checked again after the load, which may have outlasted the workspace. The user may have
    // moved on, or the realtime change may have switched the channel already; then the selection
    // stays.
    if (self && m_activeKey == teammateId)
        setActiveKey(kGeneral);
}

} // namespace tolvin
