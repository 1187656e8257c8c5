// The demo agent's scripted answers, chosen by the words of the message.
#include "chatscript.h"

#include "database.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

#include <functional>

namespace tolvin::devserver {

namespace {

// A date as a workbook's day number, so that a date format shows it as a date.
int serialDay(const QDate& date)
{
    // Spreadsheets count a 29 February 1900 that never existed. Starting from 30 December 1899
    // makes up for it, so dates from March 1900 on agree with them: 1 January 2024 becomes 45292.
    return int(QDate(1899, 12, 30).daysTo(date));
}

QJsonObject column(const QString& label, const QString& numFmt = {})
{
    QJsonObject column{{QStringLiteral("label"), label}};
    // Without a format the key is left out altogether instead of being sent empty.
    if (!numFmt.isEmpty())
        column.insert(QStringLiteral("numFmt"), numFmt);
    return column;
}

// A listing of the school's students, their debts or their attendance, drawn from the seeded
// students with made-up but steady figures.
Script listingScript(Database& db, const QString& lower, const QString& school)
{
    const QString money = QStringLiteral("#,##0.00 \"€\"");
    const QString day = QStringLiteral("dd/mm/yyyy");
    const QDate today = QDate::currentDate();
    QJsonArray columns;
    QJsonArray rows;
    QString title;
    QString reasoning;
    QString tool;
    // The order by name is what keeps the figures steady: they are worked out from a student's
    // place in the list, so the same students get the same figures each time. If the query gives
    // no result, the loops below do not run and the listing has its headings but no rows.
    std::optional<QSqlQuery> students =
        db.exec(QStringLiteral("SELECT full_name, email, created_at FROM student_school WHERE school_id = ? "
                               "ORDER BY full_name"),
                {school});
    int n = 0;
    // Debts are looked for before attendance, so a message that names both gets the debts. A
    // message with neither word falls through to the plain list of students and fees.
    if (lower.contains(QLatin1String("deuda")) || lower.contains(QLatin1String("debe"))) {
        title = QStringLiteral("Deudas pendientes");
        reasoning = QStringLiteral("Reúno los recibos vencidos de cada alumno.");
        tool = QStringLiteral("listar_deudas");
        columns = {column(QStringLiteral("Alumno")), column(QStringLiteral("Concepto")),
                   column(QStringLiteral("Importe"), money), column(QStringLiteral("Vencido desde"), day)};
        while (students && students->next()) {
            // The counter goes up even for students who are skipped, so the first, fourth and
            // seventh are kept, and the row below sees n as 1, 4 and 7.
            if (n++ % 3) // one in three owes something
                continue;
            // Amounts run from 40 to 77.5 and due dates from 7 to 35 days back. The first student
            // has n = 1, which gives 40 + 12.5 = 52.5, overdue for 7 * 2 = 14 days; the fourth has
            // n = 4, which gives 40 and 35 days.
            rows.append(QJsonArray{students->value(0).toString(), QStringLiteral("Cuota mensual"), 40 + (n % 4) * 12.5,
                                   serialDay(today.addDays(-7 * (1 + n % 5)))});
        }
    } else if (lower.contains(QLatin1String("asistencia"))) {
        title = QStringLiteral("Asistencia del mes");
        reasoning = QStringLiteral("Cuento las clases y las faltas del último mes.");
        tool = QStringLiteral("listar_asistencia");
        columns = {column(QStringLiteral("Alumno")), column(QStringLiteral("Clases")), column(QStringLiteral("Faltas")),
                   column(QStringLiteral("Asistencia"), QStringLiteral("0%")),
                   column(QStringLiteral("Última clase"), day)};
        while (students && students->next()) {
            const int classes = 8;
            const int missed = n % 3;
            // The attendance is a fraction because the "0%" format multiplies by 100: 2 absences
            // out of 8 give 0.75, shown as 75%. The cast to double prevents an integer division,
            // which would give 0 for any absence.
            rows.append(QJsonArray{students->value(0).toString(), classes, missed, double(classes - missed) / classes,
                                   serialDay(today.addDays(-(n % 6)))});
            // Raised only after the row is built, since both the absences and the date of the last
            // class read the same n.
            ++n;
        }
    } else {
        title = QStringLiteral("Alumnos y cuotas");
        reasoning = QStringLiteral("Preparo el listado de alumnos con su cuota.");
        tool = QStringLiteral("listar_alumnos");
        columns = {column(QStringLiteral("Alumno")), column(QStringLiteral("Correo")),
                   column(QStringLiteral("Alta"), day), column(QStringLiteral("Cuota"), money)};
        while (students && students->next()) {
            // Only the first ten characters are parsed, so a time after the date does no harm:
            // "2024-03-05T10:00:00" is read as 2024-03-05. A value that is not a date leaves a
            // null cell instead of a wrong day number.
            const QDate joined = QDate::fromString(students->value(2).toString().left(10), Qt::ISODate);
            // The fee goes round 40, 55, 70 and 85 by place in the list. The counter is raised
            // inside this expression, so it must stay the only use of n in the row.
            rows.append(QJsonArray{students->value(0).toString(), students->value(1).toString(),
                                   joined.isValid() ? QJsonValue(serialDay(joined)) : QJsonValue(),
                                   40 + (n++ % 4) * 15});
        }
    }
    const QJsonObject listing{
        {QStringLiteral("title"), title}, {QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}};
    // Filled by position, in the same order as the scripts below: the reasoning, the tool's name,
    // two small objects, and the message text. Compact JSON has no line breaks of its own, so the
    // listing stays on one line between the fences.
    return {reasoning,
            tool,
            {{QStringLiteral("formato"), QStringLiteral("excel")}},
            {{QStringLiteral("filas"), rows.size()}},
            QStringLiteral("Aquí tienes el listado, listo para Excel:\n\n```tolvin-student-list\n")
                + QString::fromUtf8(QJsonDocument(listing).toJson(QJsonDocument::Compact)) + QStringLiteral("\n```")};
}

// Both values go into a single arg() call, which replaces the markers in one pass; a "%1" or "%2"
// inside the JSON would therefore survive. The JSON is read as UTF-8 because it holds accented
// labels, while tags have to stay within Latin-1.
QString fence(const char* tag, const char* json)
{
    return QStringLiteral("```%1\n%2\n```").arg(QLatin1String(tag), QString::fromUtf8(json));
}

// Looks for parts of words, not whole ones: "grupo" also finds "grupos", and "galer" finds
// "galería" with or without its accent. Nothing is folded here, so the words must be written in
// lower case, and a spelling without the accent has to be listed separately.
bool mentions(const ScriptContext& context, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&context](const char* word) { return context.lower.contains(QString::fromUtf8(word)); });
}

// Shared by two rules, the payments answer and the student count that must give way to it, so a
// word added here changes both. "pago" also matches inside "impagos".
bool aboutPayments(const ScriptContext& context)
{
    return mentions(context, {"pago", "cobro", "recibo", "factura"});
}

// The two functions receive the same context, and answer is called only for the rule whose matches
// said yes, so its queries are not run for other messages.
struct ScriptRule {
    std::function<bool(const ScriptContext&)> matches;
    std::function<ScriptedAnswer(const ScriptContext&)> answer;
};

// Rich answers: charts, tables, forms, quick replies, media, notices and links into the program.
// The first rule that matches answers; the order matters where words overlap.
const QList<ScriptRule>& scriptRules()
{
    // Built once, on the first call, and shared from then on. The lambdas capture nothing:
    // whatever differs between requests has to come in through the context, or one request's
    // values would stay in the list for the next.
    static const QList<ScriptRule> rules{
        // The first question of a school just made by the sign-up.
        {[](const ScriptContext& c) { return mentions(c, {"acabo de crear mi escuela"}); },
         [](const ScriptContext& /*context*/) {
             Script script = {
                 QStringLiteral("Miro qué tiene ya la escuela y qué le falta para arrancar."),
                 QStringLiteral("revisar_puesta_en_marcha"),
                 {{QStringLiteral("escuela"), QStringLiteral("nueva")}},
                 {{QStringLiteral("alumnos"), 0}, {QStringLiteral("pendientes"), 4}},
                 QStringLiteral("¡Bienvenido! Tu escuela ya está creada. Para ponerla en marcha, lo más útil es:\n\n"
                                "1. **Traer a tus alumnos**: súbeme tu Excel o CSV y los importo.\n"
                                "2. **Montar los grupos y horarios** de tus clases.\n"
                                "3. **Preparar las cuotas** para cobrar sin perseguir a nadie.\n\n"
                                "Lo tienes todo en la [puesta en marcha](tolvin-app://setup). ¿Empezamos?\n\n")
                     + fence("tolvin-options", R"({"options":[{"label":"Importar mis alumnos"},)"
                                               R"({"label":"Crear los grupos"},{"label":"Más tarde"}]})")};
             // The second field carries an area word, such as "marketing" or "students", in the
             // rules that have one; here it stays empty.
             return ScriptedAnswer{script, {}, false};
         }},
        {[](const ScriptContext& c) {
             return mentions(c, {"cartel", "imagen"});
         },
         [](const ScriptContext& c) {
             // A fresh identifier in each name gives every poster its own address, and with
             // CdnService behind c.cdn its own colours too, since those come from the name. The
             // name has no "story" in it, so the picture is drawn 540 by 675, the 4:5 announced
             // below.
             const QString url = c.cdn + QStringLiteral("/generadas/cartel-%1.png").arg(Database::newUuid().left(8));
             // The address is put into the JSON as it stands, without escaping, so the base in
             // c.cdn must not contain quotes or backslashes.
             const QString image = QStringLiteral(R"({"url":"%1","caption":"Torneo de Pádel 2025","format":"4:5",)"
                                                  R"("alt":"Cartel del torneo de pádel"})")
                                       .arg(url);
             Script script = {QStringLiteral("Diseño un cartel con los colores del club."),
                              QStringLiteral("generate_post_image"),
                              {{QStringLiteral("prompt"), QStringLiteral("Cartel del torneo de pádel")}},
                              {{QStringLiteral("url"), url}},
                              QStringLiteral("Aquí tienes el cartel:\n\n```tolvin-image\n") + image
                                  + QStringLiteral("\n```\n\n¿Lo publico el viernes a las 18:00?")};
             return ScriptedAnswer{script, QStringLiteral("marketing"), false};
         }},
        {[](const ScriptContext& c) {
             return mentions(c, {"publicaciones", "galer"});
         },
         [](const ScriptContext& c) {
             // A single arg() call fills all three "%1" markers with the same base. The names
             // matter to CdnService: "story-clinic.png" holds "story" and is drawn 540 by 960,
             // which fits its "9:16", while the other two come out as 4:5.
             Script script = {
                 QStringLiteral("Reúno las publicaciones de la semana."),
                 {},
                 {},
                 {},
                 QStringLiteral(
                     "Estas son las publicaciones de la semana:\n\n```tolvin-gallery\n"
                     R"({"title":"Publicaciones de la semana","items":[)"
                     R"({"url":"%1/galeria/torneo.png","caption":"Torneo de Navidad","status":"published"},)"
                     R"({"url":"%1/galeria/story-clinic.png","caption":"Clínic de saque","status":"scheduled","format":"9:16"},)"
                     R"({"url":"%1/galeria/equipo.jpg","caption":"El equipo infantil","status":"draft"}]})"
                     "\n```")
                     .arg(c.cdn)};
             return ScriptedAnswer{script, QStringLiteral("marketing"), false};
         }},
        {[](const ScriptContext& c) {
             // Both spellings are needed, because the search does not treat "í" and "i" as the
             // same letter.
             return mentions(c, {"vídeo", "video"});
         },
         [](const ScriptContext& c) {
             // The figures match what CdnService makes of such a name: without "story" the clip is
             // 320 by 180, which is 16:9, and its 20 frames at 10 a second last the 2 given as the
             // duration.
             Script script = {QStringLiteral("Monto un vídeo corto con la jugada del día."),
                              QStringLiteral("generate_video"),
                              {{QStringLiteral("duracion"), 2}},
                              {{QStringLiteral("archivo"), QStringLiteral("jugada.avi")}},
                              QStringLiteral("Aquí tienes el vídeo:\n\n```tolvin-video\n"
                                             R"({"url":"%1/videos/jugada.avi","poster":"%1/videos/jugada-poster.jpg",)"
                                             R"("caption":"La jugada del día","format":"16:9"})"
                                             "\n```")
                                  .arg(c.cdn)};
             return ScriptedAnswer{script, QStringLiteral("marketing"), false};
         }},
        {[](const ScriptContext& c) {
             return mentions(c, {"audio", "nota de voz"});
         },
         [](const ScriptContext& c) {
             Script script = {QStringLiteral("Grabo el aviso para las familias."),
                              QStringLiteral("generate_audio"),
                              {{QStringLiteral("voz"), QStringLiteral("cálida")}},
                              {{QStringLiteral("archivo"), QStringLiteral("aviso.wav")}},
                              QStringLiteral("Este es el aviso grabado:\n\n```tolvin-audio\n"
                                             R"({"url":"%1/audio/aviso.wav","title":"Aviso: cambio de horario"})"
                                             "\n```")
                                  .arg(c.cdn)};
             return ScriptedAnswer{script, QStringLiteral("marketing"), false};
         }},
        {[](const ScriptContext& c) {
             return mentions(c, {"listado", "exporta"});
         },
         [](const ScriptContext& c) {
             // The message is read a second time inside listingScript(), which picks the kind of
             // listing: "exporta la asistencia" arrives here through "exporta" and then takes the
             // attendance branch. This rule therefore has to stand before the chart rule, which
             // also matches "asistencia".
             Script script = listingScript(c.db, c.lower, c.school);
             return ScriptedAnswer{script, QStringLiteral("students"), false};
         }},
        {[](const ScriptContext& c) { return mentions(c, {"plan de pagos"}); },
         [](const ScriptContext& /*context*/) {
             // "plan de pagos" contains "pago", so this rule must stay ahead of the payments rule,
             // which would otherwise take the message.
             Script script = {
                 QStringLiteral("Preparo el plan de pagos."),
                 QStringLiteral("crear_plan_de_pagos"),
                 {{QStringLiteral("alumno"), QStringLiteral("Sara Gómez")}, {QStringLiteral("cuotas"), 3}},
                 {{QStringLiteral("documento"), QStringLiteral("plan-sara-gomez.pdf")}},
                 QStringLiteral("He preparado el plan de pagos de Sara Gómez en tres cuotas de 40 €.\n\n")
                     + fence("tolvin-document", R"({"kind":"payment_plan","title":"Plan de pagos de Sara Gómez"})")};
             return ScriptedAnswer{script, QStringLiteral("billing"), false};
         }},
        {[](const ScriptContext& c) { return mentions(c, {"profesor"}); },
         [](const ScriptContext& /*context*/) {
             // No tool takes part in this answer, so its name and both objects stay empty and only
             // the reasoning and the text with the form are filled.
             Script script = {
                 QStringLiteral("Preparo el alta del profesor."),
                 {},
                 {},
                 {},
                 QStringLiteral("Claro. Rellena sus datos y lo doy de alta:\n\n")
                     + fence(
                         "tolvin-form",
                         R"({"title":"Alta de profesor","submitLabel":"Dar de alta","fields":[)"
                         R"({"id":"nombre","label":"Nombre","type":"text","required":true},)"
                         R"({"id":"deporte","label":"Deporte","type":"select","options":["Golf","Tenis","Pádel"],"required":true},)"
                         R"({"id":"telefono","label":"Teléfono","type":"text","placeholder":"600 000 000"},)"
                         R"({"id":"inicio","label":"Fecha de inicio","type":"date"},)"
                         R"({"id":"notas","label":"Notas","type":"textarea"}]})")};
             return ScriptedAnswer{script, {}, false};
         }},
        {[](const ScriptContext& c) { return mentions(c, {"grupo"}); },
         [](const ScriptContext& /*context*/) {
             // This rule comes before those for attendance and students, so a message that also
             // says "grupo", such as "asistencia del grupo", gets this form and not the chart.
             Script script = {
                 QStringLiteral("Preparo el nuevo grupo."),
                 {},
                 {},
                 {},
                 QStringLiteral("Dime cómo será el grupo:\n\n")
                     + fence(
                         "tolvin-form",
                         R"({"title":"Nuevo grupo","submitLabel":"Crear grupo","fields":[)"
                         R"({"id":"nombre","label":"Nombre del grupo","type":"text","required":true},)"
                         R"({"id":"nivel","label":"Nivel","type":"select","options":["Iniciación","Medio","Avanzado"]},)"
                         R"({"id":"plazas","label":"Plazas","type":"number","placeholder":"8"},)"
                         R"({"id":"horario","label":"Horario","type":"text","placeholder":"Martes y jueves, 18:00"}]})")};
             return ScriptedAnswer{script, {}, false};
         }},
        {[](const ScriptContext& c) {
             return mentions(c, {"asistencia", "gráfic", "grafic"});
         },
         [](const ScriptContext& /*context*/) {
             // In the chart, "xKey" and the "key" of each series name members of the data rows, so
             // "semana", "golf" and "padel" must be spelt alike in both places. The table agrees
             // with the data: S6 holds the highest value of both series, 45 and 48.
             Script script = {
                 QStringLiteral("Reúno la asistencia de las últimas seis semanas."),
                 QStringLiteral("asistencia_semanal"),
                 {{QStringLiteral("semanas"), 6}},
                 {{QStringLiteral("media"), 87}},
                 QStringLiteral("Así ha ido la asistencia de las últimas semanas:\n\n")
                     + fence("tolvin-chart",
                             R"({"type":"area","title":"Asistencia semanal","xKey":"semana","series":[)"
                             R"({"key":"golf","label":"Golf"},{"key":"padel","label":"Pádel"}],"data":[)"
                             R"({"semana":"S1","golf":38,"padel":42},{"semana":"S2","golf":41,"padel":40},)"
                             R"({"semana":"S3","golf":36,"padel":45},{"semana":"S4","golf":44,"padel":47},)"
                             R"({"semana":"S5","golf":40,"padel":43},{"semana":"S6","golf":45,"padel":48}]})")
                     + QStringLiteral("\n\n| Grupo | Media | Mejor semana |\n|---|---:|---|\n"
                                      "| Golf infantil | 86 % | S6 |\n| Pádel adultos | 89 % | S6 |\n\n"
                                      "La media es del **87 %**. Puedes ajustar las [rutinas de asistencia]"
                                      "(tolvin-app://routines) o verlo en el [panel web](/es/dashboard/agent).")};
             return ScriptedAnswer{script, QStringLiteral("attendance"), false};
         }},
        {[](const ScriptContext& c) {
             return mentions(c, {"rutina", "ajuste", "conector", "enlace"});
         },
         [](const ScriptContext& /*context*/) {
             // This answer has neither reasoning nor tool, only text. Its links are of two kinds:
             // those with the tolvin-app scheme and a plain path that starts at "/es/".
             Script script = {{},
                              {},
                              {},
                              {},
                              QStringLiteral("Te dejo los atajos:\n\n- [Tus rutinas](tolvin-app://routines)\n"
                                             "- [La puesta en marcha](tolvin-app://setup)\n"
                                             "- [Los conectores](tolvin-app://settings/conectores)\n"
                                             "- [Tu equipo](tolvin-app://settings/equipo)\n"
                                             "- [Integraciones en la web](/es/dashboard/integrations/)")};
             return ScriptedAnswer{script, {}, false};
         }},
        {[](const ScriptContext& c) { return mentions(c, {"alumno"}) && !aboutPayments(c); },
         [](const ScriptContext& c) {
             // The payment words are excluded in the test above because this rule comes first:
             // "los recibos de mis alumnos" holds both "alumno" and "recibo" and has to reach the
             // payments rule below.
             std::optional<QSqlQuery> count =
                 c.db.exec(QStringLiteral("SELECT COUNT(*) FROM student_school WHERE school_id = ?"), {c.school});
             // Without a result or a row the count is 0, and the answer is given all the same. The
             // one value feeds both the object and the sentence, so they cannot disagree.
             const int students = count && count->next() ? count->value(0).toInt() : 0;
             Script script = {
                 QStringLiteral("Cuento los alumnos activos de la escuela."),
                 QStringLiteral("contar_alumnos"),
                 {{QStringLiteral("estado"), QStringLiteral("activo")}},
                 {{QStringLiteral("total"), students}},
                 QStringLiteral("La escuela tiene %1 alumnos activos. ¿Quieres que te los liste por grupo?")
                     .arg(students)};
             return ScriptedAnswer{script, QStringLiteral("students"), false};
         }},
        {[](const ScriptContext& c) { return aboutPayments(c); },
         [](const ScriptContext& /*context*/) {
             // The figures are fixed and have to be changed together: the three debts in the
             // table, 80, 40 and 25 €, add up to the 145 € of the sentence, of the object and of
             // November's "pendiente" in the chart.
             Script script = {
                 QStringLiteral("Reviso los recibos pendientes."),
                 QStringLiteral("buscar_recibos"),
                 {{QStringLiteral("estado"), QStringLiteral("vencido")}},
                 {{QStringLiteral("vencidos"), 3}, {QStringLiteral("importe"), 145}},
                 QStringLiteral("Hay 3 recibos vencidos por 145 €. Así van los cobros de los últimos meses:\n\n")
                     + fence(
                         "tolvin-chart",
                         R"({"type":"bar","title":"Cobros por mes en euros","xKey":"mes","series":[)"
                         R"({"key":"cobrado","label":"Cobrado"},{"key":"pendiente","label":"Pendiente"}],"data":[)"
                         R"({"mes":"Sep","cobrado":4980,"pendiente":120},{"mes":"Oct","cobrado":5110,"pendiente":90},)"
                         R"({"mes":"Nov","cobrado":4860,"pendiente":145}]})")
                     + QStringLiteral("\n\n| Alumno | Importe | Vencido desde |\n|---|---:|---|\n"
                                      "| Sara Gómez | 80 € | 5 nov |\n| Lucas Martín | 40 € | 12 nov |\n"
                                      "| Hugo Navarro | 25 € | 20 nov |\n\n")
                     + fence("tolvin-gm-debt", R"({"customerId":"cus_demo_4821","title":"Deuda de Sara Gómez"})")
                     + QStringLiteral("\n\n%1 ¿Qué hago ahora?\n\n")
                     + fence("tolvin-options",
                             R"({"options":[{"label":"Prepara el recordatorio"},)"
                             R"({"label":"Muéstrame los impagos antiguos"},{"label":"Nada por ahora"}]})")};
             // No arg() is applied to this text, so the "%1" before the question is still there
             // when the answer is returned. This is also the only rule that sets the third field
             // to true.
             return ScriptedAnswer{script, QStringLiteral("billing"), true};
         }},
        {[](const ScriptContext& c) { return mentions(c, {"semana"}); },
         [](const ScriptContext& /*context*/) {
             // "semana" is a common word, so this rule stands last: "publicaciones de la semana"
             // is taken by the gallery and "asistencia de la semana" by the chart before it gets
             // here.
             Script script = {
                 QStringLiteral("Repaso la actividad de los últimos siete días."),
                 {},
                 {},
                 {},
                 QStringLiteral("Esta semana: 42 asistencias, 2 altas nuevas y un torneo interno el sábado. "
                                "Todo en orden.")};
             return ScriptedAnswer{script, {}, false};
         }},
    };
    return rules;
}

} // namespace

// Reads columns by number, so a query passed here must select id, name, role, description and
// color first and in that order, and must already stand on a row. A NULL colour becomes a JSON
// null instead of an empty string, which keeps "not set" apart from "set to nothing".
Channel channelFrom(const QSqlQuery& row)
{
    return {row.value(0).toString(), row.value(1).toString(), row.value(2).toString(), row.value(3).toString(),
            row.value(4).isNull() ? QJsonValue() : QJsonValue(row.value(4).toString())};
}

// Finds the active teammate of a school who covers a subject. When several do, the one created
// first wins, because rows are read in that order and the first match returns. With no match, or
// no result from the query, the answer is nullopt.
std::optional<Channel> teammateFor(Database& db, const QString& school, const QString& domain)
{
    std::optional<QSqlQuery> rows =
        db.exec(QStringLiteral("SELECT id, name, role, description, color, domains FROM agent_teammates "
                               "WHERE school_id = ? AND is_active = 1 ORDER BY created_at"),
                {school});
    while (rows && rows->next()) {
        // The subjects are stored as the text of a JSON array, in the column after the five that
        // channelFrom() reads. Text that is not an array gives an empty one, so that teammate is
        // passed over. Whole entries are compared, case included: ["billing","students"] covers
        // "students" but not "student".
        const QJsonArray domains = QJsonDocument::fromJson(rows->value(5).toByteArray()).array();
        if (domains.contains(domain))
            return channelFrom(*rows);
    }
    return std::nullopt;
}

QString weeklyReport(int index)
{
    // The first arg() replaces every "%1", in the heading, the query and the link; the next two
    // fill "%2" and "%3". The percent signs followed by a space are not markers and stay. The
    // figures depend on the week alone: week 12 shows 92 % and 82 %, week 20 shows 85 % and 70 %.
    return QString::fromUtf8(R"md(### Asistencia de la semana %1

| Grupo | Alumnos | Asistencia |
|---|---:|---:|
| Golf infantil | 14 | %2 % |
| Pádel adultos | 9 | %3 % |

1. Revisa las **faltas repetidas** del grupo de golf.
2. Confirma la recuperación del *jueves*.
- Nota: el grupo de pádel cambia de pista.

```sql
select alumno, count(*) from asistencias where semana = %1 group by alumno;
```

Más en [la ficha del grupo](https://lasencinas.es/grupos/%1).)md")
        .arg(index)
        .arg(80 + index % 15)
        .arg(70 + index % 20);
}

// Adds whole weeks until the text is long enough, so the result may run past the minimum by up to
// one week's report but is never cut in the middle of a table or code block. If the opening
// sentence already reaches the minimum, it is returned alone.
QString longReport(int minimumChars)
{
    QString text = QStringLiteral("Aquí tienes el informe completo del trimestre, semana a semana.\n\n");
    for (int week = 1; text.size() < minimumChars; ++week)
        text += weeklyReport(week)
                + QStringLiteral("\n\nEsta semana los grupos mantienen el ritmo; conviene hablar con las familias de "
                                 "quienes faltan dos veces seguidas y dejar constancia en su ficha.\n\n");
    return text;
}

// Gives an answer to every message: the first matching rule, else a greeting, else an offer of
// help. The rules compare lower-case words, so context.lower must hold the message already in
// lower case.
ScriptedAnswer scriptedAnswer(const ScriptContext& context)
{
    for (const ScriptRule& rule : scriptRules()) {
        if (rule.matches(context))
            return rule.answer(context);
    }
    const Channel& channel = context.channel;
    const bool general = channel.id.isEmpty();
    // Greetings are tested only after the rules, so "hola, quiero un cartel" gets the poster and
    // not a bare hello. The word has to open the message; a "hola" further in does not count.
    if (context.lower.startsWith(QLatin1String("hola")) || context.lower.startsWith(QLatin1String("buenas")))
        return {{{},
                 {},
                 {},
                 {},
                 general ? QStringLiteral("¡Hola! ¿En qué te ayudo hoy con la escuela?")
                         : QStringLiteral("¡Hola! Soy %1 (%2). ¿En qué te ayudo hoy?")
                               .arg(channel.name,
                                    channel.role.isEmpty() ? QStringLiteral("tu agente") : channel.role.toLower())},
                {},
                false};
    // Reached when neither a rule nor a greeting fits. A channel's description is set between two
    // sentences, so it reads well only as a sentence of its own; an empty one is replaced by a
    // stock phrase so that no gap is left.
    return {{QStringLiteral("Pienso cómo ayudarte."),
             {},
             {},
             {},
             general
                 ? QStringLiteral("Puedo ayudarte con alumnos, cobros, comunicación y la actividad de la "
                                  "escuela. Cuéntame qué necesitas.")
                 : QStringLiteral("Soy %1. %2 Cuéntame qué necesitas.")
                       .arg(channel.name, channel.description.isEmpty() ? QStringLiteral("Estoy para echarte una mano.")
                                                                        : channel.description)},
            {},
            false};
}

} // namespace tolvin::devserver
