#include "settingscontroller.h"

#include "accountsettings.h"
#include "generalsettings.h"
#include "modulesettings.h"
#include "settingscatalogue.h"
#include "teamsettings.h"

#include <QVariantMap>

namespace tolvin {

SettingsController::SettingsController(Parts parts, QString school, QString schoolName, const QString& section,
                                       QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_school(std::move(school))
    , m_schoolName(std::move(schoolName))
{
    select(section);
}

SettingsController::~SettingsController() = default;

QVariantList SettingsController::sections()
{
    QVariantList list;
    for (const settings::Section& section : settings::sections())
        list.append(QVariantMap{{QStringLiteral("id"), section.id},
                                {QStringLiteral("label"), section.label},
                                {QStringLiteral("icon"), section.icon}});
    return list;
}

void SettingsController::drop()
{
    // Later: the view still shows them until it hears of the change.
    for (QObject* content : std::initializer_list<QObject*>{m_general, m_team, m_modules, m_connectors, m_account}) {
        if (content)
            content->deleteLater();
    }
    m_general = nullptr;
    m_team = nullptr;
    m_modules = nullptr;
    m_connectors = nullptr;
    m_account = nullptr;
}

void SettingsController::select(const QString& section)
{
    drop();
    m_section = settings::sectionOr(section);
    if (m_section == QLatin1String("general")) {
        m_general = new GeneralSettings(*m_parts.bridge, m_parts.appearance, this);
    } else if (m_section == QLatin1String("equipo")) {
        m_team = new TeamSettings(*m_parts.tables, m_school, this);
    } else if (m_section == QLatin1String("modulos")) {
        m_modules = new ModuleSettings(*m_parts.tables, *m_parts.bridge, m_school, m_parts.webSiteUrl, this);
        connect(m_modules, &ModuleSettings::askRequested, this, &SettingsController::askRequested);
    } else if (m_section == QLatin1String("conectores")) {
        m_connectors = new ConnectorSettings(*m_parts.tables, *m_parts.bridge, m_school, m_parts.webSiteUrl, this);
    } else if (m_section == QLatin1String("cuenta")) {
        m_account = new AccountSettings(*m_parts.backend, *m_parts.tables, m_school, m_schoolName, this);
    }
    Q_EMIT sectionChanged();
}

bool SettingsController::idle() const
{
    return (!m_general || m_general->idle()) && (!m_team || m_team->idle()) && (!m_modules || m_modules->idle())
           && (!m_connectors || m_connectors->idle()) && (!m_account || m_account->idle());
}

} // namespace tolvin
