/*
 * Runs the routines panel of one agent: the list, the form for a new routine and the detail of an
 * opened one. Toggling and deleting change the list first and write afterwards; if the write
 * fails, failed() shows a message and fetches the list again to undo the change on screen.
 * Creating waits for the backend and adds the routine it returns. Requests are coroutines held in
 * m_tasks, and each checks that the panel still exists before touching it after a wait.
 */
#include "routinespanelcontroller.h"

#include "routinedetailcontroller.h"
#include "routinelistmodel.h"
#include "schedule.h"
#include "scheduleeditor.h"
#include "tablesclient.h"

#include <QDateTime>
#include <QPointer>

#include <exception>

namespace tolvin {

RoutinesPanelController::RoutinesPanelController(TablesClient& tables, QString school, Agent agent, QString schoolZone,
                                                 QObject* parent)
    : QObject(parent)
    , m_tables(tables)
    , m_school(std::move(school))
    , m_agent(std::move(agent))
    , m_zone(std::move(schoolZone))
    , m_list(new RoutineListModel(this))
    , m_formSchedule(new ScheduleEditor(m_zone, this))
{
    load();
}

void RoutinesPanelController::setAgent(const Agent& agent)
{
    // A new name or colour alone is announced without reloading; only another teammateId empties
    // the panel and loads again.
    if (agent.teammateId == m_agent.teammateId && agent.name == m_agent.name && agent.color == m_agent.color)
        return;
    const bool another = agent.teammateId != m_agent.teammateId;
    m_agent = agent;
    Q_EMIT agentChanged();
    if (!another)
        return;
    // The detail, form and list belong to the previous agent and are cleared before the load, so
    // its routines are not shown under the new one while waiting.
    closeDetail();
    resetForm();
    m_list->reset({});
    m_loading = true;
    m_error.clear();
    Q_EMIT changed();
    load();
}

void RoutinesPanelController::load()
{
    m_tasks.add(fetch(false));
}

QCoro::Task<> RoutinesPanelController::fetch(bool keepError)
{
    // Checked before m_loadSequence below, since reading that member needs a living object. With
    // loads 1 and 2 under way, the counter stands at 2, so an answer to load 1 is dropped whenever
    // it arrives.
    QPointer self(this);
    // Only the latest load counts: an earlier one may answer after it.
    const int sequence = ++m_loadSequence;
    // Stays empty on failure, which keeps a failed load distinct from an agent that has no
    // routines. The list on screen is left as it was in that case.
    std::optional<QList<Routine>> found;
    try {
        found = co_await m_tables.listRoutines(m_school, m_agent.teammateId);
    } catch (const std::exception&) {
        found.reset();
    }
    if (!self || sequence != m_loadSequence)
        co_return;
    if (found) {
        m_list->reset(*found);
        if (!keepError)
            m_error.clear();
        if (m_detail) {
            // The open detail gets the fresh entry but keeps its edits; if its routine is no
            // longer in the list, the detail closes.
            if (const auto entry = m_list->find(m_detail->routineId()))
                m_detail->setEntry(*entry);
            else
                closeDetail();
        }
    } else if (!keepError) {
        m_error = QStringLiteral("No se pudieron cargar las rutinas.");
    }
    m_loading = false;
    Q_EMIT changed();
}

void RoutinesPanelController::showEntry(const Routine& routine)
{
    // The list and an open detail each hold a copy of the routine, so both have to be updated.
    m_list->replace(routine);
    if (m_detail && m_detail->routineId() == routine.id)
        m_detail->setEntry(routine);
}

void RoutinesPanelController::failed(const QString& message)
{
    m_error = message;
    Q_EMIT changed();
    // The backend's list shows what is really stored; the message of what failed stays.
    m_tasks.add(fetch(true));
}

void RoutinesPanelController::toggle(const QString& routineId)
{
    const std::optional<Routine> stored = m_list->find(routineId);
    if (!stored)
        return;
    Routine changed = *stored;
    changed.isActive = !stored->isActive;
    QJsonObject patch{{QStringLiteral("is_active"), changed.isActive}};
    // Activating counts the next run from now, as the stored one may have passed during the pause.
    // Pausing sends only is_active and leaves next_run_at alone.
    if (changed.isActive) {
        const QString next = schedule::instantText(
            schedule::nextRunAfter(schedule::routineSchedule(*stored), QDateTime::currentDateTimeUtc()));
        changed.nextRunAt = next;
        patch.insert(QStringLiteral("next_run_at"), next);
    }
    showEntry(changed);
    m_tasks.add(writeState(routineId, patch));
}

// Parameters are taken by value because the coroutine outlives the call that started it;
// references to the caller's locals would dangle after the first wait.
QCoro::Task<> RoutinesPanelController::writeState(QString routineId, QJsonObject patch)
{
    QPointer self(this);
    bool ok = true;
    try {
        co_await m_tables.updateRoutine(m_school, routineId, patch);
    } catch (const std::exception&) {
        ok = false;
    }
    if (self && !ok)
        failed(QStringLiteral("No se pudo cambiar el estado de la rutina."));
}

void RoutinesPanelController::trash(const QString& routineId)
{
    if (!m_list->find(routineId))
        return;
    // Arming one card disarms the other, as the list holds a single armed id. Clicking A, then B,
    // then B again deletes only B.
    if (m_list->armed() != routineId) {
        m_list->setArmed(routineId);
        return;
    }
    m_list->setArmed({});
    // The card goes before the backend answers; after a failure, the reload in failed() brings it
    // back if the backend still lists it.
    m_list->remove(routineId);
    m_tasks.add(remove(routineId));
}

void RoutinesPanelController::disarm(const QString& routineId)
{
    // Only the card that is armed may disarm itself, so a late call from another card does not
    // undo a newer first click.
    if (m_list->armed() == routineId)
        m_list->setArmed({});
}

QCoro::Task<> RoutinesPanelController::remove(QString routineId)
{
    QPointer self(this);
    bool ok = true;
    try {
        co_await m_tables.deleteRoutine(m_school, routineId);
    } catch (const std::exception&) {
        ok = false;
    }
    if (self && !ok)
        failed(QStringLiteral("No se pudo eliminar la rutina."));
}

void RoutinesPanelController::setFormName(const QString& name)
{
    const QString held = name.left(kNameMax);
    if (held == m_formName)
        return;
    m_formName = held;
    Q_EMIT formChanged();
}

void RoutinesPanelController::setFormInstruction(const QString& instruction)
{
    if (instruction == m_formInstruction)
        return;
    m_formInstruction = instruction;
    Q_EMIT formChanged();
}

bool RoutinesPanelController::canCreate() const
{
    // Tests the trimmed texts, the same ones create() sends, so a name of spaces cannot be
    // submitted.
    return !m_formBusy && !m_formName.trimmed().isEmpty() && !m_formInstruction.trimmed().isEmpty();
}

QString RoutinesPanelController::createLabel() const
{
    return m_formBusy ? QStringLiteral("Creando…") : QStringLiteral("Crear rutina");
}

void RoutinesPanelController::openForm()
{
    if (m_formOpen)
        return;
    m_formOpen = true;
    Q_EMIT formChanged();
}

void RoutinesPanelController::resetForm()
{
    m_formOpen = false;
    m_formName.clear();
    m_formInstruction.clear();
    m_formError.clear();
    m_formBusy = false;
    // A default draft replaces the schedule edited last, so the next form does not open with it.
    m_formSchedule->setDraft({});
    Q_EMIT formChanged();
}

void RoutinesPanelController::cancelForm()
{
    resetForm();
}

void RoutinesPanelController::create()
{
    if (!canCreate())
        return;
    if (const auto message = schedule::validateDraft(m_formSchedule->draft())) {
        m_formError = *message;
        Q_EMIT formChanged();
        return;
    }
    schedule::Schedule columns = schedule::draftToColumns(m_formSchedule->draft());
    // Set before nextRunAfter() below, so the first run is worked out in the same zone that is
    // stored with the routine.
    columns.timezone = m_zone;
    QJsonObject draft = schedule::columnsJson(columns);
    // An agent without a teammateId is sent as an explicit null, not as a missing key.
    draft.insert(QStringLiteral("teammate_id"),
                 m_agent.teammateId ? QJsonValue(*m_agent.teammateId) : QJsonValue(QJsonValue::Null));
    draft.insert(QStringLiteral("name"), m_formName.trimmed());
    draft.insert(QStringLiteral("instruction"), m_formInstruction.trimmed());
    draft.insert(QStringLiteral("timezone"), m_zone);
    draft.insert(QStringLiteral("next_run_at"),
                 schedule::instantText(schedule::nextRunAfter(columns, QDateTime::currentDateTimeUtc())));
    m_formBusy = true;
    m_formError.clear();
    Q_EMIT formChanged();
    m_tasks.add(send(draft));
}

QCoro::Task<> RoutinesPanelController::send(QJsonObject draft)
{
    QPointer self(this);
    const std::optional<Routine> created = co_await m_tables.createRoutine(m_school, draft);
    if (!self)
        co_return;
    if (!created) {
        // The form keeps what was written for another try.
        m_formBusy = false;
        m_formError = QStringLiteral("No se pudo crear la rutina. Inténtalo de nuevo.");
        Q_EMIT formChanged();
        co_return;
    }
    // The returned routine goes on top without a reload, and resetting the form also lifts its
    // busy state and closes it.
    m_list->prepend(*created);
    resetForm();
}

void RoutinesPanelController::openDetail(const QString& routineId)
{
    const std::optional<Routine> entry = m_list->find(routineId);
    if (!entry)
        return;
    // At most one detail is open; edits not saved in the previous one are dropped here.
    closeDetail();
    m_list->setArmed({});
    m_detail = new RoutineDetailController(m_tables, m_school, *entry, this);
    connect(m_detail, &RoutineDetailController::saved, this, [this] {
        // The list still holds the routine as it was before the save, so it is fetched again.
        closeDetail();
        load();
    });
    connect(m_detail, &RoutineDetailController::deleted, this, [this](const QString& id) {
        // No reload is needed, since the backend has confirmed the delete. The id refers into the
        // detail's own entry, which stays valid because closeDetail() defers the deletion.
        m_list->remove(id);
        closeDetail();
    });
    Q_EMIT detailChanged();
}

void RoutinesPanelController::closeDetail()
{
    // Taken down later: it may be closing from within its own report.
    if (RoutineDetailController* detail = std::exchange(m_detail, nullptr)) {
        detail->deleteLater();
        Q_EMIT detailChanged();
    }
}

} // namespace tolvin
