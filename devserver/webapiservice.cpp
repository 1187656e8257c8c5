/*
 * Answers the JSON requests of the mobile client: the bearer token is turned into a caller, the
 * path picks a handler, and the handler checks its input before it writes anything. The handlers
 * keep no state between requests; what lasts goes into the database, and inserted or updated rows
 * are then announced on the change feed so that listening clients learn of them. Refusals mostly
 * carry a short error code under "error", while decisions on agent actions answer with "ok" and a
 * sentence to show. School ownership rests on one rule used throughout: a school's id is the user
 * id of its owner.
 */
#include "webapiservice.h"

#include "authservice.h"
#include "changefeed.h"
#include "database.h"
#include "httpserver.h"
#include "studentimport.h"
#include "teammatetemplates.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace tolvin::devserver {

namespace {

// As many characters as the creator's and the editor's name fields hold.
constexpr qsizetype kTeammateNameMax = 40;

// The code is read as Latin-1 up to its terminating null and copied into the JSON value, so a
// pointer into a temporary is fine as long as it lives through the call.
HttpResponse failure(int status, const char* code)
{
    return HttpResponse::json(status, {{QStringLiteral("error"), QLatin1String(code)}});
}

// Turns typed text into a LIKE pattern that matches it anywhere in a value, with the wildcards in
// it taken literally. For example 50%_a becomes %50\%\_a%, where only the outer percent signs
// still match freely.
QString pattern(const QString& text)
{
    QString escaped = text;
    // Backslashes must be doubled first. Done after the other two, this would double the
    // backslashes they had just added, and the percent sign or underscore behind them would act as
    // a wildcard again.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Badges per sport: a name and what earns it.
const QList<std::pair<QString, QString>>& badgesFor(const QString& sport)
{
    // Keys must be lower case, since the sport is lowered before the lookup. Both lists are static
    // because the function returns a reference into them, which has to stay valid after it
    // returns.
    static const QHash<QString, QList<std::pair<QString, QString>>> catalogue{
        {QStringLiteral("golf"),
         {{QStringLiteral("Primer birdie"), QStringLiteral("Un golpe bajo par en un hoyo")},
          {QStringLiteral("Rey del green"), QStringLiteral("Tres putts seguidos embocados")},
          {QStringLiteral("Swing de hierro"), QStringLiteral("Diez clases sin faltar")},
          {QStringLiteral("Hoyo en uno"), QStringLiteral("La leyenda del club")}}},
        {QStringLiteral("tenis"),
         {{QStringLiteral("Primer ace"), QStringLiteral("Un saque directo en partido")},
          {QStringLiteral("Muro"), QStringLiteral("Veinte golpes seguidos sin fallar")},
          {QStringLiteral("Constancia"), QStringLiteral("Un mes sin faltar a clase")},
          {QStringLiteral("Campeón del club"), QStringLiteral("Ganar el torneo interno")}}},
        {QStringLiteral("karate"),
         {{QStringLiteral("Primer kata"), QStringLiteral("Completar el primer kata")},
          {QStringLiteral("Disciplina"), QStringLiteral("Un trimestre sin faltar")},
          {QStringLiteral("Espíritu del dojo"), QStringLiteral("Ayudar a un compañero nuevo")},
          {QStringLiteral("Cinturón negro"), QStringLiteral("Superar el examen de negro")}}},
    };
    // The fallback for a sport without a list of its own, and for an empty sport.
    static const QList<std::pair<QString, QString>> general{
        {QStringLiteral("Primer día"), QStringLiteral("Venir a la primera clase")},
        {QStringLiteral("Racha de cinco"), QStringLiteral("Cinco clases seguidas")},
        {QStringLiteral("Compañero de equipo"), QStringLiteral("Traer a un amigo a probar")},
        {QStringLiteral("Leyenda"), QStringLiteral("Un curso entero sin faltar")}};
    // Case does not matter, so "Golf" finds "golf", but spelling does: "tennis" misses "tenis" and
    // gets the general badges.
    const auto it = catalogue.constFind(sport.toLower());
    return it == catalogue.cend() ? general : *it;
}

} // namespace

WebApiService::WebApiService(Database& db, AuthService& auth, ChangeFeed& feed)
    : m_db(db)
    , m_auth(auth)
    , m_feed(feed)
{}

// The answer is worked out in full before respond is called, so a slow query or a large import
// holds up this call until it is done.
void WebApiService::handle(HttpExchange& exchange)
{
    exchange.respond(answer(exchange.request()));
}

// Matches path and method together, so a known path with the wrong method ends in 404 like an
// unknown one. Paths are compared whole: a trailing slash does not match.
HttpResponse WebApiService::answer(const HttpRequest& request)
{
    // Comes before any routing, so that even an unknown path answers 401 without a valid bearer,
    // and the handlers can rely on having a caller.
    const std::optional<Caller> caller = m_auth.bearerUser(request);
    if (!caller)
        return failure(401, "unauthorized");
    // Cuts the prefix by length without checking it, so requests must have been routed here by
    // that prefix. "/api/mobile/students/import" becomes "/students/import".
    const QByteArray path = request.path.mid(QByteArray("/api/mobile").size());
    // A body that is empty, malformed or not a JSON object becomes an empty object. The handlers
    // therefore see missing fields and refuse those they need, instead of meeting a parse error.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const bool post = request.method == "POST";
    if (path == "/admin/accounts" && request.method == "GET")
        return searchAccounts(request, *caller);
    if (path == "/impersonation" && post)
        return impersonate(body, *caller);
    if (path == "/school-signup/collection" && post)
        return designCollection(body);
    if (path == "/school-signup" && post)
        return signUpSchool(body, *caller);
    if (path == "/agent/teammates" && request.method == "GET")
        return HttpResponse::json(200, QJsonObject{{QStringLiteral("templates"), teammateTemplates()}});
    if (path == "/agent/teammates" && post)
        return createTeammate(body, *caller);
    if (path == "/agent/onboarding" && post)
        return onboarding(body);
    if (path == "/agent/actions" && post)
        return decideAction(body, *caller);
    if (path == "/students/import" && post)
        return importStudents(body, *caller);
    return failure(404, "not_found");
}

// Lists schools for support staff, filtered by name, owner's e-mail or phone. Without search text
// it gives the first fifty by name.
HttpResponse WebApiService::searchAccounts(const HttpRequest& request, const Caller& caller)
{
    if (!m_auth.isSupportAdmin(caller.userId))
        return failure(403, "forbidden");
    const QString query = QUrlQuery(QString::fromUtf8(request.rawQuery))
                              .queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded)
                              .trimmed();
    // The owner is joined through the school id, which is also a user id. The left join keeps a
    // school whose id has no user; its e-mail is then null.
    QString sql = QStringLiteral("SELECT s.school_id, s.name, u.email, "
                                 "(SELECT COUNT(*) FROM student_school st WHERE st.school_id = s.school_id) "
                                 "FROM school s LEFT JOIN auth_users u ON u.id = s.school_id");
    QVariantList binds;
    if (!query.isEmpty()) {
        // The typed text goes in as bound values, never into the SQL itself. The three
        // placeholders need the three binds added next; a further column to search needs one of
        // each.
        sql += QStringLiteral(" WHERE pg_like(s.name, ?, 1) OR pg_like(u.email, ?, 1) OR pg_like(s.phone, ?, 1)");
        binds << pattern(query) << pattern(query) << pattern(query);
    }
    sql += QStringLiteral(" ORDER BY s.name LIMIT 50");
    QJsonArray items;
    if (auto rows = m_db.exec(sql, binds)) {
        while (rows->next()) {
            // The value numbers follow the column order of the SELECT above: id, name, e-mail,
            // student count. Null names and e-mails are left out of the item instead of being sent
            // as null.
            QJsonObject item{{QStringLiteral("id"), rows->value(0).toString()},
                             {QStringLiteral("studentCount"), rows->value(3).toLongLong()}};
            if (!rows->value(1).isNull())
                item.insert(QStringLiteral("name"), rows->value(1).toString());
            if (!rows->value(2).isNull())
                item.insert(QStringLiteral("email"), rows->value(2).toString());
            items.append(item);
        }
    }
    return HttpResponse::json(200, {{QStringLiteral("items"), items}});
}

// Signs a short-lived token with which a support admin acts as another user. A first grant and a
// renewal share the same checks and claims; a renewal must also present the earlier grant.
HttpResponse WebApiService::impersonate(const QJsonObject& body, const Caller& caller)
{
    if (!m_auth.isSupportAdmin(caller.userId))
        return failure(403, "forbidden");
    const QString target = body.value(QStringLiteral("targetUserId")).toString();
    if (body.value(QStringLiteral("mode")).toString() != QLatin1String("admin") || target.isEmpty())
        return failure(400, "invalid_payload");
    // The target must be an existing user, because its e-mail goes into the claims. An unknown id
    // stops here with 404, before any token is signed.
    auto user = m_db.exec(QStringLiteral("SELECT email FROM auth_users WHERE id = ?"), {target});
    if (!user || !user->next())
        return failure(404, "not_found");
    const QString email = user->value(0).toString();

    if (body.contains(QStringLiteral("renewToken"))) {
        // Only a live grant for the same school renews.
        const auto previous = m_auth.jwt().verify(body.value(QStringLiteral("renewToken")).toString().toUtf8(),
                                                  QDateTime::currentSecsSinceEpoch());
        // The earlier token must verify at the present time, be an impersonation grant, name the
        // same target and have been issued to this same admin. An ordinary login token fails on
        // the second test, and a colleague's grant on the last.
        if (!previous || !previous->value(QStringLiteral("impersonation")).toBool()
            || previous->value(QStringLiteral("sub")).toString() != target
            || previous->value(QStringLiteral("impersonated_by")).toString() != caller.userId)
            return failure(403, "invalid_renew_token");
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The subject is the target, so the token speaks for that user, while impersonated_by keeps
    // who is really behind it; the renewal check reads both back. The lifetime is 1800 seconds:
    // issued at 1000000, it expires at 1001800.
    const QJsonObject claims{{QStringLiteral("sub"), target},
                             {QStringLiteral("aud"), QStringLiteral("authenticated")},
                             {QStringLiteral("role"), QStringLiteral("authenticated")},
                             {QStringLiteral("email"), email},
                             {QStringLiteral("iat"), now},
                             {QStringLiteral("exp"), now + kImpersonationSeconds},
                             {QStringLiteral("session_id"), Database::newUuid()},
                             {QStringLiteral("impersonation"), true},
                             {QStringLiteral("impersonated_by"), caller.userId}};
    return HttpResponse::json(200, {{QStringLiteral("success"), true},
                                    {QStringLiteral("token"), QString::fromLatin1(m_auth.jwt().sign(claims))}});
}

// Proposes a badge collection without storing anything; signUpSchool takes the chosen collection
// in a later request. Only the first sport in the list counts, and a missing one leads to the
// general badges.
HttpResponse WebApiService::designCollection(const QJsonObject& body)
{
    const QJsonArray sports = body.value(QStringLiteral("sports")).toArray();
    const QString sport = sports.isEmpty() ? QString() : sports.first().toString();
    const QString school = body.value(QStringLiteral("school")).toString().trimmed();
    static const QStringList rarities{QStringLiteral("common"), QStringLiteral("rare"), QStringLiteral("epic"),
                                      QStringLiteral("legendary")};
    QJsonArray badges;
    const auto& catalogue = badgesFor(sport);
    // Rarity follows the position in the list, so the badges must be ordered from easiest to
    // hardest. With four badges each rarity appears once; a fifth would start again at common.
    for (qsizetype i = 0; i < catalogue.size(); ++i)
        badges.append(QJsonObject{{QStringLiteral("name"), catalogue[i].first},
                                  {QStringLiteral("description"), catalogue[i].second},
                                  {QStringLiteral("rarity"), rarities.at(i % rarities.size())}});
    return HttpResponse::json(
        200, {{QStringLiteral("collectionName"),
               school.isEmpty() ? QStringLiteral("Insignias del club") : QStringLiteral("Insignias de ") + school},
              {QStringLiteral("badges"), badges}});
}

// Creates the caller's school under the caller's own user id, so an account owns at most one. A
// repeated sign-up by the owner succeeds without changing the school, which lets a client retry
// after a lost answer.
HttpResponse WebApiService::signUpSchool(const QJsonObject& body, const Caller& caller)
{
    // Only the JSON value true counts as consent. The text "true", the number 1 or a missing field
    // is refused.
    if (body.value(QStringLiteral("terms_accepted")) != QJsonValue(true))
        return failure(400, "terms_required");
    const QString name = body.value(QStringLiteral("name")).toString().trimmed();
    const QJsonArray sports = body.value(QStringLiteral("sports")).toArray();
    // The telephone must be present as a string but may be empty. The town is not checked: when
    // missing it is stored as empty text.
    if (name.isEmpty() || sports.isEmpty() || !body.value(QStringLiteral("telephone")).isString())
        return failure(400, "invalid_payload");
    // This comes before the ownership check, so an owner who can also reach another school gets
    // 409 here and not the quiet success of a repeated sign-up.
    if (m_db.reachableSchools(caller.userId).size() > 1)
        return failure(409, "account_is_member");
    auto owned = m_db.exec(QStringLiteral("SELECT 1 FROM school WHERE school_id = ?"), {caller.userId});
    if (owned && owned->next())
        return HttpResponse::json(200,
                                  {{QStringLiteral("success"), true}, {QStringLiteral("schoolId"), caller.userId}});

    // One time serves the school, its collection and both feed messages, so that rows made by the
    // same sign-up carry equal timestamps.
    const QString now = Database::now();
    const QJsonObject school{{QStringLiteral("school_id"), caller.userId},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("sport"), sports.first()},
                             {QStringLiteral("city"), body.value(QStringLiteral("town")).toString()},
                             {QStringLiteral("phone"), body.value(QStringLiteral("telephone")).toString()},
                             {QStringLiteral("created_at"), now},
                             {QStringLiteral("updated_at"), now}};
    if (!m_db.exec(QStringLiteral("INSERT INTO school (school_id, name, sport, city, phone, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {caller.userId, name, sports.first().toString(), school.value(QStringLiteral("city")).toString(),
                    school.value(QStringLiteral("phone")).toString(), now, now}))
        return failure(500, "db_error");
    m_feed.publish({QStringLiteral("school"), QStringLiteral("INSERT"), school, {}, now});

    // The collection is optional. Its name is read from collectionName, the same field that
    // designCollection answers with, so the two must keep the same spelling.
    const QJsonObject collection = body.value(QStringLiteral("collection")).toObject();
    if (!collection.isEmpty()) {
        const QString id = Database::newUuid();
        const QJsonObject row{{QStringLiteral("id"), id},
                              {QStringLiteral("school_id"), caller.userId},
                              {QStringLiteral("name"), collection.value(QStringLiteral("collectionName")).toString()},
                              {QStringLiteral("kind"), QStringLiteral("badges")},
                              {QStringLiteral("created_at"), now}};
        m_db.exec(
            QStringLiteral("INSERT INTO collections (id, school_id, name, kind, created_at) VALUES (?, ?, ?, ?, ?)"),
            {id, caller.userId, row.value(QStringLiteral("name")).toString(), QStringLiteral("badges"), now});
        m_feed.publish({QStringLiteral("collections"), QStringLiteral("INSERT"), row, {}, now});
    }
    return HttpResponse::json(200, {{QStringLiteral("success"), true}, {QStringLiteral("schoolId"), caller.userId}});
}

// Adds an agent to a school, either from a template, whose name and colour the request may
// override, or from scratch with a name of its own. All checks run before the insert, so a refused
// request leaves nothing behind.
HttpResponse WebApiService::createTeammate(const QJsonObject& body, const Caller& caller)
{
    // In the caller's own school, or the first one they work for.
    const QStringList schools = m_db.memberSchools(caller.userId);
    if (schools.isEmpty())
        return failure(403, "no_school");
    const QJsonValue slug = body.value(QStringLiteral("slug"));
    const QJsonValue name = body.value(QStringLiteral("name"));
    const QJsonValue color = body.value(QStringLiteral("color"));
    for (const QJsonValue& member : {slug, name, color}) {
        // A field may be left out but not sent with another type; an explicit null counts as
        // another type and is refused.
        if (!member.isUndefined() && !member.isString())
            return failure(400, "invalid_payload");
    }
    // The length is measured after trimming, in UTF-16 units: forty pass, forty-one fail, and most
    // emoji count as two.
    const QString trimmed = name.toString().trimmed();
    if (trimmed.size() > kTeammateNameMax)
        return failure(400, "name_too_long");
    if (color.isString() && !isPaletteColour(color.toString()))
        return failure(400, "invalid_color");
    QJsonObject row;
    // A slug that is present decides for the template path, even when it is empty. The
    // two-character minimum for names applies only without a slug, as a template brings a name
    // already.
    if (slug.isString()) {
        const std::optional<QJsonObject> fromTemplate = teammateFromTemplate(slug.toString());
        if (!fromTemplate)
            return failure(400, "unknown_template");
        row = *fromTemplate;
    } else {
        if (trimmed.size() < 2)
            return failure(400, "name_required");
        // Made from scratch: it asks its maker what it is for in its first conversation.
        row = {{QStringLiteral("role"), QStringLiteral("custom")},
               {QStringLiteral("emoji"), QStringLiteral("✨")},
               {QStringLiteral("instructions"),
                QStringLiteral("Habla de tú, en español de España, con frases cortas. Aún no sabes de qué te "
                               "encargas: pregúntaselo a quien te ha creado y configúrate con sus respuestas.")},
               {QStringLiteral("domains"), QJsonArray()}};
    }
    // The overrides come after the base row is built, because assigning the row replaces it whole.
    // A blank name keeps the template's.
    if (!trimmed.isEmpty())
        row.insert(QStringLiteral("name"), trimmed);
    if (color.isString())
        row.insert(QStringLiteral("color"), color);
    row.insert(QStringLiteral("school_id"), schools.first());
    // Stored and announced as a table insert is, so that the realtime feed tells of it.
    const std::optional<QJsonObject> stored = m_db.insertRow(QStringLiteral("agent_teammates"), row);
    if (!stored)
        return failure(500, "db_error");
    m_feed.publish({QStringLiteral("agent_teammates"),
                    QStringLiteral("INSERT"),
                    *stored,
                    {},
                    stored->value(QStringLiteral("created_at")).toString()});
    return HttpResponse::json(200, {{QStringLiteral("teammate"), *stored}});
}

// Serves both steps of an import. The preview only reads the file, and nothing of it is kept, so
// the commit must send the file and the mapping again and analyses them anew.
HttpResponse WebApiService::importStudents(const QJsonObject& body, const Caller& caller)
{
    // The school is the bearer's own: only its owner (or a grant acting as the owner) imports.
    auto owned = m_db.exec(QStringLiteral("SELECT 1 FROM school WHERE school_id = ?"), {caller.userId});
    if (!owned || !owned->next())
        return failure(403, "owner_required");
    const QString mode = body.value(QStringLiteral("mode")).toString();
    if (mode != QLatin1String("preview") && mode != QLatin1String("commit"))
        return failure(400, "invalid_payload");
    // Decoding is strict: a stray character makes the whole file unreadable instead of being
    // skipped. A character outside Latin-1 has already become a question mark by then, which is no
    // base64 character, and fails too.
    const auto decoded = QByteArray::fromBase64Encoding(body.value(QStringLiteral("file_base64")).toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return failure(400, "unreadable_file");
    const StudentImport students(*decoded, body.value(QStringLiteral("mapping")).toObject());
    // The importer's own code is passed on to the client; only a file over the size limit gets 413
    // instead of 400. The temporary Latin-1 text lives until the return statement ends, long
    // enough for failure to copy it.
    if (!students.error().isEmpty())
        return failure(students.error() == QLatin1String("file_too_large") ? 413 : 400,
                       students.error().toLatin1().constData());
    const QJsonObject preview = students.preview();
    if (mode == QLatin1String("preview"))
        return HttpResponse::json(200, preview);

    // These are refused only on commit. A preview with the same gaps is still answered, so that
    // the user can correct the column mapping and try again.
    if (!preview.value(QStringLiteral("hasNameColumn")).toBool() || students.valid().isEmpty())
        return failure(400, "nothing_to_import");
    // The list goes in whole or not at all: if the third of ten students fails, the rollback also
    // takes back the first two, and a corrected retry does not duplicate them.
    m_db.connection().transaction();
    const QString now = Database::now();
    // Changes are collected here and published after the commit, so that the feed does not
    // announce students a later rollback removes.
    QList<RowChange> changes;
    for (const StudentImport::Student& student : students.valid()) {
        const QString id = Database::newUuid();
        // A student without an e-mail is stored with null, not empty text, and the feed message
        // below says null as well.
        const QVariant email = student.email.isEmpty() ? QVariant() : QVariant(student.email);
        if (!m_db.exec(QStringLiteral("INSERT INTO student_school (id, school_id, full_name, email, created_at) "
                                      "VALUES (?, ?, ?, ?, ?)"),
                       {id, caller.userId, student.name, email, now})) {
            m_db.connection().rollback();
            return failure(500, "db_error");
        }
        changes.append(
            {QStringLiteral("student_school"),
             QStringLiteral("INSERT"),
             QJsonObject{{QStringLiteral("id"), id},
                         {QStringLiteral("school_id"), caller.userId},
                         {QStringLiteral("full_name"), student.name},
                         {QStringLiteral("email"), email.isNull() ? QJsonValue() : QJsonValue(student.email)},
                         {QStringLiteral("created_at"), now}},
             {},
             now});
    }
    m_db.connection().commit();
    for (const RowChange& change : changes)
        m_feed.publish(change);
    return HttpResponse::json(200, {{QStringLiteral("imported"), int(changes.size())}});
}

// Approves or rejects an action that an agent has proposed. The client gets a sentence to show in
// each case, so a refusal uses the same ok and summary shape as a success.
HttpResponse WebApiService::decideAction(const QJsonObject& body, const Caller& caller)
{
    // Within this function the name hides the member function answer.
    const auto answer = [](int status, bool ok, const QString& summary) {
        return HttpResponse::json(status,
                                  QJsonObject{{QStringLiteral("ok"), ok}, {QStringLiteral("summary"), summary}});
    };
    const QString id = body.value(QStringLiteral("actionId")).toString();
    const QString decision = body.value(QStringLiteral("decision")).toString();
    if (id.isEmpty() || (decision != QLatin1String("approve") && decision != QLatin1String("reject")))
        return answer(400, false, QStringLiteral("Petición no válida."));
    // Only an action of a school the caller works for.
    auto row = m_db.exec(
        QStringLiteral("SELECT school_id, title, status, domain, risk FROM agent_actions WHERE id = ?"), {id});
    // An unknown id and an action of a school out of the caller's reach get the same 404, so the
    // answer does not reveal that the action exists. The order matters: the row can be read only
    // once next has succeeded.
    if (!row || !row->next() || !m_db.reachableSchools(caller.userId).contains(row->value(0).toString()))
        return answer(404, false, QStringLiteral("No encuentro esa propuesta."));
    const QString title = row->value(1).toString();
    const QString domain = row->value(3).toString();
    // A decision is final: once approved or rejected, an action answers 409, which also stops a
    // double tap from deciding twice in a row.
    if (row->value(2).toString() != QLatin1String("proposed"))
        return answer(409, false, QStringLiteral("Esa propuesta ya estaba decidida."));
    QString summary;
    if (decision == QLatin1String("approve")) {
        // What the demo school's agents may not do even when approved: a high-risk action fails
        // and stays proposed.
        if (row->value(4).toString() == QLatin1String("high"))
            return answer(200, false,
                          QStringLiteral("No he podido hacerlo: «%1» necesita revisar recibos pendientes.")
                              .arg(title.isEmpty() ? QStringLiteral("la propuesta") : title));
        // The domain picks only the wording. The update below writes the same three columns for
        // every domain, and an unlisted one gets the plain sentence.
        if (domain == QLatin1String("billing"))
            summary = QStringLiteral("Hecho: he enviado el recordatorio a las familias.");
        else if (domain == QLatin1String("marketing"))
            summary = QStringLiteral("Hecho: publicación programada.");
        else if (domain == QLatin1String("loyalty"))
            summary = QStringLiteral("Hecho: insignia concedida.");
        else
            summary = QStringLiteral("Hecho.");
    } else {
        summary = QStringLiteral("Propuesta rechazada.");
    }
    const QString now = Database::now();
    const std::optional<QJsonObject> updated =
        m_db.updateRow(QStringLiteral("agent_actions"), id,
                       {{QStringLiteral("status"), decision == QLatin1String("approve") ? QStringLiteral("approved")
                                                                                        : QStringLiteral("rejected")},
                        {QStringLiteral("decided_at"), now},
                        {QStringLiteral("decided_by"), caller.userId}});
    if (updated)
        m_feed.publish({QStringLiteral("agent_actions"), QStringLiteral("UPDATE"), *updated, *updated, now});
    return answer(200, true, summary);
}

// Builds the first message to the agent from the questionnaire's choices. Without a goal there is
// nothing to ask for, and next_action comes back as an empty object.
HttpResponse WebApiService::onboarding(const QJsonObject& body)
{
    const QString goal = body.value(QStringLiteral("goal")).toString();
    const QString source = body.value(QStringLiteral("data_source")).toString();
    if (goal.isEmpty())
        return HttpResponse::json(200, {{QStringLiteral("next_action"), QJsonObject()}});
    // The prompt is the owner's own words: the choices as the questionnaire put them.
    static const QHash<QString, QString> goals{
        {QStringLiteral("members"), QStringLiteral("llevar las fichas de alumnos y familias")},
        {QStringLiteral("payments"), QStringLiteral("cobrar las cuotas")},
        {QStringLiteral("communication"), QStringLiteral("avisar a las familias")},
        {QStringLiteral("organization"), QStringLiteral("cuadrar clases y horarios")},
        {QStringLiteral("growth"), QStringLiteral("conseguir alumnos nuevos")}};
    static const QHash<QString, QString> sources{
        {QStringLiteral("excel"), QStringLiteral("en un Excel")},
        {QStringLiteral("software"), QStringLiteral("en otro programa")},
        {QStringLiteral("paper"), QStringLiteral("en papel")},
        {QStringLiteral("starting"), QStringLiteral("en ningún sitio: estoy empezando")}};
    // For "payments" and "paper" the gaps become "cobrar las cuotas" and "en papel". A choice not
    // in the tables is quoted as it came. Both texts go through a single arg call, which fills the
    // gaps in one pass; chained calls would also replace a %2 inside the goal's own text.
    const QString prompt =
        QStringLiteral("Acabo de crear mi escuela. Lo que más tiempo me quita es %1, y los datos de mis alumnos "
                       "están %2. Propón el primer paso y hazlo conmigo.")
            .arg(goals.value(goal, QStringLiteral("«%1»").arg(goal)),
                 sources.value(source, source.isEmpty() ? QStringLiteral("en ningún sitio")
                                                        : QStringLiteral("en «%1»").arg(source)));
    return HttpResponse::json(200, {{QStringLiteral("next_action"), QJsonObject{{QStringLiteral("prompt"), prompt}}}});
}

} // namespace tolvin::devserver
