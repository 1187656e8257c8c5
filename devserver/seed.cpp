/*
 * Fills the development server's database with demo accounts and, on request, two schools with
 * sample data around them. seedAccountsOnly creates the users; seedDemo calls it first and then
 * runs the private seed steps inside one transaction, because their rows refer to the user ids.
 * seedTeammates stores the new teammates' ids in m_teammates, and the later steps look them up
 * there by a short key, so it has to run before them. Rows go in through insert, and their times
 * are counted back from one instant held in m_now. describeAccounts works the other way, reading
 * the accounts from the database and deducing their kinds.
 */
#include "seed.h"

#include "authservice.h"
#include "chatscript.h"
#include "database.h"
#include "schedule.h"

#include <QDateTime>
#include <QJsonDocument>

namespace tolvin::devserver {

// These ids are fixed so that other rows can name a user without a lookup. The two owner ids do
// double duty: a school's school_id is its owner's user id, so kOwnerId in a school_id column
// means the first school, and in a user_id column it means the person.
const QString Seeder::kOwnerId = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
const QString Seeder::kAdminId = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000002");
const QString Seeder::kCollaboratorId = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000003");
const QString Seeder::kOtherOwnerId = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000004");
const QString Seeder::kNoSchoolId = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000005");

namespace {

const QString kOwnerEmail = QStringLiteral("direccion@lasencinas.es");
const QString kAdminEmail = QStringLiteral("soporte@tolvin.dev");
const QString kCollaboratorEmail = QStringLiteral("entrenadora@lasencinas.es");
const QString kOtherOwnerEmail = QStringLiteral("sensei@dojosakura.es");
const QString kNoSchoolEmail = QStringLiteral("familia.ruiz@correo.es");

// Text that is malformed, or whose top level is not an object, gives an empty object and no error.
// A JSON array therefore can't go through here, which is why the teammates' domains are parsed
// with array() instead.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// The clock is read once, here. Later calls to ago() count from this instant, so gaps between
// seeded rows are exact however long the seeding takes.
Seeder::Seeder(Database& db, AuthService& auth, QString password, QUrl cdnBase)
    : m_db(db)
    , m_auth(auth)
    , m_password(std::move(password))
    , m_cdnBase(std::move(cdnBase))
    , m_now(QDateTime::currentMSecsSinceEpoch())
{}

// Gives the instant that many minutes before m_now as UTC text with milliseconds. The fixed width
// makes such texts sort in time order. A negative argument would give a time in the future.
QString Seeder::ago(int minutes) const
{
    // The widening to qint64 has to come before the multiplication: 90 days are 129,600 minutes,
    // or 7,776,000,000 ms, which does not fit in a 32-bit int. The Z in the format is a plain
    // letter, not a conversion, so it is true only because the date is built in UTC.
    return QDateTime::fromMSecsSinceEpoch(m_now - qint64(minutes) * 60000, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Puts exactly one slash between base and path without looking at either, so the base must not end
// in a slash and the path must not start with one.
QString Seeder::cdn(const QString& path) const
{
    return m_cdnBase.toString() + QLatin1Char('/') + path;
}

// Returns what insertValues yields for the new row, which callers use as the id to link further
// rows to. When it yields nothing the result is an empty string, so a caller that needs the id
// must test for that itself. Columns that must differ from the shared default time have to be set
// in the row.
QString Seeder::insert(const QString& tableName, QJsonObject row)
{
    // Time stamps left to their default share the seed's own "now".
    return m_db.insertValues(tableName, row, ago(0)).value_or(QString());
}

// Creates the five users and returns a list of email, id and kind for them. The kinds are fixed
// labels, not read from the database: for the owners and the collaborator they agree with
// describeAccounts only once seedSchools has added the schools and collaborations.
QJsonArray Seeder::seedAccountsOnly()
{
    // The password is hashed once and the same hash goes to the five users, so they share one
    // password and the cost of hashing is paid a single time.
    const QString hash = AuthService::hashPassword(m_password);
    m_auth.createUser(kOwnerEmail, hash, true, false, kOwnerId,
                      {{QStringLiteral("full_name"), QStringLiteral("Marta Encinas")}});
    m_auth.createUser(kAdminEmail, hash, true, true, kAdminId,
                      {{QStringLiteral("full_name"), QStringLiteral("Soporte Tolvin")}});
    m_auth.createUser(kCollaboratorEmail, hash, true, false, kCollaboratorId,
                      {{QStringLiteral("full_name"), QStringLiteral("Lucía Ferrer")}});
    m_auth.createUser(kOtherOwnerEmail, hash, true, false, kOtherOwnerId,
                      {{QStringLiteral("full_name"), QStringLiteral("Kenji Ortega")}});
    m_auth.createUser(kNoSchoolEmail, hash, true, false, kNoSchoolId,
                      {{QStringLiteral("full_name"), QStringLiteral("Pablo Ruiz")}});
    // The kind is read as Latin-1, so the labels passed here must stay plain ASCII.
    auto account = [](const QString& email, const QString& id, const char* kind) {
        return QJsonObject{{QStringLiteral("email"), email},
                           {QStringLiteral("userId"), id},
                           {QStringLiteral("kind"), QLatin1String(kind)}};
    };
    return {account(kOwnerEmail, kOwnerId, "owner"), account(kAdminEmail, kAdminId, "admin"),
            account(kCollaboratorEmail, kCollaboratorId, "collaborator"),
            account(kOtherOwnerEmail, kOtherOwnerId, "owner"), account(kNoSchoolEmail, kNoSchoolId, "no_school")};
}

// Works out the kinds from the rows as they are now, so the answer follows later changes to
// schools and collaborations. The school test compares school_id with the user id directly, which
// works because the two are the same value for an owner. A collaboration counts only with status
// 'active' and no revoked_at: the fifth seeded user has an active row with a revocation date, and
// so comes out as no_school.
QJsonArray Seeder::describeAccounts()
{
    QJsonArray accounts;
    auto rows = m_db.exec(QStringLiteral(
        "SELECT u.id, u.email, u.is_support_admin, "
        "EXISTS (SELECT 1 FROM school s WHERE s.school_id = u.id), "
        "EXISTS (SELECT 1 FROM school_collaborator c WHERE c.collaborator_id = u.id AND c.status = 'active' "
        "AND c.revoked_at IS NULL) FROM auth_users u ORDER BY u.rowid"));
    // When the query gives no result the loop is skipped and the caller gets an empty array, the
    // same as for a database without users.
    while (rows && rows->next()) {
        // The order of the tests is the precedence. A support admin who also owns a school is
        // reported as admin, and an owner who also collaborates elsewhere as owner. EXISTS yields
        // 0 or 1, hence the integer tests.
        const QString kind = rows->value(2).toInt()   ? QStringLiteral("admin")
                             : rows->value(3).toInt() ? QStringLiteral("owner")
                             : rows->value(4).toInt() ? QStringLiteral("collaborator")
                                                      : QStringLiteral("no_school");
        accounts.append(QJsonObject{{QStringLiteral("email"), rows->value(1).toString()},
                                    {QStringLiteral("userId"), rows->value(0).toString()},
                                    {QStringLiteral("kind"), kind}});
    }
    return accounts;
}

// Returns the account list from seedAccountsOnly unchanged. The users are created before the
// transaction opens, so it covers the school data but not them.
QJsonArray Seeder::seedDemo()
{
    const QJsonArray accounts = seedAccountsOnly();
    // One transaction spares a separate commit for each of the several hundred inserts below. The
    // steps inside depend on their order: schools come first because the other rows carry a
    // school_id, and teammates come before the four steps that look up m_teammates.
    m_db.connection().transaction();
    seedSchools();
    seedTeammates();
    seedConversations();
    seedRuns();
    seedRoutines();
    seedSchoolData();
    m_db.connection().commit();
    return accounts;
}

// Sets up two schools so that access can be tried across a boundary: what belongs to one owner
// should be out of the other's reach. The support admin gets no row here, so that account is tied
// to neither school.
void Seeder::seedSchools()
{
    insert(QStringLiteral("school"), {{QStringLiteral("school_id"), kOwnerId},
                                      {QStringLiteral("name"), QStringLiteral("Academia Deportiva Las Encinas")},
                                      {QStringLiteral("sport"), QStringLiteral("golf")},
                                      {QStringLiteral("city"), QStringLiteral("Sevilla")}});
    insert(QStringLiteral("school"), {{QStringLiteral("school_id"), kOtherOwnerId},
                                      {QStringLiteral("name"), QStringLiteral("Dojo Sakura")},
                                      {QStringLiteral("sport"), QStringLiteral("karate")},
                                      {QStringLiteral("city"), QStringLiteral("Valencia")}});
    // The collaborator joins both schools, which makes this the one user with two memberships.
    // These rows leave revoked_at out, unlike the ended collaboration below, whose status stays
    // 'active' and which is closed by its date alone.
    for (const QString& school : {kOwnerId, kOtherOwnerId}) {
        insert(QStringLiteral("school_collaborator"), {{QStringLiteral("school_id"), school},
                                                       {QStringLiteral("collaborator_id"), kCollaboratorId},
                                                       {QStringLiteral("role"), QStringLiteral("coach")},
                                                       {QStringLiteral("status"), QStringLiteral("active")}});
    }
    // A collaboration that ended: it grants nothing.
    insert(QStringLiteral("school_collaborator"), {{QStringLiteral("school_id"), kOwnerId},
                                                   {QStringLiteral("collaborator_id"), kNoSchoolId},
                                                   {QStringLiteral("role"), QStringLiteral("coach")},
                                                   {QStringLiteral("status"), QStringLiteral("active")},
                                                   {QStringLiteral("revoked_at"), ago(60 * 24 * 30)}});
}

// Inserts the first school's teammates from a table and keeps their ids under the short keys, then
// adds two for the second school. The keys live only in memory and are not written to the
// database.
void Seeder::seedTeammates()
{
    struct Mate {
        // This is the name the later steps use to find the teammate, not a column. It is read as
        // Latin-1, so it must be ASCII, and it must be unique, or the later row would replace the
        // earlier id in the map.
        const char* key;
        const char* name;
        const char* emoji;
        const char* role;
        const char* color; // nullptr: no colour
        int pin;           // 0: not pinned
        // A nullptr here becomes a JSON null in the row, as it does for the colour.
        const char* connector;
        bool active;
        const char* description;
        // Holds the text of a JSON array, parsed when the row is built. Text that does not parse
        // would give an empty array without an error.
        const char* domains;
    };
    // Besides the ordinary entries, the table holds one of each special case: a pinned teammate,
    // one with a connector, one with neither colour nor domains, and an inactive one.
    const Mate mates[] = {
        {"cobros", "Cobros", "💶", "Cobros y recibos", "violet", 1, nullptr, true,
         "Emite recibos, persigue impagos y concilia los cobros con el banco.", R"(["billing"])"},
        {"alumnos", "Alumnos", "🧑‍🎓", "Alumnos y asistencia", "emerald", 0, nullptr, true,
         "Lleva las fichas, las altas y bajas y el control de asistencia.", R"(["students","attendance"])"},
        {"coach", "Coach", "🏌️", "Notas para familias", "sky", 0, nullptr, true,
         "Redacta el seguimiento de cada alumno para sus familias.", R"(["coaching"])"},
        {"insignias", "Insignias", "🏅", "Insignias y fidelización", "orange", 0, nullptr, true,
         "Diseña colecciones de insignias y premia la constancia.", R"(["loyalty"])"},
        {"marketing", "Marketing", "📣", "Marketing y redes", "rose", 0, nullptr, true,
         "Prepara publicaciones, campañas y respuestas en redes.", R"(["marketing"])"},
        {"arranque", "Arranque", "🚀", "Puesta en marcha", "teal", 0, nullptr, true,
         "Acompaña la puesta en marcha de la escuela paso a paso.", R"(["setup"])"},
        {"recepcion", "Recepción WhatsApp", "💬", "Atiende el WhatsApp del club", "fuchsia", 0, "whatsapp", true,
         "Contesta a las familias por WhatsApp y te pasa lo que necesita tu decisión.", R"(["communication"])"},
        {"torneos", "Torneos", "🏆", "Torneos y ligas", "indigo", 0, nullptr, true,
         "Organiza torneos internos, cuadros y clasificaciones.", R"(["events"])"},
        {"sincolor", "Ayudante", "🧰", "Tareas sueltas", nullptr, 0, nullptr, true,
         "Un agente recién creado que aún no tiene color.", R"([])"},
        {"antiguo", "Eventos (antiguo)", "📅", "Eventos del curso pasado", "violet", 0, nullptr, false,
         "Desactivado al terminar la temporada.", R"(["events"])"},
    };
    // Creation times start 90 days back and move three days closer with each teammate, so no two
    // are equal and sorting by created_at gives the table's order. The tenth one lands at 90 - 9 *
    // 3 = 63 days ago.
    int minutes = 60 * 24 * 90;
    for (const Mate& mate : mates) {
        // Texts with accents or emoji go through fromUtf8, since reading them as Latin-1 would
        // turn each of their bytes into a separate character. QLatin1String is kept for the ASCII
        // values. Absent values are passed as an explicit QJsonValue(), which is JSON null, rather
        // than left out of the row.
        QJsonObject row{
            {QStringLiteral("school_id"), kOwnerId},
            {QStringLiteral("name"), QString::fromUtf8(mate.name)},
            {QStringLiteral("emoji"), QString::fromUtf8(mate.emoji)},
            {QStringLiteral("role"), QString::fromUtf8(mate.role)},
            {QStringLiteral("color"), mate.color ? QJsonValue(QLatin1String(mate.color)) : QJsonValue()},
            {QStringLiteral("pin_order"), mate.pin ? QJsonValue(mate.pin) : QJsonValue()},
            {QStringLiteral("connector"), mate.connector ? QJsonValue(QLatin1String(mate.connector)) : QJsonValue()},
            {QStringLiteral("is_active"), mate.active},
            {QStringLiteral("description"), QString::fromUtf8(mate.description)},
            {QStringLiteral("instructions"), QStringLiteral("Habla de tú, en español de España, con frases cortas. %1")
                                                 .arg(QString::fromUtf8(mate.description))},
            {QStringLiteral("domains"), QJsonDocument::fromJson(mate.domains).array()},
            {QStringLiteral("created_at"), ago(minutes)},
            {QStringLiteral("updated_at"), ago(minutes)}};
        // The inactive teammate is recorded too, so a later step could still link rows to it.
        m_teammates.insert(QLatin1String(mate.key), insert(QStringLiteral("agent_teammates"), row));
        minutes -= 60 * 24 * 3;
    }
    // The second school's teammates are not put in m_teammates, so the keyed lookups in later
    // steps can't attach their rows to another school's teammate by mistake.
    for (const auto& [name, color] : {std::pair{"Sensei digital", "rose"}, std::pair{"Grados", "indigo"}}) {
        insert(QStringLiteral("agent_teammates"), {{QStringLiteral("school_id"), kOtherOwnerId},
                                                   {QStringLiteral("name"), QString::fromUtf8(name)},
                                                   {QStringLiteral("color"), QLatin1String(color)},
                                                   {QStringLiteral("emoji"), QStringLiteral("🥋")}});
    }
}

// Adds one message to a conversation of the first school: the school id is fixed here, so a
// conversation of the second school must not be passed. The row holds no user id, so whose message
// it is can be learned only through its conversation. An empty toolCalls is written as null rather
// than as an empty object. Returns the message's id.
QString Seeder::message(const QString& conversation, const QString& role, const QString& content, int minutesAgo,
                        const QJsonObject& toolCalls)
{
    return insert(QStringLiteral("agent_messages"),
                  {{QStringLiteral("school_id"), kOwnerId},
                   {QStringLiteral("conversation_id"), conversation},
                   {QStringLiteral("role"), role},
                   {QStringLiteral("content"), content},
                   {QStringLiteral("tool_calls"), toolCalls.isEmpty() ? QJsonValue() : QJsonValue(toolCalls)},
                   {QStringLiteral("created_at"), ago(minutesAgo)}});
}

namespace {

// An answer that shows every rich output the client draws.
QString richAnswer(const QString& cdnBase)
{
    // The raw string needs its own md delimiter because the text contains a closing bracket
    // followed by a quote, as in the chart's series labels, and that would end a plain raw string
    // early. The fenced blocks hold one line of JSON each, but nothing here parses them, so a slip
    // in one shows up only where the client draws it.
    QString text = QString::fromUtf8(R"md(## Resumen de cobros de noviembre

Este mes has cobrado **4.860 €** de 5.320 € previstos. Quedan *seis* recibos pendientes y ~~dos~~ un impago antiguo.

| Alumno | Grupo | Importe | Estado |
|---|---|---:|---|
| Lucas Martín | Golf infantil | 65 € | Pendiente |
| Sara Gómez | Pádel adultos | 80 € | Devuelto |
| Hugo Navarro | Tenis iniciación | 55 € | Pendiente |

- [x] Remesa de octubre conciliada
- [ ] Avisar a las familias con recibos devueltos

Puedes revisar las [rutinas de cobro](tolvin-app://routines) o abrir los [ajustes del equipo](tolvin-app://settings/equipo). Las cuotas están en la web del club[^1]: https://lasencinas.es/cuotas

[^1]: Las cuotas se actualizaron en septiembre.

```tolvin-chart
{"type":"bar","title":"Cobrado por semana","xKey":"semana","series":[{"key":"cobrado","label":"Cobrado (€)"},{"key":"previsto","label":"Previsto (€)"}],"data":[{"semana":"S1","cobrado":1450,"previsto":1500},{"semana":"S2","cobrado":1210,"previsto":1300},{"semana":"S3","cobrado":1300,"previsto":1320},{"semana":"S4","cobrado":900,"previsto":1200}]}
```

```tolvin-form
{"title":"Recordatorio de pago","submitLabel":"Enviar recordatorio","fields":[{"id":"alumno","label":"Alumno","type":"select","options":["Lucas Martín","Sara Gómez","Hugo Navarro"],"required":true},{"id":"fecha","label":"Fecha límite","type":"date"},{"id":"nota","label":"Mensaje","type":"textarea","placeholder":"Hola, os recordamos…"}]}
```

```tolvin-options
{"options":[{"label":"Enviar recordatorios ahora"},{"label":"Programar para el lunes"},{"label":"Ver impagos antiguos"}]}
```

```tolvin-student-list
{"title":"Recibos pendientes","columns":["Alumno","Grupo","Importe"],"rows":[["Lucas Martín","Golf infantil","65 €"],["Hugo Navarro","Tenis iniciación","55 €"],["Irene Sanz","Pádel adultos","80 €"]]}
```

```tolvin-gm-debt
{"customerId":"cus_demo_4821","title":"Deuda de Sara Gómez"}
```

```tolvin-document
{"kind":"payment_plan","title":"Plan de pagos de Sara Gómez"}
```

```tolvin-image
{"url":"%1/demo/cartel-torneo.png","alt":"Cartel del torneo de Navidad"}
```

```tolvin-gallery
{"images":[{"url":"%1/demo/galeria-1.png","alt":"Clase de golf"},{"url":"%1/demo/galeria-2.png","alt":"Pista de pádel"},{"url":"%1/demo/galeria-3.png","alt":"Entrega de insignias"}]}
```

```tolvin-video
{"url":"%1/demo/swing.mp4","title":"Análisis del swing"}
```

```tolvin-audio
{"url":"%1/demo/resumen.mp3","title":"Resumen en audio"}
```

```python
total = sum(r.importe for r in recibos if r.estado == "pendiente")
```

Dime si envío los recordatorios con `plantilla-amable`.)md");
    // One call is enough for the six media addresses, since arg replaces every occurrence of the
    // lowest-numbered marker. The text supplies the slash after %1, so the base must come without
    // one at its end.
    return text.arg(cdnBase);
}

} // namespace

// Writes the first school's conversations and their messages. Messages are not inserted in time
// order throughout, so a reader has to sort by created_at rather than by the order of insertion.
void Seeder::seedConversations()
{
    // An empty teammateKey means the general channel and gives a null teammate_id. A key that
    // isn't in m_teammates is a different case: the lookup returns an empty string, without an
    // error. The update time is given by hand and not taken from the messages, so it has to be
    // chosen to suit the newest one. An archived conversation gets that same time as its
    // archived_at.
    auto conversation = [this](const QString& teammateKey, const QString& title, int updatedMinutesAgo,
                               bool archived = false, const QString& user = kOwnerId) {
        return insert(QStringLiteral("agent_conversations"),
                      {{QStringLiteral("school_id"), kOwnerId},
                       {QStringLiteral("user_id"), user},
                       {QStringLiteral("teammate_id"),
                        teammateKey.isEmpty() ? QJsonValue() : QJsonValue(m_teammates.value(teammateKey))},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("created_at"), ago(updatedMinutesAgo + 120)},
                       {QStringLiteral("updated_at"), ago(updatedMinutesAgo)},
                       {QStringLiteral("archived_at"), archived ? QJsonValue(ago(updatedMinutesAgo)) : QJsonValue()}});
    };
    const QString user = QStringLiteral("user");
    const QString assistant = QStringLiteral("assistant");

    // The Zazur Avede, with a hand-off to a teammate and its result.
    const QString general = conversation({}, QStringLiteral("Plan de la semana"), 15);
    message(general, user, QStringLiteral("¿Qué tengo pendiente esta semana?"), 40);
    // The hand-off carries a copy of the teammate's name and colour next to the id. Only the id is
    // looked up, so a change to that teammate in seedTeammates has to be repeated here and in the
    // result below.
    message(
        general, assistant,
        QStringLiteral("🤝 Tienes **tres** cosas: los recibos devueltos, el torneo de Navidad y dos altas nuevas. "
                       "Le paso los recibos a Cobros."),
        39,
        {{QStringLiteral("delegate"), QJsonObject{{QStringLiteral("id"), m_teammates.value(QStringLiteral("cobros"))},
                                                  {QStringLiteral("name"), QStringLiteral("Cobros")},
                                                  {QStringLiteral("color"), QStringLiteral("violet")}}}});
    // The result names the same delegate as the hand-off two minutes earlier. The delegated_result
    // flag is what tells the two messages apart.
    message(
        general, assistant,
        QStringLiteral("He revisado los recibos: hay **dos devueltos** (Sara Gómez y Mario Luna). Ya tienes el "
                       "borrador de aviso listo para aprobar."),
        37,
        {{QStringLiteral("delegate"), QJsonObject{{QStringLiteral("id"), m_teammates.value(QStringLiteral("cobros"))},
                                                  {QStringLiteral("name"), QStringLiteral("Cobros")},
                                                  {QStringLiteral("color"), QStringLiteral("violet")}}},
         {QStringLiteral("delegated_result"), true}});
    // The third attachment is an object without a name, so code that lists attachments meets one
    // where that field is missing.
    message(general, user, QStringLiteral("Te paso la lista de inscritos y la normativa."), 20,
            parse(R"({"attachments":[{"name":"inscritos-navidad.pdf"},{"name":"normativa.pdf"},{}]})"));
    message(general, assistant, QStringLiteral("Perfecto, con esto preparo los cuadros del torneo."), 15);

    // Cobros: the rich answer, and an archived thread.
    const QString billing = conversation(QStringLiteral("cobros"), QStringLiteral("Cobros de noviembre"), 60);
    message(billing, user, QStringLiteral("Hazme el resumen de cobros de noviembre."), 65);
    message(billing, assistant, richAnswer(m_cdnBase.toString()), 60);
    // The value 60 * 24 * 20 is 20 days in minutes. The question is placed five minutes before it
    // and the answer exactly on it, so the last message and the archiving share one time.
    const QString oldBilling =
        conversation(QStringLiteral("cobros"), QStringLiteral("Remesa de octubre"), 60 * 24 * 20, true);
    message(oldBilling, user, QStringLiteral("Genera la remesa de octubre."), 60 * 24 * 20 + 5);
    message(oldBilling, assistant, QStringLiteral("Remesa generada: 42 recibos, 3.150 €."), 60 * 24 * 20);

    // Marketing: a generated image.
    const QString social = conversation(QStringLiteral("marketing"), QStringLiteral("Publicación del torneo"), 180);
    message(social, user, QStringLiteral("Crea una imagen para anunciar el torneo de Navidad en Instagram."), 185);
    // This message has no text and consists of its images alone. The second image leaves out
    // toolName, so that field can't be relied on. The words that go with the pictures follow as a
    // separate message one minute later.
    message(social, assistant, QString(), 180,
            {{QStringLiteral("images"),
              QJsonArray{QJsonObject{{QStringLiteral("url"), cdn(QStringLiteral("demo/post-torneo.png"))},
                                     {QStringLiteral("toolName"), QStringLiteral("generate_post_image")}},
                         QJsonObject{{QStringLiteral("url"), cdn(QStringLiteral("demo/post-torneo-2.png"))}}}}});
    message(social, assistant,
            QStringLiteral("Aquí tienes dos propuestas. ¿Publico la primera el viernes a las 18:00?"), 179);

    // Coach: a short thread with feedback already given.
    const QString coaching = conversation(QStringLiteral("coach"), QStringLiteral("Notas de Lucas"), 60 * 5);
    message(coaching, user, QStringLiteral("Escribe la nota trimestral de Lucas Martín para su familia."), 60 * 5 + 3);
    const QString noted =
        message(coaching, assistant,
                QStringLiteral("Lucas ha mejorado mucho el **putt** y la constancia. Próximo objetivo: "
                               "el golpe de salida."),
                60 * 5);
    // message() has no parameter for feedback, so it is added afterwards through the id kept
    // above. The values are bound in the order of the question marks: the time first, then the id.
    // Four hours ago is one hour after the note itself.
    m_db.exec(QStringLiteral("UPDATE agent_messages SET feedback = 1, feedback_at = ? WHERE id = ?"),
              {ago(60 * 4), noted});

    // Alumnos: the long conversation, for measuring.
    const QString attendance = conversation(QStringLiteral("alumnos"), QStringLiteral("Asistencia del trimestre"), 30);
    // Even steps ask and odd steps answer, which gives 100 pairs. Both halves of a pair compute
    // the same week from i / 2 + 1: steps 0 and 1 are week 1, steps 198 and 199 are week 100.
    for (int i = 0; i < 200; ++i) {
        // Counts down so that the last message is the newest: step 0 is 30 + 199 * 7 = 1,423
        // minutes ago and step 199 is 30 minutes ago, the update time given to the conversation.
        const int minutesAgo = 30 + (199 - i) * 7;
        if (i % 2 == 0)
            message(attendance, user, QStringLiteral("¿Cómo fue la asistencia de la semana %1?").arg(i / 2 + 1),
                    minutesAgo);
        else
            message(attendance, assistant, weeklyReport(i / 2 + 1), minutesAgo);
    }

    // Routine runs appear as user messages of the general channel.
    for (int day = 1; day <= 3; ++day) {
        // For day 1 the prompt is 1,490 minutes old and the answer 1,489. These messages are
        // inserted after the ones above but are older than them, so they belong at the top of the
        // channel when sorted by time.
        message(general, user, QStringLiteral("⏰ Rutina «Resumen diario»: prepara el resumen de ayer."),
                60 * 24 * day + 50);
        message(general, assistant, QStringLiteral("Resumen del día %1: 38 asistencias, 2 altas, 0 bajas.").arg(day),
                60 * 24 * day + 49);
    }

    // The collaborator's own conversation in the same school: the owner never sees it.
    const QString theirs =
        conversation(QStringLiteral("coach"), QStringLiteral("Grupo de los martes"), 90, false, kCollaboratorId);
    // The messages carry the first school's id like the others, so the school alone does not
    // separate them from the owner's. That depends on the conversation's user_id, which is the
    // collaborator here.
    message(theirs, user, QStringLiteral("Resume el progreso del grupo de los martes."), 95);
    message(theirs, assistant, QStringLiteral("El grupo de los martes va muy bien: 9 de 10 asisten siempre."), 90);
}

// Adds agent runs in four states for two users of the first school. Both users have a running one
// with the same teammate, so a query by teammate that leaves out the user would mix them.
void Seeder::seedRuns()
{
    struct Run {
        const char* teammate; // nullptr: the general channel
        const char* status;
        int minutesAgo;
        bool seen;
        const char* partial;
        // Points at one of the static ids above, which outlive the table, and is read without a
        // null check, so each entry must set it.
        const QString* user;
    };
    // Only the running entries have partial text. Of the finished ones a single entry is marked as
    // seen, which leaves a completed, a failed and a cancelled run still unseen.
    const Run runs[] = {
        {"coach", "running", 1, false, "Estoy redactando las notas de diciembre…", &kOwnerId},
        {"cobros", "done", 12, false, "", &kOwnerId},
        {"marketing", "error", 25, false, "", &kOwnerId},
        {"alumnos", "done", 200, true, "", &kOwnerId},
        {nullptr, "cancelled", 300, false, "", &kOwnerId},
        {"coach", "running", 3, false, "Preparando el resumen del grupo…", &kCollaboratorId},
    };
    for (const Run& run : runs) {
        // No teammate and a key that isn't in the map both end as an empty string here, and the
        // row then gets a null teammate_id.
        const QString teammate = run.teammate ? m_teammates.value(QLatin1String(run.teammate)) : QString();
        // The three times are derived from minutesAgo: for 200 the run started 202 minutes ago,
        // was updated 200 minutes ago and was seen 199 minutes ago. A seen run therefore needs a
        // minutesAgo of at least 1, or seen_at would lie in the future.
        insert(QStringLiteral("agent_runs"),
               {{QStringLiteral("school_id"), kOwnerId},
                {QStringLiteral("user_id"), *run.user},
                {QStringLiteral("teammate_id"), teammate.isEmpty() ? QJsonValue() : QJsonValue(teammate)},
                {QStringLiteral("status"), QLatin1String(run.status)},
                {QStringLiteral("partial_text"), QString::fromUtf8(run.partial)},
                {QStringLiteral("steps"),
                 QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Leyendo los datos")},
                                        {QStringLiteral("done"), true}}}},
                {QStringLiteral("started_at"), ago(run.minutesAgo + 2)},
                {QStringLiteral("updated_at"), ago(run.minutesAgo)},
                {QStringLiteral("seen_at"), run.seen ? QJsonValue(ago(run.minutesAgo - 1)) : QJsonValue()}});
    }
}

// Adds the first school's routines. Each entry is turned both into a Schedule, from which the next
// run is computed, and into the columns of the row.
void Seeder::seedRoutines()
{
    struct Routine {
        const char* teammate;
        const char* name;
        const char* instruction;
        const char* kind;
        const char* atTime;
        // The three numbers use -1 for "none" and are tested with >= 0, so 0 counts as a real
        // value.
        int weekday;  // -1: none
        int monthDay; // -1: none
        int every;    // -1: none
        bool active;
        const char* lastStatus;
    };
    // The six entries use six different schedule kinds, and each fills only the fields its kind
    // needs: the weekly one a weekday, the monthly one a day of the month, the interval one its
    // minutes. The interval routine is also the one that is switched off and has not run yet.
    const Routine routines[] = {
        {nullptr, "Resumen diario", "Prepara el resumen de ayer: asistencias, altas, bajas y cobros.", "daily", "08:00",
         -1, -1, -1, true, "ok"},
        {"cobros", "Revisión de impagos", "Revisa los recibos devueltos y avisa a las familias.", "weekly", "09:30", 1,
         -1, -1, true, "ok"},
        {"cobros", "Remesa mensual", "Genera la remesa del mes y envíamela para aprobar.", "monthly", "10:00", -1, 1,
         -1, true, "error: el banco no respondió"},
        {"alumnos", "Control de asistencia", "Comprueba quién falta en las clases de hoy.", "weekdays", "18:00", -1, -1,
         -1, true, "running"},
        {"marketing", "Ideas para redes", "Propón una publicación nueva para Instagram.", "interval", nullptr, -1, -1,
         240, false, nullptr},
        {"recepcion", "Mensajes sin contestar", "Revisa los WhatsApp sin respuesta.", "hourly", nullptr, -1, -1, -1,
         true, "ok"},
    };
    // Each next run follows the routine's schedule, six hours on at the earliest, so that the server
    // leaves the seeded routines alone during a demo or a test.
    const QDateTime later = QDateTime::fromMSecsSinceEpoch(m_now, Qt::UTC).addSecs(6 * 3600);
    // The first routine is 40 days old and each later one five days younger, down to 15 days for
    // the sixth. All are thus older than the last run, which is set to 18 hours ago.
    int minutes = 60 * 24 * 40;
    for (const Routine& r : routines) {
        const QString teammate = r.teammate ? m_teammates.value(QLatin1String(r.teammate)) : QString();
        // Wrapping both sides compares the characters; a bare comparison of the two const char
        // pointers would compare addresses. The flag decides whether the routine gets the 08:00 to
        // 22:00 window.
        const bool interval = QLatin1String(r.kind) == QLatin1String("interval");
        // These values must match the columns written below, window and time zone included.
        // Otherwise next_run_at would not be a time that the stored schedule can produce. The
        // designated initialisers must also stay in the order in which Schedule declares its
        // members.
        const schedule::Schedule due{.kind = QLatin1String(r.kind),
                                     .atTime = r.atTime ? std::optional(QString::fromLatin1(r.atTime)) : std::nullopt,
                                     .weekday = r.weekday >= 0 ? std::optional(r.weekday) : std::nullopt,
                                     .monthDay = r.monthDay >= 0 ? std::optional(r.monthDay) : std::nullopt,
                                     .everyMinutes = r.every >= 0 ? std::optional(r.every) : std::nullopt,
                                     .windowStart = interval ? std::optional(QStringLiteral("08:00")) : std::nullopt,
                                     .windowEnd = interval ? std::optional(QStringLiteral("22:00")) : std::nullopt,
                                     .timezone = QStringLiteral("Europe/Madrid")};
        // An inactive routine gets a null next_run_at. For an active one the search starts at the
        // later time: if the seeding happens at 10:00 in Madrid, the daily 08:00 routine is due
        // the next morning. last_run_at and last_status both hang on lastStatus, so a routine has
        // both or neither.
        insert(
            QStringLiteral("agent_routines"),
            {{QStringLiteral("school_id"), kOwnerId},
             {QStringLiteral("teammate_id"), teammate.isEmpty() ? QJsonValue() : QJsonValue(teammate)},
             {QStringLiteral("name"), QString::fromUtf8(r.name)},
             {QStringLiteral("instruction"), QString::fromUtf8(r.instruction)},
             {QStringLiteral("schedule_kind"), QLatin1String(r.kind)},
             {QStringLiteral("at_time"), r.atTime ? QJsonValue(QLatin1String(r.atTime)) : QJsonValue()},
             {QStringLiteral("weekday"), r.weekday >= 0 ? QJsonValue(r.weekday) : QJsonValue()},
             {QStringLiteral("month_day"), r.monthDay >= 0 ? QJsonValue(r.monthDay) : QJsonValue()},
             {QStringLiteral("every_minutes"), r.every >= 0 ? QJsonValue(r.every) : QJsonValue()},
             {QStringLiteral("window_start"), interval ? QJsonValue(QStringLiteral("08:00")) : QJsonValue()},
             {QStringLiteral("window_end"), interval ? QJsonValue(QStringLiteral("22:00")) : QJsonValue()},
             {QStringLiteral("timezone"), QStringLiteral("Europe/Madrid")},
             {QStringLiteral("is_active"), r.active},
             {QStringLiteral("next_run_at"),
              r.active ? QJsonValue(schedule::instantText(schedule::nextRunAfter(due, later))) : QJsonValue()},
             {QStringLiteral("last_run_at"), r.lastStatus ? QJsonValue(ago(60 * 18)) : QJsonValue()},
             {QStringLiteral("last_status"), r.lastStatus ? QJsonValue(QString::fromUtf8(r.lastStatus)) : QJsonValue()},
             {QStringLiteral("created_at"), ago(minutes)},
             {QStringLiteral("updated_at"), ago(minutes)}});
        minutes -= 60 * 24 * 5;
    }
}

// Adds the remaining tables of the first school, plus one event series for the second. The second
// school gets no settings, connections, integrations or payment account, so it serves as the case
// where those rows don't exist.
void Seeder::seedSchoolData()
{
    // Despite its name this holds the column name used as a key in the rows below, not the id of a
    // school.
    const QString school = QStringLiteral("school_id");
    // Proposals waiting for a decision, and decided ones.
    struct Action {
        // The title, the domain and the risk may be nullptr, which becomes a null in the row. The
        // status is read without a check and must be set.
        const char* title;
        const char* status;
        const char* domain;
        const char* risk;
        int minutesAgo;
    };
    // Four entries wait for a decision, one is rejected and one approved. The fourth has nothing
    // but a status and a time, so a list of proposals has to manage without title, domain and
    // risk.
    const Action actions[] = {
        {"Enviar aviso de recibo devuelto a 2 familias", "proposed", "billing", "low", 36},
        {"Publicar el cartel del torneo en Instagram", "proposed", "marketing", "medium", 170},
        {"Dar de baja a Mario Luna por impago", "proposed", "students", "high", 400},
        {nullptr, "proposed", nullptr, nullptr, 500},
        {"Subir la cuota de pádel a 85 €", "rejected", "billing", "high", 60 * 24 * 3},
        {"Crear la colección «Constancia de otoño»", "approved", "loyalty", "low", 60 * 24 * 6},
    };
    // Counts the entries only to pick out the first one. Moving another entry to the top would
    // move the link to the teammate with it.
    int index = 0;
    for (const Action& a : actions) {
        QJsonObject row{{school, kOwnerId},
                        {QStringLiteral("title"), a.title ? QJsonValue(QString::fromUtf8(a.title)) : QJsonValue()},
                        {QStringLiteral("status"), QLatin1String(a.status)},
                        {QStringLiteral("domain"), a.domain ? QJsonValue(QLatin1String(a.domain)) : QJsonValue()},
                        {QStringLiteral("risk"), a.risk ? QJsonValue(QLatin1String(a.risk)) : QJsonValue()},
                        {QStringLiteral("created_at"), ago(a.minutesAgo)}};
        if (index++ == 0)
            row.insert(QStringLiteral("teammate_id"), m_teammates.value(QStringLiteral("cobros")));
        // A decision is dated 30 minutes after the proposal: one made three days ago, 4,320
        // minutes, is decided 4,290 minutes ago. An entry less than 30 minutes old would be
        // decided in the future.
        if (QLatin1String(a.status) != QLatin1String("proposed"))
            row.insert(QStringLiteral("decided_at"), ago(a.minutesAgo - 30));
        insert(QStringLiteral("agent_actions"), row);
    }

    // The delegation column takes a JSON object from domain to mode, and the three modes 'ask',
    // 'auto' and 'off' all occur. The domain names are the ones used for the teammates and
    // proposals, and must be spelled the same.
    insert(
        QStringLiteral("agent_settings"),
        {{school, kOwnerId},
         {QStringLiteral("delegation"),
          parse(R"({"billing":"ask","students":"auto","marketing":"ask","loyalty":"auto","communication":"off"})")}});
    // The two amounts have a fraction, so they must not be read as integers. Together they make
    // 500.
    insert(QStringLiteral("agent_credits"),
           {{school, kOwnerId}, {QStringLiteral("balance"), 143.5}, {QStringLiteral("total_consumed"), 356.5}});

    struct Series {
        const char* name;
        const char* zone;
        int minutesAgo;
    };
    // One series is in a different time zone from the rest, and the last has a single space as its
    // zone, which a test for an empty string does not catch. The series are ten days apart, oldest
    // first.
    const Series series[] = {{"Golf infantil", "Europe/Madrid", 60 * 24 * 60},
                             {"Pádel adultos", "Europe/Madrid", 60 * 24 * 50},
                             {"Tenis iniciación", "Atlantic/Canary", 60 * 24 * 40},
                             {"Clínic de verano", " ", 60 * 24 * 30}};
    for (const Series& s : series)
        insert(QStringLiteral("event_series"), {{school, kOwnerId},
                                                {QStringLiteral("name"), QString::fromUtf8(s.name)},
                                                {QStringLiteral("timezone"), QLatin1String(s.zone)},
                                                {QStringLiteral("created_at"), ago(s.minutesAgo)}});
    insert(QStringLiteral("event_series"), {{school, kOtherOwnerId},
                                            {QStringLiteral("name"), QStringLiteral("Karate infantil")},
                                            {QStringLiteral("timezone"), QStringLiteral("Europe/Madrid")}});

    // The switches cover on, off and null. The null is passed explicitly, so a reader has to
    // decide what an unset switch means instead of expecting true or false.
    insert(QStringLiteral("school_settings"), {{school, kOwnerId},
                                               {QStringLiteral("golf_profiles_enabled"), true},
                                               {QStringLiteral("golf_live_rounds_enabled"), true},
                                               {QStringLiteral("golf_championships_enabled"), false},
                                               {QStringLiteral("golf_sweepstakes_enabled"), QJsonValue()},
                                               {QStringLiteral("tennis_profiles_enabled"), true},
                                               {QStringLiteral("grades_module_enabled"), false},
                                               {QStringLiteral("karate_profiles_enabled"), false},
                                               {QStringLiteral("football_academy_enabled"), false},
                                               {QStringLiteral("leagues_module_enabled"), true}});

    insert(QStringLiteral("social_connections"), {{school, kOwnerId},
                                                  {QStringLiteral("provider"), QStringLiteral("meta")},
                                                  {QStringLiteral("status"), QStringLiteral("active")},
                                                  {QStringLiteral("ig_username"), QStringLiteral("lasencinas.club")},
                                                  {QStringLiteral("fb_page_id"), QString()},
                                                  {QStringLiteral("connected_at"), ago(60 * 24 * 10)}});
    insert(QStringLiteral("school_integrations"),
           {{school, kOwnerId},
            {QStringLiteral("provider"), QStringLiteral("google_calendar")},
            {QStringLiteral("status"), QStringLiteral("connected")},
            {QStringLiteral("account_label"), QStringLiteral("club@lasencinas.es")}});
    // This row calls its state 'active' while the one above says 'connected', so code that checks
    // whether an integration is working has to know both words.
    insert(QStringLiteral("school_integrations"),
           {{school, kOwnerId},
            {QStringLiteral("provider"), QStringLiteral("whatsapp")},
            {QStringLiteral("status"), QStringLiteral("active")},
            {QStringLiteral("account_label"), QStringLiteral("+34 600 000 000")}});
    insert(QStringLiteral("school_stripe_config"),
           {{school, kOwnerId},
            {QStringLiteral("stripe_account_id"), QStringLiteral("acct_demo_1Q2w3E")},
            {QStringLiteral("stripe_charges_enabled"), true}});

    // The students named in the seeded chats and proposals are in this list, but the match is by
    // text alone: no id ties a message to a student. A name changed here must be changed there
    // too.
    const char* students[] = {"Lucas Martín", "Sara Gómez",   "Hugo Navarro", "Irene Sanz",  "Mario Luna",
                              "Lola Prieto",  "Daniel Vidal", "Carmen Rubio", "Álvaro Peña", "Nuria Calvo"};
    for (const char* name : students)
        insert(QStringLiteral("student_school"),
               {{school, kOwnerId}, {QStringLiteral("full_name"), QString::fromUtf8(name)}});
    // The first teacher has the same full name as the collaborator's account. The row stores no
    // user id, so nothing but the name connects the two.
    for (const char* name : {"Lucía Ferrer", "Andrés Molina", "Elena Castro"})
        insert(QStringLiteral("teacher"), {{school, kOwnerId}, {QStringLiteral("full_name"), QString::fromUtf8(name)}});
    insert(QStringLiteral("collections"), {{school, kOwnerId},
                                           {QStringLiteral("name"), QStringLiteral("Insignias de golf")},
                                           {QStringLiteral("kind"), QStringLiteral("badges")}});
}

} // namespace tolvin::devserver
