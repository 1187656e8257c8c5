/*
 * Answers a signed-in user's chat message with a scripted reply, streamed as server-sent events
 * and recorded in the database. A POST is authenticated and validated, then resolved to a school,
 * teammate and conversation. The user's message and a run are stored, a script is chosen, and a
 * timer writes its events one per tick. The assistant's row is inserted only after the last
 * prepared event, and the closing event is sent after that, because it carries the stored row's
 * creation time. A fault name set through a separate route is shared by later requests and can
 * refuse, spoil, cut, slow or lengthen their answers. Inserted rows are also published to the
 * change feed, so subscribers see the conversation grow.
 */
#include "chatservice.h"

#include "chatscript.h"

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

// `code` is the fixed word a client can branch on and `message` is the Spanish text beside it: a
// GET to the chat route gets 405 with {"error":"method_not_allowed","message":"Solo POST"}.
HttpResponse failure(int status, const char* code, const QString& message)
{
    return HttpResponse::json(
        status, QJsonObject{{QStringLiteral("error"), QLatin1String(code)}, {QStringLiteral("message"), message}});
}

// Compact JSON keeps the event on one line, which the format needs: a raw line break would end the
// data field early. Line breaks inside strings are escaped by the JSON writer. The blank line at
// the end is what makes the client dispatch the event.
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

// The chunks of one answer in the UI message stream format, up to its last step's end; the
// finish is written once the answer is stored.
QList<QByteArray> answerEvents(const Script& script, const QString& assistantId, const QJsonObject& startMetadata,
                               const QString& fault)
{
    // The order is part of the protocol: the message opens first, then a step, and a block's
    // start, deltas and end share one id. A three-word script with no reasoning and no tool gives
    // eight events: start, start-step, text-start, three deltas, text-end and finish-step.
    QList<QByteArray> events;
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
        // One id ties the four tool events together. A script has at most one tool call, so the
        // first eight characters of the message id are enough to name it within the message.
        const QString call = QStringLiteral("call-") + assistantId.left(8);
        // The input is sent twice, first as the JSON text a model would type out and then as a
        // parsed object. Both come from the same object, so they agree.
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
        // A tool call ends its step and the text is given in a second one. The new step is opened
        // here, so the single finish-step at the end closes whichever step is open.
        events.append(sse({{QStringLiteral("type"), QStringLiteral("finish-step")}}));
        events.append(sse({{QStringLiteral("type"), QStringLiteral("start-step")}}));
    }
    events.append(
        sse({{QStringLiteral("type"), QStringLiteral("text-start")}, {QStringLiteral("id"), QStringLiteral("t1")}}));
    for (const QString& word : words(script.text))
        events.append(sse({{QStringLiteral("type"), QStringLiteral("text-delta")},
                           {QStringLiteral("id"), QStringLiteral("t1")},
                           {QStringLiteral("delta"), word}}));
    // Both stream faults come after the last word and before text-end, so the client already holds
    // the full text when it meets them, and the rest of the stream still follows.
    if (fault == QLatin1String("error-chunk")) {
        events.append(sse({{QStringLiteral("type"), QStringLiteral("error")},
                           {QStringLiteral("errorText"), QStringLiteral("Upstream model returned 503")}}));
    } else if (fault == QLatin1String("malformed")) {
        // This is valid JSON with the wrong type, a number where the other deltas carry a string,
        // so it tests the client's check of the chunk's shape rather than its JSON parser.
        events.append("data: {\"type\": \"text-delta\", \"id\": \"t1\", \"delta\": 42}\n\n");
    }
    events.append(
        sse({{QStringLiteral("type"), QStringLiteral("text-end")}, {QStringLiteral("id"), QStringLiteral("t1")}}));
    events.append(sse({{QStringLiteral("type"), QStringLiteral("finish-step")}}));

    return events;
}

} // namespace

// One turn as the request names it and as it is stored.
struct ChatService::Turn {
    QString userId;
    QString school;
    // Stays empty when the request names no teammate; an empty `id` is how the rest of the code
    // recognises the general channel.
    Channel channel;
    QJsonValue teammate; // as the client named it
    bool startsThread = false;
    // Empty for a new thread until storeTurn has inserted the conversation and copied its id here.
    QString conversationId;
    QString text;
    QJsonArray attachments;
    // Set by storeTurn; stays empty if the run's row could not be inserted, and the end of the
    // stream then skips the run's update.
    QString runId;
};

// The database, auth service and feed are held by reference and must outlive this object. The
// delay is the pause in milliseconds between two streamed events.
ChatService::ChatService(Database& db, AuthService& auth, ChangeFeed& feed, int deltaDelayMs, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_auth(auth)
    , m_feed(feed)
    , m_deltaDelayMs(deltaDelayMs)
{}

// Call this only after the write has succeeded, with the row the database returned. The commit
// timestamp is taken here, at publishing, and not from the row.
void ChatService::publish(const QString& table, const QString& type, const QJsonObject& row, const QJsonObject& old)
{
    m_feed.publish({table, type, row, old, Database::now()});
}

void ChatService::handle(HttpExchange& exchange)
{
    const HttpRequest& request = exchange.request();
    // The caller is checked before the method and the body, so a request without a user's session
    // gets 401 whatever else is wrong with it. An API key alone doesn't count as a user.
    const std::optional<Caller> caller = m_auth.bearerUser(request);
    if (!caller) {
        exchange.respond(failure(401, "unauthorized", QStringLiteral("Falta una sesión válida")));
        return;
    }
    if (request.method != "POST") {
        exchange.respond(failure(405, "method_not_allowed", QStringLiteral("Solo POST")));
        return;
    }
    QJsonParseError parse{};
    // A body that fails to parse gives an empty object, so the lookups below are harmless and the
    // parse error can be judged together with the other conditions.
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parse);
    const QJsonObject body = document.object();
    const QJsonObject message = body.value(QStringLiteral("message")).toObject();
    const QJsonValue conversation = body.value(QStringLiteral("conversationId"));
    const QJsonValue teammate = body.value(QStringLiteral("teammateId"));
    const QJsonValue newThread = body.value(QStringLiteral("newThread"));
    // For the conversation and the teammate, null and absent mean the same and both pass.
    // `newThread` is stricter: it may be absent, but null is refused. Past this point the later
    // steps can read these fields without checking their types again.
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

// Sets the fault that later chat answers will show; it stays in force until another request
// replaces it.
void ChatService::handleFaults(HttpExchange& exchange)
{
    static const QStringList known{QStringLiteral("402"), QStringLiteral("401"),         QStringLiteral("503"),
                                   QStringLiteral("500"), QStringLiteral("error-chunk"), QStringLiteral("malformed"),
                                   QStringLiteral("cut"), QStringLiteral("slow"),        QStringLiteral("long")};
    // An explicit {"chat": null} clears the fault. A missing key is undefined rather than null and
    // is refused, and so is a bare number such as 402, because the names are compared as strings.
    const QJsonValue fault = QJsonDocument::fromJson(exchange.request().body).object().value(QStringLiteral("chat"));
    if (exchange.request().method != "POST" || !(fault.isNull() || known.contains(fault.toString()))) {
        exchange.respond(failure(400, "bad_request", QStringLiteral("chat: ") + known.join(QStringLiteral(", "))));
        return;
    }
    // Null becomes an empty string here, which none of the fault comparisons match, so answers
    // return to normal.
    m_fault = fault.toString();
    exchange.respond(HttpResponse::json(200, QJsonObject{{QStringLiteral("chat"), fault}}));
}

// Handles just the faults that replace the whole answer. The other names give no refusal here and
// take effect later, when the script is chosen or streamed.
std::optional<HttpResponse> ChatService::faultRefusal() const
{
    if (m_fault == QLatin1String("402"))
        return failure(402, "payment_required", QStringLiteral("Sin créditos"));
    if (m_fault == QLatin1String("401"))
        return failure(401, "unauthorized", QStringLiteral("Sesión caducada"));
    if (m_fault == QLatin1String("503"))
        return failure(503, "unavailable", QStringLiteral("Servicio pausado"));
    // Unlike the other refusals this one is plain text, so a client that expects a JSON error body
    // has to cope with one that isn't.
    if (m_fault == QLatin1String("500")) {
        HttpResponse response;
        response.status = 500;
        response.setHeader("Content-Type", "text/plain");
        response.body = "Internal Server Error";
        return response;
    }
    return std::nullopt;
}

std::optional<ChatService::Turn> ChatService::resolveTurn(const Caller& caller, const QJsonObject& body,
                                                          HttpResponse* refusal)
{
    // The request names no school: it is the one the named teammate or conversation belongs to, if
    // the caller belongs to it too, or else the caller's own school, or their first membership.
    const QStringList schools = m_db.memberSchools(caller.userId);
    // This check also guards the call to first() below, which must not be made on an empty list.
    if (schools.isEmpty()) {
        *refusal = failure(403, "no_school", QStringLiteral("La cuenta no tiene escuela"));
        return std::nullopt;
    }
    Turn turn;
    turn.userId = caller.userId;
    turn.school = schools.first();
    turn.teammate = body.value(QStringLiteral("teammateId"));
    // An explicit `newThread` wins even when a conversation id is sent with it. Without the flag,
    // an absent, null or empty id also opens a new thread.
    turn.startsThread = body.value(QStringLiteral("newThread")).toBool()
                        || body.value(QStringLiteral("conversationId")).toString().isEmpty();
    QString named; // the school a named teammate or conversation fixes
    if (turn.teammate.isString()) {
        std::optional<QSqlQuery> row = m_db.exec(QStringLiteral("SELECT id, name, role, description, color, school_id "
                                                                "FROM agent_teammates WHERE id = ?"),
                                                 {turn.teammate.toString()});
        // An unknown teammate and one from a school the caller doesn't belong to get the same
        // answer, so the reply doesn't reveal which it was. Column 5 is the school, placed after
        // the five columns channelFrom reads.
        if (!row || !row->next() || !schools.contains(row->value(5).toString())) {
            *refusal = failure(404, "not_found", QStringLiteral("Ese agente no es de tu escuela"));
            return std::nullopt;
        }
        turn.channel = channelFrom(*row);
        named = row->value(5).toString();
    }
    if (!turn.startsThread) {
        turn.conversationId = body.value(QStringLiteral("conversationId")).toString();
        // The query filters on the user as well, so a colleague's conversation in the same school
        // yields no row, just like an id that doesn't exist.
        std::optional<QSqlQuery> row =
            m_db.exec(QStringLiteral("SELECT school_id FROM agent_conversations WHERE id = ? AND user_id = ?"),
                      {turn.conversationId, caller.userId});
        const QString school = row && row->next() ? row->value(0).toString() : QString();
        // The teammate and the conversation must also agree with each other. If the caller belongs
        // to schools A and B, a teammate of A named in a conversation of B is refused, which keeps
        // the turn's rows within one school.
        if (!schools.contains(school) || (!named.isEmpty() && named != school)) {
            *refusal = failure(404, "not_found", QStringLiteral("Esa conversación no es de tu escuela"));
            return std::nullopt;
        }
        named = school;
    }
    if (!named.isEmpty())
        turn.school = named;
    // Text parts are joined with nothing between them: "Hola" and "mundo" become "Holamundo". A
    // file part leaves just its name and media type, not its content, and parts of other types are
    // skipped.
    for (const QJsonValue& value :
         body.value(QStringLiteral("message")).toObject().value(QStringLiteral("parts")).toArray()) {
        const QJsonObject part = value.toObject();
        if (part.value(QStringLiteral("type")).toString() == QLatin1String("text"))
            turn.text += part.value(QStringLiteral("text")).toString();
        else if (part.value(QStringLiteral("type")).toString() == QLatin1String("file"))
            turn.attachments.append(
                QJsonObject{{QStringLiteral("name"), part.value(QStringLiteral("filename"))},
                            {QStringLiteral("mediaType"), part.value(QStringLiteral("mediaType"))}});
    }
    return turn;
}

// Writes the conversation, then the user's message, then the run, in that order because the later
// rows need the conversation's id. Only a conversation that can't be opened stops the turn; if the
// message or the run can't be inserted, the answer still goes ahead.
bool ChatService::storeTurn(Turn& turn)
{
    if (turn.startsThread) {
        // The title is the first 60 characters of the message, or the whole of it when shorter. An
        // unnamed teammate is stored as null, which marks a thread in the general channel.
        const std::optional<QJsonObject> row =
            m_db.insertRow(QStringLiteral("agent_conversations"),
                           {{QStringLiteral("school_id"), turn.school},
                            {QStringLiteral("user_id"), turn.userId},
                            {QStringLiteral("teammate_id"), turn.teammate.isString() ? turn.teammate : QJsonValue()},
                            {QStringLiteral("title"), turn.text.left(60)}});
        if (!row)
            return false;
        turn.conversationId = row->value(QStringLiteral("id")).toString();
        publish(QStringLiteral("agent_conversations"), QStringLiteral("INSERT"), *row);
    } else {
        m_db.updateRow(QStringLiteral("agent_conversations"), turn.conversationId,
                       {{QStringLiteral("updated_at"), Database::now()}});
    }
    QJsonObject userRow{{QStringLiteral("school_id"), turn.school},
                        {QStringLiteral("conversation_id"), turn.conversationId},
                        {QStringLiteral("role"), QStringLiteral("user")},
                        {QStringLiteral("content"), turn.text}};
    // The user's attachments share the column that holds pictures and hand-offs on assistant rows;
    // the key inside the object tells them apart.
    if (!turn.attachments.isEmpty())
        userRow.insert(QStringLiteral("tool_calls"), QJsonObject{{QStringLiteral("attachments"), turn.attachments}});
    if (const std::optional<QJsonObject> stored = m_db.insertRow(QStringLiteral("agent_messages"), userRow))
        publish(QStringLiteral("agent_messages"), QStringLiteral("INSERT"), *stored);

    const std::optional<QJsonObject> run =
        m_db.insertRow(QStringLiteral("agent_runs"), {{QStringLiteral("school_id"), turn.school},
                                                      {QStringLiteral("user_id"), turn.userId},
                                                      {QStringLiteral("conversation_id"), turn.conversationId},
                                                      {QStringLiteral("teammate_id"), turn.teammate},
                                                      {QStringLiteral("status"), QStringLiteral("running")}});
    if (run) {
        turn.runId = run->value(QStringLiteral("id")).toString();
        publish(QStringLiteral("agent_runs"), QStringLiteral("INSERT"), *run);
    }
    return true;
}

// Records a billing step for the school to approve; nothing is sent from here. An empty teammate
// id is stored as null.
void ChatService::propose(const Turn& turn, const QString& teammateId)
{
    if (const std::optional<QJsonObject> action = m_db.insertRow(
            QStringLiteral("agent_actions"),
            {{QStringLiteral("school_id"), turn.school},
             {QStringLiteral("conversation_id"), turn.conversationId},
             {QStringLiteral("teammate_id"), teammateId.isEmpty() ? QJsonValue() : QJsonValue(teammateId)},
             {QStringLiteral("title"), QStringLiteral("Enviar recordatorio de pago — 3 familias con recibos vencidos")},
             {QStringLiteral("status"), QStringLiteral("proposed")},
             {QStringLiteral("domain"), QStringLiteral("billing")},
             {QStringLiteral("risk"), QStringLiteral("low")}}))
        publish(QStringLiteral("agent_actions"), QStringLiteral("INSERT"), *action);
}

void ChatService::answer(HttpExchange& exchange, const Caller& caller, const QJsonObject& body)
{
    // Faults that refuse come before any read or write, so a refused turn leaves no rows behind.
    // Every refusal in this method is also sent before streaming begins, while the status code can
    // still be chosen.
    if (const std::optional<HttpResponse> refusal = faultRefusal()) {
        exchange.respond(*refusal);
        return;
    }
    HttpResponse refusal;
    std::optional<Turn> turn = resolveTurn(caller, body, &refusal);
    if (!turn) {
        exchange.respond(refusal);
        return;
    }
    // From here on the user's message belongs to the conversation, whether or not the client stays
    // for the answer.
    if (!storeTurn(*turn)) {
        exchange.respond(failure(400, "bad_request", QStringLiteral("No se pudo abrir la conversación")));
        return;
    }

    const bool general = turn->channel.id.isEmpty();
    // A load switch rather than a fault: every answer is a 20 KB report, for measuring the client.
    ScriptedAnswer scripted =
        m_fault == QLatin1String("long")
            ? ScriptedAnswer{{{}, {}, {}, {}, longReport(20000)}, {}, false}
            : scriptedAnswer({m_db, turn->text.toLower(), turn->school, m_cdnBase.toString(), turn->channel});
    // A reference, so that the text filled in below is the text that gets streamed.
    Script& script = scripted.script;
    // The general channel hands what a teammate looks after to that teammate, whose result
    // follows the hand-off.
    const std::optional<Channel> delegate =
        general && !scripted.domain.isEmpty() ? teammateFor(m_db, turn->school, scripted.domain) : std::nullopt;
    // Billing that the school keeps for approval leaves a proposal in the conversation. The level
    // is the program's own: its settings name the billing area "finance".
    if (scripted.proposes) {
        // A school with no settings row, an unreadable value or no "finance" entry ends up with an
        // empty level.
        std::optional<QSqlQuery> settings =
            m_db.exec(QStringLiteral("SELECT delegation FROM agent_settings WHERE school_id = ?"), {turn->school});
        const QString level = settings && settings->next() ? QJsonDocument::fromJson(settings->value(0).toByteArray())
                                                                 .object()
                                                                 .value(QStringLiteral("finance"))
                                                                 .toString()
                                                           : QString();
        // Anything but "auto" asks for approval: {"finance":"auto"} says the reminder has been
        // sent, while {} leaves a proposal. Asking is thus the default when the setting is
        // missing.
        const bool ask = level != QLatin1String("auto");
        script.text =
            script.text.arg(ask ? QStringLiteral("Te he dejado una propuesta para enviar un recordatorio amable "
                                                 "a las familias; apruébala cuando quieras.")
                                : QStringLiteral("Ya he enviado un recordatorio amable a las familias."));
        // The proposal goes under the teammate who takes over, if there is one, and otherwise
        // under the channel being spoken to. In the general channel with no teammate to take over,
        // the id is empty.
        if (ask)
            propose(*turn, delegate ? delegate->id : turn->channel.id);
    }
    streamAnswer(exchange, *turn, script, delegate);
}

// Prepares the events, then returns while a timer sends them. The script is taken by value because
// a hand-off replaces it.
void ChatService::streamAnswer(HttpExchange& exchange, const Turn& turn, Script script,
                               const std::optional<Channel>& delegate)
{
    // The hand-off is what streams; the teammate's result is stored after it.
    QString resultText;
    QJsonObject delegateObject;
    if (delegate) {
        delegateObject = {{QStringLiteral("id"), delegate->id},
                          {QStringLiteral("name"), delegate->name},
                          {QStringLiteral("color"), delegate->color}};
        // The text must be saved before the script is overwritten. The replacement has no
        // reasoning or tool, so on a hand-off neither the original tool call nor its picture is
        // streamed or stored.
        resultText = script.text;
        script = {QStringLiteral("Esto lo lleva %1; se lo paso.").arg(delegate->name),
                  {},
                  {},
                  {},
                  QStringLiteral("🤝 Le paso esto a %1, que lo lleva.").arg(delegate->name)};
    }
    // The id is made before the row exists because the first event announces it; the row is later
    // inserted under the same id, so the client can match the two.
    const QString assistantId = Database::newUuid();
    QJsonObject startMetadata{{QStringLiteral("conversationId"), turn.conversationId}};
    if (delegate) {
        // The copy sent to the client says that the result is still to come. The stored object
        // goes without that mark.
        QJsonObject announced = delegateObject;
        announced.insert(QStringLiteral("result"), false);
        startMetadata.insert(QStringLiteral("delegate"), announced);
    }
    QList<QByteArray> events = answerEvents(script, assistantId, startMetadata, m_fault);

    // A cut stream stops halfway, without its finish; a slow one takes ten times as long.
    const bool cut = m_fault == QLatin1String("cut");
    // Integer division rounds down. The eight events of a plain three-word answer become four,
    // ending after the first word, with the text block still open.
    if (cut)
        events = events.mid(0, events.size() / 2);
    exchange.beginStream(200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}});
    // The exchange may be destroyed while the timer is still running; the guarded pointer then
    // turns null instead of dangling.
    QPointer<HttpExchange> peer(&exchange);
    // Each answer has its own timer, so several can stream side by side. Being a child of the
    // service, it can't outlive it.
    auto* timer = new QTimer(this);
    // The lambda can't change what it captures by value, so the position lives behind a shared
    // pointer and carries over from one tick to the next.
    auto next = std::make_shared<int>(0);
    // Plain copies for the lambda: the turn and the script are gone by the time the first tick
    // runs.
    const QString answerText = script.text;
    const QString school = turn.school;
    const QString conversationId = turn.conversationId;
    const QString runId = turn.runId;
    // A generated picture is kept with the message, as the hosted agent does.
    QJsonObject toolCalls;
    if (!delegateObject.isEmpty())
        toolCalls.insert(QStringLiteral("delegate"), delegateObject);
    // Only a tool output with a string `url` counts as a picture; other tool results are streamed
    // but not kept with the message.
    if (script.toolOutput.value(QStringLiteral("url")).isString())
        toolCalls.insert(QStringLiteral("images"),
                         QJsonArray{QJsonObject{{QStringLiteral("url"), script.toolOutput.value(QStringLiteral("url"))},
                                                {QStringLiteral("toolName"), script.tool}}});
    connect(
        timer, &QTimer::timeout, this,
        [this, timer, peer, next, events, school, conversationId, assistantId, runId, answerText, delegateObject,
         resultText, toolCalls] {
            // Checked on every tick before anything is stored, so a client that leaves mid-stream
            // gets no assistant row.
            if (!peer) {
                timer->deleteLater(); // the client stopped; the run is the client's to cancel
                return;
            }
            // One event per tick, then back to the event loop. With eight events, ticks one to
            // eight write them and the ninth goes on to the closing work below.
            if (*next < events.size()) {
                peer->writeChunk(events.at((*next)++));
                return;
            }
            // Deletion waits for the event loop, so the timer can still be read on the next line.
            // Requesting it first covers both ways out.
            timer->deleteLater();
            // A cut answer leaves before the inserts: no assistant row is stored and the run keeps
            // its "running" status.
            if (timer->property("cut").toBool()) {
                peer->cutOff();
                return;
            }
            // The teammate's result is stamped a millisecond after the hand-off, so that it sorts
            // after it and before whatever is said next.
            const QDateTime answeredAt = QDateTime::currentDateTimeUtc();
            // The fixed-width format makes text order match time order, and the literal Z is right
            // because the time is UTC.
            const QString stamp = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");
            QJsonObject answerRow{{QStringLiteral("id"), assistantId},
                                  {QStringLiteral("school_id"), school},
                                  {QStringLiteral("conversation_id"), conversationId},
                                  {QStringLiteral("role"), QStringLiteral("assistant")},
                                  {QStringLiteral("content"), answerText},
                                  {QStringLiteral("created_at"), answeredAt.toString(stamp)}};
            if (!toolCalls.isEmpty())
                answerRow.insert(QStringLiteral("tool_calls"), toolCalls);
            const std::optional<QJsonObject> stored = m_db.insertRow(QStringLiteral("agent_messages"), answerRow);
            if (stored)
                publish(QStringLiteral("agent_messages"), QStringLiteral("INSERT"), *stored);
            // The run points at the message that holds the real answer: the hand-off's own id at
            // first, replaced by the teammate's result once that has been stored.
            QString finalId = assistantId;
            if (!delegateObject.isEmpty()) {
                // Adding to the date rather than to the text carries over correctly: 12:00:00.999
                // becomes 12:00:01.000.
                const QString later = answeredAt.addMSecs(1).toString(stamp);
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
            // Taken from the stored row, and empty if the insert failed. The finish event names
            // the hand-off message, not the teammate's result, since that is the message the
            // client has been streaming.
            const QString createdAt = stored ? stored->value(QStringLiteral("created_at")).toString() : QString();
            peer->writeChunk(
                sse({{QStringLiteral("type"), QStringLiteral("finish")},
                     {QStringLiteral("finishReason"), QStringLiteral("stop")},
                     {QStringLiteral("messageMetadata"), QJsonObject{{QStringLiteral("dbMessageId"), assistantId},
                                                                     {QStringLiteral("createdAt"), createdAt}}}}));
            // The end marker is not JSON, so clients must compare it as text before parsing. It
            // has to be the last thing written before the stream closes.
            peer->writeChunk("data: [DONE]\n\n");
            peer->endStream();
        });
    // Fixed for this answer at the start, so changing the fault while it streams doesn't affect
    // how it ends. It is set before the timer starts, so the first tick already finds it.
    timer->setProperty("cut", cut);
    // With a delay of 20 ms a slow answer ticks every 250 ms. The added 50 keeps it slow even when
    // the normal delay is 0.
    timer->start(m_fault == QLatin1String("slow") ? m_deltaDelayMs * 10 + 50 : m_deltaDelayMs);
}

} // namespace tolvin::devserver
