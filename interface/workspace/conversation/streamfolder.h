#pragma once

#include "error.h"
#include "records.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvin {

// A turn that cannot go on: a malformed or unknown chunk, an unknown id, or an "error" chunk.
class TurnFailure : public Error
{
public:
    using Error::Error;
};

// Builds the assistant message of one turn from the chunks of its answer stream, in arrival order.
// Each chunk touches only its own part: a text delta appends to that part's text and nothing is
// copied. Throws TurnFailure for a chunk that fails the turn.
class StreamFolder
{
public:
    // What applying a chunk asks of the message list.
    enum class Effect {
        None,          // nothing to show
        Changed,       // the message changed; the next write shows it
        Written,       // write the message, status unchanged ("start")
        WrittenStreams // write the message; the status becomes "streaming"
    };

    explicit StreamFolder(QString messageId);

    // One event's data: a JSON object, or "[DONE]" (skipped).
    Effect apply(QStringView data);
    Effect applyChunk(const QJsonObject& chunk);

    // The message so far. Tool inputs are parsed again only here, once for any number of deltas
    // read since the last call: parsing at every delta would cost the square of the input's size.
    [[nodiscard]] const UiMessage& message() const;
    // The part the last chunk touched, or -1 when it touched the message as a whole.
    [[nodiscard]] int touchedPart() const { return m_touched; }

    // Members merged one by one; nested plain objects merged the same way; anything else replaces.
    // `old` is changed in place when nothing else shares it.
    [[nodiscard]] static QJsonValue mergeMetadata(QJsonValue old, const QJsonValue& incoming);
    // Incomplete JSON read as far as it goes ('{"a": "he' → {"a": "he"}); undefined when nothing is
    // readable.
    [[nodiscard]] static QJsonValue lenientJson(const QString& text);
    // The message as JSON: id, role, parts, metadata.
    [[nodiscard]] static QJsonObject toJson(const UiMessage& message);
    // A random 16-character id of 0–9, A–Z, a–z.
    [[nodiscard]] static QString newMessageId();

private:
    Effect applyText(const QJsonObject& chunk, const QString& kind, const QString& phase);
    Effect applyTool(const QJsonObject& chunk, const QString& type);
    Effect applyData(const QJsonObject& chunk, const QString& type);
    void setMetadata(const QJsonValue& incoming);
    // After the last step-start first (newest first), then anywhere unless told otherwise.
    [[nodiscard]] int findToolPart(const QString& toolCallId, bool currentStepOnly = false) const;
    int toolPartFor(const QJsonObject& chunk);
    int append(MessagePart part);

    // Mutable for the inputs brought up to date on reading.
    mutable UiMessage m_message;
    QHash<QString, int> m_openText;      // text-start id → part
    QHash<QString, int> m_openReasoning; // reasoning-start id → part
    QHash<QString, QString> m_toolInput; // tool call id → its input text so far
    QHash<QString, int> m_dataParts;     // data part type and id → part
    // Tool parts whose input text grew since the message was last read.
    mutable QList<int> m_staleInputs;
    // Every tool part's index by its call id, oldest first, and the last step-start part: a call
    // is found without a walk over the parts, so that many calls cost in proportion to their number.
    QHash<QString, QList<int>> m_toolParts;
    qsizetype m_lastStep = -1;
    QHash<QString, int> m_approvals; // approval id → part
    int m_touched = -1;
};

} // namespace tolvin
