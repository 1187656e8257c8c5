/*
 * Turns a school's counts into a list of four set-up steps, each done once its count is above
 * zero. `load` starts `read`, which fetches the counts, rebuilds the items and notifies the views.
 * Choosing a step changes nothing here: it only emits a request for the listener to carry out. The
 * number and order of rows stay fixed, so updates go out as `dataChanged` without a model reset.
 */
#include "setupchecklist.h"

#include "tablesclient.h"

#include <QPointer>

#include <exception>

namespace tolvin {

QList<SetupChecklist::Item> SetupChecklist::items(const std::optional<SetupCounts>& counts)
{
    // Absent counts are treated as zeros, which shows each step as not done with its hint text.
    const SetupCounts known = counts.value_or(SetupCounts{});
    const auto count = [](qint64 n, const char* what) { return QString::number(n) + QString::fromUtf8(what); };
    const bool collection = known.collections > 0;
    // The empty last value of the students row is what makes `choose` open the import. With 12
    // students that row reads "12 alumnos" and is done.
    return {
        {QStringLiteral("students"), QStringLiteral("Trae a tus alumnos"),
         known.students > 0 ? count(known.students, " alumnos")
                            : QStringLiteral("Desde tu Excel o CSV, con vista previa"),
         known.students > 0, QString()},
        {QStringLiteral("teachers"), QStringLiteral("Da de alta a tu equipo"),
         known.teachers > 0 ? count(known.teachers, " profesores") : QStringLiteral("Tu Zazur Avede los crea contigo"),
         known.teachers > 0,
         QStringLiteral("Quiero dar de alta a los profesores de mi escuela. Pregúntame sus nombres y emails y "
                        "prepáralos.")},
        {QStringLiteral("schedules"), QStringLiteral("Monta tu agenda de clases"),
         known.schedules > 0 ? count(known.schedules, " grupos o clases") : QStringLiteral("Días, horas y grupos"),
         known.schedules > 0,
         QStringLiteral("Ayúdame a montar la agenda de clases de mi escuela: pregúntame los grupos, días y horas.")},
        {QStringLiteral("collections"), QStringLiteral("Tu primera colección de insignias"),
         collection ? QStringLiteral("Lista para conceder") : QStringLiteral("Diseñada para tu deporte"), collection,
         collection ? QStringLiteral("Enséñame mi colección de insignias y cómo conceder la primera a un alumno.")
                    : QStringLiteral("Diséñame la primera colección de insignias de mi escuela.")}};
}

int SetupChecklist::missing(const std::optional<SetupCounts>& counts)
{
    if (!counts)
        return 0;
    // Each comparison adds one: 20 students and nothing else gives 3 missing, shown as "1 de 4
    // hechos".
    return int(counts->students == 0) + int(counts->teachers == 0) + int(counts->schedules == 0)
           + int(counts->collections == 0);
}

// The items are built without counts here, so the model has its four rows before the first `load`.
SetupChecklist::SetupChecklist(TablesClient& tables, QString school, QObject* parent)
    : QAbstractListModel(parent)
    , m_tables(tables)
    , m_school(std::move(school))
    , m_items(items(std::nullopt))
{}

QString SetupChecklist::subtitle() const
{
    // Has to be tested first: `missing` returns 0 without counts, which would read as "4 de 4
    // hechos".
    if (!m_counts)
        return QStringLiteral("Leyendo tu escuela…");
    return QStringLiteral("%1 de 4 hechos").arg(4 - missing(m_counts));
}

void SetupChecklist::load()
{
    m_running.add(read());
}

QCoro::Task<> SetupChecklist::read()
{
    // The object may be destroyed during the wait, so `self` is tested before any member is
    // touched again.
    const QPointer<SetupChecklist> self(this);
    // With two loads out, the first holds 1 and the second 2; the first answer is dropped even if
    // it arrives last.
    const quint64 generation = ++m_generation;
    std::optional<SetupCounts> counts;
    try {
        counts = co_await m_tables.loadSetupCounts(m_school);
    } catch (const std::exception&) {
        // A failure also discards earlier counts, so the steps return to not done and the subtitle
        // to its reading text.
        counts.reset();
    }
    // Only the latest reading counts.
    if (!self || generation != m_generation)
        co_return;
    m_counts = counts;
    m_items = items(m_counts);
    // Keys and titles never change, so only these two roles are announced.
    Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), {DetailRole, DoneRole});
    Q_EMIT countsChanged();
}

void SetupChecklist::choose(const QString& key)
{
    // An unknown key ends the loop without emitting anything.
    for (const Item& item : std::as_const(m_items)) {
        if (item.key != key)
            continue;
        if (item.ask.isEmpty())
            Q_EMIT importRequested();
        else
            Q_EMIT askRequested(item.ask);
        return;
    }
}

void SetupChecklist::imported(int count)
{
    m_importedNote = QStringLiteral("%1 alumnos importados.").arg(count);
    Q_EMIT importedNoteChanged();
    // Only starts the reading; `changed` goes out without waiting for the new counts.
    load();
    Q_EMIT changed();
}

int SetupChecklist::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SetupChecklist::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Item& item = m_items.at(index.row());
    switch (role) {
    case KeyRole:
        return item.key;
    case TitleRole:
    case Qt::DisplayRole:
        return item.title;
    case DetailRole:
        return item.detail;
    case DoneRole:
        return item.done;
    default:
        return {};
    }
}

QHash<int, QByteArray> SetupChecklist::roleNames() const
{
    return {{KeyRole, "key"}, {TitleRole, "title"}, {DetailRole, "detail"}, {DoneRole, "done"}};
}

} // namespace tolvin
