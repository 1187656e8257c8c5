/*
 * Edits one routine apart from its stored entry and sends the result as a patch. The constructor
 * fills the drafts from the entry and starts reading the run history. save() and trash() share
 * m_busy, so a save and a delete cannot overlap. Each hands its request to a coroutine, which
 * reports success by a signal and failure through failed().
 */
#include "routinedetailcontroller.h"

#include "schedule.h"
#include "scheduleeditor.h"
#include "tablesclient.h"

#include <QDateTime>
#include <QPointer>

#include <exception>

namespace tolvin {

RoutineDetailController::RoutineDetailController(TablesClient& tables, QString school, Routine entry, QObject* parent)
    : QObject(parent)
    , m_tables(tables)
    , m_school(std::move(school))
    , m_entry(std::move(entry))
    , m_name(m_entry.name.left(kNameMax))
    , m_instruction(m_entry.instruction)
    , m_schedule(new ScheduleEditor(m_entry.timezone, this))
{
    // The editor gets its starting draft before the object is handed out, so QML first sees the
    // stored schedule.
    m_schedule->setDraft(schedule::draftFromRoutine(m_entry));
    m_tasks.add(loadHistory());
}

QString RoutineDetailController::stateText() const
{
    return m_entry.isActive ? QStringLiteral("Activa") : QStringLiteral("Pausada");
}

void RoutineDetailController::setEntry(const Routine& entry)
{
    // Only the stored entry is swapped. The drafts in m_name, m_instruction and m_schedule stay as
    // they are, even when the new entry has another name.
    m_entry = entry;
    Q_EMIT entryChanged();
}

void RoutineDetailController::setName(const QString& name)
{
    const QString held = name.left(kNameMax);
    // Compared after the cut: if the 80 characters held are followed by a further one, the cut
    // text equals m_name and no signal goes out.
    if (held == m_name)
        return;
    m_name = held;
    Q_EMIT changed();
}

void RoutineDetailController::setInstruction(const QString& instruction)
{
    if (instruction == m_instruction)
        return;
    m_instruction = instruction;
    Q_EMIT changed();
}

bool RoutineDetailController::canSave() const
{
    return !m_busy && !m_name.trimmed().isEmpty() && !m_instruction.trimmed().isEmpty();
}

QString RoutineDetailController::saveLabel() const
{
    return m_busy ? QStringLiteral("Guardando…") : QStringLiteral("Guardar");
}

QString RoutineDetailController::deleteLabel() const
{
    return m_armed ? QStringLiteral("¿Seguro?") : QStringLiteral("Eliminar");
}

void RoutineDetailController::save()
{
    if (!canSave())
        return;
    // validateDraft() gives a message when the draft cannot be used; nothing is sent then and busy
    // stays false.
    if (const auto message = schedule::validateDraft(m_schedule->draft())) {
        m_error = *message;
        Q_EMIT changed();
        return;
    }
    schedule::Schedule columns = schedule::draftToColumns(m_schedule->draft());
    // The routine keeps the zone it was made in.
    columns.timezone = m_entry.timezone;
    QJsonObject patch = schedule::columnsJson(columns);
    patch.insert(QStringLiteral("name"), m_name.trimmed());
    patch.insert(QStringLiteral("instruction"), m_instruction.trimmed());
    // A paused routine is saved without a next run; the panel's toggle() works one out when the
    // routine is activated again.
    if (m_entry.isActive)
        patch.insert(QStringLiteral("next_run_at"),
                     schedule::instantText(schedule::nextRunAfter(columns, QDateTime::currentDateTimeUtc())));
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    m_tasks.add(write(patch));
}

void RoutineDetailController::trash()
{
    if (m_busy)
        return;
    if (!m_armed) {
        m_armed = true;
        Q_EMIT changed();
        return;
    }
    // Disarmed before the request goes out, so after a failed delete it takes two clicks again.
    m_armed = false;
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    m_tasks.add(remove());
}

void RoutineDetailController::disarm()
{
    if (!m_armed)
        return;
    m_armed = false;
    Q_EMIT changed();
}

void RoutineDetailController::failed(const QString& message)
{
    m_busy = false;
    m_error = message;
    Q_EMIT changed();
}

QCoro::Task<> RoutineDetailController::write(QJsonObject patch)
{
    // The object may be destroyed while the request runs; no member may be touched after the wait
    // until this has been checked.
    QPointer self(this);
    bool ok = true;
    try {
        co_await m_tables.updateRoutine(m_school, m_entry.id, patch);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok) {
        // The edits stay for another try.
        failed(QStringLiteral("No se pudo guardar la rutina. Inténtalo de nuevo."));
        co_return;
    }
    // Busy stays set on success, which blocks a second save; the panel answers this signal by
    // closing the detail.
    Q_EMIT saved();
}

QCoro::Task<> RoutineDetailController::remove()
{
    QPointer self(this);
    bool ok = true;
    try {
        co_await m_tables.deleteRoutine(m_school, m_entry.id);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok) {
        failed(QStringLiteral("No se pudo eliminar la rutina."));
        co_return;
    }
    Q_EMIT deleted(m_entry.id);
}

QCoro::Task<> RoutineDetailController::loadHistory()
{
    QPointer self(this);
    // Runs are found by the name the routine had when it was opened.
    const QList<RoutineRunEntry> runs = co_await m_tables.listRoutineRuns(m_school, m_entry.name, 8);
    if (!self)
        co_return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const RoutineRunEntry& run : runs) {
        // Runs without a label are skipped, so the list can be shorter than the number of runs
        // received.
        if (const auto label = schedule::whenLabel(run.at, m_entry.timezone, false, now))
            m_history.append(*label);
    }
    m_historyLoaded = true;
    Q_EMIT historyChanged();
}

} // namespace tolvin
