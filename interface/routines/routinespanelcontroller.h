#pragma once

#include "records.h"
#include "routinedetailcontroller.h"
#include "routinelistmodel.h"
#include "runningtasks.h"
#include "scheduleeditor.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tolvin {

class TablesClient;

// The routines panel of one agent (none: the general agent, whose routines belong to no one): the
// list and its load, switching routines on and off, the two-step delete of a card, the create form
// and the routine open in detail. Lives on the GUI thread while the panel is open.
class RoutinesPanelController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the workspace")
    Q_PROPERTY(QString title READ title NOTIFY agentChanged)
    Q_PROPERTY(QString agentName READ agentName NOTIFY agentChanged)
    Q_PROPERTY(QString agentColor READ agentColor NOTIFY agentChanged)
    Q_PROPERTY(QString agentSeed READ agentSeed NOTIFY agentChanged)
    Q_PROPERTY(bool agentGolden READ agentGolden NOTIFY agentChanged)
    Q_PROPERTY(tolvin::RoutineListModel* routines READ routines CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool formOpen READ formOpen NOTIFY formChanged)
    Q_PROPERTY(QString formName READ formName WRITE setFormName NOTIFY formChanged)
    Q_PROPERTY(QString formInstruction READ formInstruction WRITE setFormInstruction NOTIFY formChanged)
    Q_PROPERTY(tolvin::ScheduleEditor* formSchedule READ formSchedule CONSTANT)
    Q_PROPERTY(bool formBusy READ formBusy NOTIFY formChanged)
    Q_PROPERTY(QString formError READ formError NOTIFY formChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY formChanged)
    Q_PROPERTY(QString createLabel READ createLabel NOTIFY formChanged)
    Q_PROPERTY(tolvin::RoutineDetailController* detail READ detail NOTIFY detailChanged)

public:
    struct Agent {
        std::optional<QString> teammateId = std::nullopt; // none for the general agent
        QString name = {};
        QString color = {};
        QString seed = {};
        bool golden = false;
    };

    // The same limit as a routine being edited.
    static constexpr qsizetype kNameMax = RoutineDetailController::kNameMax;

    RoutinesPanelController(TablesClient& tables, QString school, Agent agent, QString schoolZone,
                            QObject* parent = nullptr);

    [[nodiscard]] QString title() const { return QStringLiteral("Rutinas de ") + m_agent.name; }
    [[nodiscard]] QString agentName() const { return m_agent.name; }
    [[nodiscard]] QString agentColor() const { return m_agent.color; }
    [[nodiscard]] QString agentSeed() const { return m_agent.seed; }
    [[nodiscard]] bool agentGolden() const { return m_agent.golden; }
    [[nodiscard]] const Agent& agent() const { return m_agent; }
    // Another agent selected: its routines are loaded in place of these.
    void setAgent(const Agent& agent);

    [[nodiscard]] RoutineListModel* routines() const { return m_list; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString error() const { return m_error; }

    [[nodiscard]] bool formOpen() const { return m_formOpen; }
    [[nodiscard]] QString formName() const { return m_formName; }
    void setFormName(const QString& name);
    [[nodiscard]] QString formInstruction() const { return m_formInstruction; }
    void setFormInstruction(const QString& instruction);
    [[nodiscard]] ScheduleEditor* formSchedule() const { return m_formSchedule; }
    [[nodiscard]] bool formBusy() const { return m_formBusy; }
    [[nodiscard]] QString formError() const { return m_formError; }
    [[nodiscard]] bool canCreate() const;
    [[nodiscard]] QString createLabel() const;

    [[nodiscard]] RoutineDetailController* detail() const { return m_detail; }

    Q_INVOKABLE void load();
    // On when paused, off when active; at once on screen, then stored.
    Q_INVOKABLE void toggle(const QString& routineId);
    // A card's trash: the first click arms it (and disarms any other), a click on the armed one
    // deletes.
    Q_INVOKABLE void trash(const QString& routineId);
    Q_INVOKABLE void disarm(const QString& routineId);
    Q_INVOKABLE void openForm();
    Q_INVOKABLE void cancelForm();
    Q_INVOKABLE void create();
    Q_INVOKABLE void openDetail(const QString& routineId);
    Q_INVOKABLE void closeDetail();

Q_SIGNALS:
    void agentChanged();
    void changed();
    void formChanged();
    void detailChanged();

private:
    QCoro::Task<> fetch(bool keepError);
    QCoro::Task<> writeState(QString routineId, QJsonObject patch);
    QCoro::Task<> remove(QString routineId);
    QCoro::Task<> send(QJsonObject draft);
    void resetForm();
    void failed(const QString& message);
    void showEntry(const Routine& routine);

    TablesClient& m_tables;
    QString m_school;
    Agent m_agent;
    QString m_zone;
    RoutineListModel* m_list;
    bool m_loading = true;
    QString m_error;
    int m_loadSequence = 0;
    bool m_formOpen = false;
    QString m_formName;
    QString m_formInstruction;
    ScheduleEditor* m_formSchedule;
    bool m_formBusy = false;
    QString m_formError;
    RoutineDetailController* m_detail = nullptr;
    RunningTasks m_tasks;
};

} // namespace tolvin
