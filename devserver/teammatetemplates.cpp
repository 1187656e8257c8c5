/*
 * Holds a fixed catalogue of ready-made teammates and turns it into JSON in two shapes. One is for
 * choosing: the whole catalogue with taglines and suggested questions, but without domains. The
 * other is for storing: a single entry found by its slug, with role, instructions and domains, but
 * without tagline and suggestions. Both read the same static table, so an entry added there
 * appears in both. The palette check stands apart from the table and is a plain lookup in its own
 * list.
 */
#include "teammatetemplates.h"

#include <QJsonObject>

#include <span>

namespace tolvin::devserver {

namespace {

// The two lists are views that own nothing, so an entry has to be built in static storage, as
// templates() does. The slug serves twice: it is the lookup key and becomes the role of a teammate
// made from the entry.
struct Template {
    const char* slug;
    const char* name;
    const char* emoji;
    const char* color;
    const char* tagline;
    const char* description;
    // Each pair is label first, then prompt. toJson unpacks them by position, so swapping the two
    // would still compile and send them under the wrong keys.
    std::initializer_list<std::pair<const char*, const char*>> suggestions;
    // What a teammate made from it works on, as stored in its `domains`.
    std::initializer_list<const char*> domains;
};

// The domains stay out of this shape; teammateFromTemplate adds them when a teammate is made. The
// texts hold accents and emoji, so they must be read as UTF-8: as Latin-1, the "ó" of "Recepción"
// would become two characters.
QJsonObject toJson(const Template& t)
{
    QJsonArray suggestions;
    for (const auto& [label, prompt] : t.suggestions)
        suggestions.append(QJsonObject{{QStringLiteral("label"), QString::fromUtf8(label)},
                                       {QStringLiteral("prompt"), QString::fromUtf8(prompt)}});
    return {{QStringLiteral("slug"), QString::fromUtf8(t.slug)},
            {QStringLiteral("name"), QString::fromUtf8(t.name)},
            {QStringLiteral("emoji"), QString::fromUtf8(t.emoji)},
            {QStringLiteral("color"), QString::fromUtf8(t.color)},
            {QStringLiteral("tagline"), QString::fromUtf8(t.tagline)},
            {QStringLiteral("description"), QString::fromUtf8(t.description)},
            {QStringLiteral("suggestions"), suggestions}};
}

// Static storage keeps the array and the lists inside it alive after the return, since the span
// only points at them. The order of the entries is the order in which teammateTemplates sends
// them.
std::span<const Template> templates()
{
    static const Template all[] = {
        {"cobros",
         "Cobros",
         "💶",
         "rose",
         "Reclama recibos vencidos",
         "Sigue los recibos de cada familia y recuerda con tacto los que vencen.",
         {{"¿Quién debe la cuota de este mes?", "¿Qué alumnos tienen la cuota de este mes pendiente?"},
          {"Prepara recordatorios de pago", "Prepara un recordatorio amable para las familias con recibos vencidos."},
          {"Resumen de cobros", "Hazme un resumen de lo cobrado y lo pendiente este trimestre."}},
         {"billing"}},
        {"coach",
         "Coach",
         "🏅",
         "emerald",
         "Apoya a los entrenadores",
         "Planifica sesiones, sigue la asistencia y propone ejercicios por nivel.",
         {{"Plan de la próxima sesión", "Propón un plan para la próxima sesión del grupo de iniciación."},
          {"¿Quién falta más?", "¿Qué alumnos han faltado más este mes?"}},
         {"coaching", "attendance"}},
        {"community",
         "Community manager",
         "📣",
         "fuchsia",
         "Carteles y redes sociales",
         "Escribe publicaciones, diseña carteles y programa la semana en redes.",
         {{"Cartel del torneo", "Diseña un cartel para el torneo de este mes."},
          {"Publicaciones de la semana", "Propón tres publicaciones para las redes de esta semana."}},
         {"marketing"}},
        {"insignias",
         "Insignias",
         "🏆",
         "violet",
         "Celebra cada logro",
         "Reparte insignias cuando un alumno consigue un hito y avisa a su familia.",
         {{"¿Quién merece una insignia?", "¿Qué alumnos han conseguido un hito esta semana?"}},
         {"loyalty"}},
        {"leads",
         "CRM · Leads",
         "🤝",
         "teal",
         "Atiende a los interesados",
         "Responde a quien pregunta por clases, agenda pruebas y sigue a cada interesado.",
         {{"Interesados sin respuesta", "¿Qué interesados siguen sin respuesta?"},
          {"Agenda una clase de prueba", "Propón huecos para una clase de prueba esta semana."}},
         {"leads"}},
        {"recepcion",
         "Recepción",
         "📋",
         "sky",
         "Horarios, altas y dudas",
         "Da de alta alumnos, cambia horarios y responde a las dudas de las familias.",
         {{"Huecos libres", "¿Qué grupos tienen plazas libres?"},
          {"Alta de un alumno", "Quiero dar de alta a un alumno nuevo."}},
         {"students", "communication"}},
        {"eventos",
         "Eventos",
         "📅",
         "orange",
         "Torneos, campus y salidas",
         "Organiza torneos, campus de verano y salidas, con inscripciones y avisos.",
         {{"Organiza un torneo", "Ayúdame a organizar un torneo interno el mes que viene."}},
         {"events"}},
    };
    return all;
}

} // namespace

QJsonArray teammateTemplates()
{
    QJsonArray out;
    for (const Template& t : templates())
        out.append(toJson(t));
    return out;
}

// Takes the first entry whose slug is exactly equal, so slugs have to be unique and case counts:
// "coach" is found, "Coach" gives nullopt.
std::optional<QJsonObject> teammateFromTemplate(const QString& slug)
{
    for (const Template& t : templates()) {
        if (slug != QLatin1String(t.slug))
            continue;
        QJsonArray domains;
        for (const char* domain : t.domains)
            domains.append(QLatin1String(domain));
        const QString description = QString::fromUtf8(t.description);
        // The instructions are a fixed sentence on tone followed by the description, so rewording
        // a description in the table also changes what new teammates are told to do.
        return QJsonObject{{QStringLiteral("name"), QString::fromUtf8(t.name)},
                           {QStringLiteral("emoji"), QString::fromUtf8(t.emoji)},
                           {QStringLiteral("role"), slug},
                           {QStringLiteral("color"), QLatin1String(t.color)},
                           {QStringLiteral("description"), description},
                           {QStringLiteral("instructions"),
                            QStringLiteral("Habla de tú, en español de España, con frases cortas. ") + description},
                           {QStringLiteral("domains"), domains}};
    }
    return std::nullopt;
}

// The match is exact, so "Rose" and an empty string are refused. The templates use seven of these
// names and indigo is left for free choice. A template's own colour is not checked here, so a new
// one must be added to this list too before a request can name it.
bool isPaletteColour(const QString& name)
{
    static const QStringList palette{QStringLiteral("violet"),  QStringLiteral("emerald"), QStringLiteral("sky"),
                                     QStringLiteral("orange"),  QStringLiteral("rose"),    QStringLiteral("teal"),
                                     QStringLiteral("fuchsia"), QStringLiteral("indigo")};
    return palette.contains(name);
}

} // namespace tolvin::devserver
