/*
 * Serves live row changes over WebSocket: a client joins topics with a list of table bindings, and
 * changes announced by the ChangeFeed go to the channels whose bindings match. Client messages run
 * from accept to receive, which hands them to join or updateToken or handles a leave; deliver
 * works the other way, from the feed to send. The shared state is m_connections, keyed by socket:
 * a connection holds its channels by topic, a channel its caller, bindings and expiry timer. A
 * channel ends when it is left, replaced by a new join, closed over its token, or its socket
 * disconnects.
 */
#include "realtimeservice.h"

#include "authservice.h"
#include "database.h"
#include "httpserver.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <limits>

namespace tolvin::devserver {

namespace {

// 9 is the length of `realtime:`, so `realtime:rooms` gives `rooms`; other topics come back
// unchanged. The short name goes into system messages, while the channel map is keyed by the full
// topic.
QString channelName(const QString& topic)
{
    return topic.startsWith(QLatin1String("realtime:")) ? topic.mid(9) : topic;
}

// A row value as text, the way a filter operand is written.
QString filterText(const QJsonValue& value)
{
    // Makes a JSON true comparable with the operand of `done=eq.true`; toString() would give an
    // empty string for it.
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

} // namespace

// The server is a child of this object and `this` is the context of both connections, so all of
// them end with the service.
RealtimeService::RealtimeService(Database& db, AuthService& auth, ChangeFeed& feed, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_auth(auth)
    , m_server(new QWebSocketServer(QStringLiteral("tolvin-devserver"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        // Takes all the queued sockets, so none is left waiting when several are pending.
        while (QWebSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
    connect(&feed, &ChangeFeed::changed, this, &RealtimeService::deliver);
}

RealtimeService::~RealtimeService() = default;

// Judges the key while the request is still plain HTTP, so that a refusal can be a 401 with a JSON
// body. The header wins over the `apikey` query parameter. `refusal` is written just when the
// result is false, and must then point to a response.
bool RealtimeService::acceptUpgrade(const HttpRequest& request, HttpResponse* refusal) const
{
    QByteArray key = request.header("x-api-key");
    if (key.isEmpty())
        key = QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItemValue(QStringLiteral("apikey")).toUtf8();
    if (key.isEmpty()) {
        *refusal = HttpResponse::json(401, R"({"message":"API key is missing"})");
        return false;
    }
    Jwt::Failure failure = Jwt::Failure::None;
    // The caller found here is dropped: the check decides about the connection, and join()
    // resolves a token again for the channel it creates.
    if (!m_auth.callerFromToken(key, &failure)) {
        *refusal = HttpResponse::json(401, failure == Jwt::Failure::Expired
                                               ? QByteArray(R"({"message":"Token has expired"})")
                                               : QByteArray(R"({"message":"The token provided is not a valid JWT"})"));
        return false;
    }
    return true;
}

// Sets up the state of a new socket and enters it in m_connections before attaching the handlers,
// as both of them reach the connection through that map.
void RealtimeService::accept(QWebSocket* socket)
{
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    const QUrlQuery query(socket->requestUrl());
    // Fixes the frame format for the life of the connection: `vsn=2.0.0` means five-element
    // arrays, another value or none means objects. send() and receive() both go by this flag.
    connection->arrays = query.queryItemValue(QStringLiteral("vsn")) == QLatin1String("2.0.0");
    // Kept as the token for joins that bring no access_token of their own.
    connection->apiKey = query.queryItemValue(QStringLiteral("apikey")).toUtf8();
    // Closes the socket once no text message has come in for kIdleTimeoutMs. Outgoing messages do
    // not restart the timer, so a client that merely listens has to send heartbeats. As a child of
    // the socket, the timer cannot outlive the pointer its handler captures.
    connection->idle = new QTimer(socket);
    connection->idle->setSingleShot(true);
    connection->idle->setInterval(kIdleTimeoutMs);
    connect(connection->idle, &QTimer::timeout, socket, [socket] { socket->close(); });
    connection->idle->start();
    m_connections.insert(socket, connection);

    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        // value() copies the shared pointer, which keeps the Connection alive until receive() is
        // done even if it leaves the map meanwhile.
        if (const auto connection = m_connections.value(socket)) {
            connection->idle->start();
            receive(*connection, text);
        }
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        // With the entry gone, later lookups by this socket find nothing. The socket is the sender
        // of this signal, so it is deleted later and not at once; the idle and expiry timers are
        // its children and go with it.
        m_connections.remove(socket);
        socket->deleteLater();
    });
}

// An array frame is join reference, ref, topic, event, payload, the order receive() reads. An
// object frame has no join reference, which leaves `ref` and `topic` to tie a reply to its
// request.
void RealtimeService::send(Connection& connection, const QJsonValue& joinRef, const QJsonValue& ref,
                           const QString& topic, const QString& event, const QJsonObject& payload)
{
    QByteArray frame;
    if (connection.arrays) {
        frame = QJsonDocument(QJsonArray{joinRef, ref, topic, event, payload}).toJson(QJsonDocument::Compact);
    } else {
        QJsonObject message{{QStringLiteral("topic"), topic},
                            {QStringLiteral("event"), event},
                            {QStringLiteral("payload"), payload},
                            {QStringLiteral("ref"), ref}};
        frame = QJsonDocument(message).toJson(QJsonDocument::Compact);
    }
    connection.socket->sendTextMessage(QString::fromUtf8(frame));
}

// Text that is not JSON, an array frame without exactly five elements and an event none of the
// branches knows are dropped without an answer.
void RealtimeService::receive(Connection& connection, const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QJsonValue joinRef;
    QJsonValue ref;
    QString topic;
    QString event;
    QJsonObject payload;
    if (connection.arrays) {
        const QJsonArray frame = doc.array();
        if (frame.size() != 5)
            return;
        joinRef = frame.at(0);
        ref = frame.at(1);
        topic = frame.at(2).toString();
        event = frame.at(3).toString();
        payload = frame.at(4).toObject();
    } else {
        const QJsonObject frame = doc.object();
        joinRef = frame.value(QStringLiteral("join_ref"));
        ref = frame.value(QStringLiteral("ref"));
        topic = frame.value(QStringLiteral("topic")).toString();
        event = frame.value(QStringLiteral("event")).toString();
        payload = frame.value(QStringLiteral("payload")).toObject();
    }
    if (joinRef.isUndefined())
        joinRef = QJsonValue::Null;
    // An undefined value would make QJsonObject leave the `ref` key out of the reply; null keeps
    // it there.
    if (ref.isUndefined())
        ref = QJsonValue::Null;

    const QJsonObject ok{{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("response"), QJsonObject()}};
    if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
        send(connection, QJsonValue::Null, ref, topic, QStringLiteral("phx_reply"), ok);
    } else if (event == QLatin1String("phx_join")) {
        join(connection, joinRef, ref, topic, payload);
    } else if (event == QLatin1String("access_token")) {
        updateToken(connection, topic, payload);
    } else if (event == QLatin1String("phx_leave")) {
        // The timer has to go with the channel: its handler finds channels by topic and would
        // otherwise close a later join of the same one. Leaving a topic that was not joined is
        // answered with ok as well.
        if (const auto channel = connection.channels.take(topic))
            delete channel->expiry;
        send(connection, joinRef, ref, topic, QStringLiteral("phx_reply"), ok);
    }
}

// Checks everything first and changes the connection afterwards. A join refused for its token or
// for a single bad binding therefore leaves an earlier channel on the topic in place. A join
// without bindings is accepted and gets an empty list back.
void RealtimeService::join(Connection& connection, const QJsonValue& joinRef, const QJsonValue& ref,
                           const QString& topic, const QJsonObject& payload)
{
    auto refuse = [&](const QString& reason) {
        send(connection, joinRef, ref, topic, QStringLiteral("phx_reply"),
             {{QStringLiteral("status"), QStringLiteral("error")},
              {QStringLiteral("response"), QJsonObject{{QStringLiteral("reason"), reason}}}});
    };
    // A token in the payload decides alone: if it does not hold, the join is refused without
    // falling back to the connection's key.
    const QByteArray token = payload.contains(QStringLiteral("access_token"))
                                 ? payload.value(QStringLiteral("access_token")).toString().toUtf8()
                                 : connection.apiKey;
    Jwt::Failure failure = Jwt::Failure::None;
    const std::optional<Caller> caller = m_auth.callerFromToken(token, &failure);
    if (!caller) {
        refuse(failure == Jwt::Failure::Expired
                   ? QStringLiteral("InvalidJWTToken: Token has expired")
                   : QStringLiteral("InvalidJWTToken: The token provided is not a valid JWT"));
        return;
    }

    auto channel = std::make_shared<Channel>();
    channel->topic = topic;
    channel->joinRef = joinRef.toString();
    channel->caller = *caller;
    QJsonArray replies;
    const QJsonArray configs =
        payload.value(QStringLiteral("config")).toObject().value(QStringLiteral("postgres_changes")).toArray();
    for (const QJsonValue& value : configs) {
        const QJsonObject config = value.toObject();
        Binding binding;
        // Upper case is what deliver() compares with, so `insert` is accepted as `INSERT`; the
        // config echoed in the reply keeps the client's spelling.
        binding.event = config.value(QStringLiteral("event")).toString().toUpper();
        binding.table = config.value(QStringLiteral("table")).toString();
        const QString schema = config.value(QStringLiteral("schema")).toString();
        const QString filter = config.value(QStringLiteral("filter")).toString();
        // The table has to be known before the filter is looked at, because that check
        // dereferences it without a test.
        if (schema != QLatin1String("public") || !m_db.schema().table(binding.table)
            || !QStringList{QStringLiteral("*"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                            QStringLiteral("DELETE")}
                    .contains(binding.event)) {
            refuse(QStringLiteral("Unable to subscribe to changes with given parameters. Please check Realtime is "
                                  "enabled for the given connect parameters: [event: %1, schema: %2, table: %3, "
                                  "filters: %4]")
                       .arg(binding.event, schema, binding.table, filter));
            return;
        }
        if (!filter.isEmpty()) {
            // Equality is the one operator served here. In `user_id=eq.42` the '=' is at 7, so the
            // column is `user_id` and mid(11) gives `42`. A missing '=' gives -1 and an empty
            // column 0, and both are refused.
            const qsizetype eq = filter.indexOf(QLatin1Char('='));
            const QString column = filter.left(eq);
            if (eq <= 0 || !filter.mid(eq + 1).startsWith(QLatin1String("eq."))
                || !m_db.schema().table(binding.table)->column(column)) {
                refuse(QStringLiteral("Error parsing `filter` params: %1").arg(filter));
                return;
            }
            binding.filterColumn = column;
            binding.filterValue = filter.mid(eq + 4);
        }
        // Ties later changes to this binding: the client learns the id from the config echoed in
        // the reply and finds it again in the `ids` of a change. The range is 0 to 134217727.
        binding.id = qint64(QRandomGenerator::global()->bounded(1u << 27));
        binding.reply = config;
        binding.reply.insert(QStringLiteral("id"), binding.id);
        replies.append(binding.reply);
        channel->bindings.append(binding);
    }

    // The old timer must be gone before the new channel takes over the topic: it looks its channel
    // up by topic and would close the new one when the old token runs out.
    if (const auto previous = connection.channels.take(topic))
        delete previous->expiry;
    connection.channels.insert(topic, channel);
    armExpiry(connection, *channel);
    send(connection, joinRef, ref, topic, QStringLiteral("phx_reply"),
         {{QStringLiteral("status"), QStringLiteral("ok")},
          {QStringLiteral("response"), QJsonObject{{QStringLiteral("postgres_changes"), replies}}}});
    // Answers no request of its own, hence the null ref; the reply to the join, with the binding
    // ids, goes out before it.
    send(connection, joinRef, QJsonValue::Null, topic, QStringLiteral("system"),
         {{QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL")},
          {QStringLiteral("status"), QStringLiteral("ok")},
          {QStringLiteral("extension"), QStringLiteral("postgres_changes")},
          {QStringLiteral("channel"), channelName(topic)}});
}

// Replaces whatever timer the channel has, so it can be called again after a token change; the
// caller must be set beforehand. expiresAt counts seconds, and 0 or less leaves the channel
// without a timer.
void RealtimeService::armExpiry(Connection& connection, Channel& channel)
{
    delete channel.expiry;
    channel.expiry = nullptr;
    if (channel.caller.expiresAt <= 0)
        return;
    const qint64 remainingMs = channel.caller.expiresAt * 1000 - QDateTime::currentMSecsSinceEpoch();
    channel.expiry = new QTimer(connection.socket);
    channel.expiry->setSingleShot(true);
    // A coarse timer may fire a little early, while the token still holds for another join.
    channel.expiry->setTimerType(Qt::PreciseTimer);
    // The handler keeps copies of the socket pointer and the topic and looks the channel up when
    // it fires, since the maps may have changed by then.
    const QString topic = channel.topic;
    QWebSocket* socket = connection.socket;
    connect(channel.expiry, &QTimer::timeout, this, [this, socket, topic] {
        if (const auto connection = m_connections.value(socket))
            closeChannel(*connection, topic, QStringLiteral("Token has expired 0 seconds ago"));
    });
    // A token already past its end gives a negative remainder, which becomes 0 and fires on the
    // next pass of the event loop. The upper bound keeps the cast to int in range.
    channel.expiry->start(int(std::clamp<qint64>(remainingMs, 0, std::numeric_limits<int>::max())));
}

// Swaps the caller of a joined channel and keeps its bindings, so the next change is checked
// against the new token's rights. Success gets no reply. A token that does not hold closes the
// channel, even if the former one had time left, and a topic that is not joined is ignored.
void RealtimeService::updateToken(Connection& connection, const QString& topic, const QJsonObject& payload)
{
    const auto channel = connection.channels.value(topic);
    if (!channel)
        return;
    Jwt::Failure failure = Jwt::Failure::None;
    const std::optional<Caller> caller =
        m_auth.callerFromToken(payload.value(QStringLiteral("access_token")).toString().toUtf8(), &failure);
    if (!caller) {
        closeChannel(connection, topic,
                     failure == Jwt::Failure::Expired ? QStringLiteral("Token has expired 0 seconds ago")
                                                      : QStringLiteral("The token provided is not a valid JWT"));
        return;
    }
    channel->caller = *caller;
    armExpiry(connection, *channel);
}

// Ends a channel from the server's side with a system message giving the reason, then `phx_close`.
// The channel leaves the map first, so a second call for the topic finds nothing and sends
// nothing.
void RealtimeService::closeChannel(Connection& connection, const QString& topic, const QString& reason)
{
    const auto channel = connection.channels.take(topic);
    if (!channel)
        return;
    // This may run inside the timer's own timeout handler, where deleting the sender at once could
    // leave Qt working on a dead object. join() and the leave branch do not run from that handler
    // and delete directly.
    if (channel->expiry)
        channel->expiry->deleteLater();
    channel->expiry = nullptr;
    send(connection, channel->joinRef, QJsonValue::Null, topic, QStringLiteral("system"),
         {{QStringLiteral("message"), reason},
          {QStringLiteral("status"), QStringLiteral("error")},
          {QStringLiteral("extension"), QStringLiteral("system")},
          {QStringLiteral("channel"), channelName(topic)}});
    // The join reference fills `ref` as well, which is how it reaches clients on object frames.
    send(connection, channel->joinRef, channel->joinRef, topic, QStringLiteral("phx_close"), {});
}

// Builds the change data once, then offers it to the channels of all connections. A channel gets
// at most one message per change, with the ids of its matching bindings: given bindings for `*`
// and `INSERT` on a table, an insert is sent once with two ids.
void RealtimeService::deliver(const RowChange& change)
{
    const Table* table = m_db.schema().table(change.table);
    if (!table)
        return;
    QJsonArray columns;
    for (const Column& column : table->columns)
        columns.append(QJsonObject{{QStringLiteral("name"), column.name},
                                   {QStringLiteral("type"), Schema::postgresType(column.type)}});
    QJsonObject data{{QStringLiteral("schema"), QStringLiteral("public")},
                     {QStringLiteral("table"), change.table},
                     {QStringLiteral("commit_timestamp"), change.commitTimestamp},
                     {QStringLiteral("type"), change.type},
                     {QStringLiteral("columns"), columns},
                     {QStringLiteral("errors"), QJsonValue::Null}};
    // An INSERT carries `record`, a DELETE `old_record`, and an UPDATE both.
    if (change.type != QLatin1String("DELETE"))
        data.insert(QStringLiteral("record"), change.record);
    if (change.type != QLatin1String("INSERT")) {
        // Without full replica identity the old row carries its key only.
        data.insert(QStringLiteral("old_record"),
                    QJsonObject{{table->primaryKey, change.oldRecord.value(table->primaryKey)}});
    }
    const bool isDelete = change.type == QLatin1String("DELETE");

    for (const auto& connection : std::as_const(m_connections)) {
        for (const auto& channel : std::as_const(connection->channels)) {
            QJsonArray ids;
            // Stays empty until a binding needs the answer. The caller belongs to the channel, so
            // one canRead call serves all its bindings for this change.
            std::optional<bool> readable;
            for (const Binding& binding : std::as_const(channel->bindings)) {
                if (binding.table != change.table
                    || (binding.event != QLatin1String("*") && binding.event != change.type))
                    continue;
                // Both tests below read change.record, so a delete skips them: it goes to the
                // bindings whose table and event fit, and the old row it carries is reduced to the
                // key.
                if (!isDelete) {
                    if (!binding.filterColumn.isEmpty()
                        && filterText(change.record.value(binding.filterColumn)) != binding.filterValue)
                        continue;
                    // Asked after the filter, so a row the filter drops costs no canRead call.
                    if (!readable)
                        readable = m_db.canRead(*table, change.record, channel->caller);
                    if (!*readable)
                        continue;
                }
                ids.append(binding.id);
            }
            // A channel without a matching binding hears nothing. Both references are null because
            // no client message is being answered.
            if (!ids.isEmpty())
                send(*connection, QJsonValue::Null, QJsonValue::Null, channel->topic,
                     QStringLiteral("postgres_changes"),
                     {{QStringLiteral("ids"), ids}, {QStringLiteral("data"), data}});
        }
    }
}

} // namespace tolvin::devserver
