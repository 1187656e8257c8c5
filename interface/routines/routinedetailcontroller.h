/*
 * Presents one routine to QML, with its state split over three notifications: one for the drafts
 * and the running action, one for the stored entry and one for the history. save() and trash()
 * both return early while busy. A failure lowers busy and fills the error, while a success leaves
 * as saved() or deleted() for the owner to act on.
 */
#pragma once

#include "records.h"
#include "runningtasks.h"
#include "scheduleeditor.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class TablesClient;

// One routine open in the panel: its own copies of the name, instruction and schedule being
// edited, the save, the two-step delete and the run history. The stored entry (its name and
// whether it is active) follows the panel's list without touching the edits.
class RoutineDetailController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the routines panel")
    Q_PROPERTY(QString routineId READ routineId CONSTANT)
    Q_PROPERTY(QString storedName READ storedName NOTIFY entryChanged)
    Q_PROPERTY(bool active READ active NOTIFY entryChanged)
    Q_PROPERTY(QString stateText READ stateText NOTIFY entryChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString instruction READ instruction WRITE setInstruction NOTIFY changed)
    Q_PROPERTY(tolvin::ScheduleEditor* schedule READ schedule CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
    Q_PROPERTY(bool armed READ armed NOTIFY changed)
    Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool historyLoaded READ historyLoaded NOTIFY historyChanged)
    Q_PROPERTY(QStringList history READ history NOTIFY historyChanged)

public:
    // Counted in QString's UTF-16 units; applied to the stored name on opening as well as to typed
    // text.
    static constexpr qsizetype kNameMax = 80;

    // The client is kept by reference and must outlive this object; the entry is a copy of its
    // own.
    RoutineDetailController(TablesClient& tables, QString school, Routine entry, QObject* parent = nullptr);

    [[nodiscard]] QString routineId() const { return m_entry.id; }
    [[nodiscard]] QString storedName() const { return m_entry.name; }
    [[nodiscard]] bool active() const { return m_entry.isActive; }
    [[nodiscard]] QString stateText() const;
    void setEntry(const Routine& entry);

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& name);
    [[nodiscard]] QString instruction() const { return m_instruction; }
    void setInstruction(const QString& instruction);
    [[nodiscard]] ScheduleEditor* schedule() const { return m_schedule; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // False while busy or when the name or instruction is only whitespace; the schedule is checked
    // later, in save().
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] QString saveLabel() const;
    [[nodiscard]] bool armed() const { return m_armed; }
    [[nodiscard]] QString deleteLabel() const;
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool historyLoaded() const { return m_historyLoaded; }
    [[nodiscard]] QStringList history() const { return m_history; }

    Q_INVOKABLE void save();
    // The first click arms; a click on the armed button deletes.
    Q_INVOKABLE void trash();
    // Takes back the first click of trash(); does nothing when not armed.
    Q_INVOKABLE void disarm();

Q_SIGNALS:
    void changed();
    void entryChanged();
    void historyChanged();
    void saved();
    // The id belongs to the sender's entry, so the sender must stay alive until the receivers are
    // done.
    void deleted(const QString& routineId);

private:
    QCoro::Task<> write(QJsonObject patch);
    QCoro::Task<> remove();
    QCoro::Task<> loadHistory();
    void failed(const QString& message);

    TablesClient& m_tables;
    QString m_school;
    // Must stay declared before the name, instruction and schedule, whose initial values are read
    // from it in the constructor.
    Routine m_entry;
    QString m_name;
    QString m_instruction;
    // A child of this object, created once, so its pointer stays the same for the object's life.
    ScheduleEditor* m_schedule;
    bool m_busy = false;
    bool m_armed = false;
    QString m_error;
    // Tells a history still being read from one that came back without entries.
    bool m_historyLoaded = false;
    QStringList m_history;
    RunningTasks m_tasks;
};

} // namespace tolvin
