#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

class QSqlQuery;

namespace tolvin::devserver {

class Database;

// What the demo agent says in one turn: its reasoning, at most one tool call, then its text.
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

// What a script is chosen and written from.
struct ScriptContext {
    Database& db;
    QString lower; // the user's words, in lower case
    QString school;
    QString cdn; // the image CDN's base, for generated media
    Channel channel;
};

struct ScriptedAnswer {
    Script script;
    QString domain;        // the area it belongs to, which the general channel hands to a teammate
    bool proposes = false; // a billing step the school may keep for approval; its text holds a %1
};

// The first scripted answer whose words the message holds, or the channel's own greeting or offer.
[[nodiscard]] ScriptedAnswer scriptedAnswer(const ScriptContext& context);

// One week's attendance report in Markdown: a heading, a table, lists, code and a link.
[[nodiscard]] QString weeklyReport(int index);
// Weekly reports one after another until the text holds at least `minimumChars` characters.
[[nodiscard]] QString longReport(int minimumChars);

// A teammate read as id, name, role, description, colour (the first five columns).
[[nodiscard]] Channel channelFrom(const QSqlQuery& row);
// The teammate that looks after `domain`, if the school has one at work.
[[nodiscard]] std::optional<Channel> teammateFor(Database& db, const QString& school, const QString& domain);

} // namespace tolvin::devserver
