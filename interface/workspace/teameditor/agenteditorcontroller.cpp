/*
 * Edits one existing teammate: name, colour and remit are changed on copies and reach the tables
 * only through save, while the notice switch goes straight to the desktop bridge. Saving and
 * deactivating share m_saving, so only one can run at a time. Each ends in saved on success or in
 * failed, which unlocks the editor for another try.
 */
#include "agenteditorcontroller.h"

#include "desktopbridge.h"
#include "tablesclient.h"

#include <QPointer>

#include <exception>

namespace tolvin {

// The edited fields are filled from m_teammate, not from the parameter that was moved away; this
// relies on m_teammate being declared before them. A stored name over 40 characters is cut here,
// and a save writes the cut one.
AgentEditorController::AgentEditorController(Parts parts, QString school, Teammate teammate, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_school(std::move(school))
    , m_teammate(std::move(teammate))
    , m_name(m_teammate.name.left(kNameMax))
    , m_color(m_teammate.color.value_or(QString()))
    , m_remit(m_teammate.description.value_or(QString()))
{}

void AgentEditorController::setName(const QString& name)
{
    const QString held = name.left(kNameMax);
    if (held == m_name)
        return;
    m_name = held;
    Q_EMIT changed();
}

QString AgentEditorController::shownName() const
{
    // While the field is blank the stored name is shown, though canSave refuses to save a blank
    // one.
    const QString trimmed = m_name.trimmed();
    return trimmed.isEmpty() ? m_teammate.name : trimmed;
}

void AgentEditorController::setColor(const QString& color)
{
    if (m_teammate.directChannel || color == m_color)
        return;
    m_color = color;
    Q_EMIT changed();
}

void AgentEditorController::setRemit(const QString& remit)
{
    if (remit == m_remit)
        return;
    m_remit = remit;
    Q_EMIT changed();
}

bool AgentEditorController::notifies() const
{
    // Asked of the bridge on each read, so no copy here can go stale.
    return m_parts.bridge->channelNotifies(m_teammate.id);
}

void AgentEditorController::setNotifies(bool notifies)
{
    // Not while notices are off altogether: the switch is disabled then.
    if (!notificationsOn() || notifies == this->notifies())
        return;
    m_parts.bridge->setChannelNotifying(m_teammate.id, notifies);
    Q_EMIT changed();
}

bool AgentEditorController::notificationsOn() const
{
    return m_parts.bridge->notificationsEnabled();
}

QString AgentEditorController::notificationsNote() const
{
    return notificationsOn() ? QStringLiteral("Aviso cuando este agente termine o te necesite")
                             : QStringLiteral("Apagadas en general (Ajustes → General)");
}

QString AgentEditorController::deactivateLabel() const
{
    return m_confirming ? QStringLiteral("¿Seguro? Desaparecerá del equipo") : QStringLiteral("Desactivar agente");
}

void AgentEditorController::save()
{
    if (!canSave())
        return;
    m_error.clear();
    // Set before the task starts, so canSave already refuses another call; it stays set after
    // success.
    m_saving = true;
    Q_EMIT changed();
    m_tasks.add(write());
}

void AgentEditorController::deactivate()
{
    if (m_saving)
        return;
    // m_confirming is not cleared by a failure, so a retry after a failed deactivation needs just
    // one call.
    if (!m_confirming) {
        m_confirming = true;
        Q_EMIT changed();
        return;
    }
    m_error.clear();
    m_saving = true;
    Q_EMIT changed();
    m_tasks.add(writeDeactivation());
}

void AgentEditorController::failed(const QString& message)
{
    // Both fields change before the one signal, so readers see the message and the unlocked state
    // together.
    m_error = message;
    m_saving = false;
    Q_EMIT changed();
}

QCoro::Task<> AgentEditorController::write()
{
    QPointer self(this);
    // A direct channel's stored colour is written back as it was, none included.
    const QString color = m_teammate.directChannel ? m_teammate.color.value_or(QString()) : m_color;
    bool ok = true;
    try {
        co_await m_parts.tables->updateTeammate(m_school, m_teammate.id, m_name.trimmed(), color, m_remit);
    } catch (const std::exception&) {
        ok = false;
    }
    // Checked before the outcome is handled, since both failed and saved need a living controller.
    if (!self)
        co_return;
    if (!ok) {
        failed(QStringLiteral("No se pudo guardar. Inténtalo de nuevo."));
        co_return;
    }
    Q_EMIT saved();
}

QCoro::Task<> AgentEditorController::writeDeactivation()
{
    QPointer self(this);
    bool ok = true;
    try {
        // A failure is only noted in ok; the handling waits until self has been checked.
        co_await m_parts.tables->deactivateTeammateInEditor(m_school, m_teammate.id);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok) {
        failed(QStringLiteral("No se pudo desactivar. Inténtalo de nuevo."));
        co_return;
    }
    Q_EMIT saved();
}

} // namespace tolvin
