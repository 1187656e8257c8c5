/*
 * Keeps the content object of the settings section being shown and swaps it when a section is
 * chosen. The constructor goes through select() as well, so there is content from the start. Each
 * content object gets the parts it needs and this controller as its parent. sectionChanged
 * announces the swap, and idle() answers for the current content.
 */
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

// Choosing the current section again also replaces its content with a new object.
void SettingsController::select(const QString& section)
{
    // Later: the view still shows the old content until it hears of the change.
    if (m_content)
        m_content->deleteLater();
    // Unknown ids become "general" before the comparisons, and the last branch serves that id.
    m_section = settings::sectionOr(section);
    if (m_section == QLatin1String("equipo")) {
        m_content = new TeamSettings(*m_parts.tables, m_school, this);
    } else if (m_section == QLatin1String("modulos")) {
        auto* modules = new ModuleSettings(*m_parts.tables, *m_parts.bridge, m_school, m_parts.webSiteUrl, this);
        connect(modules, &ModuleSettings::askRequested, this, &SettingsController::askRequested);
        m_content = modules;
    } else if (m_section == QLatin1String("conectores")) {
        m_content = new ConnectorSettings(*m_parts.tables, *m_parts.bridge, m_school, m_parts.webSiteUrl, this);
    } else if (m_section == QLatin1String("cuenta")) {
        m_content = new AccountSettings(*m_parts.backend, *m_parts.tables, m_school, m_schoolName, this);
    } else {
        m_content = new GeneralSettings(*m_parts.bridge, m_parts.appearance, this);
    }
    // Emitted last, so a view that reads on this signal finds the new id and the new content
    // together.
    Q_EMIT sectionChanged();
}

bool SettingsController::idle() const
{
    // The first accessor that returns an object decides; with none there is no work to wait for.
    if (const GeneralSettings* content = general())
        return content->idle();
    if (const TeamSettings* content = team())
        return content->idle();
    if (const ModuleSettings* content = modules())
        return content->idle();
    if (const ConnectorSettings* content = connectors())
        return content->idle();
    if (const AccountSettings* content = account())
        return content->idle();
    return true;
}

} // namespace tolvin
