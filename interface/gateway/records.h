#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace tolvin {

// The backend's rows as the interface works with them. Nullable columns are optionals.

struct Teammate {
    QString id;
    QString name;
    std::optional<QString> emoji;
    std::optional<QString> role;
    std::optional<QString> color;
    std::optional<QString> description;
    std::optional<int> pinOrder;
    bool directChannel = false;

    friend bool operator==(const Teammate&, const Teammate&) = default;
};

struct ThreadSummary {
    QString conversationId;
    std::optional<QString> teammateId;
    std::optional<QString> title;
    std::optional<QString> lastMessage;
    QString updatedAt;
};

struct MessagePart {
    QString type; // "text", "reasoning", "tool-<name>", "dynamic-tool", "file", "step-start", "data-<name>" …
    QString text;
    QString toolCallId;
    QString state;
    QJsonValue input = QJsonValue(QJsonValue::Undefined);
    QJsonValue output = QJsonValue(QJsonValue::Undefined);
    // The kind's other members as they are sent: errorText, title, approval, url, mediaType, data …
    QJsonObject extra;
};

struct MessageDelegate {
    QString id;
    QString name;
    std::optional<QString> color;
    bool result = false;
};

struct MessageMetadata {
    std::optional<QString> conversationId;
    std::optional<QString> dbMessageId;
    std::optional<QString> createdAt;
    std::optional<int> feedback;
    std::optional<MessageDelegate> delegate;
};

struct UiMessage {
    QString id;
    QString role; // "user" or "assistant"
    QList<MessagePart> parts;
    MessageMetadata metadata;
    // The metadata object as received; undefined while the message has none.
    QJsonValue metadataJson = QJsonValue(QJsonValue::Undefined);
};

struct AgentRun {
    QString id;
    QString conversationId;
    std::optional<QString> teammateId;
    QString status;
    QString partialText;
    QJsonArray steps;
    std::optional<QString> assistantMessageId;
    QString updatedAt;
    std::optional<QString> seenAt;

    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] static AgentRun fromRow(const QJsonObject& row);
};

struct Routine {
    QString id;
    std::optional<QString> teammateId;
    QString name;
    QString instruction;
    QString scheduleKind;
    std::optional<QString> atTime;
    std::optional<int> weekday;
    QString timezone;
    std::optional<int> everyMinutes;
    std::optional<QString> windowStart;
    std::optional<QString> windowEnd;
    std::optional<int> monthDay;
    bool isActive = true;
    std::optional<QString> nextRunAt;
    std::optional<QString> lastRunAt;
    std::optional<QString> lastStatus;

    [[nodiscard]] static Routine fromRow(const QJsonObject& row);
};

struct AgentAction {
    QString id;
    QString title;
    QString domain;
    std::optional<QString> risk;
    std::optional<QString> conversationId;
    QString createdAt;
};

struct CreditBalance {
    double balance = 0;
    double used = 0;
};

struct SetupCounts {
    qint64 students = 0;
    qint64 teachers = 0;
    qint64 schedules = 0;
    qint64 collections = 0;
};

struct SchoolRef {
    std::optional<QString> schoolId;
    std::optional<QString> schoolName;
};

struct RoutineRunEntry {
    QString at;
    QString content;
};

struct MessageHit {
    QString id;
    QString conversationId;
    QString role;
    QString content;
    QString createdAt;
    std::optional<QString> teammateId;
};

struct RoutineHit {
    QString id;
    QString name;
    QString instruction;
    std::optional<QString> teammateId;
    bool isActive = true;
    std::optional<QString> nextRunAt;
};

struct ActionHit {
    QString id;
    QString title;
    QString status;
    QString domain;
    std::optional<QString> conversationId;
    QString createdAt;
    std::optional<QString> teammateId;
};

// Helpers shared by the row mappings.
[[nodiscard]] std::optional<QString> optionalText(const QJsonValue& value);
[[nodiscard]] std::optional<int> optionalInt(const QJsonValue& value);

// The key of the general channel (the coordinator's), which has no teammate of its own: runs and
// threads without a teammate belong to it.
inline const QString kGeneralChannel = QStringLiteral("general");
// The name of the general channel's agent, the coordinator.
inline const QString kGeneralName = QStringLiteral("Zazur Avede");

// A ready-made question offered under an empty conversation.
struct Suggestion {
    QString label;
    QString prompt;
    friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

// An entry of the composer's @-list: an agent or a connector.
struct Mentionable {
    QString kind; // "agent" or "connector"
    QString name;
    QString color;         // hex shown on the entry
    QString blob;          // the agent's palette colour name, for its avatar
    QString id;            // agents only
    QString hint;          // connectors only
    bool available = true; // connectors: false for those still to come
};

// A file sent with a turn: its name without folders, its media type and its contents.
struct Attachment {
    QString fileName;
    QString mediaType;
    QByteArray bytes;
};

} // namespace tolvin
