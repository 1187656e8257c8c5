/*
 * Builds one assistant message out of a stream of JSON chunks. apply() parses a chunk and
 * applyChunk() sends it by its type to the text, tool or data handler, or deals with it on the
 * spot. Parts are added at the end through append(), so their indexes stay valid as handles, and
 * the lookup tables for open texts, tool calls, approvals and data parts store those indexes. A
 * reset-step cuts the list short and must therefore prune the same tables. Streamed tool input is
 * gathered as raw text and parsed only when message() is read. A chunk that breaks the format ends
 * in a TurnFailure exception.
 */
#include "streamfolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <utility>

namespace tolvin {

namespace {

// Callers carry on as if the failed condition could not hold, and some functions end in this call
// without a return, so it must always throw.
[[noreturn]] void fail(const QString& why)
{
    throw TurnFailure(why);
}

// Only the type is checked: an empty string passes, while a missing member or a null fails.
QString requireText(const QJsonObject& chunk, const char* name)
{
    const QJsonValue value = chunk.value(QLatin1String(name));
    if (!value.isString())
        fail(QStringLiteral("Trozo \"%1\" sin texto en %2")
                 .arg(chunk.value(QStringLiteral("type")).toString(), QLatin1String(name)));
    return value.toString();
}

// An absent member passes, but an explicit null does not, because JSON null is a type of its own
// and differs from undefined.
void checkOptional(const QJsonObject& chunk, const char* name, QJsonValue::Type type)
{
    const QJsonValue value = chunk.value(QLatin1String(name));
    if (!value.isUndefined() && value.type() != type)
        fail(QStringLiteral("Trozo \"%1\" con %2 de tipo equivocado")
                 .arg(chunk.value(QStringLiteral("type")).toString(), QLatin1String(name)));
}

// providerMetadata: an object whose members are objects.
void checkProviderMetadata(const QJsonObject& chunk)
{
    const QJsonValue value = chunk.value(QStringLiteral("providerMetadata"));
    if (value.isUndefined())
        return;
    if (!value.isObject())
        fail(QStringLiteral("providerMetadata no es un objeto"));
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            fail(QStringLiteral("providerMetadata.%1 no es un objeto").arg(it.key()));
    }
}

// Callers run this before they create or change a part, so a tool chunk with a badly typed option
// throws and leaves the message as it was.
void checkToolOptions(const QJsonObject& chunk)
{
    checkOptional(chunk, "providerExecuted", QJsonValue::Bool);
    checkOptional(chunk, "toolMetadata", QJsonValue::Object);
    checkOptional(chunk, "dynamic", QJsonValue::Bool);
    checkOptional(chunk, "title", QJsonValue::String);
    checkOptional(chunk, "preliminary", QJsonValue::Bool);
    checkProviderMetadata(chunk);
}

// A name the chunk lacks leaves the part's earlier value alone, and one it has replaces it. Types
// are not looked at here, so callers check them first.
void copyOptional(const QJsonObject& chunk, MessagePart& part, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QJsonValue value = chunk.value(QLatin1String(name));
        if (!value.isUndefined())
            part.extra.insert(QLatin1String(name), value);
    }
}

MessagePart newPart(const QString& type)
{
    MessagePart part;
    part.type = type;
    return part;
}

// A call's part: "tool-" + its name, or "dynamic-tool" naming the tool inside.
MessagePart toolPart(const QJsonObject& chunk, const QString& callId, const QString& name)
{
    // An absent flag reads as false, which gives a part named after its tool.
    const bool dynamic = chunk.value(QStringLiteral("dynamic")).toBool();
    MessagePart part = newPart(dynamic ? QStringLiteral("dynamic-tool") : QStringLiteral("tool-") + name);
    part.toolCallId = callId;
    if (dynamic)
        part.extra.insert(QStringLiteral("toolName"), name);
    return part;
}

} // namespace

StreamFolder::StreamFolder(QString messageId)
{
    // Holds only until a start chunk brings a messageId, which replaces it.
    m_message.id = std::move(messageId);
    m_message.role = QStringLiteral("assistant");
}

QString StreamFolder::newMessageId()
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // bounded(62) yields 0 to 61, which covers the 62 characters and never reaches the terminating
    // null of the array.
    QString id(16, Qt::Uninitialized);
    for (QChar& c : id)
        c = QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return id;
}

// Parses the tool inputs that grew since the last call, then returns the folder's own message,
// which later chunks go on changing. Doing it here costs one parse per read instead of one per
// delta: ten deltas between two reads are parsed once.
const UiMessage& StreamFolder::message() const
{
    for (const int index : std::as_const(m_staleInputs)) {
        MessagePart& part = m_message.parts[index];
        const auto text = m_toolInput.constFind(part.toolCallId);
        // The text can be gone while the index is still listed: when a later step sends the
        // complete input under the same call id, the text is removed but the older part stays
        // marked.
        if (text == m_toolInput.cend())
            continue;
        part.input = lenientJson(*text);
        // The text so far beside what it parses to, as long as the input streams.
        part.extra.insert(QStringLiteral("rawInput"), *text);
    }
    m_staleInputs.clear();
    return m_message;
}

StreamFolder::Effect StreamFolder::apply(QStringView data)
{
    // The end marker is not JSON, so it has to be let through before the parser would reject it.
    if (data == QLatin1String("[DONE]"))
        return Effect::None;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8(), &error);
    // Valid JSON that is an array at the top fails as well, since a chunk is read by its member
    // names.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        fail(QStringLiteral("Trozo que no es un objeto JSON"));
    return applyChunk(document.object());
}

// The one place where parts enter the message. It records the last step-start and the indexes of
// each call id, and as indexes only grow, each list in m_toolParts stays in ascending order, which
// findToolPart() relies on.
int StreamFolder::append(MessagePart part)
{
    const int index = int(m_message.parts.size());
    // The bookkeeping reads the part's type and call id, so it has to come before the part is
    // moved into the list.
    if (part.type == QLatin1String("step-start"))
        m_lastStep = index;
    else if (part.type.startsWith(QLatin1String("tool-")) || part.type == QLatin1String("dynamic-tool"))
        m_toolParts[part.toolCallId].append(index);
    m_message.parts.append(std::move(part));
    return index;
}

namespace {

// Members merged one by one into `target`, which is changed in place: a copy of the whole object
// per merge would make many small merges cost the square of their number.
void mergeInto(QJsonObject& target, const QJsonObject& fresh)
{
    for (auto it = fresh.begin(); it != fresh.end(); ++it) {
        const auto before = target.find(it.key());
        // Only two objects merge; anything else is replaced whole, arrays included. An old a of
        // {x:1} and a fresh a of {y:2} give {x:1, y:2}, while an old list [1] and a fresh [2] give
        // [2].
        if (before != target.end() && before.value().isObject() && it.value().isObject()) {
            QJsonObject nested = before.value().toObject();
            // Emptying the slot leaves nested as the holder of the object, so the recursive call
            // can write to it without a copy first being made.
            before.value() = QJsonValue();
            mergeInto(nested, it.value().toObject());
            before.value() = nested;
        } else {
            target.insert(it.key(), it.value());
        }
    }
}

} // namespace

// The typed fields are rebuilt from the merged object, not from the incoming one, so a value sent
// earlier survives a chunk that does not repeat it.
void StreamFolder::setMetadata(const QJsonValue& incoming)
{
    // Taken out of the message while it merges, so that the object is not shared and is not copied.
    m_message.metadataJson = mergeMetadata(std::exchange(m_message.metadataJson, QJsonValue()), incoming);
    const QJsonObject object = m_message.metadataJson.toObject();
    // A missing member or one of another type becomes an empty optional; unlike the checks on
    // chunks, metadata of the wrong type does not end the turn.
    const auto text = [&object](const char* name) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(name));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    m_message.metadata.conversationId = text("conversationId");
    m_message.metadata.dbMessageId = text("dbMessageId");
    m_message.metadata.createdAt = text("createdAt");
    const QJsonValue feedback = object.value(QStringLiteral("feedback"));
    m_message.metadata.feedback = feedback.isDouble() ? std::optional<int>(feedback.toInt()) : std::nullopt;
    const QJsonValue delegate = object.value(QStringLiteral("delegate"));
    // Members missing from the delegate get defaults: an empty id or name, no color, and false for
    // the result.
    if (delegate.isObject()) {
        const QJsonObject d = delegate.toObject();
        const QJsonValue color = d.value(QStringLiteral("color"));
        m_message.metadata.delegate =
            MessageDelegate{d.value(QStringLiteral("id")).toString(), d.value(QStringLiteral("name")).toString(),
                            color.isString() ? std::optional<QString>(color.toString()) : std::nullopt,
                            d.value(QStringLiteral("result")).toBool()};
    } else {
        m_message.metadata.delegate.reset();
    }
}

QJsonValue StreamFolder::mergeMetadata(QJsonValue old, const QJsonValue& incoming)
{
    // Merging needs an object on both sides. Otherwise the incoming value takes the place of the
    // old one, as happens with the first metadata of a message.
    if (old.isUndefined() || !old.isObject() || !incoming.isObject())
        return incoming;
    QJsonObject merged = old.toObject();
    // Drops the second reference to the object, so that mergeInto() changes it in place.
    old = QJsonValue();
    mergeInto(merged, incoming.toObject());
    return merged;
}

// Handles one chunk and returns its effect for the caller. The text, reasoning, tool and data
// families are tried first, then the single types; a type that matches none of them throws.
StreamFolder::Effect StreamFolder::applyChunk(const QJsonObject& chunk)
{
    const QJsonValue typeValue = chunk.value(QStringLiteral("type"));
    if (!typeValue.isString())
        fail(QStringLiteral("Trozo sin tipo"));
    const QString type = typeValue.toString();
    // Stays -1 for a chunk that is not about one particular part, such as a step or metadata
    // chunk, so the index of the previous chunk is not taken for this one's.
    m_touched = -1;

    // mid(5) cuts off "text-", so "text-delta" is passed on as the phase "delta"; for reasoning,
    // mid(10) does the same.
    if (type == QLatin1String("text-start") || type == QLatin1String("text-delta") || type == QLatin1String("text-end"))
        return applyText(chunk, QStringLiteral("text"), type.mid(5));
    // The names are compared whole because "reasoning-file" shares the prefix but makes a part of
    // its own further down.
    if (type == QLatin1String("reasoning-start") || type == QLatin1String("reasoning-delta")
        || type == QLatin1String("reasoning-end"))
        return applyText(chunk, QStringLiteral("reasoning"), type.mid(10));
    // The prefix alone decides here; applyTool() rejects the tool names it does not know.
    if (type.startsWith(QLatin1String("tool-")))
        return applyTool(chunk, type);
    if (type.startsWith(QLatin1String("data-")))
        return applyData(chunk, type);

    if (type == QLatin1String("start")) {
        checkOptional(chunk, "messageId", QJsonValue::String);
        if (chunk.contains(QStringLiteral("messageId")))
            m_message.id = chunk.value(QStringLiteral("messageId")).toString();
        if (chunk.contains(QStringLiteral("messageMetadata")))
            setMetadata(chunk.value(QStringLiteral("messageMetadata")));
        return Effect::Written;
    }
    if (type == QLatin1String("finish") || type == QLatin1String("message-metadata")) {
        if (type == QLatin1String("finish")) {
            checkOptional(chunk, "finishReason", QJsonValue::String);
            static const QStringList reasons{QStringLiteral("stop"),           QStringLiteral("length"),
                                             QStringLiteral("content-filter"), QStringLiteral("tool-calls"),
                                             QStringLiteral("error"),          QStringLiteral("other")};
            const QJsonValue reason = chunk.value(QStringLiteral("finishReason"));
            // A finish without a reason is accepted; a reason outside the list is not.
            if (reason.isString() && !reasons.contains(reason.toString()))
                fail(QStringLiteral("finishReason desconocido"));
        }
        // A metadata chunk without metadata writes nothing.
        if (!chunk.contains(QStringLiteral("messageMetadata")))
            return Effect::None;
        setMetadata(chunk.value(QStringLiteral("messageMetadata")));
        return Effect::WrittenStreams;
    }
    if (type == QLatin1String("start-step")) {
        // append() also moves m_lastStep to this part, and from then on earlier tool calls no
        // longer count as being in the current step.
        append(newPart(QStringLiteral("step-start")));
        return Effect::Changed;
    }
    if (type == QLatin1String("finish-step")) {
        // Closes every text and reasoning part still open. Their ids leave the tables, so a later
        // delta for one of them throws until a new start opens it.
        for (const int index : std::as_const(m_openText))
            m_message.parts[index].state = QStringLiteral("done");
        for (const int index : std::as_const(m_openReasoning))
            m_message.parts[index].state = QStringLiteral("done");
        m_openText.clear();
        m_openReasoning.clear();
        return Effect::Changed;
    }
    if (type == QLatin1String("reset-step")) {
        const qsizetype lastStep = m_lastStep;
        // The step-start itself stays. With step-starts at 0 and 2 and five parts in all, the list
        // is cut to 3 parts and indexes 3 and 4 disappear, so every table that may hold them is
        // pruned below.
        m_message.parts.resize(lastStep + 1);
        for (auto calls = m_toolParts.begin(); calls != m_toolParts.end();) {
            // A call id seen in several steps keeps its earlier indexes: the list 1, 4 becomes 1
            // when the last step starts at 2, and findToolPart() then finds the call at 1 again.
            calls->removeIf([lastStep](int index) { return index > lastStep; });
            calls = calls->isEmpty() ? m_toolParts.erase(calls) : std::next(calls);
        }
        // applyTool() uses a stored index without a range check, so one past the cut would read
        // outside the list.
        m_approvals.removeIf([lastStep](const auto& entry) { return entry.value() > lastStep; });
        m_openText.clear();
        m_openReasoning.clear();
        m_toolInput.clear();
        m_staleInputs.clear();
        m_dataParts.removeIf([lastStep](const auto& entry) { return entry.value() > lastStep; });
        return Effect::WrittenStreams;
    }
    if (type == QLatin1String("source-url")) {
        // The part is completed before it is appended here and in the next three branches, so a
        // missing or badly typed member throws without leaving half a part in the message.
        MessagePart part = newPart(type);
        part.extra.insert(QStringLiteral("sourceId"), requireText(chunk, "sourceId"));
        part.extra.insert(QStringLiteral("url"), requireText(chunk, "url"));
        checkOptional(chunk, "title", QJsonValue::String);
        checkProviderMetadata(chunk);
        copyOptional(chunk, part, {"title", "providerMetadata"});
        m_touched = append(std::move(part));
        return Effect::WrittenStreams;
    }
    if (type == QLatin1String("source-document")) {
        MessagePart part = newPart(type);
        part.extra.insert(QStringLiteral("sourceId"), requireText(chunk, "sourceId"));
        part.extra.insert(QStringLiteral("mediaType"), requireText(chunk, "mediaType"));
        // Required here, whereas a source-url may come without a title.
        part.extra.insert(QStringLiteral("title"), requireText(chunk, "title"));
        checkOptional(chunk, "filename", QJsonValue::String);
        checkProviderMetadata(chunk);
        copyOptional(chunk, part, {"filename", "providerMetadata"});
        m_touched = append(std::move(part));
        return Effect::WrittenStreams;
    }
    if (type == QLatin1String("file") || type == QLatin1String("reasoning-file")) {
        MessagePart part = newPart(type);
        part.extra.insert(QStringLiteral("url"), requireText(chunk, "url"));
        part.extra.insert(QStringLiteral("mediaType"), requireText(chunk, "mediaType"));
        checkProviderMetadata(chunk);
        copyOptional(chunk, part, {"providerMetadata"});
        m_touched = append(std::move(part));
        return Effect::WrittenStreams;
    }
    if (type == QLatin1String("custom")) {
        MessagePart part = newPart(type);
        part.extra.insert(QStringLiteral("kind"), requireText(chunk, "kind"));
        checkProviderMetadata(chunk);
        copyOptional(chunk, part, {"providerMetadata"});
        m_touched = append(std::move(part));
        return Effect::WrittenStreams;
    }
    if (type == QLatin1String("abort")) {
        checkOptional(chunk, "reason", QJsonValue::String);
        // Parts still streaming keep that state, since nothing in the message is closed here.
        return Effect::None;
    }
    // A well-formed error chunk ends the turn too: its text becomes the message of the exception.
    if (type == QLatin1String("error"))
        fail(requireText(chunk, "errorText"));
    fail(QStringLiteral("Tipo de trozo desconocido: ") + type);
}

// Text and reasoning have separate tables, so the same id can be open in both at once. A start
// adds a part and stores its index under the id; deltas and the end find the part through it.
StreamFolder::Effect StreamFolder::applyText(const QJsonObject& chunk, const QString& kind, const QString& phase)
{
    const QString id = requireText(chunk, "id");
    checkProviderMetadata(chunk);
    QHash<QString, int>& open = kind == QLatin1String("text") ? m_openText : m_openReasoning;
    if (phase == QLatin1String("start")) {
        MessagePart part = newPart(kind);
        part.state = QStringLiteral("streaming");
        if (kind == QLatin1String("reasoning"))
            part.extra.insert(QStringLiteral("id"), id);
        copyOptional(chunk, part, {"providerMetadata"});
        m_touched = append(std::move(part));
        // Starting an id that is already open points it at the new part, and later deltas go
        // there.
        open.insert(id, m_touched);
        return Effect::WrittenStreams;
    }
    const auto found = open.constFind(id);
    if (found == open.cend())
        fail(QStringLiteral("Trozo %1-%2 para un id que no está abierto: %3").arg(kind, phase, id));
    // Read out before the end phase removes the entry that the iterator points to.
    m_touched = *found;
    // The latest metadata sent for the part is the one it keeps.
    copyOptional(chunk, m_message.parts[m_touched], {"providerMetadata"});
    if (phase == QLatin1String("delta")) {
        m_message.parts[m_touched].text.append(requireText(chunk, "delta"));
    } else {
        // Reached for "end" only, as applyChunk() passes no phase other than start, delta and end.
        // Once removed, the id can be started again as a new part.
        m_message.parts[m_touched].state = QStringLiteral("done");
        open.remove(id);
    }
    return Effect::WrittenStreams;
}

int StreamFolder::findToolPart(const QString& toolCallId, bool currentStepOnly) const
{
    // The newest call of that id; it is in the current step when it comes after the last
    // step-start.
    const auto calls = m_toolParts.constFind(toolCallId);
    if (calls == m_toolParts.cend() || calls->isEmpty())
        return -1;
    const int newest = calls->constLast();
    // With calls of one id at 1 and 5 and the last step-start at 3, the answer is 5 either way;
    // with the step-start at 6, a search of the current step gives -1.
    return currentStepOnly && newest <= m_lastStep ? -1 : newest;
}

// Finds the part that a tool-input-start opened in this step, or makes one when the input arrives
// whole with no start before it. A call of the same id in an earlier step is left alone and a new
// part is added.
int StreamFolder::toolPartFor(const QJsonObject& chunk)
{
    const QString callId = requireText(chunk, "toolCallId");
    const QString name = requireText(chunk, "toolName");
    checkToolOptions(chunk);
    int index = findToolPart(callId, true);
    if (index < 0) {
        index = append(toolPart(chunk, callId, name));
    }
    copyOptional(chunk, m_message.parts[index], {"title", "providerExecuted", "providerMetadata", "toolMetadata"});
    return index;
}

StreamFolder::Effect StreamFolder::applyTool(const QJsonObject& chunk, const QString& type)
{
    if (type == QLatin1String("tool-input-start")) {
        const QString callId = requireText(chunk, "toolCallId");
        const QString name = requireText(chunk, "toolName");
        checkToolOptions(chunk);
        MessagePart part = toolPart(chunk, callId, name);
        part.state = QStringLiteral("input-streaming");
        copyOptional(chunk, part, {"title", "providerExecuted", "providerMetadata", "toolMetadata"});
        m_touched = append(std::move(part));
        // The entry, even with empty text, is what marks the input as open: a delta without it
        // throws. Starting the same id again begins from empty text in a new part.
        m_toolInput.insert(callId, QString());
        return Effect::WrittenStreams;
    }
    if (type == QLatin1String("tool-input-delta")) {
        const QString callId = requireText(chunk, "toolCallId");
        const QString delta = requireText(chunk, "inputTextDelta");
        const auto text = m_toolInput.find(callId);
        const int index = findToolPart(callId);
        if (text == m_toolInput.end() || index < 0)
            fail(QStringLiteral("tool-input-delta sin tool-input-start: ") + callId);
        // Taken out of the part first: a text shared with it would be copied at every delta.
        m_message.parts[index].extra.remove(QStringLiteral("rawInput"));
        text->append(delta);
        m_touched = index;
        // Listing an index once is enough, as message() parses the whole text gathered so far.
        if (!m_staleInputs.contains(index))
            m_staleInputs.append(index);
        return Effect::WrittenStreams;
    }
    if (type == QLatin1String("tool-input-available") || type == QLatin1String("tool-input-error")) {
        // Only presence is required, so an input of null is accepted.
        if (!chunk.contains(QStringLiteral("input")))
            fail(type + QStringLiteral(" sin input"));
        const bool error = type == QLatin1String("tool-input-error");
        // Read before toolPartFor(), which may append a part: a chunk without its error text then
        // fails with nothing added.
        const QString errorText = error ? requireText(chunk, "errorText") : QString();
        m_touched = toolPartFor(chunk);
        MessagePart& part = m_message.parts[m_touched];
        part.input = chunk.value(QStringLiteral("input"));
        part.state = error ? QStringLiteral("output-error") : QStringLiteral("input-available");
        if (error)
            part.extra.insert(QStringLiteral("errorText"), errorText);
        part.extra.remove(QStringLiteral("rawInput"));
        // Without the streamed text, message() cannot overwrite the final input with a parse of
        // it, and a late delta for this call throws.
        m_toolInput.remove(part.toolCallId);
        m_staleInputs.removeOne(m_touched);
        return Effect::WrittenStreams;
    }
    // An answer names the approval and not the call, so the part is found through m_approvals,
    // which a tool-approval-request fills.
    if (type == QLatin1String("tool-approval-response")) {
        const QString approvalId = requireText(chunk, "approvalId");
        const QJsonValue approved = chunk.value(QStringLiteral("approved"));
        if (!approved.isBool())
            fail(QStringLiteral("tool-approval-response sin approved"));
        checkOptional(chunk, "reason", QJsonValue::String);
        checkOptional(chunk, "providerExecuted", QJsonValue::Bool);
        checkProviderMetadata(chunk);
        const auto asked = m_approvals.constFind(approvalId);
        // A part asked again under another id no longer answers to this one.
        if (asked != m_approvals.cend()
            && m_message.parts.at(*asked).extra.value(QStringLiteral("approval")).toObject().value(QStringLiteral("id"))
                   == approvalId) {
            const int i = *asked;
            MessagePart& part = m_message.parts[i];
            // Built anew instead of added to, so members of the request such as isAutomatic are
            // not carried into the answered approval.
            QJsonObject decided{{QStringLiteral("id"), approvalId}, {QStringLiteral("approved"), approved}};
            if (chunk.contains(QStringLiteral("reason")))
                decided.insert(QStringLiteral("reason"), chunk.value(QStringLiteral("reason")));
            part.extra.insert(QStringLiteral("approval"), decided);
            part.state = QStringLiteral("approval-responded");
            m_touched = int(i);
            return Effect::WrittenStreams;
        }
        fail(QStringLiteral("Aprobación desconocida: ") + approvalId);
    }

    // The chunks that name an existing call.
    const bool known = type == QLatin1String("tool-approval-request") || type == QLatin1String("tool-output-available")
                       || type == QLatin1String("tool-output-error") || type == QLatin1String("tool-output-denied");
    if (!known)
        fail(QStringLiteral("Tipo de trozo desconocido: ") + type);
    // Everything the chunk must hold is checked before the part is looked up and changed, so a bad
    // chunk leaves the part untouched.
    const QString callId = requireText(chunk, "toolCallId");
    QString approvalId;
    QString errorText;
    if (type == QLatin1String("tool-approval-request")) {
        approvalId = requireText(chunk, "approvalId");
        checkOptional(chunk, "isAutomatic", QJsonValue::Bool);
        checkOptional(chunk, "signature", QJsonValue::String);
    } else if (type == QLatin1String("tool-output-error")) {
        errorText = requireText(chunk, "errorText");
        checkToolOptions(chunk);
    } else if (type == QLatin1String("tool-output-available")) {
        if (!chunk.contains(QStringLiteral("output")))
            fail(QStringLiteral("tool-output-available sin output"));
        checkToolOptions(chunk);
    }
    // Searches all steps, unlike toolPartFor(), so an output may arrive in a later step than its
    // call. With a repeated id, the newest call gets it.
    const int index = findToolPart(callId);
    if (index < 0)
        fail(QStringLiteral("Llamada de herramienta desconocida: ") + callId);
    MessagePart& part = m_message.parts[index];
    m_touched = index;
    if (type == QLatin1String("tool-approval-request")) {
        QJsonObject approval{{QStringLiteral("id"), approvalId}};
        if (chunk.contains(QStringLiteral("isAutomatic")))
            approval.insert(QStringLiteral("isAutomatic"), chunk.value(QStringLiteral("isAutomatic")));
        part.extra.insert(QStringLiteral("approval"), approval);
        part.state = QStringLiteral("approval-requested");
        // A second request for the same call adds its own entry with the same index; the older id
        // then fails the comparison made when an answer comes.
        m_approvals.insert(approvalId, index);
    } else if (type == QLatin1String("tool-output-available")) {
        part.output = chunk.value(QStringLiteral("output"));
        part.state = QStringLiteral("output-available");
        // A final output after preliminary ones is final: no "preliminary" is left behind.
        part.extra.remove(QStringLiteral("preliminary"));
        // Copied after the removal, so an output that is itself preliminary carries the flag.
        copyOptional(chunk, part, {"providerExecuted", "preliminary", "providerMetadata", "toolMetadata"});
    } else if (type == QLatin1String("tool-output-error")) {
        part.extra.insert(QStringLiteral("errorText"), errorText);
        part.state = QStringLiteral("output-error");
        copyOptional(chunk, part, {"providerExecuted", "providerMetadata", "toolMetadata"});
    } else {
        part.state = QStringLiteral("output-denied");
    }
    return Effect::WrittenStreams;
}

StreamFolder::Effect StreamFolder::applyData(const QJsonObject& chunk, const QString& type)
{
    checkOptional(chunk, "id", QJsonValue::String);
    checkOptional(chunk, "transient", QJsonValue::Bool);
    if (!chunk.contains(QStringLiteral("data")))
        fail(type + QStringLiteral(" sin data"));
    // A transient chunk is checked like the others but leaves no trace in the message.
    if (chunk.value(QStringLiteral("transient")).toBool())
        return Effect::None;
    const QJsonValue id = chunk.value(QStringLiteral("id"));
    // Found by type and id at once: a scan of every part per chunk grows with the square.
    const QString key = id.isString() ? type + QLatin1Char('\n') + id.toString() : QString();
    // The line feed keeps type and id apart in the key: "data-a" with id "b1" and "data-ab" with
    // id "1" would otherwise both read "data-ab1".
    if (id.isString()) {
        const auto found = m_dataParts.constFind(key);
        if (found != m_dataParts.cend()) {
            // A repeated type and id replaces the data only; the part keeps its place in the
            // message.
            m_message.parts[*found].extra.insert(QStringLiteral("data"), chunk.value(QStringLiteral("data")));
            m_touched = *found;
            return Effect::WrittenStreams;
        }
    }
    MessagePart part = newPart(type);
    if (id.isString())
        part.extra.insert(QStringLiteral("id"), id);
    part.extra.insert(QStringLiteral("data"), chunk.value(QStringLiteral("data")));
    m_touched = append(std::move(part));
    // A part without an id is never registered, so each such chunk adds another part.
    if (id.isString())
        m_dataParts.insert(key, m_touched);
    return Effect::WrittenStreams;
}

// Reads JSON that may stop at any point. The text {"q": "ho is closed to {"q": "ho"} and reads at
// once. For {"a":1,"b the closed form is not valid, so the text is cut back to {"a":1, and then
// loses its comma, which gives an object with a alone.
QJsonValue StreamFolder::lenientJson(const QString& text)
{
    // Close what is open (a string, then objects and arrays); when that does not read, drop the last
    // unfinished member or element and try again.
    QString candidate = text;
    // Each retry works on a shorter text, and the limit bounds the cost for input that never
    // reads; trimming a comma or a key counts as a try too.
    for (int attempt = 0; attempt < 64; ++attempt) {
        while (!candidate.isEmpty() && candidate.back().isSpace())
            candidate.chop(1);
        if (candidate.isEmpty())
            break;
        if (candidate.endsWith(QLatin1Char(','))) {
            candidate.chop(1);
            continue;
        }
        if (candidate.endsWith(QLatin1Char(':'))) {
            // A key without its value goes with it.
            candidate.chop(1);
            while (!candidate.isEmpty() && candidate.back().isSpace())
                candidate.chop(1);
            // The search starts before the key's closing quote and so finds its opening one:
            // {"a":1,"b": becomes {"a":1, and the next round removes the comma.
            const qsizetype open = candidate.lastIndexOf(QLatin1Char('"'), candidate.size() - 2);
            candidate = open < 0 ? QString() : candidate.left(open);
            continue;
        }
        // The closing brackets still owed, innermost first: {"a":[1 needs ]} in that order, hence
        // the prepending. Brackets inside strings do not count, which is why strings and escapes
        // are followed.
        QString closers;
        bool inString = false;
        bool escaped = false;
        for (const QChar c : std::as_const(candidate)) {
            if (inString) {
                if (escaped)
                    escaped = false;
                else if (c == QLatin1Char('\\'))
                    escaped = true;
                else if (c == QLatin1Char('"'))
                    inString = false;
                continue;
            }
            if (c == QLatin1Char('"'))
                inString = true;
            else if (c == QLatin1Char('{'))
                closers.prepend(QLatin1Char('}'));
            else if (c == QLatin1Char('['))
                closers.prepend(QLatin1Char(']'));
            else if ((c == QLatin1Char('}') || c == QLatin1Char(']')) && !closers.isEmpty())
                closers.remove(0, 1);
        }
        QString closed = candidate;
        if (inString) {
            // A backslash at the very end would escape the quote added next and leave the string
            // open.
            if (escaped)
                closed.chop(1);
            closed.append(QLatin1Char('"'));
        }
        closed.append(closers);
        QJsonParseError error{};
        // The added brackets let a lone string or number be read as the one element of an array.
        // The size test turns down an empty list and several values side by side, such as 1,2.
        const QJsonDocument document =
            QJsonDocument::fromJson((QStringLiteral("[") + closed + QStringLiteral("]")).toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.array().size() == 1)
            return document.array().first();
        qsizetype cut = -1;
        // Finds the last place where a member or element could begin. Starting before the last
        // character means the cut always drops something; the separator itself is kept, so the
        // next round removes a comma, or a colon along with its key.
        for (const QChar separator : {QLatin1Char(','), QLatin1Char(':'), QLatin1Char('{'), QLatin1Char('[')})
            cut = std::max(cut, candidate.lastIndexOf(separator, candidate.size() - 2));
        if (cut < 0)
            break;
        candidate = candidate.left(cut + 1);
    }
    // No value at all, as for empty text; toJson() then leaves the input out.
    return QJsonValue(QJsonValue::Undefined);
}

// Turns a message into its JSON form. Each object starts from the part's extra members, and the
// named fields are written over them, so a field wins over an extra member of the same name.
QJsonObject StreamFolder::toJson(const UiMessage& message)
{
    QJsonArray parts;
    for (const MessagePart& part : message.parts) {
        QJsonObject object = part.extra;
        object.insert(QStringLiteral("type"), part.type);
        const bool tool = part.type.startsWith(QLatin1String("tool-")) || part.type == QLatin1String("dynamic-tool");
        // Written even when the text is empty, unlike the state, which is left out then.
        if (part.type == QLatin1String("text") || part.type == QLatin1String("reasoning"))
            object.insert(QStringLiteral("text"), part.text);
        if (!part.state.isEmpty())
            object.insert(QStringLiteral("state"), part.state);
        if (tool) {
            object.insert(QStringLiteral("toolCallId"), part.toolCallId);
            if (!part.input.isUndefined())
                object.insert(QStringLiteral("input"), part.input);
            if (!part.output.isUndefined())
                object.insert(QStringLiteral("output"), part.output);
        }
        parts.append(object);
    }
    QJsonObject json{
        {QStringLiteral("id"), message.id}, {QStringLiteral("role"), message.role}, {QStringLiteral("parts"), parts}};
    // Taken from the raw metadata and not from the typed fields, so members that have no typed
    // field are kept.
    if (!message.metadataJson.isUndefined())
        json.insert(QStringLiteral("metadata"), message.metadataJson);
    return json;
}

} // namespace tolvin
