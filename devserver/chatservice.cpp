#include "chatservice.h"

#include "authservice.h"
#include "caller.h"
#include "changefeed.h"
#include "database.h"
#include "httpserver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace tolvin::devserver {

namespace {

HttpResponse failure(int status, const char* code, const QString& message)
{
    return HttpResponse::json(
        status, QJsonObject{{QStringLiteral("error"), QLatin1String(code)}, {QStringLiteral("message"), message}});
}

QByteArray sse(const QJsonObject& chunk)
{
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

// The answer's words, split so that each delta carries one word and its space.
QStringList words(const QString& text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i - 1) == QLatin1Char(' ')) {
            out.append(text.mid(start, i - start));
            start = i;
        }
    }
    return out;
}

struct Script {
    QString reasoning;
    QString tool; // empty: no tool call
    QJsonObject toolInput;
    QJsonObject toolOutput;
    QString text;
};

// Who answers: a teammate of the school, or the general channel when `id` is empty.
struct Channel {
    QString id;
    QString name;
    QString role;
    QString description;
    QJsonValue color;
};

// A teammate read as id, name, role, description, colour (the first five columns).
Channel channelFrom(const QSqlQuery& row)
{
    return {row.value(0).toString(), row.value(1).toString(), row.value(2).toString(), row.value(3).toString(),
            row.value(4).isNull() ? QJsonValue() : QJsonValue(row.value(4).toString())};
}

// The teammate that looks after `domain`, if the school has one at work.
std::optional<Channel> teammateFor(Database& db, const QString& school, const QString& domain)
{
    std::optional<QSqlQuery> rows =
        db.exec(QStringLiteral("SELECT id, name, role, description, color, domains FROM agent_teammates "
                               "WHERE school_id = ? AND is_active = 1 ORDER BY created_at"),
                {school});
    while (rows && rows->next()) {
        const QJsonArray domains = QJsonDocument::fromJson(rows->value(5).toByteArray()).array();
        if (domains.contains(domain))
            return channelFrom(*rows);
    }
    return std::nullopt;
}

// A date as a workbook's day number, so that a date format shows it as a date.
int serialDay(const QDate& date)
{
    return int(QDate(1899, 12, 30).daysTo(date));
}

QJsonObject column(const QString& label, const QString& numFmt = {})
{
    QJsonObject column{{QStringLiteral("label"), label}};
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
    std::optional<QSqlQuery> students =
        db.exec(QStringLiteral("SELECT full_name, email, created_at FROM student_school WHERE school_id = ? "
                               "ORDER BY full_name"),
                {school});
    int n = 0;
    if (lower.contains(QLatin1String("deuda")) || lower.contains(QLatin1String("debe"))) {
        title = QStringLiteral("Deudas pendientes");
        reasoning = QStringLiteral("Reúno los recibos vencidos de cada alumno.");
        tool = QStringLiteral("listar_deudas");
        columns = {column(QStringLiteral("Alumno")), column(QStringLiteral("Concepto")),
                   column(QStringLiteral("Importe"), money), column(QStringLiteral("Vencido desde"), day)};
        while (students && students->next()) {
            if (n++ % 3) // one in three owes something
                continue;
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
            rows.append(QJsonArray{students->value(0).toString(), classes, missed, double(classes - missed) / classes,
                                   serialDay(today.addDays(-(n % 6)))});
            ++n;
        }
    } else {
        title = QStringLiteral("Alumnos y cuotas");
        reasoning = QStringLiteral("Preparo el listado de alumnos con su cuota.");
        tool = QStringLiteral("listar_alumnos");
        columns = {column(QStringLiteral("Alumno")), column(QStringLiteral("Correo")),
                   column(QStringLiteral("Alta"), day), column(QStringLiteral("Cuota"), money)};
        while (students && students->next()) {
            const QDate joined = QDate::fromString(students->value(2).toString().left(10), Qt::ISODate);
            rows.append(QJsonArray{students->value(0).toString(), students->value(1).toString(),
                                   joined.isValid() ? QJsonValue(serialDay(joined)) : QJsonValue(),
                                   40 + (n++ % 4) * 15});
        }
    }
    const QJsonObject listing{
        {QStringLiteral("title"), title}, {QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}};
    return {reasoning,
            tool,
            {{QStringLiteral("formato"), QStringLiteral("excel")}},
            {{QStringLiteral("filas"), rows.size()}},
            QStringLiteral("Aquí tienes el listado, listo para Excel:\n\n```tolvin-student-list\n")
                + QString::fromUtf8(QJsonDocument(listing).toJson(QJsonDocument::Compact)) + QStringLiteral("\n```")};
}

} // namespace

ChatService::ChatService(Database& db, AuthService& auth, ChangeFeed& feed, int deltaDelayMs, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_auth(auth)
    , m_feed(feed)
    , m_deltaDelayMs(deltaDelayMs)
{}

QString ChatService::schoolOf(const QString& userId)
{
    const QSet<QString> schools = m_db.reachableSchools(userId);
    if (schools.contains(userId))
        return userId;
    return schools.isEmpty() ? QString() : *schools.cbegin();
}

void ChatService::publish(const QString& table, const QString& type, const QJsonObject& row, const QJsonObject& old)
{
    m_feed.publish({table, type, row, old, Database::now()});
}

void ChatService::handle(HttpExchange& exchange)
{
    const HttpRequest& request = exchange.request();
    const QByteArray authorization = request.header("authorization");
    Jwt::Failure why = Jwt::Failure::None;
    const std::optional<Caller> caller = authorization.toLower().startsWith("bearer ")
                                             ? m_auth.callerFromToken(authorization.mid(7).trimmed(), &why)
                                             : std::nullopt;
    if (!caller || caller->role != Caller::Role::User) {
        exchange.respond(failure(401, "unauthorized", QStringLiteral("Falta una sesión válida")));
        return;
    }
    if (request.method != "POST") {
        exchange.respond(failure(405, "method_not_allowed", QStringLiteral("Solo POST")));
        return;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parse);
    const QJsonObject body = document.object();
    const QJsonObject message = body.value(QStringLiteral("message")).toObject();
    const QJsonValue conversation = body.value(QStringLiteral("conversationId"));
    const QJsonValue teammate = body.value(QStringLiteral("teammateId"));
    const QJsonValue newThread = body.value(QStringLiteral("newThread"));
    const bool valid = parse.error == QJsonParseError::NoError && document.isObject()
                       && message.value(QStringLiteral("id")).isString()
                       && message.value(QStringLiteral("role")).toString() == QLatin1String("user")
                       && message.value(QStringLiteral("parts")).isArray()
                       && (conversation.isString() || conversation.isNull() || conversation.isUndefined())
                       && (teammate.isString() || teammate.isNull() || teammate.isUndefined())
                       && (newThread.isBool() || newThread.isUndefined());
    if (!valid) {
        exchange.respond(failure(400, "bad_request", QStringLiteral("Cuerpo de la petición no válido")));
        return;
    }
    answer(exchange, *caller, body);
}

void ChatService::handleFaults(HttpExchange& exchange)
{
    static const QStringList known{QStringLiteral("402"), QStringLiteral("401"),         QStringLiteral("503"),
                                   QStringLiteral("500"), QStringLiteral("error-chunk"), QStringLiteral("malformed"),
                                   QStringLiteral("cut"), QStringLiteral("slow")};
    const QJsonValue fault = QJsonDocument::fromJson(exchange.request().body).object().value(QStringLiteral("chat"));
    if (exchange.request().method != "POST" || !(fault.isNull() || known.contains(fault.toString()))) {
        exchange.respond(failure(400, "bad_request", QStringLiteral("chat: ") + known.join(QStringLiteral(", "))));
        return;
    }
    m_fault = fault.toString();
    exchange.respond(HttpResponse::json(200, QJsonObject{{QStringLiteral("chat"), fault}}));
}

void ChatService::answer(HttpExchange& exchange, const Caller& caller, const QJsonObject& body)
{
    // Faults that answer before anything is stored.
    if (m_fault == QLatin1String("402")) {
        exchange.respond(failure(402, "payment_required", QStringLiteral("Sin créditos")));
        return;
    }
    if (m_fault == QLatin1String("401")) {
        exchange.respond(failure(401, "unauthorized", QStringLiteral("Sesión caducada")));
        return;
    }
    if (m_fault == QLatin1String("503")) {
        exchange.respond(failure(503, "unavailable", QStringLiteral("Servicio pausado")));
        return;
    }
    if (m_fault == QLatin1String("500")) {
        HttpResponse response;
        response.status = 500;
        response.setHeader("Content-Type", "text/plain");
        response.body = "Internal Server Error";
        exchange.respond(response);
        return;
    }
    const QString school = schoolOf(caller.userId);
    if (school.isEmpty()) {
        exchange.respond(failure(403, "no_school", QStringLiteral("La cuenta no tiene escuela")));
        return;
    }
    const QJsonObject message = body.value(QStringLiteral("message")).toObject();
    const QJsonValue teammate = body.value(QStringLiteral("teammateId"));
    // A teammate or a conversation named by the client must be the caller's school's.
    Channel channel;
    if (teammate.isString()) {
        std::optional<QSqlQuery> row = m_db.exec(
            QStringLiteral(
                "SELECT id, name, role, description, color FROM agent_teammates WHERE id = ? AND school_id = ?"),
            {teammate.toString(), school});
        if (!row || !row->next()) {
            exchange.respond(failure(404, "not_found", QStringLiteral("Ese agente no es de tu escuela")));
            return;
        }
        channel = channelFrom(*row);
    }
    const bool startsThread = body.value(QStringLiteral("newThread")).toBool()
                              || body.value(QStringLiteral("conversationId")).toString().isEmpty();
    if (!startsThread) {
        std::optional<QSqlQuery> row =
            m_db.exec(QStringLiteral("SELECT 1 FROM agent_conversations WHERE id = ? AND school_id = ?"),
                      {body.value(QStringLiteral("conversationId")).toString(), school});
        if (!row || !row->next()) {
            exchange.respond(failure(404, "not_found", QStringLiteral("Esa conversación no es de tu escuela")));
            return;
        }
    }
    QString text;
    QJsonArray attachments;
    for (const QJsonValue& value : message.value(QStringLiteral("parts")).toArray()) {
        const QJsonObject part = value.toObject();
        if (part.value(QStringLiteral("type")).toString() == QLatin1String("text"))
            text += part.value(QStringLiteral("text")).toString();
        else if (part.value(QStringLiteral("type")).toString() == QLatin1String("file"))
            attachments.append(QJsonObject{{QStringLiteral("name"), part.value(QStringLiteral("filename"))},
                                           {QStringLiteral("mediaType"), part.value(QStringLiteral("mediaType"))}});
    }

    // The conversation: the one named, or a new one.
    QString conversationId = body.value(QStringLiteral("conversationId")).toString();
    if (startsThread) {
        const std::optional<QJsonObject> row =
            m_db.insertRow(QStringLiteral("agent_conversations"),
                           {{QStringLiteral("school_id"), school},
                            {QStringLiteral("user_id"), caller.userId},
                            {QStringLiteral("teammate_id"), teammate.isString() ? teammate : QJsonValue()},
                            {QStringLiteral("title"), text.left(60)}});
        if (!row) {
            exchange.respond(failure(400, "bad_request", QStringLiteral("No se pudo abrir la conversación")));
            return;
        }
        conversationId = row->value(QStringLiteral("id")).toString();
        publish(QStringLiteral("agent_conversations"), QStringLiteral("INSERT"), *row);
    } else {
        m_db.updateRow(QStringLiteral("agent_conversations"), conversationId,
                       {{QStringLiteral("updated_at"), Database::now()}});
    }
    QJsonObject userRow{{QStringLiteral("school_id"), school},
                        {QStringLiteral("conversation_id"), conversationId},
                        {QStringLiteral("role"), QStringLiteral("user")},
                        {QStringLiteral("content"), text}};
    if (!attachments.isEmpty())
        userRow.insert(QStringLiteral("tool_calls"), QJsonObject{{QStringLiteral("attachments"), attachments}});
    if (const std::optional<QJsonObject> stored = m_db.insertRow(QStringLiteral("agent_messages"), userRow))
        publish(QStringLiteral("agent_messages"), QStringLiteral("INSERT"), *stored);

    const std::optional<QJsonObject> run =
        m_db.insertRow(QStringLiteral("agent_runs"), {{QStringLiteral("school_id"), school},
                                                      {QStringLiteral("user_id"), caller.userId},
                                                      {QStringLiteral("conversation_id"), conversationId},
                                                      {QStringLiteral("teammate_id"), teammate},
                                                      {QStringLiteral("status"), QStringLiteral("running")}});
    const QString runId = run ? run->value(QStringLiteral("id")).toString() : QString();
    if (run)
        publish(QStringLiteral("agent_runs"), QStringLiteral("INSERT"), *run);

    // The script, by the channel and the words of the message. The general channel hands what a
    // teammate looks after to that teammate, whose result follows the hand-off.
    const QString lower = text.toLower();
    const bool general = channel.id.isEmpty();
    Script script;
    QString domain;
    bool proposes = false; // a billing step the school may keep for approval
    // Rich answers: charts, tables, forms, quick replies, notices and links into the program.
    const auto fence = [](const char* tag, const char* json) {
        return QStringLiteral("```%1\n%2\n```").arg(QLatin1String(tag), QString::fromUtf8(json));
    };
    const bool aboutPayments = lower.contains(QLatin1String("pago")) || lower.contains(QLatin1String("cobro"))
                               || lower.contains(QLatin1String("recibo")) || lower.contains(QLatin1String("factura"));
    const QString cdn = m_cdnBase.toString();
    if (lower.contains(QLatin1String("cartel")) || lower.contains(QLatin1String("imagen"))) {
        domain = QStringLiteral("marketing");
        const QString url = cdn + QStringLiteral("/generadas/cartel-%1.png").arg(Database::newUuid().left(8));
        const QString image = QStringLiteral(R"({"url":"%1","caption":"Torneo de Pádel 2025","format":"4:5",)"
                                             R"("alt":"Cartel del torneo de pádel"})")
                                  .arg(url);
        script = {QStringLiteral("Diseño un cartel con los colores del club."),
                  QStringLiteral("generate_post_image"),
                  {{QStringLiteral("prompt"), QStringLiteral("Cartel del torneo de pádel")}},
                  {{QStringLiteral("url"), url}},
                  QStringLiteral("Aquí tienes el cartel:\n\n```tolvin-image\n") + image
                      + QStringLiteral("\n```\n\n¿Lo publico el viernes a las 18:00?")};
    } else if (lower.contains(QLatin1String("publicaciones")) || lower.contains(QLatin1String("galer"))) {
        domain = QStringLiteral("marketing");
        script = {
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
                .arg(cdn)};
    } else if (lower.contains(QLatin1String("vídeo")) || lower.contains(QLatin1String("video"))) {
        domain = QStringLiteral("marketing");
        script = {QStringLiteral("Monto un vídeo corto con la jugada del día."),
                  QStringLiteral("generate_video"),
                  {{QStringLiteral("duracion"), 2}},
                  {{QStringLiteral("archivo"), QStringLiteral("jugada.avi")}},
                  QStringLiteral("Aquí tienes el vídeo:\n\n```tolvin-video\n"
                                 R"({"url":"%1/videos/jugada.avi","poster":"%1/videos/jugada-poster.jpg",)"
                                 R"("caption":"La jugada del día","format":"16:9"})"
                                 "\n```")
                      .arg(cdn)};
    } else if (lower.contains(QLatin1String("audio")) || lower.contains(QLatin1String("nota de voz"))) {
        domain = QStringLiteral("marketing");
        script = {QStringLiteral("Grabo el aviso para las familias."),
                  QStringLiteral("generate_audio"),
                  {{QStringLiteral("voz"), QStringLiteral("cálida")}},
                  {{QStringLiteral("archivo"), QStringLiteral("aviso.wav")}},
                  QStringLiteral("Este es el aviso grabado:\n\n```tolvin-audio\n"
                                 R"({"url":"%1/audio/aviso.wav","title":"Aviso: cambio de horario"})"
                                 "\n```")
                      .arg(cdn)};
    } else if (lower.contains(QLatin1String("listado")) || lower.contains(QLatin1String("exporta"))) {
        domain = QStringLiteral("students");
        script = listingScript(m_db, lower, school);
    } else if (lower.contains(QLatin1String("plan de pagos"))) {
        domain = QStringLiteral("billing");
        script = {QStringLiteral("Preparo el plan de pagos."),
                  QStringLiteral("crear_plan_de_pagos"),
                  {{QStringLiteral("alumno"), QStringLiteral("Sara Gómez")}, {QStringLiteral("cuotas"), 3}},
                  {{QStringLiteral("documento"), QStringLiteral("plan-sara-gomez.pdf")}},
                  QStringLiteral("He preparado el plan de pagos de Sara Gómez en tres cuotas de 40 €.\n\n")
                      + fence("tolvin-document", R"({"kind":"payment_plan","title":"Plan de pagos de Sara Gómez"})")};
    } else if (lower.contains(QLatin1String("profesor"))) {
        script = {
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
    } else if (lower.contains(QLatin1String("grupo"))) {
        script = {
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
    } else if (lower.contains(QLatin1String("asistencia")) || lower.contains(QLatin1String("gráfic"))
               || lower.contains(QLatin1String("grafic"))) {
        domain = QStringLiteral("attendance");
        script = {QStringLiteral("Reúno la asistencia de las últimas seis semanas."),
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
    } else if (lower.contains(QLatin1String("rutina")) || lower.contains(QLatin1String("ajuste"))
               || lower.contains(QLatin1String("conector")) || lower.contains(QLatin1String("enlace"))) {
        script = {{},
                  {},
                  {},
                  {},
                  QStringLiteral("Te dejo los atajos:\n\n- [Tus rutinas](tolvin-app://routines)\n"
                                 "- [La puesta en marcha](tolvin-app://setup)\n"
                                 "- [Los conectores](tolvin-app://settings/conectores)\n"
                                 "- [Tu equipo](tolvin-app://settings/equipo)\n"
                                 "- [Integraciones en la web](/es/dashboard/integrations/)")};
    } else if (lower.contains(QLatin1String("alumno")) && !aboutPayments) {
        domain = QStringLiteral("students");
        std::optional<QSqlQuery> count =
            m_db.exec(QStringLiteral("SELECT COUNT(*) FROM student_school WHERE school_id = ?"), {school});
        const int students = count && count->next() ? count->value(0).toInt() : 0;
        script = {
            QStringLiteral("Cuento los alumnos activos de la escuela."),
            QStringLiteral("contar_alumnos"),
            {{QStringLiteral("estado"), QStringLiteral("activo")}},
            {{QStringLiteral("total"), students}},
            QStringLiteral("La escuela tiene %1 alumnos activos. ¿Quieres que te los liste por grupo?").arg(students)};
    } else if (aboutPayments) {
        domain = QStringLiteral("billing");
        proposes = true;
        script = {
            QStringLiteral("Reviso los recibos pendientes."),
            QStringLiteral("buscar_recibos"),
            {{QStringLiteral("estado"), QStringLiteral("vencido")}},
            {{QStringLiteral("vencidos"), 3}, {QStringLiteral("importe"), 145}},
            QStringLiteral("Hay 3 recibos vencidos por 145 €. Así van los cobros de los últimos meses:\n\n")
                + fence("tolvin-chart",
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
    } else if (lower.contains(QLatin1String("semana"))) {
        script = {QStringLiteral("Repaso la actividad de los últimos siete días."),
                  {},
                  {},
                  {},
                  QStringLiteral("Esta semana: 42 asistencias, 2 altas nuevas y un torneo interno el sábado. "
                                 "Todo en orden.")};
    } else if (lower.startsWith(QLatin1String("hola")) || lower.startsWith(QLatin1String("buenas"))) {
        script = {{},
                  {},
                  {},
                  {},
                  general ? QStringLiteral("¡Hola! ¿En qué te ayudo hoy con la escuela?")
                          : QStringLiteral("¡Hola! Soy %1 (%2). ¿En qué te ayudo hoy?")
                                .arg(channel.name,
                                     channel.role.isEmpty() ? QStringLiteral("tu agente") : channel.role.toLower())};
    } else {
        script = {QStringLiteral("Pienso cómo ayudarte."),
                  {},
                  {},
                  {},
                  general ? QStringLiteral("Puedo ayudarte con alumnos, cobros, comunicación y la actividad de la "
                                           "escuela. Cuéntame qué necesitas.")
                          : QStringLiteral("Soy %1. %2 Cuéntame qué necesitas.")
                                .arg(channel.name, channel.description.isEmpty()
                                                       ? QStringLiteral("Estoy para echarte una mano.")
                                                       : channel.description)};
    }
    const std::optional<Channel> delegate =
        general && !domain.isEmpty() ? teammateFor(m_db, school, domain) : std::nullopt;
    // Billing that the school keeps for approval leaves a proposal in the conversation.
    if (proposes) {
        std::optional<QSqlQuery> settings =
            m_db.exec(QStringLiteral("SELECT delegation FROM agent_settings WHERE school_id = ?"), {school});
        const QString level = settings && settings->next() ? QJsonDocument::fromJson(settings->value(0).toByteArray())
                                                                 .object()
                                                                 .value(QStringLiteral("billing"))
                                                                 .toString()
                                                           : QString();
        const bool ask = level != QLatin1String("auto");
        script.text =
            script.text.arg(ask ? QStringLiteral("Te he dejado una propuesta para enviar un recordatorio amable "
                                                 "a las familias; apruébala cuando quieras.")
                                : QStringLiteral("Ya he enviado un recordatorio amable a las familias."));
        if (ask) {
            const QString owner = delegate ? delegate->id : channel.id;
            if (const std::optional<QJsonObject> action =
                    m_db.insertRow(QStringLiteral("agent_actions"),
                                   {{QStringLiteral("school_id"), school},
                                    {QStringLiteral("conversation_id"), conversationId},
                                    {QStringLiteral("teammate_id"), owner.isEmpty() ? QJsonValue() : QJsonValue(owner)},
                                    {QStringLiteral("title"),
                                     QStringLiteral("Enviar recordatorio de pago — 3 familias con recibos vencidos")},
                                    {QStringLiteral("status"), QStringLiteral("proposed")},
                                    {QStringLiteral("domain"), QStringLiteral("billing")},
                                    {QStringLiteral("risk"), QStringLiteral("low")}}))
                publish(QStringLiteral("agent_actions"), QStringLiteral("INSERT"), *action);
        }
    }
    // The hand-off is what streams; the teammate's result is stored after it.
    QString resultText;
    QJsonObject delegateObject;
    if (delegate) {
        delegateObject = {{QStringLiteral("id"), delegate->id},
                          {QStringLiteral("name"), delegate->name},
                          {QStringLiteral("color"), delegate->color}};
        resultText = script.text;
        script = {QStringLiteral("Esto lo lleva %1; se lo paso.").arg(delegate->name),
                  {},
                  {},
                  {},
                  QStringLiteral("🤝 Le paso esto a %1, que lo lleva.").arg(delegate->name)};
    }

    QList<QByteArray> events;
    const QString assistantId = Database::newUuid();
    QJsonObject startMetadata{{QStringLiteral("conversationId"), conversationId}};
    if (delegate)
        startMetadata.insert(QStringLiteral("delegate"), QJsonObject{{QStringLiteral("id"), delegate->id},
                                                                     {QStringLiteral("name"), delegate->name},
                                                                     {QStringLiteral("color"), delegate->color},
                                                                     {QStringLiteral("result"), false}});
    events.append(sse({{QStringLiteral("type"), QStringLiteral("start")},
                       {QStringLiteral("messageId"), assistantId},
                       {QStringLiteral("messageMetadata"), startMetadata}}));
    events.append(sse({{QStringLiteral("type"), QStringLiteral("start-step")}}));
    if (!script.reasoning.isEmpty()) {
        events.append(sse({{QStringLiteral("type"), QStringLiteral("reasoning-start")},
                           {QStringLiteral("id"), QStringLiteral("r1")}}));
        events.append(sse({{QStringLiteral("type"), QStringLiteral("reasoning-delta")},
                           {QStringLiteral("id"), QStringLiteral("r1")},
                           {QStringLiteral("delta"), script.reasoning}}));
        events.append(sse(
            {{QStringLiteral("type"), QStringLiteral("reasoning-end")}, {QStringLiteral("id"), QStringLiteral("r1")}}));
    }
    if (!script.tool.isEmpty()) {
        const QString call = QStringLiteral("call-") + assistantId.left(8);
        const QByteArray input = QJsonDocument(script.toolInput).toJson(QJsonDocument::Compact);
        events.append(sse({{QStringLiteral("type"), QStringLiteral("tool-input-start")},
                           {QStringLiteral("toolCallId"), call},
                           {QStringLiteral("toolName"), script.tool}}));
        events.append(sse({{QStringLiteral("type"), QStringLiteral("tool-input-delta")},
                           {QStringLiteral("toolCallId"), call},
                           {QStringLiteral("inputTextDelta"), QString::fromUtf8(input)}}));
        events.append(sse({{QStringLiteral("type"), QStringLiteral("tool-input-available")},
                           {QStringLiteral("toolCallId"), call},
                           {QStringLiteral("toolName"), script.tool},
                           {QStringLiteral("input"), script.toolInput}}));
        events.append(sse({{QStringLiteral("type"), QStringLiteral("tool-output-available")},
                           {QStringLiteral("toolCallId"), call},
                           {QStringLiteral("output"), script.toolOutput}}));
        events.append(sse({{QStringLiteral("type"), QStringLiteral("finish-step")}}));
        events.append(sse({{QStringLiteral("type"), QStringLiteral("start-step")}}));
    }
    events.append(
        sse({{QStringLiteral("type"), QStringLiteral("text-start")}, {QStringLiteral("id"), QStringLiteral("t1")}}));
    for (const QString& word : words(script.text))
        events.append(sse({{QStringLiteral("type"), QStringLiteral("text-delta")},
                           {QStringLiteral("id"), QStringLiteral("t1")},
                           {QStringLiteral("delta"), word}}));
    if (m_fault == QLatin1String("error-chunk")) {
        events.append(sse({{QStringLiteral("type"), QStringLiteral("error")},
                           {QStringLiteral("errorText"), QStringLiteral("Upstream model returned 503")}}));
    } else if (m_fault == QLatin1String("malformed")) {
        events.append("data: {\"type\": \"text-delta\", \"id\": \"t1\", \"delta\": 42}\n\n");
    }
    events.append(
        sse({{QStringLiteral("type"), QStringLiteral("text-end")}, {QStringLiteral("id"), QStringLiteral("t1")}}));
    events.append(sse({{QStringLiteral("type"), QStringLiteral("finish-step")}}));

    // A cut stream stops halfway, without its finish; a slow one takes ten times as long.
    const bool cut = m_fault == QLatin1String("cut");
    if (cut)
        events = events.mid(0, events.size() / 2);
    exchange.beginStream(200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}});
    QPointer<HttpExchange> peer(&exchange);
    auto* timer = new QTimer(this);
    auto next = std::make_shared<int>(0);
    const QString answerText = script.text;
    // A generated picture is kept with the message, as the hosted agent does.
    QJsonObject toolCalls;
    if (!delegateObject.isEmpty())
        toolCalls.insert(QStringLiteral("delegate"), delegateObject);
    if (script.toolOutput.value(QStringLiteral("url")).isString())
        toolCalls.insert(QStringLiteral("images"),
                         QJsonArray{QJsonObject{{QStringLiteral("url"), script.toolOutput.value(QStringLiteral("url"))},
                                                {QStringLiteral("toolName"), script.tool}}});
    connect(
        timer, &QTimer::timeout, this,
        [this, timer, peer, next, events, school, conversationId, assistantId, runId, answerText, delegateObject,
         resultText, toolCalls] {
            if (!peer) {
                timer->deleteLater(); // the client stopped; the run is the client's to cancel
                return;
            }
            if (*next < events.size()) {
                peer->writeChunk(events.at((*next)++));
                return;
            }
            timer->deleteLater();
            if (timer->property("cut").toBool()) {
                peer->cutOff();
                return;
            }
            QJsonObject answerRow{{QStringLiteral("id"), assistantId},
                                  {QStringLiteral("school_id"), school},
                                  {QStringLiteral("conversation_id"), conversationId},
                                  {QStringLiteral("role"), QStringLiteral("assistant")},
                                  {QStringLiteral("content"), answerText}};
            if (!toolCalls.isEmpty())
                answerRow.insert(QStringLiteral("tool_calls"), toolCalls);
            const std::optional<QJsonObject> stored = m_db.insertRow(QStringLiteral("agent_messages"), answerRow);
            if (stored)
                publish(QStringLiteral("agent_messages"), QStringLiteral("INSERT"), *stored);
            // The teammate's result, one second later so that it sorts after the hand-off.
            QString finalId = assistantId;
            if (!delegateObject.isEmpty()) {
                const QString later =
                    QDateTime::currentDateTimeUtc().addSecs(1).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
                if (const std::optional<QJsonObject> result = m_db.insertRow(
                        QStringLiteral("agent_messages"),
                        {{QStringLiteral("school_id"), school},
                         {QStringLiteral("conversation_id"), conversationId},
                         {QStringLiteral("role"), QStringLiteral("assistant")},
                         {QStringLiteral("content"), resultText},
                         {QStringLiteral("created_at"), later},
                         {QStringLiteral("tool_calls"), QJsonObject{{QStringLiteral("delegate"), delegateObject},
                                                                    {QStringLiteral("delegated_result"), true}}}})) {
                    finalId = result->value(QStringLiteral("id")).toString();
                    publish(QStringLiteral("agent_messages"), QStringLiteral("INSERT"), *result);
                }
            }
            if (!runId.isEmpty()) {
                if (const std::optional<QJsonObject> run =
                        m_db.updateRow(QStringLiteral("agent_runs"), runId,
                                       {{QStringLiteral("status"), QStringLiteral("done")},
                                        {QStringLiteral("assistant_message_id"), finalId},
                                        {QStringLiteral("updated_at"), Database::now()}}))
                    publish(QStringLiteral("agent_runs"), QStringLiteral("UPDATE"), *run, *run);
            }
            const QString createdAt = stored ? stored->value(QStringLiteral("created_at")).toString() : QString();
            peer->writeChunk(
                sse({{QStringLiteral("type"), QStringLiteral("finish")},
                     {QStringLiteral("finishReason"), QStringLiteral("stop")},
                     {QStringLiteral("messageMetadata"), QJsonObject{{QStringLiteral("dbMessageId"), assistantId},
                                                                     {QStringLiteral("createdAt"), createdAt}}}}));
            peer->writeChunk("data: [DONE]\n\n");
            peer->endStream();
        });
    timer->setProperty("cut", cut);
    timer->start(m_fault == QLatin1String("slow") ? m_deltaDelayMs * 10 + 50 : m_deltaDelayMs);
}

} // namespace tolvin::devserver
