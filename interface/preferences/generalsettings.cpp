/*
 * Backs the general settings section by holding the launch, version and update state and passing
 * the rest through to the desktop bridge and the optional appearance controller. Reads and writes
 * that must wait run as coroutines kept in `m_tasks`; each one stores its result in a member and
 * then emits the matching signal, so views reread the properties. Update progress goes through
 * `setUpdate`, and its status string alone decides the label and whether the button works.
 */
#include "generalsettings.h"

#include "appearancecontroller.h"
#include "desktopbridge.h"

#include <QPointer>

namespace tolvin {

GeneralSettings::GeneralSettings(DesktopBridge& bridge, AppearanceController* appearance, QObject* parent)
    : QObject(parent)
    , m_bridge(bridge)
    , m_appearance(appearance)
{
    if (m_appearance)
        connect(m_appearance, &AppearanceController::changed, this, &GeneralSettings::preferenceChanged);
    m_tasks.add(readLaunch());
    m_tasks.add(readVersion());
}

QString GeneralSettings::preference() const
{
    return m_appearance ? m_appearance->preference() : QStringLiteral("system");
}

void GeneralSettings::choosePreference(const QString& preference)
{
    if (m_appearance)
        m_appearance->setThemePreference(preference);
}

bool GeneralSettings::notifications() const
{
    return m_bridge.notificationsEnabled();
}

void GeneralSettings::toggleNotifications()
{
    m_bridge.setNotificationsEnabled(!m_bridge.notificationsEnabled());
    Q_EMIT notificationsChanged();
}

QCoro::Task<> GeneralSettings::readLaunch()
{
    // Tracks whether this object still exists: it may be destroyed during the wait, so no member
    // is touched after `co_await` until the pointer has been tested.
    QPointer self(this);
    const std::optional<bool> state = co_await m_bridge.readLaunchAtLogin();
    if (!self)
        co_return;
    // An empty answer leaves `launchAvailable()` false, so the switch stays disabled and
    // `toggleLaunchAtLogin` returns early.
    m_launch = state;
    Q_EMIT launchChanged();
}

void GeneralSettings::toggleLaunchAtLogin()
{
    // Also guards the dereference below, since availability requires a value in `m_launch`.
    if (!launchAvailable())
        return;
    m_launch = !*m_launch;
    // Set before the write starts, because a QCoro task runs at once up to its first suspension
    // and could clear the flag before `add` returns.
    m_launchBusy = true;
    Q_EMIT launchChanged();
    m_tasks.add(writeLaunch(*m_launch));
}

QCoro::Task<> GeneralSettings::writeLaunch(bool enabled)
{
    QPointer self(this);
    const bool done = co_await m_bridge.setLaunchAtLogin(enabled);
    if (!self)
        co_return;
    m_launchBusy = false;
    // No second toggle can start while busy, so the opposite of `enabled` is the earlier value: a
    // failed switch from false to true goes back to false.
    if (!done)
        m_launch = !enabled;
    Q_EMIT launchChanged();
}

QCoro::Task<> GeneralSettings::readVersion()
{
    QPointer self(this);
    const QString version = co_await m_bridge.appVersionText();
    if (!self)
        co_return;
    m_version = version;
    Q_EMIT versionChanged();
}

QString GeneralSettings::updateLabel() const
{
    if (m_update == QLatin1String("checking"))
        return QStringLiteral("Comprobando…");
    if (m_update == QLatin1String("downloading"))
        return QStringLiteral("Descargando…");
    if (m_update == QLatin1String("ready"))
        return QStringLiteral("Reiniciar para aplicar");
    if (m_update == QLatin1String("none"))
        return QStringLiteral("Estás al día");
    if (m_update == QLatin1String("error"))
        return QStringLiteral("No se pudo comprobar — reintentar");
    if (m_update == QLatin1String("system"))
        return QStringLiteral("Versión %1 disponible").arg(m_updateVersion);
    // Reached by "idle" and by a status not listed above.
    return QStringLiteral("Buscar actualizaciones");
}

QString GeneralSettings::updateNote() const
{
    // A package install says so before any check has found a newer version.
    if (m_update == QLatin1String("system") || !m_bridge.updatesItself())
        return QStringLiteral("Se instala con las actualizaciones de software del sistema.");
    return QStringLiteral("Las actualizaciones se instalan solas al abrir la app.");
}

bool GeneralSettings::updateEnabled() const
{
    // A package's update is the system's to install: there is nothing to do here.
    return m_update != QLatin1String("checking") && m_update != QLatin1String("downloading")
           && m_update != QLatin1String("system");
}

void GeneralSettings::setUpdate(const QString& status, const QString& version)
{
    if (status == m_update && version == m_updateVersion)
        return;
    m_update = status;
    m_updateVersion = version;
    Q_EMIT updateChanged();
}

void GeneralSettings::runUpdate()
{
    if (!updateEnabled())
        return;
    if (m_update == QLatin1String("ready"))
        m_tasks.add(m_bridge.relaunchApp());
    else
        m_tasks.add(check());
}

QCoro::Task<> GeneralSettings::check()
{
    QPointer self(this);
    // Disables `runUpdate` before the wait, so a second click starts no parallel check; the
    // omitted version clears the previous one.
    setUpdate(QStringLiteral("checking"));
    std::function<void(const UpdateStatus&)> report = [self](const UpdateStatus& status) {
        if (self)
            self->setUpdate(status.status, status.version);
    };
    co_await m_bridge.runUpdateCheck(std::move(report));
}

} // namespace tolvin
