/*
 * Reads and writes a school's agents, conversations, messages, runs and proposals through the
 * table API. A method builds a RestQuery, awaits the backend with it, often through rows() or
 * one(), and maps the JSON to records. Parameters are taken by value, because a coroutine may
 * resume after its caller's arguments are gone. The methods share only the backend reference, so
 * the backend must outlive every pending task. A failed request raises BackendError: some methods
 * catch it and give a quiet result, the others let it reach the caller.
 */
#include "tablesclient.h"

#include "backendclient.h"
#include "restquery.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace tolvin {

namespace {

// The time is converted to UTC before formatting, since the Z in the pattern is a plain letter and
// would mislabel a local time. It comes from this computer's clock, not the server's.
QString now()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

bool isUuid(const QString& text)
{
    // Static, so the pattern is compiled once. The anchors make the whole text match, not just a
    // part of it.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

TablesClient::TablesClient(BackendClient& backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
{}

// A body that is not an array gives an empty one, so callers can loop over the result without a
// check. Errors are not caught here; each caller decides whether they matter.
QCoro::Task<QJsonArray> TablesClient::rows(RestQuery query)
{
    const RestResult result = co_await m_backend.execute(query);
    co_return result.body.toArray();
}

QCoro::Task<QList<FieldRow>> TablesClient::orderedRows(RestQuery query)
{
    const RestResult result = co_await m_backend.execute(query);
    // Works from the answer's text because a QJsonObject sorts its keys, which would lose the
    // order of the columns. Text that cannot be read as rows gives an empty list.
    co_return fieldRows(result.text).value_or(QList<FieldRow>());
}

// Meant for queries marked single() or maybeSingle(). The body is returned as it is, so callers
// test isObject() or rely on toObject() giving an empty object for anything else.
QCoro::Task<QJsonValue> TablesClient::one(RestQuery query)
{
    const RestResult result = co_await m_backend.execute(query);
    co_return result.body;
}

// School

QCoro::Task<std::optional<QString>> TablesClient::resolveSchoolId(QString userId)
{
    // A user's own school comes first, and its id is the user's id. Only when there is none are
    // collaborations looked up, so an owner who also collaborates elsewhere always lands in the
    // own school.
    RestQuery own = RestQuery::from(QStringLiteral("school"));
    own.select(QStringLiteral("school_id")).eq(QStringLiteral("school_id"), userId).maybeSingle();
    const QJsonValue school = co_await one(own);
    if (school.isObject())
        co_return school.toObject().value(QStringLiteral("school_id")).toString();

    // Both conditions must hold: the collaboration is active and has no revocation time.
    RestQuery member = RestQuery::from(QStringLiteral("school_collaborator"));
    member.select(QStringLiteral("school_id"))
        .eq(QStringLiteral("collaborator_id"), userId)
        .eq(QStringLiteral("status"), QStringLiteral("active"))
        .isNull(QStringLiteral("revoked_at"));
    const QJsonArray collaborations = co_await rows(member);
    // Takes the smallest id, so that a user with several collaborations gets the same school
    // whatever order the rows arrive in: "b2" then "a9" gives "a9", and so does the reverse. No
    // rows give none.
    std::optional<QString> first;
    for (const QJsonValue& row : collaborations) {
        const QString id = row.toObject().value(QStringLiteral("school_id")).toString();
        // Plain code-unit order, no locale rules.
        if (!first || id < *first)
            first = id;
    }
    co_return first;
}

QCoro::Task<SchoolRef> TablesClient::resolveSchool(QString userId)
{
    SchoolRef school;
    school.schoolId = co_await resolveSchoolId(userId);
    // Without an id there is nothing to look a name up by, and the dereference below would be
    // invalid.
    if (!school.schoolId)
        co_return school;
    // The try covers only the name lookup. An error in resolveSchoolId() above leaves this method,
    // so a caller can tell "no school" from "could not ask".
    try {
        RestQuery name = RestQuery::from(QStringLiteral("school"));
        name.select(QStringLiteral("name")).eq(QStringLiteral("school_id"), *school.schoolId).maybeSingle();
        const QJsonValue row = co_await one(name);
        school.schoolName = optionalText(row.toObject().value(QStringLiteral("name")));
    } catch (const BackendError&) {
        // The name is optional; only the resolution raises.
    }
    co_return school;
}

// Teammates

Teammate TablesClient::teammateFromRow(const QJsonObject& row)
{
    Teammate mate;
    mate.id = row.value(QStringLiteral("id")).toString();
    // The name is not optional in Teammate, so a missing or null one gets a default; an empty
    // string is kept as it is.
    mate.name = row.value(QStringLiteral("name")).isString() ? row.value(QStringLiteral("name")).toString()
                                                             : QStringLiteral("Agente");
    mate.emoji = optionalText(row.value(QStringLiteral("emoji")));
    mate.role = optionalText(row.value(QStringLiteral("role")));
    mate.color = optionalText(row.value(QStringLiteral("color")));
    mate.description = optionalText(row.value(QStringLiteral("description")));
    mate.pinOrder = optionalInt(row.value(QStringLiteral("pin_order")));
    // A connector name that is neither null nor empty marks the direct channel; the name itself is
    // not kept.
    mate.directChannel = row.value(QStringLiteral("connector")).isString()
                         && !row.value(QStringLiteral("connector")).toString().isEmpty();
    return mate;
}

QCoro::Task<QList<Teammate>> TablesClient::listTeammates(QString school)
{
    RestQuery query = RestQuery::from(QStringLiteral("agent_teammates"));
    query
        .select(
            QStringLiteral("id, name, emoji, role, color, description, is_active, created_at, pin_order, connector"))
        .eq(QStringLiteral("school_id"), school)
        .eqBool(QStringLiteral("is_active"), true)
        .order(QStringLiteral("created_at"), true);
    const QJsonArray found = co_await rows(query);
    QList<Teammate> mates;
    for (const QJsonValue& row : found)
        mates.append(teammateFromRow(row.toObject()));
    co_return mates;
}

QCoro::Task<> TablesClient::setTeammatePinOrder(QString school, QString teammateId, std::optional<int> position)
{
    RestQuery query = RestQuery::from(QStringLiteral("agent_teammates"));
    // None is written as JSON null, which clears the pin. Leaving the member out would keep the
    // old position.
    query.update({{QStringLiteral("pin_order"), position ? QJsonValue(*position) : QJsonValue()}})
        .eq(QStringLiteral("id"), teammateId)
        .eq(QStringLiteral("school_id"), school);
    co_await m_backend.execute(query);
}

QCoro::Task<std::optional<Teammate>> TablesClient::duplicateTeammate(QString school, QString teammateId)
{
    try {
        // The copy is made from the raw row and not from a Teammate, which has no instructions or
        // domains and would lose them.
        RestQuery source = RestQuery::from(QStringLiteral("agent_teammates"));
        source.select(QStringLiteral("name, emoji, role, color, description, instructions, domains"))
            .eq(QStringLiteral("id"), teammateId)
            .eq(QStringLiteral("school_id"), school)
            .maybeSingle();
        const QJsonObject original = (co_await one(source)).toObject();
        // An empty object means that no row matched in this school. Without this stop a nameless
        // teammate would be inserted.
        if (original.isEmpty())
            co_return std::nullopt;
        // Pin order and connector are not copied, so a duplicate does not take over the original's
        // position or direct channel. "Ana" becomes "Ana (copia)".
        QJsonObject copy{
            {QStringLiteral("school_id"), school},
            {QStringLiteral("name"), original.value(QStringLiteral("name")).toString() + QStringLiteral(" (copia)")}};
        // Copying the JSON values keeps nulls and nested values unchanged. A column absent from
        // the row is left out of the copy too, since inserting an undefined value adds no member.
        for (const char* column : {"emoji", "role", "color", "description", "instructions", "domains"})
            copy.insert(QLatin1String(column), original.value(QLatin1String(column)));
        // Asks for the written row back, because the caller needs the new row's id. An error in
        // the read or in the insert ends in the same none.
        RestQuery insert = RestQuery::from(QStringLiteral("agent_teammates"));
        insert.insert(copy)
            .returning(QStringLiteral("id, name, emoji, role, color, description, pin_order, connector"))
            .single();
        const QJsonValue created = co_await one(insert);
        co_return teammateFromRow(created.toObject());
    } catch (const BackendError&) {
        co_return std::nullopt;
    }
}

QCoro::Task<> TablesClient::deactivateTeammate(QString school, QString teammateId)
{
    try {
        RestQuery query = RestQuery::from(QStringLiteral("agent_teammates"));
        // Clears the pin together with the active flag, so a teammate switched on again does not
        // return to its old place. Errors are dropped: the caller cannot tell from the result
        // whether the row changed.
        query.update({{QStringLiteral("is_active"), false}, {QStringLiteral("pin_order"), QJsonValue()}})
            .eq(QStringLiteral("id"), teammateId)
            .eq(QStringLiteral("school_id"), school);
        co_await m_backend.execute(query);
    } catch (const BackendError&) {
    }
}

QCoro::Task<> TablesClient::setTeammateColor(QString school, QString teammateId, QString color)
{
    try {
        RestQuery query = RestQuery::from(QStringLiteral("agent_teammates"));
        // The colour is written as given, so an empty text is stored as empty; updateTeammate()
        // turns it into null instead.
        query.update({{QStringLiteral("color"), color}, {QStringLiteral("updated_at"), now()}})
            .eq(QStringLiteral("id"), teammateId)
            .eq(QStringLiteral("school_id"), school);
        co_await m_backend.execute(query);
    } catch (const BackendError&) {
    }
}

QCoro::Task<> TablesClient::updateTeammate(QString school, QString teammateId, QString name, QString color,
                                           QString description)
{
    // Trimmed before the emptiness test, so that a description of blanks alone is stored as null
    // and not as an empty text. The name is trimmed but not tested, so a caller that wants to
    // refuse an empty one must do so first.
    const QString trimmed = description.trimmed();
    RestQuery query = RestQuery::from(QStringLiteral("agent_teammates"));
    query
        .update({{QStringLiteral("name"), name.trimmed()},
                 {QStringLiteral("color"), color.isEmpty() ? QJsonValue() : QJsonValue(color)},
                 {QStringLiteral("description"), trimmed.isEmpty() ? QJsonValue() : QJsonValue(trimmed)},
                 {QStringLiteral("updated_at"), now()}})
        .eq(QStringLiteral("id"), teammateId)
        .eq(QStringLiteral("school_id"), school);
    co_await m_backend.execute(query);
}

// Differs from deactivateTeammate() in two ways: the pin order stays, and a failure reaches the
// caller, so the editor can show it.
QCoro::Task<> TablesClient::deactivateTeammateInEditor(QString school, QString teammateId)
{
    RestQuery query = RestQuery::from(QStringLiteral("agent_teammates"));
    query.update({{QStringLiteral("is_active"), false}, {QStringLiteral("updated_at"), now()}})
        .eq(QStringLiteral("id"), teammateId)
        .eq(QStringLiteral("school_id"), school);
    co_await m_backend.execute(query);
}

// Conversations and messages

QString TablesClient::previewText(const QString& text)
{
    // Lazy, so that it ends at the nearest closing fence; a greedy match would swallow the text
    // between two code blocks. The class [\s\S] also matches line breaks, which a plain dot does
    // not.
    static const QRegularExpression fenced(QStringLiteral("```[\\s\\S]*?```"));
    static const QRegularExpression link(QStringLiteral("!?\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const QRegularExpression markup(QStringLiteral("[*_`~#>|]"));
    QString preview = text;
    // Fences must go before the markup characters: once the backticks are removed, the code could
    // no longer be told from the text. Links and images keep only their label. So "# **Hola**
    // [plan](x)" turns into "# **Hola** plan" and then "Hola plan".
    preview.replace(fenced, QStringLiteral(" "));
    preview.replace(link, QStringLiteral("\\1"));
    preview.remove(markup);
    return preview.simplified();
}

QCoro::Task<QList<ThreadSummary>> TablesClient::listThreadSummaries(QString school, QString user)
{
    RestQuery conversations = RestQuery::from(QStringLiteral("agent_conversations"));
    conversations.select(QStringLiteral("id, title, teammate_id, updated_at"))
        .eq(QStringLiteral("school_id"), school)
        .eq(QStringLiteral("user_id"), user)
        .isNull(QStringLiteral("archived_at"))
        .order(QStringLiteral("updated_at"), false)
        .limit(60);
    const QJsonArray found = co_await rows(conversations);

    QList<ThreadSummary> summaries;
    QSet<QString> channels;
    for (const QJsonValue& value : found) {
        const QJsonObject row = value.toObject();
        const std::optional<QString> teammate = optionalText(row.value(QStringLiteral("teammate_id")));
        const QString channel = teammate.value_or(kGeneralChannel);
        // Rows come newest first, so the first one seen for a channel is its latest conversation
        // and later ones are skipped. Conversations without a teammate share the general channel's
        // key and therefore give a single summary.
        if (channels.contains(channel))
            continue;
        channels.insert(channel);
        summaries.append({row.value(QStringLiteral("id")).toString(), teammate,
                          optionalText(row.value(QStringLiteral("title"))), std::nullopt,
                          row.value(QStringLiteral("updated_at")).toString()});
    }
    // Stops before the second request, which would otherwise ask for an empty list of ids.
    if (summaries.isEmpty())
        co_return summaries;

    QStringList ids;
    for (const ThreadSummary& summary : summaries)
        ids.append(summary.conversationId);
    try {
        RestQuery messages = RestQuery::from(QStringLiteral("agent_messages"));
        messages.select(QStringLiteral("conversation_id, content, created_at"))
            .in(QStringLiteral("conversation_id"), ids)
            .order(QStringLiteral("created_at"), false)
            .limit(120);
        const QJsonArray latest = co_await rows(messages);
        QHash<QString, QString> previews;
        for (const QJsonValue& value : latest) {
            const QJsonObject row = value.toObject();
            const QString conversation = row.value(QStringLiteral("conversation_id")).toString();
            const QString content = row.value(QStringLiteral("content")).toString();
            // Newest first again, so the first message with visible text wins and older ones are
            // ignored. The content is cut to 400 characters before the expressions run, which
            // bounds the work on long messages.
            if (!previews.contains(conversation) && !content.trimmed().isEmpty())
                previews.insert(conversation, previewText(content.left(400)));
        }
        for (ThreadSummary& summary : summaries) {
            if (previews.contains(summary.conversationId))
                summary.lastMessage = previews.value(summary.conversationId);
        }
    } catch (const BackendError&) {
        // The previews are a nicety: the list stands without them.
    }
    co_return summaries;
}

std::optional<UiMessage> TablesClient::messageFromRow(const QJsonObject& row)
{
    UiMessage message;
    message.id = row.value(QStringLiteral("id")).toString();
    // Any role other than "assistant" becomes "user", so UiMessage::role has just these two
    // values.
    message.role = row.value(QStringLiteral("role")).toString() == QLatin1String("assistant")
                       ? QStringLiteral("assistant")
                       : QStringLiteral("user");
    const QJsonObject tools = row.value(QStringLiteral("tool_calls")).toObject();

    // Content and attachment names are joined into one text part. "Hola" with a.pdf and b.png
    // gives "Hola", a line break and "📎 a.pdf, b.png"; without content only the attachment line
    // remains.
    QStringList lines;
    const QString content = row.value(QStringLiteral("content")).toString().trimmed();
    if (!content.isEmpty())
        lines.append(content);
    const QJsonArray attachments = tools.value(QStringLiteral("attachments")).toArray();
    if (!attachments.isEmpty()) {
        QStringList names;
        for (const QJsonValue& attachment : attachments) {
            const QJsonValue name = attachment.toObject().value(QStringLiteral("name"));
            names.append(name.isString() ? name.toString() : QStringLiteral("adjunto"));
        }
        lines.append(QStringLiteral("📎 ") + names.join(QStringLiteral(", ")));
    }
    if (!lines.isEmpty())
        message.parts.append({QStringLiteral("text"), lines.join(QLatin1Char('\n')), {}, {}, {}, {}, {}});

    const QJsonArray images = tools.value(QStringLiteral("images")).toArray();
    // Saved images are rebuilt as finished tool calls, the form in which a tool's output is held
    // in a message. The id uses the position in the stored array, counting skipped entries: if the
    // first image of message "m1" has no url, the second is still "m1-img-1".
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QJsonObject image = images.at(i).toObject();
        if (!image.value(QStringLiteral("url")).isString())
            continue;
        const QJsonValue tool = image.value(QStringLiteral("toolName"));
        message.parts.append(
            {QStringLiteral("tool-") + (tool.isString() ? tool.toString() : QStringLiteral("generate_post_image")),
             QString(),
             message.id + QStringLiteral("-img-") + QString::number(i),
             QStringLiteral("output-available"),
             QJsonObject(),
             QJsonObject{{QStringLiteral("url"), image.value(QStringLiteral("url"))}},
             {}});
    }
    // A row with neither text, attachments nor usable images gives no message, even if it has
    // feedback or a delegate.
    if (message.parts.isEmpty())
        return std::nullopt;

    message.metadata.createdAt = optionalText(row.value(QStringLiteral("created_at")));
    message.metadata.feedback = optionalInt(row.value(QStringLiteral("feedback")));
    const QJsonObject delegate = tools.value(QStringLiteral("delegate")).toObject();
    // A delegate counts only with a name, which also stands in when its id is missing or empty.
    if (delegate.value(QStringLiteral("name")).isString()) {
        const QString name = delegate.value(QStringLiteral("name")).toString();
        const QJsonValue id = delegate.value(QStringLiteral("id"));
        const QJsonValue result = tools.value(QStringLiteral("delegated_result"));
        // Follows JavaScript's truth rules for the stored value: false, 0, an empty text, null and
        // a missing member give false. An object or array gives true even when it is empty.
        const bool truthy = result.isBool()     ? result.toBool()
                            : result.isDouble() ? result.toDouble() != 0
                            : result.isString() ? !result.toString().isEmpty()
                                                : result.isObject() || result.isArray();
        message.metadata.delegate =
            MessageDelegate{id.isString() && !id.toString().isEmpty() ? id.toString() : name, name,
                            optionalText(delegate.value(QStringLiteral("color"))), truthy};
    }
    return message;
}

QCoro::Task<QList<UiMessage>> TablesClient::loadConversationMessages(QString school, QString conversationId)
{
    RestQuery query = RestQuery::from(QStringLiteral("agent_messages"));
    query.select(QStringLiteral("id, role, content, tool_calls, feedback, created_at"))
        .eq(QStringLiteral("school_id"), school)
        .eq(QStringLiteral("conversation_id"), conversationId)
        .in(QStringLiteral("role"), {QStringLiteral("user"), QStringLiteral("assistant")})
        .order(QStringLiteral("created_at"), false)
        .limit(200);
    const QJsonArray found = co_await rows(query);
    QList<UiMessage> messages;
    for (qsizetype i = found.size() - 1; i >= 0; --i) {
        if (std::optional<UiMessage> message = messageFromRow(found.at(i).toObject()))
            messages.append(std::move(*message));
    }
    co_return messages;
}

QCoro::Task<> TablesClient::archiveConversation(QString school, QString user, QString conversationId)
{
    try {
        RestQuery query = RestQuery::from(QStringLiteral("agent_conversations"));
        // Archiving only sets a time and keeps the row; listThreadSummaries() leaves out rows that
        // have one. The user condition restricts it to the user's own conversations.
        query.update({{QStringLiteral("archived_at"), now()}})
            .eq(QStringLiteral("id"), conversationId)
            .eq(QStringLiteral("school_id"), school)
            .eq(QStringLiteral("user_id"), user);
        co_await m_backend.execute(query);
    } catch (const BackendError&) {
    }
}

QCoro::Task<bool> TablesClient::setMessageFeedback(QString school, QString messageId, int rating,
                                                   std::optional<QString> note)
{
    // An id of another form is refused without a request.
    if (!isUuid(messageId))
        co_return false;
    // Trimmed first and cut afterwards, so leading blanks do not use up the 500 characters. A
    // missing or blank note is written as null, which also clears an earlier one.
    const QString trimmed = note.value_or(QString()).trimmed().left(500);
    try {
        RestQuery query = RestQuery::from(QStringLiteral("agent_messages"));
        query
            .update({{QStringLiteral("feedback"), rating},
                     {QStringLiteral("feedback_note"), trimmed.isEmpty() ? QJsonValue() : QJsonValue(trimmed)},
                     {QStringLiteral("feedback_at"), now()}})
            .eq(QStringLiteral("id"), messageId)
            .eq(QStringLiteral("school_id"), school)
            .eq(QStringLiteral("role"), QStringLiteral("assistant"));
        co_await m_backend.execute(query);
        // True means the request raised no error. It does not prove that a row matched, since no
        // rows are asked back.
        co_return true;
    } catch (const BackendError&) {
        co_return false;
    }
}

QCoro::Task<QHash<QString, std::optional<QString>>> TablesClient::mapConversationTeammates(QString school,
                                                                                           QStringList ids)
{
    // An absent key and a key holding none differ: the first means the conversation was not found
    // or the request failed, the second that it belongs to the general channel. Callers must test
    // with contains(), since value() gives none for both.
    QHash<QString, std::optional<QString>> map;
    if (ids.isEmpty())
        co_return map;
    try {
        RestQuery query = RestQuery::from(QStringLiteral("agent_conversations"));
        query.select(QStringLiteral("id, teammate_id"))
            .eq(QStringLiteral("school_id"), school)
            .in(QStringLiteral("id"), ids);
        const QJsonArray found = co_await rows(query);
        for (const QJsonValue& value : found) {
            const QJsonObject row = value.toObject();
            map.insert(row.value(QStringLiteral("id")).toString(),
                       optionalText(row.value(QStringLiteral("teammate_id"))));
        }
    } catch (const BackendError&) {
    }
    co_return map;
}

// Runs and proposals

QCoro::Task<QList<AgentRun>> TablesClient::listOpenRuns(QString school, QString user)
{
    RestQuery query = RestQuery::from(QStringLiteral("agent_runs"));
    query
        .select(QStringLiteral("id, conversation_id, teammate_id, status, partial_text, steps, assistant_message_id, "
                               "updated_at, seen_at"))
        .eq(QStringLiteral("school_id"), school)
        .eq(QStringLiteral("user_id"), user)
        .orFilter(QStringLiteral("status.eq.running,and(status.in.(done,error),seen_at.is.null)"))
        .order(QStringLiteral("started_at"), false)
        .limit(50);
    const QJsonArray found = co_await rows(query);
    QList<AgentRun> runs;
    for (const QJsonValue& row : found)
        runs.append(AgentRun::fromRow(row.toObject()));
    co_return runs;
}

QCoro::Task<> TablesClient::markRunsSeen(QString school, QString user, QStringList runIds)
{
    // Besides saving a request, this keeps an empty id list out of the query.
    if (runIds.isEmpty())
        co_return;
    try {
        RestQuery query = RestQuery::from(QStringLiteral("agent_runs"));
        // The condition on `seen_at` lets a repeated call keep the time at which a run was first
        // seen. Once it is set, a finished run no longer appears in listOpenRuns().
        query.update({{QStringLiteral("seen_at"), now()}})
            .in(QStringLiteral("id"), runIds)
            .eq(QStringLiteral("school_id"), school)
            .eq(QStringLiteral("user_id"), user)
            .isNull(QStringLiteral("seen_at"));
        co_await m_backend.execute(query);
    } catch (const BackendError&) {
    }
}

QCoro::Task<> TablesClient::cancelRun(QString school, QString user, QString runId)
{
    try {
        RestQuery query = RestQuery::from(QStringLiteral("agent_runs"));
        // The status condition is checked by the server as part of the update, so a run that
        // finished just before keeps its "done" or "error" and is not overwritten.
        query.update({{QStringLiteral("status"), QStringLiteral("cancelled")}, {QStringLiteral("updated_at"), now()}})
            .eq(QStringLiteral("id"), runId)
            .eq(QStringLiteral("school_id"), school)
            .eq(QStringLiteral("user_id"), user)
            .eq(QStringLiteral("status"), QStringLiteral("running"));
        co_await m_backend.execute(query);
    } catch (const BackendError&) {
    }
}

QCoro::Task<QList<AgentAction>> TablesClient::listProposedActions(QString school)
{
    RestQuery query = RestQuery::from(QStringLiteral("agent_actions"));
    query.select(QStringLiteral("id, title, domain, risk, conversation_id, created_at"))
        .eq(QStringLiteral("school_id"), school)
        .eq(QStringLiteral("status"), QStringLiteral("proposed"))
        .order(QStringLiteral("created_at"), true)
        .limit(20);
    const QJsonArray found = co_await rows(query);
    QList<AgentAction> actions;
    for (const QJsonValue& value : found) {
        const QJsonObject row = value.toObject();
        // The values follow the order of AgentAction's fields, so reordering the struct would
        // silently mix up the texts here. A title that is missing or null gets a default.
        actions.append({row.value(QStringLiteral("id")).toString(),
                        row.value(QStringLiteral("title")).isString() ? row.value(QStringLiteral("title")).toString()
                                                                      : QStringLiteral("Propuesta del agente"),
                        row.value(QStringLiteral("domain")).toString(), optionalText(row.value(QStringLiteral("risk"))),
                        optionalText(row.value(QStringLiteral("conversation_id"))),
                        row.value(QStringLiteral("created_at")).toString()});
    }
    co_return actions;
}

} // namespace tolvin
