/*
 * Reads the school's integration rows once and joins them with the fixed catalogue into the
 * grouped list the section shows. The constructor starts load(); when it ends, connectorsChanged
 * has the view read groups() again, which works out each state anew from m_rows. open() goes the
 * other way, from a connector id to a web address handed to the desktop bridge. Both kinds of work
 * are held in m_tasks, on which idle() reports.
 */
#include "connectorsettings.h"

#include "connectorcatalogue.h"
#include "connectorstate.h"
#include "desktopbridge.h"
#include "logging.h"
#include "settingscatalogue.h"
#include "tablesclient.h"

#include <QPointer>
#include <QVariantMap>

namespace tolvin {

ConnectorSettings::ConnectorSettings(TablesClient& tables, DesktopBridge& bridge, QString school, QUrl webSite,
                                     QObject* parent)
    : QObject(parent)
    , m_tables(tables)
    , m_bridge(bridge)
    , m_school(std::move(school))
    , m_webSite(std::move(webSite))
{
    // Started in the body, once all members are initialised, since a QCoro task runs at once up to
    // its first suspension.
    m_tasks.add(load());
}

QCoro::Task<> ConnectorSettings::load()
{
    // The section may be destroyed while the request is out. This guard lives in the coroutine, so
    // it can be tested after the await, when touching a member could be too late.
    QPointer self(this);
    std::optional<QList<FieldRow>> rows;
    try {
        rows = co_await m_tables.listConnections(m_school);
    } catch (const std::exception& error) {
        qCWarning(lcSettings) << "[settings] no pude leer los conectores:" << error.what();
        rows.reset();
    }
    if (!self)
        co_return;
    m_rows = std::move(rows);
    // Set after a failed read too: it says that the read has ended, not that there are rows.
    m_loaded = true;
    Q_EMIT connectorsChanged();
}

QVariantList ConnectorSettings::groups() const
{
    QVariantList groups;
    for (const auto& [group, title] : ConnectorCatalogue::groups()) {
        QVariantList members;
        for (const ConnectorEntry& entry : ConnectorCatalogue::entries()) {
            if (entry.group != group)
                continue;
            const connectors::State state = connectors::connectorState(entry, m_rows);
            // The starting values are those of State::Unknown: no claim about the connection, but
            // still a way to its page.
            QString label = QStringLiteral("—");
            QString action = QStringLiteral("Gestionar");
            if (state == connectors::State::Connected) {
                label = QStringLiteral("Conectado");
            } else if (state == connectors::State::Disconnected) {
                label = QStringLiteral("Sin conectar");
                action = QStringLiteral("Conectar");
            } else if (state == connectors::State::Soon) {
                label = QStringLiteral("Pronto");
                action.clear();
            }
            members.append(QVariantMap{{QStringLiteral("id"), entry.id},
                                       {QStringLiteral("label"), entry.label},
                                       {QStringLiteral("hint"), entry.hint},
                                       {QStringLiteral("icon"), entry.icon},
                                       {QStringLiteral("brand"), entry.brand},
                                       {QStringLiteral("state"), connectors::stateName(state)},
                                       {QStringLiteral("stateLabel"), label},
                                       {QStringLiteral("action"), action}});
        }
        // A group without connectors is left out together with its title.
        if (!members.isEmpty())
            groups.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("connectors"), members}});
    }
    return groups;
}

QUrl ConnectorSettings::addressOf(const QString& id) const
{
    for (const ConnectorEntry& entry : ConnectorCatalogue::entries()) {
        if (entry.id == id)
            return settings::webAddress(m_webSite, entry.managePath);
    }
    // An unknown id gives an empty address, which open() takes as nothing to do.
    return {};
}

void ConnectorSettings::open(const QString& id)
{
    const QUrl address = addressOf(id);
    if (!address.isEmpty())
        m_tasks.add(m_bridge.openExternal(address));
}

} // namespace tolvin
