/*
 * Runs a turn as one POST whose reply is read as server-sent events. begin() lists the user's
 * message and starts a coroutine that posts it; the reply's bytes then pass through the reader
 * into the folder, which builds the answer shown as a live row after the stored messages. A turn
 * closes through onFinished, fail or stop, which all come to end(), where a live answer joins the
 * list. The turn number and the status tell a coroutine that resumes late that its turn is over.
 */
#include "turntransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace tolvin {

TurnTransport::TurnTransport(QNetworkAccessManager& network, QUrl webApiBase, Providers providers, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_base(std::move(webApiBase))
    , m_providers(std::move(providers))
{}

TurnTransport::~TurnTransport()
{
    // Disconnected before the abort, because abort() emits finished at once and would call
    // onFinished on an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

UiMessage TurnTransport::userMessage(const QString& text, const QList<Attachment>& files)
{
    UiMessage message;
    message.id = StreamFolder::newMessageId();
    message.role = QStringLiteral("user");
    for (const Attachment& file : files) {
        MessagePart part;
        part.type = QStringLiteral("file");
        part.extra = {{QStringLiteral("mediaType"), file.mediaType},
                      {QStringLiteral("filename"), file.fileName},
                      {QStringLiteral("url"), QStringLiteral("data:") + file.mediaType + QStringLiteral(";base64,")
                                                  + QString::fromLatin1(file.bytes.toBase64())}};
        message.parts.append(part);
    }
    MessagePart text_;
    text_.type = QStringLiteral("text");
    // Files without words get a stock sentence; with neither, the text part is still added, empty.
    text_.text = files.isEmpty() || !text.isEmpty() ? text : QStringLiteral("Te adjunto esto.");
    message.parts.append(text_);
    return message;
}

QJsonObject TurnTransport::requestBody(const UiMessage& user, const std::optional<QString>& conversationId,
                                       const std::optional<QString>& teammateId, bool newThread)
{
    QJsonObject message = StreamFolder::toJson(user);
    message.remove(QStringLiteral("metadata"));
    // A missing id is sent as an explicit null, while newThread appears only when true.
    QJsonObject body{{QStringLiteral("message"), message},
                     {QStringLiteral("conversationId"), conversationId ? QJsonValue(*conversationId) : QJsonValue()},
                     {QStringLiteral("teammateId"), teammateId ? QJsonValue(*teammateId) : QJsonValue()}};
    if (newThread)
        body.insert(QStringLiteral("newThread"), true);
    return body;
}

int TurnTransport::count() const
{
    return int(m_messages.size()) + (m_liveRow >= 0 ? 1 : 0);
}

const UiMessage& TurnTransport::at(int row) const
{
    // The live row is one past the stored messages: with 4 stored, count() is 5 and row 4 comes
    // from the folder.
    return row == m_liveRow && m_folder ? m_folder->message() : m_messages.at(row);
}

void TurnTransport::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

bool TurnTransport::send(const QString& text, const QList<Attachment>& files)
{
    if (busy())
        return false;
    begin(userMessage(text, files));
    return true;
}

bool TurnTransport::retry()
{
    if (busy() || m_status != Status::Error || !m_failed)
        return false;
    UiMessage user = *std::exchange(m_failed, std::nullopt);
    const auto at = std::find_if(m_messages.cbegin(), m_messages.cend(),
                                 [&user](const UiMessage& message) { return message.id == user.id; });
    // Cuts from the failed message to the end, taking any partial answer with it. If dropChat has
    // already removed that message, the search gives the end and nothing is erased.
    m_messages.erase(at, m_messages.cend());
    // A new id: the server may have kept the first one.
    user.id = StreamFolder::newMessageId();
    begin(std::move(user));
    return true;
}

std::optional<QString> TurnTransport::failedMessageId() const
{
    return m_status == Status::Error && m_failed ? std::optional<QString>(m_failed->id) : std::nullopt;
}

void TurnTransport::begin(UiMessage user)
{
    m_failed.reset();
    m_sending = user;
    m_messages.append(user);
    Q_EMIT messageAdded(int(m_messages.size()) - 1);
    m_folder = std::make_unique<StreamFolder>(StreamFolder::newMessageId());
    m_liveRow = -1;
    m_reader = SseReader();
    m_httpFailure = false;
    m_gotBody = false;
    m_errorBody.clear();
    // Set before start(), which runs at once up to its first suspension: a token that is ready
    // immediately would otherwise meet busy() as false and nothing would be posted.
    setStatus(Status::Submitted);
    m_tasks.add(start(std::move(user), ++m_turn));
}

QCoro::Task<> TurnTransport::start(UiMessage user, quint64 turn)
{
    QPointer self(this);
    // Read before the wait for the token, so the request keeps the ids that held when the user
    // sent it.
    const std::optional<QString> conversationId = m_providers.conversationId();
    const std::optional<QString> teammateId = m_providers.teammateId();
    const bool newThread = m_providers.takeNewThread();
    const std::optional<QString> token = co_await m_providers.token();
    // stop() alone makes busy() false; stop() and a new send make it true again but raise m_turn,
    // so a coroutine holding turn 3 sees 4 and leaves.
    if (!self || turn != m_turn || !busy())
        co_return; // stopped while the token was read

    QUrl url = m_base;
    url.setPath(url.path() + QStringLiteral("/api/mobile/agent/chat"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    const QByteArray body =
        QJsonDocument(requestBody(user, conversationId, teammateId, newThread)).toJson(QJsonDocument::Compact);
    m_reply = m_network.post(request, body);
    connect(m_reply, &QNetworkReply::readyRead, this, &TurnTransport::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &TurnTransport::onFinished);
}

void TurnTransport::onReadyRead()
{
    if (!m_reply)
        return;
    // With no HTTP answer the attribute converts to 0, so that case enters the branch below too;
    // onFinished tells it apart by the zero status.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = m_reply->readAll();
    if (status < 200 || status > 299) {
        m_httpFailure = true;
        m_errorBody += bytes;
        return;
    }
    if (!bytes.isEmpty())
        m_gotBody = true;
    try {
        m_reader.feed(bytes, [this](const SseReader::Event& event) { apply(event); });
    } catch (const TurnFailure& failure) {
        fail(TurnError::fromMessage(failure.message()));
    }
}

void TurnTransport::apply(const SseReader::Event& event)
{
    // The first effect beyond None and Changed makes the row appear, so a view never sees an
    // answer with nothing written; later ones report the touched part. With 2 stored messages the
    // live row is 2.
    const StreamFolder::Effect effect = m_folder->apply(event.data);
    if (effect == StreamFolder::Effect::None || effect == StreamFolder::Effect::Changed)
        return;
    if (m_liveRow < 0) {
        m_liveRow = int(m_messages.size());
        Q_EMIT messageAdded(m_liveRow);
    } else {
        Q_EMIT messageChanged(m_liveRow, m_folder->touchedPart());
    }
    if (effect == StreamFolder::Effect::WrittenStreams)
        setStatus(Status::Streaming);
}

void TurnTransport::onFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // Takes in bytes that arrived since the last readyRead. A failure in them runs fail(), which
    // clears m_reply and has already closed the turn.
    onReadyRead();
    if (!m_reply)
        return; // failed while reading
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError networkError = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();
    m_reply = nullptr;
    // Qt reports a status such as 404 as a network error as well, so an HTTP answer takes
    // precedence and its body supplies the message. A 200 cut off midway is not one and is
    // described by the error string.
    const bool httpAnswer = status != 0 && (m_httpFailure || status < 200 || status > 299);
    if (networkError != QNetworkReply::NoError && !httpAnswer) {
        // No answer, or one cut off before its end.
        fail(TurnError::fromMessage(errorText));
        return;
    }
    if (httpAnswer) {
        // A body that is not a JSON object yields empty values, so the message falls back to the
        // code and then to, say, "HTTP 500".
        const QJsonObject body = QJsonDocument::fromJson(m_errorBody).object();
        const QString code = body.value(QStringLiteral("error")).toString();
        QString message = body.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = code;
        if (message.isEmpty())
            message = QStringLiteral("HTTP ") + QString::number(status);
        fail(TurnError::fromHttp(status, code, message));
        return;
    }
    if (!m_gotBody) {
        fail(TurnError{TurnError::Kind::Generic, QStringLiteral("Respuesta vacía")});
        return;
    }
    try {
        // Can still call apply(), so the answer may grow here; only afterwards does the status
        // become Ready.
        m_reader.finish([this](const SseReader::Event& event) { apply(event); });
    } catch (const TurnFailure& failure) {
        fail(TurnError::fromMessage(failure.message()));
        return;
    }
    setStatus(Status::Ready);
    end();
}

void TurnTransport::fail(const TurnError& error)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    // Moved before the status changes, since failedMessageId() needs both and a statusChanged
    // listener may ask for it; end() would also have cleared m_sending.
    m_failed = std::exchange(m_sending, std::nullopt);
    setStatus(Status::Error);
    Q_EMIT failed(error);
    end();
}

void TurnTransport::stop()
{
    if (!busy())
        return;
    // There is no reply yet while the token is awaited; the status change below is then what stops
    // the coroutine.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    setStatus(Status::Ready);
    end();
}

void TurnTransport::dropChat(qsizetype count)
{
    count = std::clamp<qsizetype>(count, 0, m_messages.size());
    m_messages.remove(0, count);
    // Keeps the live row equal to the number of stored messages: row 5 becomes 2 after dropping 3.
    if (m_liveRow >= 0)
        m_liveRow -= int(count);
}

void TurnTransport::end()
{
    // The answer joins the list as it stands; the finish notice always comes.
    m_sending.reset();
    // Copied before the folder goes. A live answer is appended at the very row it already had, so
    // views need no renumbering; one that never got a row is only passed to finished.
    UiMessage answer = m_folder ? m_folder->message() : UiMessage{};
    if (m_liveRow >= 0)
        m_messages.append(answer);
    m_liveRow = -1;
    m_folder.reset();
    Q_EMIT finished(answer);
}

} // namespace tolvin
