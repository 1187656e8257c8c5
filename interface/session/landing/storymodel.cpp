/*
 * Serves a fixed list of stories as a flat, read-only list model and builds the addresses of their
 * pictures. The rows live in one static list shared by all instances; an instance adds only the
 * CDN base, which data() joins to the file name through imageUrl(). That function is static, so
 * the testimonial model uses it for its logos too. The list's size also sets how many stories the
 * landing's carousel counts.
 */
#include "storymodel.h"

#include <QUrlQuery>

namespace tolvin {

StoryModel::StoryModel(QUrl cdnBase, QObject* parent)
    : QAbstractListModel(parent)
    , m_cdnBase(std::move(cdnBase))
{}

const QList<StoryModel::Story>& StoryModel::stories()
{
    // Built on the first call and kept from then on, so the returned reference stays valid for
    // callers. Entries are positional and must follow the field order of Story. In each, either
    // the user message or the voice note length is filled and the other is left empty.
    static const QList<Story> list{
        {QStringLiteral("Agente de Finanzas"), QStringLiteral("teal"), QStringLiteral("#14B8A6"),
         QStringLiteral("card-finanzas.webp"), 0.5,
         QStringLiteral("Controlar la facturación es tan fácil como preguntarlo."), QString(), QStringLiteral("0:06"),
         QStringLiteral("Este mes llevas cobradas 212 cuotas. Quedan 7 recibos pendientes: ¿preparo el recordatorio?")},
        {QStringLiteral("Agente de Alumnos"), QStringLiteral("orange"), QStringLiteral("#F97316"),
         QStringLiteral("card-alumnos.webp"), 0.5,
         QStringLiteral("Saber quién no asiste y quién no paga te ayuda a prevenir bajas."),
         QStringLiteral("¿Quién está faltando más este mes?"), QString(),
         QStringLiteral("Tres alumnos llevan tres faltas seguidas. Te dejo sus nombres y su grupo.")},
        {QStringLiteral("Agente de Coach deportivo"), QStringLiteral("fuchsia"), QStringLiteral("#D946EF"),
         QStringLiteral("card-community.webp"), 0.5,
         QStringLiteral("Tener a los padres informados va a ser fácil para tus profes."), QString(),
         QStringLiteral("0:18"),
         QStringLiteral("Nota de hoy lista para la familia de Hugo. ¿La envío también en inglés?")},
        {QStringLiteral("Agente de Fidelización"), QStringLiteral("rose"), QStringLiteral("#F43F5E"),
         QStringLiteral("card-fidelizacion.webp"), 0.35,
         QStringLiteral("Motivar a los alumnos con insignias ayuda a retenerlos."),
         QStringLiteral("Dale la insignia de primer partido al alevín B."), QString(),
         QStringLiteral("Hecho: 14 insignias. Las familias ya las ven en la app.")},
        {QStringLiteral("Agente de Puesta en marcha"), QStringLiteral("sky"), QStringLiteral("#0EA5E9"),
         QStringLiteral("card-puesta-en-marcha.webp"), 0.5,
         QStringLiteral("Aprender a usar Tolvin es mucho más fácil de lo que imaginas."),
         QStringLiteral("Te paso el Excel con mis alumnos."), QString(),
         QStringLiteral("Leído: 128 alumnos y 31 hermanos. Revisa la vista previa y los importo.")}};
    return list;
}

QUrl StoryModel::imageUrl(const QUrl& cdnBase, const QString& file, int width)
{
    QUrl address = cdnBase;
    QString path = address.path();
    // Base paths "/a" and "/a/" both give "/a/landing/card-alumnos.webp"; without the added slash
    // the first would run together as "/alanding/".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    address.setPath(path + QStringLiteral("landing/") + file);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("width"), QString::number(width));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("auto"));
    query.addQueryItem(QStringLiteral("quality"), QStringLiteral("auto"));
    // Replaces any query the base address carried.
    address.setQuery(query);
    return address;
}

int StoryModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent reports 0, as Qt expects of a list model.
    return parent.isValid() ? 0 : int(stories().size());
}

QVariant StoryModel::data(const QModelIndex& index, int role) const
{
    // Rejects an index that is invalid, out of range or from another model, so the at() below
    // stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Story& story = stories().at(index.row());
    switch (role) {
    case AgentRole:
    case Qt::DisplayRole:
        return story.agent;
    case ColourRole:
        return story.colour;
    case HexRole:
        return story.hex;
    case ImageRole:
        return imageUrl(m_cdnBase, story.image, 1200);
    case ImageYRole:
        return story.imageY;
    case TitleRole:
        return story.title;
    case UserMessageRole:
        return story.userMessage;
    case VoiceNoteRole:
        return story.voiceNote;
    case AgentMessageRole:
        return story.agentMessage;
    default:
        return {};
    }
}

QHash<int, QByteArray> StoryModel::roleNames() const
{
    // QML delegates reach the values by these names, so a role added to data() needs an entry here
    // as well.
    return {{AgentRole, "agent"},
            {ColourRole, "colour"},
            {HexRole, "hex"},
            {ImageRole, "image"},
            {ImageYRole, "imageY"},
            {TitleRole, "title"},
            {UserMessageRole, "userMessage"},
            {VoiceNoteRole, "voiceNote"},
            {AgentMessageRole, "agentMessage"}};
}

} // namespace tolvin
