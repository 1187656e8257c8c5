/*
 * Lists the domains of settings::domains() as rows and lays the school's stored levels over them.
 * The constructor starts reading the delegation map, and choose() is refused until that read has
 * finished. A choice goes into m_map and m_saving at once, save() writes it in the background, and
 * the outcome either keeps the new level or puts the old one back. No rows are inserted or removed
 * here, so dataChanged is enough to keep views current.
 */
#include "teamsettings.h"

#include "settingscatalogue.h"
#include "tablesclient.h"

#include <QPointer>

namespace tolvin {

TeamSettings::TeamSettings(TablesClient& tables, QString school, QObject* parent)
    : QAbstractListModel(parent)
    , m_tables(tables)
    , m_school(std::move(school))
{
    m_tasks.add(load());
}

int TeamSettings::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(settings::domains().size());
}

QVariant TeamSettings::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const settings::Domain& domain = settings::domains().at(index.row());
    switch (role) {
    case IdRole:
        return domain.id;
    case LabelRole:
        return domain.label;
    case LevelRole:
        return levelOf(domain.id);
    case MinorsRole:
        return domain.minors;
    case SoonRole:
        return domain.soon;
    case SavingRole:
        return m_saving.contains(domain.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> TeamSettings::roleNames() const
{
    return {{IdRole, "domainId"},   {LabelRole, "label"}, {LevelRole, "level"},
            {MinorsRole, "minors"}, {SoonRole, "soon"},   {SavingRole, "saving"}};
}

QString TeamSettings::levelOf(const QString& domain) const
{
    // A domain missing from the map yields an empty string here, and settings::levelOf picks the
    // level to show for it.
    return settings::levelOf(m_map.value(domain).toString());
}

QCoro::Task<> TeamSettings::load()
{
    QPointer self(this);
    // An unreadable map reads as empty: every area shows "suggest".
    const QJsonObject map = co_await m_tables.getDelegation(m_school);
    if (!self)
        co_return;
    // Choices made while it loaded stand.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!m_saving.contains(it.key()))
            m_map.insert(it.key(), it.value());
    }
    m_loaded = true;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {LevelRole});
    Q_EMIT loadedChanged();
}

void TeamSettings::changedRow(const QString& domain)
{
    const QList<settings::Domain>& all = settings::domains();
    for (qsizetype row = 0; row < all.size(); ++row) {
        if (all.at(row).id == domain)
            Q_EMIT dataChanged(index(int(row)), index(int(row)), {LevelRole, SavingRole});
    }
}

void TeamSettings::choose(const QString& domain, const QString& level)
{
    const auto& all = settings::domains();
    const auto found = std::find_if(all.cbegin(), all.cend(), [&domain](const auto& d) { return d.id == domain; });
    // One write per domain may be in flight, while different domains can be saved side by side.
    // This keeps the value read below equal to the last settled one, so undoing a failed write
    // restores the right level.
    if (found == all.cend() || found->soon || !settings::kLevels.contains(level)
        || (found->minors && level == QLatin1String("auto")) || !m_loaded || m_saving.contains(domain))
        return;
    // Undefined when the map has no entry for the domain; save() relies on that to tell "no entry"
    // from a stored value.
    const QJsonValue before = m_map.value(domain);
    m_map.insert(domain, level);
    m_saving.insert(domain);
    if (!m_error.isEmpty()) {
        m_error.clear();
        Q_EMIT errorChanged();
    }
    changedRow(domain);
    m_tasks.add(save(domain, level, before));
}

QCoro::Task<> TeamSettings::save(QString domain, QString level, QJsonValue before)
{
    QPointer self(this);
    bool saved = true;
    try {
        co_await m_tables.setDelegation(m_school, domain, level);
    } catch (const std::exception&) {
        saved = false;
    }
    if (!self)
        co_return;
    // Unmarked before changedRow(), so the views read the saving role as false and the selector
    // accepts a new choice.
    m_saving.remove(domain);
    if (!saved) {
        // With "off" stored and "auto" refused by the backend, "off" returns; with nothing stored,
        // the key is taken out again.
        if (before.isUndefined())
            m_map.remove(domain);
        else
            m_map.insert(domain, before);
        m_error = kSaveError;
        Q_EMIT errorChanged();
    }
    changedRow(domain);
}

} // namespace tolvin
