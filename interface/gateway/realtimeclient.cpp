/*
 * Multiplexes table-change subscriptions over one WebSocket that speaks Phoenix channel frames.
 * subscribe() records a channel and either joins it or opens the socket, and onConnected() joins
 * every recorded channel, so m_channels is what survives a reconnect. A join first lets the
 * backend renew the session, then sends the bindings; onMessage() matches the reply by its ref and
 * afterwards routes changes to the binding callbacks. Each channel's attempt counter invalidates
 * joins and retries that are still waiting when a newer one starts.
 */
#include "realtimeclient.h"

#include "backendclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

#include <exception>

namespace tolvin {

RealtimeClient::RealtimeClient(BackendClient& backend, Options options, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_options(std::move(options))
{
    m_heartbeat.setInterval(m_options.heartbeatMs);
    m_reconnect.setSingleShot(true);
    connect(&m_heartbeat, &QTimer::timeout, this, &RealtimeClient::heartbeat);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeClient::open);
    connect(&m_socket, &QWebSocket::connected, this, &RealtimeClient::onConnected);
    connect(&m_socket, &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onMessage);
    // The server holds the token it was last given for a channel, so joined channels are told
    // whenever the signed-in identity or its token changes.
    connect(&backend, &BackendClient::authStateChanged, this, [this](const QString& event) {
        if (event == QLatin1String("TOKEN_REFRESHED") || event == QLatin1String("SIGNED_IN")
            || event == QLatin1String("SIGNED_OUT"))
            pushToken();
    });
}

RealtimeClient::RealtimeClient(BackendClient& backend, QObject* parent)
    : RealtimeClient(backend, Options{}, parent)
{}

RealtimeClient::~RealtimeClient()
{
    // Cleared before the abort so that a disconnected signal raised by it cannot make
    // onDisconnected() schedule a reconnect.
    m_wanted = false;
    m_socket.abort();
}

QString RealtimeClient::nextRef()
{
    return QString::number(++m_ref);
}

QString RealtimeClient::accessToken() const
{
    // The realtime feed always speaks as the signed-in user, never as an impersonated school.
    const std::optional<Session>& session = m_backend.cachedSession();
    return session ? session->accessToken : m_backend.settings().backendAnonKey;
}

void RealtimeClient::open()
{
    // Makes repeated calls harmless: subscribe() and the reconnect timer may both ask while a
    // connection is already being made.
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        return;
    QUrl url = m_backend.settings().backendUrl;
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery leaves some reserved characters, such as a plus sign,
    // as they are, and servers may read that one as a space.
    query.addQueryItem(QStringLiteral("apikey"),
                       QString::fromLatin1(QUrl::toPercentEncoding(m_backend.settings().backendAnonKey)));
    // This protocol version frames messages as five-element arrays, the shape that push() writes
    // and onMessage() expects.
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("2.0.0"));
    url.setQuery(query);
    m_socket.open(url);
}

void RealtimeClient::onConnected()
{
    m_attempt = 0;
    // A ref left from the previous connection will never be answered on this one, and keeping it
    // would make the first heartbeat close the new socket.
    m_pendingHeartbeat.clear();
    m_heartbeat.start();
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it)
        join(it.key());
}

void RealtimeClient::onDisconnected()
{
    m_heartbeat.stop();
    // Channels that were not joined have nothing to lose and stay silent, so failed reconnects do
    // not repeat the error for them.
    for (Channel& channel : m_channels) {
        if (channel.joined) {
            channel.joined = false;
            report(channel, QStringLiteral("CHANNEL_ERROR"));
        }
    }
    if (!m_wanted || m_channels.isEmpty())
        return;
    const QList<int>& delays = m_options.reconnectDelaysMs;
    // The last delay repeats once the list runs out: with 1000, 2000 and 5000, attempts 0 to 3
    // wait 1000, 2000, 5000 and 5000 ms. An empty list gives index -1, for which value() returns
    // the 10000 default. onConnected() resets the count.
    m_reconnect.start(delays.value(qMin<qsizetype>(m_attempt, delays.size() - 1), 10000));
    ++m_attempt;
}

void RealtimeClient::push(const QString& joinRef, const QString& ref, const QString& topic, const QString& event,
                          const QJsonObject& payload)
{
    // The order is join ref, ref, topic, event, payload. The join ref is null for frames that
    // belong to no channel, such as heartbeats.
    const QJsonArray frame{joinRef.isEmpty() ? QJsonValue() : QJsonValue(joinRef), ref, topic, event, payload};
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void RealtimeClient::heartbeat()
{
    if (!m_pendingHeartbeat.isEmpty()) {
        // The last one was never answered: the connection is dead even if the socket says not.
        m_socket.close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("heartbeat timeout"));
        return;
    }
    // Remembered until onMessage() sees a reply with the same ref; if it is still set at the next
    // tick, the connection is given up.
    m_pendingHeartbeat = nextRef();
    push({}, m_pendingHeartbeat, QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
}

void RealtimeClient::pushToken()
{
    if (!isConnected())
        return;
    const QString token = accessToken();
    for (const Channel& channel : std::as_const(m_channels)) {
        // A channel still joining needs no push, since sendJoin() reads the current token when it
        // builds the payload.
        if (channel.joined)
            push(channel.joinRef, nextRef(), channel.topic, QStringLiteral("access_token"),
                 {{QStringLiteral("access_token"), token}});
    }
}

int RealtimeClient::subscribe(const QString& channelName, QList<Binding> bindings, StatusCallback onStatus)
{
    const int id = ++m_nextChannel;
    Channel channel;
    channel.topic = QStringLiteral("realtime:") + channelName;
    channel.bindings = std::move(bindings);
    channel.onStatus = std::move(onStatus);
    m_channels.insert(id, channel);
    // Set before connecting, because onDisconnected() reconnects only while this holds; a first
    // connection that fails is then tried again.
    m_wanted = true;
    // When not connected, the join is left to onConnected(), which goes through every recorded
    // channel.
    if (isConnected())
        join(id);
    else
        open();
    return id;
}

void RealtimeClient::unsubscribe(int channel)
{
    const auto it = m_channels.find(channel);
    if (it == m_channels.end())
        return;
    if (it->joined && isConnected())
        push(it->joinRef, nextRef(), it->topic, QStringLiteral("phx_leave"), {});
    // Removed at once: whatever arrives for it from now on finds nobody.
    m_channels.erase(it);
}

void RealtimeClient::join(int id)
{
    const auto it = m_channels.find(id);
    if (it == m_channels.end())
        return;
    // Raising the attempt retires any earlier join or retry of this channel. If attempt 3 is
    // waiting for the session when a reconnect starts attempt 4, the older one sees the mismatch
    // on resuming and sends nothing.
    m_joins.add(joinFresh(id, ++it->attempt));
}

QCoro::Task<> RealtimeClient::joinFresh(int id, quint64 attempt)
{
    // This object may be destroyed while the coroutine is suspended, so no member may be touched
    // after the wait until the pointer has been checked.
    QPointer self(this);
    try {
        // Renews the session when it is about to lapse; a failure leaves the token as it is.
        (void)co_await m_backend.session();
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    // Looked up only after the wait, since the channel may have been removed meanwhile. If the
    // socket dropped, onConnected() will start a new join, so this one just ends.
    const auto it = m_channels.find(id);
    if (it == m_channels.end() || it->attempt != attempt || !isConnected())
        co_return;
    sendJoin(id);
}

void RealtimeClient::retryJoin(int id)
{
    const auto it = m_channels.find(id);
    if (it == m_channels.end())
        return;
    const QList<int>& delays = m_options.reconnectDelaysMs;
    // Same clamping as the reconnect delay, but counted per channel in refusals, which only a
    // successful join resets. One refused channel thus slows down without affecting the others.
    const int delay = delays.value(qMin<qsizetype>(it->refusals, delays.size() - 1), 10000);
    ++it->refusals;
    // The timer acts only if this number is still current, so a join started by a reconnect in the
    // meantime makes the retry lapse.
    const quint64 attempt = ++it->attempt;
    QTimer::singleShot(delay, this, [this, id, attempt] {
        const auto found = m_channels.find(id);
        if (found != m_channels.end() && found->attempt == attempt && isConnected())
            join(id);
    });
}

void RealtimeClient::sendJoin(int id)
{
    // The id must exist: operator[] would otherwise insert an empty channel. joinFresh() checks it
    // immediately before calling.
    Channel& channel = m_channels[id];
    // A new ref for each join means a late reply to an earlier one no longer matches and cannot
    // mark the channel as joined.
    channel.joinRef = nextRef();
    channel.joined = false;
    channel.ids.clear();
    QJsonArray changes;
    for (const Binding& binding : std::as_const(channel.bindings)) {
        QJsonObject config{{QStringLiteral("event"), binding.event},
                           {QStringLiteral("schema"), QStringLiteral("public")},
                           {QStringLiteral("table"), binding.table}};
        // Left out when empty; the check in onMessage() reads a missing filter as an empty string,
        // so the two still compare equal.
        if (!binding.filter.isEmpty())
            config.insert(QStringLiteral("filter"), binding.filter);
        changes.append(config);
    }
    const QJsonObject payload{
        {QStringLiteral("config"),
         QJsonObject{{QStringLiteral("broadcast"),
                      QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
                     {QStringLiteral("presence"),
                      QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
                     {QStringLiteral("postgres_changes"), changes},
                     {QStringLiteral("private"), false}}},
        {QStringLiteral("access_token"), accessToken()}};
    // The join ref also serves as the message ref, which is how onMessage() recognises the reply
    // to this join.
    push(channel.joinRef, channel.joinRef, channel.topic, QStringLiteral("phx_join"), payload);
}

void RealtimeClient::report(Channel& channel, const QString& status)
{
    if (channel.onStatus)
        channel.onStatus(status);
}

// Converts values that arrive as text to the JSON type their column calls for: "42" in an int8
// column becomes the number 42 and "t" in a bool column becomes true. Values that are not strings,
// and columns of other types, pass through unchanged.
QJsonObject RealtimeClient::typedRecord(const QJsonObject& record, const QJsonArray& columns)
{
    QJsonObject typed = record;
    for (const QJsonValue& value : columns) {
        const QString name = value.toObject().value(QStringLiteral("name")).toString();
        const QString type = value.toObject().value(QStringLiteral("type")).toString();
        const QJsonValue field = record.value(name);
        if (!field.isString())
            continue;
        const QString text = field.toString();
        if (type == QLatin1String("bool")) {
            // Text other than "t" or "true" becomes false.
            typed.insert(name, text == QLatin1String("t") || text == QLatin1String("true"));
        } else if (type.startsWith(QLatin1String("int")) || type.startsWith(QLatin1String("float"))
                   || type == QLatin1String("numeric")) {
            bool ok = false;
            const double number = text.toDouble(&ok);
            // The prefix test also admits types such as interval; text like "01:00:00" does not
            // parse as a number and so stays a string.
            if (ok)
                typed.insert(name, number);
        } else if (type == QLatin1String("json") || type == QLatin1String("jsonb")) {
            // The brackets let a bare scalar such as 5 or null parse as well as an object. Text
            // that is not valid JSON keeps its string form.
            const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]");
            if (doc.isArray())
                typed.insert(name, doc.array().first());
        }
    }
    return typed;
}

void RealtimeClient::onMessage(const QString& text)
{
    const QJsonArray frame = QJsonDocument::fromJson(text.toUtf8()).array();
    // Text that is not a JSON array parses to an empty one, so malformed input is dropped here as
    // well.
    if (frame.size() != 5)
        return;
    const QString ref = frame.at(1).toString();
    const QString topic = frame.at(2).toString();
    const QString event = frame.at(3).toString();
    const QJsonObject payload = frame.at(4).toObject();

    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("phx_reply") && ref == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
        Channel& channel = it.value();
        if (channel.topic != topic)
            continue;
        const int id = it.key();
        if (event == QLatin1String("phx_reply") && ref == channel.joinRef) {
            if (payload.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
                // Refused (say, a token that lapsed meanwhile): asked again, with a fresh token.
                report(channel, QStringLiteral("CHANNEL_ERROR"));
                // Passed by id, not by reference: the status callback just run may have
                // unsubscribed the channel, in which case retryJoin() finds nothing and returns.
                retryJoin(id);
                return;
            }
            // The server's bindings must be ours, in our order.
            const QJsonArray bound = payload.value(QStringLiteral("response"))
                                         .toObject()
                                         .value(QStringLiteral("postgres_changes"))
                                         .toArray();
            QList<qint64> ids;
            // The reply is matched by position because the ids collected here are later paired
            // with the bindings by index. One differing event, table or filter, or a different
            // count, rejects the whole join.
            bool match = bound.size() == channel.bindings.size();
            for (qsizetype i = 0; match && i < bound.size(); ++i) {
                const QJsonObject entry = bound.at(i).toObject();
                const Binding& mine = channel.bindings.at(i);
                match = entry.value(QStringLiteral("event")).toString() == mine.event
                        && entry.value(QStringLiteral("table")).toString() == mine.table
                        && entry.value(QStringLiteral("filter")).toString() == mine.filter;
                ids.append(qint64(entry.value(QStringLiteral("id")).toDouble()));
            }
            if (!match) {
                // Unlike a refusal, a mismatch schedules no retry here. The channel stays recorded
                // but unjoined, and the next connection joins it again.
                push(channel.joinRef, nextRef(), channel.topic, QStringLiteral("phx_leave"), {});
                report(channel, QStringLiteral("CLOSED"));
                // The callback for CLOSED may have removed the channel, so it is looked up again
                // before the second report.
                if (m_channels.contains(id))
                    report(m_channels[id], QStringLiteral("CHANNEL_ERROR"));
                return;
            }
            // State is complete before SUBSCRIBED is reported, so a callback that unsubscribes at
            // once finds the channel joined and a leave is sent.
            channel.ids = ids;
            channel.joined = true;
            channel.refusals = 0;
            report(channel, QStringLiteral("SUBSCRIBED"));
            return;
        }
        // A close is reported without a retry, whereas an error below leads to another join after
        // a delay.
        if (event == QLatin1String("phx_close")) {
            channel.joined = false;
            report(channel, QStringLiteral("CLOSED"));
            return;
        }
        if (event == QLatin1String("phx_error")) {
            channel.joined = false;
            report(channel, QStringLiteral("CHANNEL_ERROR"));
            retryJoin(id);
            return;
        }
        // Replies whose ref is not the current join's, such as answers to token pushes, also end
        // here.
        if (event != QLatin1String("postgres_changes"))
            return;
        const QJsonArray ids = payload.value(QStringLiteral("ids")).toArray();
        QJsonObject data = payload.value(QStringLiteral("data")).toObject();
        const QJsonArray columns = data.value(QStringLiteral("columns")).toArray();
        for (const char* key : {"record", "old_record"}) {
            if (data.contains(QLatin1String(key)))
                data.insert(QLatin1String(key), typedRecord(data.value(QLatin1String(key)).toObject(), columns));
        }
        const QString type = data.value(QStringLiteral("type")).toString();
        // Copies: a callback may unsubscribe, which removes the channel under us.
        const QList<Binding> bindings = channel.bindings;
        const QList<qint64> bound = channel.ids;
        // A binding fires when the message lists its server id and its event is "*" or equals the
        // change type in any letter case. With bound ids 5 and 7 and a message for 7 of type
        // INSERT, only the second binding can fire. Several bindings may receive the same change.
        for (qsizetype i = 0; i < bindings.size() && i < bound.size(); ++i) {
            const bool wanted = std::any_of(ids.cbegin(), ids.cend(), [&](const QJsonValue& v) {
                return v.isDouble() && qint64(v.toDouble()) == bound.at(i);
            });
            if (!wanted
                || (bindings.at(i).event != QLatin1String("*")
                    && bindings.at(i).event.compare(type, Qt::CaseInsensitive) != 0))
                continue;
            // Checked before each callback, so once one of them unsubscribes the channel the
            // remaining bindings hear nothing more.
            if (!m_channels.contains(id))
                return;
            if (bindings.at(i).callback)
                bindings.at(i).callback(data);
        }
        return;
    }
}

} // namespace tolvin
