/*
 * Lists the modules with the school's flag for each and passes on what the user picks. The
 * constructor starts load(), which fetches the flags as one JSON object; modules() then joins them
 * by column name with the table from the settings catalogue. The column is also the key that comes
 * back: open() turns it into a page for the bridge, activate() into a text sent out with
 * askRequested.
 */
#include "modulesettings.h"

#include "desktopbridge.h"
#include "settingscatalogue.h"
#include "tablesclient.h"

#include <QPointer>
#include <QVariantMap>

namespace tolvin {

ModuleSettings::ModuleSettings(TablesClient& tables, DesktopBridge& bridge, QString school, QUrl webSite,
                               QObject* parent)
    : QObject(parent)
    , m_tables(tables)
    , m_bridge(bridge)
    , m_school(std::move(school))
    , m_webSite(std::move(webSite))
{
    m_tasks.add(load());
}

QCoro::Task<> ModuleSettings::load()
{
    QPointer self(this);
    std::optional<QJsonObject> flags = co_await m_tables.getSchoolModules(m_school);
    if (!self)
        co_return;
    m_flags = std::move(flags);
    m_loaded = true;
    Q_EMIT modulesChanged();
}

QVariantList ModuleSettings::modules() const
{
    QVariantList list;
    // The sport of the module before. Modules of one sport must stand together in the table: the
    // order A, A, B marks the first and third as firstOfSport, but A, B, A would mark all three.
    QString sport;
    for (const settings::Module& module : settings::modules()) {
        // A missing answer and a missing column both give Undefined. That counts as unknown only
        // once the read has ended; a null is neither active nor unknown.
        const QJsonValue flag = m_flags ? m_flags->value(module.column) : QJsonValue(QJsonValue::Undefined);
        list.append(QVariantMap{{QStringLiteral("sport"), module.sport},
                                {QStringLiteral("firstOfSport"), module.sport != sport},
                                {QStringLiteral("label"), module.label},
                                {QStringLiteral("hint"), module.hint},
                                {QStringLiteral("column"), module.column},
                                // Exactly true: a null or a text is not on.
                                {QStringLiteral("active"), flag.isBool() && flag.toBool()},
                                {QStringLiteral("unknown"), m_loaded && flag.isUndefined()}});
        sport = module.sport;
    }
    return list;
}

QUrl ModuleSettings::addressOf(const QString& column) const
{
    for (const settings::Module& module : settings::modules()) {
        if (module.column == column)
            return settings::webAddress(m_webSite, module.path);
    }
    // A column outside the table gives an empty address, and open() then does nothing.
    return {};
}

void ModuleSettings::open(const QString& column)
{
    const QUrl address = addressOf(column);
    if (address.isValid() && !address.isEmpty())
        m_tasks.add(m_bridge.openExternal(address));
}

// Changes no flag itself: it only emits the text built for the module, and nothing when no module
// has this column.
void ModuleSettings::activate(const QString& column)
{
    for (const settings::Module& module : settings::modules()) {
        if (module.column == column)
            Q_EMIT askRequested(settings::activationAsk(module));
    }
}

} // namespace tolvin
