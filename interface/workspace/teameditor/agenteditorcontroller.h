#pragma once

#include "records.h"
#include "runningtasks.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class DesktopBridge;
class TablesClient;

// What the agent editor holds while it is open for one teammate: the edited name, colour and remit,
// its completion notices (switched at once, without saving), the save and the two-step
// deactivation. Lives on the GUI thread; keeps nothing once closed.
class AgentEditorController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the workspace")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString shownName READ shownName NOTIFY changed)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QString remit READ remit WRITE setRemit NOTIFY changed)
    Q_PROPERTY(bool directChannel READ directChannel CONSTANT)
    Q_PROPERTY(QString seed READ seed CONSTANT)
    Q_PROPERTY(bool notifies READ notifies WRITE setNotifies NOTIFY changed)
    Q_PROPERTY(bool notificationsOn READ notificationsOn NOTIFY changed)
    Q_PROPERTY(QString notificationsNote READ notificationsNote NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool confirming READ confirming NOTIFY changed)
    Q_PROPERTY(QString deactivateLabel READ deactivateLabel NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    struct Parts {
        TablesClient* tables = nullptr;
        DesktopBridge* bridge = nullptr;
    };

    static constexpr qsizetype kNameMax = 40;

    AgentEditorController(Parts parts, QString school, Teammate teammate, QObject* parent = nullptr);

    Q_INVOKABLE void save();
    // The first call asks for confirmation; the second deactivates.
    Q_INVOKABLE void deactivate();

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& name);
    [[nodiscard]] QString shownName() const;
    [[nodiscard]] QString color() const { return m_color; }
    // A direct channel wears the gold and keeps its stored colour.
    void setColor(const QString& color);
    [[nodiscard]] QString remit() const { return m_remit; }
    void setRemit(const QString& remit);
    [[nodiscard]] bool directChannel() const { return m_teammate.directChannel; }
    [[nodiscard]] QString seed() const { return m_teammate.id; }
    [[nodiscard]] bool notifies() const;
    void setNotifies(bool notifies);
    [[nodiscard]] bool notificationsOn() const;
    [[nodiscard]] QString notificationsNote() const;
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] bool canSave() const { return !m_saving && !m_name.trimmed().isEmpty(); }
    [[nodiscard]] bool confirming() const { return m_confirming; }
    [[nodiscard]] QString deactivateLabel() const;
    [[nodiscard]] QString error() const { return m_error; }

Q_SIGNALS:
    void changed();
    // Saved or deactivated: the editor closes.
    void saved();

private:
    QCoro::Task<> write();
    QCoro::Task<> writeDeactivation();
    void failed(const QString& message);

    Parts m_parts;
    QString m_school;
    Teammate m_teammate;
    QString m_name;
    QString m_color;
    QString m_remit;
    bool m_saving = false;
    bool m_confirming = false;
    QString m_error;
    RunningTasks m_tasks;
};

} // namespace tolvin
