/*
 * Turns web API answers into values and messages a caller can show, along three routes to the
 * network. Sign-up, onboarding and student import go through WebApiClient, whose exceptions are
 * caught here and become no result, a message or an ImportFailure. Proposal decisions and support
 * calls go through send, which reports the status instead of throwing for it, so its callers check
 * it themselves. Pairing builds its own requests without a token, and a start yields the secret
 * that later polls must carry. No answer is kept between calls.
 */
#include "webapioperations.h"

#include "backendclient.h"
#include "webapiclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <QCoroNetworkReply>

#include <memory>

namespace tolvin {

namespace {

const QString kNetworkText = QStringLiteral("Sin conexión con Tolvin. Comprueba la red y vuelve a intentarlo.");

} // namespace

// Takes the first filled value of name, email and id. An empty string counts as absent, so a name
// of "" with no email and the id "u7" shows "u7".
QString SchoolAccount::displayName() const
{
    if (name && !name->isEmpty())
        return *name;
    if (email && !email->isEmpty())
        return *email;
    return id;
}

// Only references are kept, and the coroutines use them again after suspending. Both objects, and
// this one, must therefore outlive any task still running.
WebApiOperations::WebApiOperations(BackendClient& backend, WebApiClient& webApi)
    : m_backend(backend)
    , m_webApi(webApi)
{}

QString WebApiOperations::signupErrorText(const QString& code)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("account_is_member"),
         QStringLiteral(
             "Este email ya es de un alumno, profesor o colaborador de otro club. Crea la escuela con otro email.")},
        {QStringLiteral("terms_required"), QStringLiteral("Acepta las condiciones para crear la escuela.")},
        {QStringLiteral("invalid_payload"),
         QStringLiteral("Falta algún dato de la escuela. Revisa el nombre, el teléfono y el deporte.")},
        {QStringLiteral("db_error"),
         QStringLiteral("Tolvin no ha podido guardar la escuela ahora mismo. Inténtalo en un minuto.")},
        {QStringLiteral("network"), kNetworkText}};
    // An unlisted code, such as "http_500", gets the db_error text, so a caller has a message for
    // whatever code arrives.
    return texts.value(code, texts.value(QStringLiteral("db_error")));
}

QString WebApiOperations::importErrorText(const QString& code, const QString& fallback)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("unsupported_xls"), QStringLiteral("Es un .xls antiguo. Ábrelo y guárdalo como .xlsx o CSV.")},
        {QStringLiteral("unreadable_file"),
         QStringLiteral("No hemos podido leer el archivo. Tiene que ser un Excel (.xlsx) o un CSV.")},
        {QStringLiteral("empty_file"), QStringLiteral("El archivo no tiene filas.")},
        {QStringLiteral("file_too_large"), QStringLiteral("El archivo pasa de 3 MB. Divídelo en varios.")},
        {QStringLiteral("too_many_rows"),
         QStringLiteral("Máximo 1.000 alumnos por carga. Divide el archivo en varios.")},
        {QStringLiteral("owner_required"), QStringLiteral("Solo el dueño de la escuela puede importar alumnos.")},
        {QStringLiteral("nothing_to_import"), QStringLiteral("Ninguna fila tiene el nombre del alumno.")},
        {QStringLiteral("network"), kNetworkText}};
    // Unlike sign-up, an unlisted code yields the caller's fallback, because a failed preview and
    // a failed commit call for different advice.
    return texts.value(code, fallback);
}

// Failure here is silent: an exception and an answer without badges both come back as none, so the
// caller can't tell them apart. The parameters are taken by value, as in the other coroutines,
// because a reference could dangle once the task suspends.
QCoro::Task<std::optional<QJsonObject>> WebApiOperations::fetchSignupCollection(QString school, QStringList sports,
                                                                                std::optional<int> numStudents)
{
    // At most the first three sports are sent; a list of five loses its last two, and a shorter
    // list goes whole. An unknown number of students is sent as JSON null, so the key is present
    // either way.
    const QJsonObject body{{QStringLiteral("school"), school},
                           {QStringLiteral("sports"), QJsonArray::fromStringList(sports.mid(0, 3))},
                           {QStringLiteral("numStudents"), numStudents ? QJsonValue(*numStudents) : QJsonValue()},
                           {QStringLiteral("locale"), QStringLiteral("es")}};
    const QString path = QStringLiteral("/school-signup/collection");
    try {
        const QJsonObject answer = co_await m_webApi.callWebApi(path, body);
        const QJsonValue badges = answer.value(QStringLiteral("badges"));
        if (!badges.isArray() || badges.toArray().isEmpty())
            co_return std::nullopt;
        co_return answer;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> WebApiOperations::createSchoolAccount(SchoolSignup signup)
{
    // All the sports go out here, without the limit of three used for the collection. The
    // collection key is added below only when there is one, whereas an unknown student count is
    // sent as null.
    QJsonObject body{
        {QStringLiteral("platform"), m_backend.settings().platform},
        {QStringLiteral("name"), signup.name},
        {QStringLiteral("telephone"), signup.telephone},
        {QStringLiteral("sports"), QJsonArray::fromStringList(signup.sports)},
        {QStringLiteral("town"), signup.town},
        {QStringLiteral("num_students"), signup.numStudents ? QJsonValue(*signup.numStudents) : QJsonValue()},
        {QStringLiteral("app_lang"), QStringLiteral("es")},
        {QStringLiteral("terms_accepted"), true}};
    if (signup.collection)
        body.insert(QStringLiteral("collection"), *signup.collection);
    const QString path = QStringLiteral("/school-signup");
    try {
        co_await m_webApi.callWebApi(path, body);
        co_return std::nullopt;
    } catch (const WebApiError& error) {
        // The code may come from the server or be one that WebApiClient made up, "network" or
        // "http_<status>"; signupErrorText copes with each of them.
        co_return signupErrorText(error.code());
    } catch (...) {
        co_return signupErrorText(QStringLiteral("network"));
    }
}

QCoro::Task<std::optional<QString>> WebApiOperations::requestOnboardingPrompt(QString goal, QString dataSource)
{
    const QJsonObject body{{QStringLiteral("goal"), goal},
                           {QStringLiteral("data_source"), dataSource},
                           {QStringLiteral("client"), QStringLiteral("agents_desktop")}};
    const QString path = QStringLiteral("/agent/onboarding");
    try {
        const QJsonObject answer = co_await m_webApi.callWebApi(path, body);
        const QJsonValue prompt =
            answer.value(QStringLiteral("next_action")).toObject().value(QStringLiteral("prompt"));
        // A missing next_action reads as an empty object, so its prompt is undefined and lands
        // here as well. An empty string is still a string and is returned as a prompt.
        if (!prompt.isString())
            co_return std::nullopt;
        co_return prompt.toString();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QJsonObject> WebApiOperations::previewStudentImport(QString fileName, QByteArray file,
                                                                std::optional<QJsonObject> mapping)
{
    // JSON can't hold raw bytes, so the file travels as Base64 text. That adds a third to its
    // size: 3,000,000 bytes become 4,000,000 characters. Base64 is plain ASCII, so the Latin-1
    // conversion loses nothing.
    QJsonObject body{{QStringLiteral("mode"), QStringLiteral("preview")},
                     {QStringLiteral("file_name"), fileName},
                     {QStringLiteral("file_base64"), QString::fromLatin1(file.toBase64())}};
    if (mapping)
        body.insert(QStringLiteral("mapping"), *mapping);
    const QString path = QStringLiteral("/students/import");
    // This code is in the table, so the empty fallback passed here is not used. The resulting text
    // then serves for any code the table lacks.
    const QString fallback = importErrorText(QStringLiteral("unreadable_file"), {});
    try {
        co_return co_await m_webApi.callWebApi(path, body);
    } catch (const WebApiError& error) {
        throw ImportFailure(importErrorText(error.code(), fallback));
    } catch (const ImportFailure&) {
        throw;
    } catch (...) {
        throw ImportFailure(importErrorText(QStringLiteral("network"), fallback));
    }
}

// Sends the whole file again with the mapping, so the call does not lean on an earlier preview.
// The result is the number of students the server reports as imported.
QCoro::Task<int> WebApiOperations::commitStudentImport(QString fileName, QByteArray file, QJsonObject mapping,
                                                       bool sendEmails)
{
    const QJsonObject body{{QStringLiteral("mode"), QStringLiteral("commit")},
                           {QStringLiteral("file_name"), fileName},
                           {QStringLiteral("file_base64"), QString::fromLatin1(file.toBase64())},
                           {QStringLiteral("mapping"), mapping},
                           {QStringLiteral("send_emails"), sendEmails}};
    const QString path = QStringLiteral("/students/import");
    // A failed answer does not prove that nothing was stored, hence the advice to count the
    // students before repeating the import. Codes listed in importErrorText keep their own text
    // instead.
    const QString fallback = QStringLiteral("La importación ha fallado. Antes de repetirla, pregunta al Zazur Avede "
                                            "cuántos alumnos tienes ya.");
    try {
        const QJsonObject answer = co_await m_webApi.callWebApi(path, body);
        // A missing, non-numeric or fractional count reads as 0, so 0 does not by itself prove
        // that no student was imported.
        co_return answer.value(QStringLiteral("imported")).toInt();
    } catch (const WebApiError& error) {
        throw ImportFailure(importErrorText(error.code(), fallback));
    } catch (const ImportFailure&) {
        throw;
    } catch (...) {
        throw ImportFailure(importErrorText(QStringLiteral("network"), fallback));
    }
}

// Sends one request and reports what came back, without throwing for an HTTP error; a status of 0
// means no answer. Paths are given in full, with "/api/mobile", which callWebApi would add by
// itself.
QCoro::Task<WebApiOperations::Reply>
WebApiOperations::send(QByteArray method, QString path, std::optional<QString> bearer, std::optional<QJsonObject> body)
{
    // Strict mode makes a malformed URL invalid instead of repairing it, so callers must
    // percent-encode free text before it goes into the path. Base and path are joined as plain
    // text, and the path brings the slash between them.
    QNetworkRequest request(QUrl(m_backend.settings().webApiUrl.toString() + path, QUrl::StrictMode));
    if (bearer)
        request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
    if (body)
        request.setRawHeader("Content-Type", "application/json");
    const QByteArray bytes = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    std::unique_ptr<QNetworkReply> reply(m_backend.network().sendCustomRequest(request, method, bytes));
    co_await reply.get();
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    // An array, plain text or an empty answer leaves the body as none, which callers can tell
    // apart from an empty object.
    if (doc.isObject())
        result.body = doc.object();
    co_return result;
}

QCoro::Task<ActionDecision> WebApiOperations::decideAction(QString actionId, QString decision)
{
    // The effective token is used here, so while impersonating the decision is made as the
    // impersonated user. The support calls below use the session's own token instead.
    const std::optional<QString> token = co_await m_backend.effectiveAccessToken();
    if (!token)
        co_return ActionDecision{false, QStringLiteral("Sesión caducada: vuelve a entrar.")};
    const QJsonObject body{{QStringLiteral("actionId"), actionId}, {QStringLiteral("decision"), decision}};
    const QString path = QStringLiteral("/api/mobile/agent/actions");
    const Reply reply = co_await send("POST", path, token, body);
    if (reply.status == 0)
        co_return ActionDecision{false, QStringLiteral("Sin conexión: inténtalo otra vez.")};
    const bool success = reply.status >= 200 && reply.status < 300;
    const QJsonObject answer = reply.body.value_or(QJsonObject());
    const QJsonValue summary = answer.value(QStringLiteral("summary"));
    // The ok flag must be the JSON value true; 1 or "true" does not count. The HTTP status only
    // picks the fallback wording when the answer has no summary text.
    co_return ActionDecision{answer.value(QStringLiteral("ok")) == QJsonValue(true),
                             summary.isString() ? summary.toString()
                             : success          ? QStringLiteral("Hecho.")
                                                : QStringLiteral("No se pudo completar la acción.")};
}

// Probes an admin endpoint and judges by the status alone; the accounts in the answer are not
// read. A missing token, a refusal and a lost connection all give false.
QCoro::Task<bool> WebApiOperations::checkAdmin()
{
    const std::optional<QString> token = co_await m_backend.sessionAccessToken();
    if (!token)
        co_return false;
    const QString path = QStringLiteral("/api/mobile/admin/accounts?kind=school&q=zzzzzz");
    const Reply reply = co_await send("GET", path, token, std::nullopt);
    co_return reply.status >= 200 && reply.status < 300;
}

QCoro::Task<std::optional<QString>> WebApiOperations::requestImpersonationToken(QString targetUserId,
                                                                                std::optional<QString> renewToken)
{
    // Impersonation is requested with the session's own token, since the effective one may already
    // be an impersonation token. An earlier token to renew travels in the body, not in the header.
    const std::optional<QString> token = co_await m_backend.sessionAccessToken();
    if (!token)
        co_return std::nullopt;
    QJsonObject body{{QStringLiteral("mode"), QStringLiteral("admin")}, {QStringLiteral("targetUserId"), targetUserId}};
    if (renewToken)
        body.insert(QStringLiteral("renewToken"), *renewToken);
    const QString path = QStringLiteral("/api/mobile/impersonation");
    const Reply reply = co_await send("POST", path, token, body);
    if (reply.status < 200 || reply.status >= 300 || !reply.body)
        co_return std::nullopt;
    const QJsonValue success = reply.body->value(QStringLiteral("success"));
    const QJsonValue granted = reply.body->value(QStringLiteral("token"));
    // Accepts success in whatever JSON type it comes, by JavaScript's idea of truth: true, 1,
    // "yes", {} and [] pass, while false, 0, "", null and a missing key fail. The text "false"
    // passes too, being non-empty.
    const bool truthy = success.isBool()     ? success.toBool()
                        : success.isDouble() ? success.toDouble() != 0
                        : success.isString() ? !success.toString().isEmpty()
                                             : success.isObject() || success.isArray();
    if (!truthy || !granted.isString())
        co_return std::nullopt;
    co_return granted.toString();
}

QCoro::Task<AccountSearchResult> WebApiOperations::searchSchoolAccounts(QString query)
{
    AccountSearchResult result;
    const std::optional<QString> token = co_await m_backend.sessionAccessToken();
    // Encoding keeps the query a single parameter: " Club & Co " is sent as "Club%20%26%20Co",
    // where a bare & would end q early.
    const QString path = QStringLiteral("/api/mobile/admin/accounts?kind=school&q=")
                         + QString::fromLatin1(QUrl::toPercentEncoding(query.trimmed()));
    const Reply reply = co_await send("GET", path, token, std::nullopt);
    // Set before the early return, so the caller can tell a refused or unanswered search from one
    // that found no schools.
    result.status = reply.status;
    if (reply.status < 200 || reply.status >= 300 || !reply.body)
        co_return result;
    const QJsonArray items = reply.body->value(QStringLiteral("items")).toArray();
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        SchoolAccount account;
        account.id = item.value(QStringLiteral("id")).toString();
        // A null or missing field stays unset instead of becoming "" or 0, so an unknown student
        // count is not mistaken for a school without students.
        if (item.value(QStringLiteral("name")).isString())
            account.name = item.value(QStringLiteral("name")).toString();
        if (item.value(QStringLiteral("email")).isString())
            account.email = item.value(QStringLiteral("email")).toString();
        if (item.value(QStringLiteral("studentCount")).isDouble())
            account.studentCount = qint64(item.value(QStringLiteral("studentCount")).toDouble());
        result.items.append(account);
    }
    co_return result;
}

} // namespace tolvin

namespace tolvin {

// Builds its own request because callWebApi would add "/api/mobile" and a token, and send does not
// pass on the network's error text, which is returned here when no answer came.
QCoro::Task<PairingStart> WebApiOperations::startPairing(QString deviceLabel)
{
    QNetworkRequest request(
        QUrl(m_backend.settings().webApiUrl.toString() + QStringLiteral("/api/desktop/pair/start"), QUrl::StrictMode));
    request.setRawHeader("Content-Type", "application/json");
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("device_label"), deviceLabel}}).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply> reply(m_backend.network().post(request, body));
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        co_return PairingStart{std::nullopt, reply->errorString()};
    if (status < 200 || status >= 300)
        co_return PairingStart{std::nullopt, QStringLiteral("pair_start_%1").arg(status)};
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const auto text = [&](const char* key) { return answer.value(QLatin1String(key)).toString(); };
    // Without the secret no poll is possible, so a 2xx answer lacking it counts as a failure, with
    // an error such as "pair_start_200". The other three fields may come back empty.
    if (text("poll_secret").isEmpty())
        co_return PairingStart{std::nullopt, QStringLiteral("pair_start_%1").arg(status)};
    co_return PairingStart{Pairing{text("poll_secret"), text("qr_data_url"), text("code"), text("approve_url")}, {}};
}

// Makes a single poll; repeating it is up to the caller. The secret must be the one startPairing
// returned, and it is encoded because it travels in the query.
QCoro::Task<PairingPoll> WebApiOperations::pollPairing(QString pollSecret)
{
    QNetworkRequest request(QUrl(m_backend.settings().webApiUrl.toString()
                                     + QStringLiteral("/api/desktop/pair/poll?secret=")
                                     + QString::fromLatin1(QUrl::toPercentEncoding(pollSecret)),
                                 QUrl::StrictMode));
    // Each poll for a pairing has the same URL, so a cached answer could go on reporting an old
    // status. These settings bypass the cache both ways, which also keeps an answer holding tokens
    // from being stored in it.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    std::unique_ptr<QNetworkReply> reply(m_backend.network().get(request));
    co_await reply.get();
    PairingPoll result;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        result.error = reply->errorString();
        co_return result;
    }
    if (status < 200 || status >= 300) {
        result.error = QStringLiteral("pair_poll_%1").arg(status);
        co_return result;
    }
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    // Missing fields read as empty strings. An unreadable 2xx answer thus has neither status nor
    // error, and by the rule in PairingPoll that means still waiting.
    result.status = answer.value(QStringLiteral("status")).toString();
    result.accessToken = answer.value(QStringLiteral("access_token")).toString();
    result.refreshToken = answer.value(QStringLiteral("refresh_token")).toString();
    co_return result;
}

} // namespace tolvin
