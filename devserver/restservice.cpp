/*
 * Answers table requests over HTTP by turning the query string into SQL with bound values.
 * answer() identifies the caller, fills a Query and picks a method handler; read() builds one
 * WHERE from the caller's access rule, the filters and the inner embeds, then project() shapes
 * each row and runs further queries for its embeds. Helpers give up by throwing RestError, which
 * answer() turns into JSON. SQL text and values grow side by side, so each helper must append its
 * values in the order of its marks.
 */
#include "restservice.h"
#include "restservice_p.h"

#include "authservice.h"
#include "changefeed.h"
#include "database.h"
#include "httpserver.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlRecord>

#include <optional>

namespace tolvin::devserver {

using restdetail::quoted;
using restdetail::requireColumn;
using restdetail::sqlFailure;
using restdetail::storedRowToJson;

namespace {

// Joins an embed: child rows whose childColumn equals the parent row's parentColumn. toOne is set
// when the parent holds the reference, and the embed is then an object or null instead of an
// array.
struct EmbedLink {
    const Table* child = nullptr;
    QString parentColumn;
    QString childColumn;
    bool toOne = false;
};

// Joins conditions pairwise, so that thousands of them nest only as deep as their count's logarithm:
// the database refuses expressions nested a thousand deep, and a flat chain of ORs is one.
QString balancedJoin(QStringList parts, const QString& op)
{
    // An empty AND is true and an empty OR is false, so a group without members still gives valid
    // SQL.
    if (parts.isEmpty())
        return op == QLatin1String(" AND ") ? QStringLiteral("1") : QStringLiteral("0");
    // Five parts a to e become (a b), (c d), e, then ((a b) (c d)), e, then one. Neighbours keep
    // their order, so the marks stay in step with the values already bound.
    while (parts.size() > 1) {
        QStringList joined;
        joined.reserve((parts.size() + 1) / 2);
        for (qsizetype i = 0; i < parts.size(); i += 2)
            joined.append(i + 1 < parts.size()
                              ? QLatin1Char('(') + parts.at(i) + op + parts.at(i + 1) + QLatin1Char(')')
                              : parts.at(i));
        parts = std::move(joined);
    }
    return parts.first();
}

// Each condition is one bound value, and the database driver names its values, which costs time
// squared in their count; a thousand is far more than any screen asks for.
constexpr qsizetype kMaxConditions = 1000;

// Counts leaves at any depth: an OR of one leaf and an AND of two gives 3. An `in` list is one
// leaf whatever its length, as filterSql binds it as one value.
qsizetype conditionCount(const FilterNode& node)
{
    qsizetype count = node.kind == FilterNode::Kind::Leaf ? 1 : 0;
    for (const FilterNode& child : node.children)
        count += conditionCount(child);
    return count;
}

HttpResponse errorResponse(const RestError& error)
{
    const QJsonObject body{
        {QStringLiteral("code"), error.code},
        {QStringLiteral("details"), error.details.isEmpty() ? QJsonValue() : QJsonValue(error.details)},
        {QStringLiteral("hint"), error.hint.isEmpty() ? QJsonValue() : QJsonValue(error.hint)},
        {QStringLiteral("message"), error.message},
    };
    return HttpResponse::json(error.status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Text that fromText cannot convert for the column ends the request with 400 and 22P02,
// PostgreSQL's code for an invalid text representation.
QVariant requireValue(const Column& column, const QString& text)
{
    QString error;
    std::optional<QVariant> value = Database::fromText(column, text, &error);
    if (!value)
        throw RestError{400, QStringLiteral("22P02"), error, {}, {}};
    return *value;
}

// References held by the parent come first, matched by target table or referencing column; only
// then is a table of that name searched for a reference back. The first match wins, so with two
// references to one table, the column's name selects the second.
EmbedLink resolveEmbed(const Schema& schema, const Table& parent, const QString& name)
{
    EmbedLink link;
    for (const Relation& relation : parent.relations) {
        if (relation.targetTable == name || relation.column == name) {
            link.child = schema.table(relation.targetTable);
            link.parentColumn = relation.column;
            link.childColumn = relation.targetColumn;
            link.toOne = true;
            return link;
        }
    }
    if (const Table* child = schema.table(name)) {
        for (const Relation& relation : child->relations) {
            if (relation.targetTable == parent.name) {
                link.child = child;
                link.parentColumn = relation.targetColumn;
                link.childColumn = relation.column;
                link.toOne = false;
                return link;
            }
        }
    }
    throw RestError{400,
                    QStringLiteral("PGRST200"),
                    QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                        .arg(parent.name, name),
                    QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the schema "
                                   "'public', but no matches were found.")
                        .arg(parent.name, name),
                    {}};
}

} // namespace

namespace restdetail {

// The text goes in as it stands, so callers here pass names from the schema or names requireColumn
// has accepted.
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// Column names in filters and order terms pass through here before they enter SQL, so an unknown
// one gives 400 with PostgreSQL's undefined-column code.
const Column& requireColumn(const Table& table, const QString& name)
{
    if (const Column* column = table.column(name))
        return *column;
    throw RestError{
        400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(table.name, name), {}, {}};
}

QJsonObject storedRowToJson(const Table& table, const QHash<QString, QVariant>& stored)
{
    QJsonObject row;
    for (const Column& column : table.columns)
        row.insert(column.name, Database::toJson(column, stored.value(column.name)));
    return row;
}

// Recognises failures by the wording of the driver's message and maps them to PostgreSQL codes;
// other messages go out unchanged as a 500.
RestError sqlFailure(const Table& table, const QString& driverText)
{
    if (driverText.contains(QLatin1String("UNIQUE constraint failed")))
        return {409,
                QStringLiteral("23505"),
                QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(table.name),
                {},
                {}};
    if (driverText.contains(QLatin1String("NOT NULL constraint failed"))) {
        // From "NOT NULL constraint failed: lesson.title" the text after the last dot is "title";
        // the second section() cuts off words that may follow it.
        const QString column = driverText.section(QLatin1Char('.'), -1).section(QLatin1Char(' '), 0, 0);
        return {400,
                QStringLiteral("23502"),
                QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                    .arg(column, table.name),
                {},
                {}};
    }
    return {500, QStringLiteral("XX000"), driverText, {}, {}};
}

} // namespace restdetail

RestService::RestService(Database& db, AuthService& auth, ChangeFeed& feed)
    : m_db(db)
    , m_auth(auth)
    , m_feed(feed)
{}

void RestService::handle(HttpExchange& exchange)
{
    exchange.respond(answer(exchange.request()));
}

// Checks run in a fixed order: schema headers, caller, table, preferences, query string, then
// method. The first failure is the one reported, so a refused token gives 401 even when the table
// does not exist either.
HttpResponse RestService::answer(const HttpRequest& request)
{
    try {
        const QByteArray name = request.path.mid(QByteArray("/rest/v1/").size());
        if (request.path == "/rest/v1" || request.path == "/rest/v1/") {
            return HttpResponse::json(200, R"({"swagger":"2.0","info":{"title":"tolvin-devserver"}})");
        }
        for (const char* profileHeader : {"accept-profile", "content-profile"}) {
            const QByteArray profile = request.header(profileHeader);
            if (!profile.isEmpty() && profile != "public")
                throw RestError{406,
                                QStringLiteral("PGRST106"),
                                QStringLiteral("The schema must be one of the following: public"),
                                {},
                                {}};
        }

        Query query;
        query.request = &request;
        Jwt::Failure failure = Jwt::Failure::None;
        const std::optional<Caller> caller = m_auth.callerFromToken(AuthService::bearerOrKey(request), &failure);
        if (!caller) {
            const bool expired = failure == Jwt::Failure::Expired;
            // Returned rather than thrown because it also needs a WWW-Authenticate header, which
            // errorResponse does not set. Expiry has its own code, so a client can tell a stale
            // token from one refused for another reason.
            HttpResponse response =
                errorResponse({401,
                               expired ? QStringLiteral("PGRST303") : QStringLiteral("PGRST301"),
                               expired ? QStringLiteral("JWT expired") : QStringLiteral("JWSError JWSInvalidSignature"),
                               {},
                               {}});
            response.setHeader("WWW-Authenticate",
                               expired ? R"(Bearer error="invalid_token", error_description="JWT expired")"
                                       : R"(Bearer error="invalid_token")");
            return response;
        }
        query.caller = *caller;
        query.table = m_db.schema().table(QString::fromUtf8(QByteArray::fromPercentEncoding(name)));
        if (!query.table)
            throw RestError{404,
                            QStringLiteral("PGRST205"),
                            QStringLiteral("Could not find the table 'public.%1' in the schema cache")
                                .arg(QString::fromUtf8(QByteArray::fromPercentEncoding(name))),
                            {},
                            {}};

        // The three count modes all lead to an exact count, as read() has only COUNT(*); unknown
        // preferences are ignored.
        for (const QByteArray& token : request.header("prefer").split(',')) {
            const QByteArray preference = token.trimmed();
            if (preference == "return=representation")
                query.representation = true;
            else if (preference == "count=exact" || preference == "count=planned" || preference == "count=estimated")
                query.countExact = true;
            else if (preference.startsWith("resolution="))
                query.resolution = QString::fromLatin1(preference.mid(11));
        }
        query.singleObject = request.header("accept").contains("application/vnd.pgrst.object+json");

        bool selectGiven = false;
        for (const auto& [key, value] : grammar::parseQuery(request.rawQuery)) {
            // Splitting at the last dot sends "lessons.order" to the embed "lessons" and a plain
            // "order" to the main table.
            const qsizetype lastDot = key.lastIndexOf(QLatin1Char('.'));
            const QString last = lastDot < 0 ? key : key.mid(lastDot + 1);
            const QString prefix = lastDot < 0 ? QString() : key.left(lastDot);
            if (key == QLatin1String("apikey")) {
                // The gateway takes the key and hides it from the table API.
                continue;
            }
            if (key == QLatin1String("select")) {
                query.select = grammar::parseSelect(value);
                selectGiven = true;
            } else if (key == QLatin1String("on_conflict")) {
                query.onConflict = grammar::parseColumnList(value);
            } else if (key == QLatin1String("columns")) {
                query.columns = grammar::parseColumnList(value);
            } else if (last == QLatin1String("order")) {
                (prefix.isEmpty() ? query.order : query.embedOrder[prefix]) = grammar::parseOrder(value);
            } else if (last == QLatin1String("limit") || last == QLatin1String("offset")) {
                bool ok = false;
                // Checked here because read() and embed() write these numbers into the SQL text
                // instead of binding them.
                const qint64 number = value.toLongLong(&ok);
                if (!ok || number < 0)
                    throw RestError{400,
                                    QStringLiteral("PGRST100"),
                                    QStringLiteral("\"failed to parse %1 (%2)\"").arg(last, value),
                                    {},
                                    {}};
                if (!prefix.isEmpty() && last == QLatin1String("limit"))
                    query.embedLimit.insert(prefix, number);
                else if (last == QLatin1String("limit"))
                    query.limit = number;
                else if (prefix.isEmpty())
                    query.offset = number;
            } else {
                // A key that matches no parameter above is read as a filter; one on an embed is
                // stored under the embed's alias, where embed() and whereSql() look it up.
                FilterNode node = grammar::parseFilter(key, value);
                if (node.embed.isEmpty())
                    query.filters.append(node);
                else
                    query.embedFilters[node.embed].append(node);
            }
        }
        if (!selectGiven)
            query.select = grammar::parseSelect(QStringLiteral("*"));
        qsizetype conditions = 0;
        for (const FilterNode& node : query.filters)
            conditions += conditionCount(node);
        for (const QList<FilterNode>& nodes : std::as_const(query.embedFilters)) {
            for (const FilterNode& node : nodes)
                conditions += conditionCount(node);
        }
        if (conditions > kMaxConditions)
            throw RestError{400,
                            QStringLiteral("PGRST100"),
                            QStringLiteral("\"failed to parse filter (too many conditions)\""),
                            QStringLiteral("%1 conditions; at most %2").arg(conditions).arg(kMaxConditions),
                            {}};
        // A filter on an embed that select does not name would have nothing to act on. The match
        // is by alias, among the top-level items only.
        for (const QString& key : query.embedFilters.keys()) {
            const bool known = std::any_of(query.select.cbegin(), query.select.cend(), [&key](const SelectItem& item) {
                return item.kind == SelectItem::Kind::Embed && item.alias == key;
            });
            if (!known)
                throw RestError{
                    400,
                    QStringLiteral("PGRST108"),
                    QStringLiteral("'%1' is not an embedded resource in this request").arg(key),
                    {},
                    QStringLiteral("Verify that '%1' is included in the 'select' query parameter.").arg(key)};
        }

        HttpResponse response;
        if (request.method == "GET" || request.method == "HEAD")
            response = read(query, request.method == "HEAD");
        else if (request.method == "POST")
            response = insert(query);
        else if (request.method == "PATCH")
            response = update(query);
        else if (request.method == "DELETE")
            response = remove(query);
        else
            throw RestError{405,
                            QStringLiteral("PGRST117"),
                            QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)),
                            {},
                            {}};
        return response;
    } catch (const RestError& error) {
        return errorResponse(error);
    }
}

// Gives the condition for the rows of table the caller may reach. A user gets (school OR self) AND
// user AND parent, with the parts the rule leaves empty dropped; if neither school nor self is
// set, the first part is 0 and no row matches. The result can hold a bare AND, so join it with AND
// or put it in parentheses.
QString RestService::accessSql(const Table& table, const QString& alias, const Caller& caller,
                               QVariantList& binds) const
{
    if (caller.role == Caller::Role::Service)
        return QStringLiteral("1");
    if (caller.role != Caller::Role::User)
        return QStringLiteral("0");
    const AccessRule& rule = table.access;
    QStringList reach;
    if (!rule.schoolColumn.isEmpty()) {
        // Matches the caller's own id or a school that lists the caller as an active, unrevoked
        // collaborator. The id fills two marks, so it is bound twice.
        reach.append(QStringLiteral("%1.%2 IN (SELECT ? UNION SELECT school_id FROM school_collaborator WHERE "
                                    "collaborator_id = ? AND status = 'active' AND revoked_at IS NULL)")
                         .arg(alias, quoted(rule.schoolColumn)));
        binds << caller.userId << caller.userId;
    }
    if (!rule.selfColumn.isEmpty()) {
        reach.append(QStringLiteral("%1.%2 = ?").arg(alias, quoted(rule.selfColumn)));
        binds << caller.userId;
    }
    // AND binds tighter than OR, so without these parentheses the conditions added below would
    // restrict only the last alternative.
    QString sql = QLatin1Char('(') + (reach.isEmpty() ? QStringLiteral("0") : reach.join(QStringLiteral(" OR ")))
                  + QLatin1Char(')');
    if (!rule.userColumn.isEmpty()) {
        sql += QStringLiteral(" AND %1.%2 = ?").arg(alias, quoted(rule.userColumn));
        binds << caller.userId;
    }
    // The parent's rule applies as well, and through the recursion that of its own parents, so the
    // chain of parents must end. Each level adds "_p" to the alias (t0, t0_p, t0_p_p), which keeps
    // the nested selects apart.
    if (const Table* parent = rule.parentTable.isEmpty() ? nullptr : m_db.schema().table(rule.parentTable)) {
        const QString parentAlias = alias + QStringLiteral("_p");
        sql += QStringLiteral(" AND %1.%2 IN (SELECT %3.%4 FROM %5 %3 WHERE ")
                   .arg(alias, quoted(rule.parentColumn), parentAlias, quoted(parent->primaryKey), quoted(parent->name))
               + accessSql(*parent, parentAlias, caller, binds) + QLatin1Char(')');
    }
    return sql;
}

// Groups visit their children in order and a leaf binds at most one value, which keeps marks and
// values paired.
QString RestService::filterSql(const Table& table, const QString& alias, const FilterNode& node,
                               QVariantList& binds) const
{
    QString sql;
    if (node.kind != FilterNode::Kind::Leaf) {
        QStringList parts;
        for (const FilterNode& child : node.children)
            parts.append(filterSql(table, alias, child, binds));
        sql =
            QLatin1Char('(')
            + balancedJoin(parts, node.kind == FilterNode::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "))
            + QLatin1Char(')');
    } else {
        const Column& column = requireColumn(table, node.column);
        const QString target = alias + QLatin1Char('.') + quoted(column.name);
        // The operator text comes from this list and the value is bound. A null column satisfies
        // none of these, so neq.5 does not return rows where it is null.
        static const QHash<QString, QString> comparisons{
            {QStringLiteral("eq"), QStringLiteral("=")}, {QStringLiteral("neq"), QStringLiteral("<>")},
            {QStringLiteral("gt"), QStringLiteral(">")}, {QStringLiteral("gte"), QStringLiteral(">=")},
            {QStringLiteral("lt"), QStringLiteral("<")}, {QStringLiteral("lte"), QStringLiteral("<=")}};
        if (comparisons.contains(node.op)) {
            sql = QStringLiteral("%1 %2 ?").arg(target, comparisons.value(node.op));
            binds << requireValue(column, node.value);
        } else if (node.op == QLatin1String("like") || node.op == QLatin1String("ilike")) {
            // `math*` becomes `math%`. The pattern is bound as plain text without requireValue,
            // since it need not be a valid value of the column.
            QString pattern = node.value;
            pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
            sql = QStringLiteral("pg_like(%1, ?, %2)")
                      .arg(target, node.op == QLatin1String("ilike") ? QStringLiteral("1") : QStringLiteral("0"));
            binds << pattern;
        } else if (node.op == QLatin1String("is")) {
            // Null can be tested on a column of any type, but true and false need a Bool column,
            // which is compared with 1 or 0.
            if (node.value == QLatin1String("null") || node.value == QLatin1String("unknown"))
                sql = target + QStringLiteral(" IS NULL");
            else if (column.type != ColumnType::Bool)
                throw RestError{400,
                                QStringLiteral("42883"),
                                QStringLiteral("operator does not exist: %1 IS %2")
                                    .arg(Schema::postgresType(column.type), node.value),
                                {},
                                {}};
            else
                sql = target + (node.value == QLatin1String("true") ? QStringLiteral(" = 1") : QStringLiteral(" = 0"));
        } else if (node.op == QLatin1String("in")) {
            // One bound array rather than a mark per value: the driver names each mark, and the
            // database looks every name up among the others, which takes time squared in their count.
            QJsonArray values;
            for (const QString& value : node.list)
                values.append(QJsonValue::fromVariant(requireValue(column, value)));
            // An empty list matches nothing. It has no mark, so the bind below is skipped too;
            // otherwise the later values would shift by one.
            sql = values.isEmpty() ? QStringLiteral("0")
                                   : QStringLiteral("%1 IN (SELECT value FROM json_each(?))").arg(target);
            if (!values.isEmpty())
                binds << QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
        }
    }
    // NOT of an unknown result is still unknown in SQL, so a negated eq.5 also leaves out rows
    // where the column is null.
    return node.negate ? QStringLiteral("NOT (%1)").arg(sql) : sql;
}

// Access and filters are joined by AND, so a filter can only narrow what the caller may reach.
QString RestService::whereSql(const Query& query, QVariantList& binds) const
{
    QStringList parts{accessSql(*query.table, QStringLiteral("t0"), query.caller, binds)};
    for (const FilterNode& node : query.filters)
        parts.append(filterSql(*query.table, QStringLiteral("t0"), node, binds));
    int embedIndex = 0;
    for (const SelectItem& item : query.select) {
        // Only inner embeds remove parent rows; for the others embed() gives null or an empty
        // array when no child matches.
        if (item.kind != SelectItem::Kind::Embed || !item.inner)
            continue;
        const EmbedLink link = resolveEmbed(m_db.schema(), *query.table, item.name);
        const QString alias = QStringLiteral("e%1").arg(++embedIndex);
        // The child's own access condition stands inside EXISTS, so a child row the caller may not
        // read cannot make its parent appear.
        QStringList inner{
            QStringLiteral("%1.%2 = t0.%3").arg(alias, quoted(link.childColumn), quoted(link.parentColumn)),
            accessSql(*link.child, alias, query.caller, binds)};
        for (const FilterNode& node : query.embedFilters.value(item.alias))
            inner.append(filterSql(*link.child, alias, node, binds));
        parts.append(QStringLiteral("EXISTS (SELECT 1 FROM %1 %2 WHERE %3)")
                         .arg(quoted(link.child->name), alias, balancedJoin(inner, QStringLiteral(" AND "))));
    }
    return balancedJoin(parts, QStringLiteral(" AND "));
}

QString RestService::orderSql(const Table& table, const QString& alias, const QList<OrderTerm>& order) const
{
    QStringList terms;
    for (const OrderTerm& term : order) {
        requireColumn(table, term.column);
        // PostgreSQL's defaults: nulls sort last ascending, first descending.
        const bool nullsFirst = term.nulls == 0 ? term.descending : term.nulls < 0;
        // NULLS is spelled out because SQLite's default is the reverse: nulls first ascending,
        // last descending. In term.nulls, 0 means not given, a negative value first and a positive
        // one last.
        terms.append(QStringLiteral("%1.%2 %3 NULLS %4")
                         .arg(alias, quoted(term.column),
                              term.descending ? QStringLiteral("DESC") : QStringLiteral("ASC"),
                              nullsFirst ? QStringLiteral("FIRST") : QStringLiteral("LAST")));
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

// Reads all rows before it returns, so this statement is finished before project() starts the
// queries for embeds.
QList<QJsonObject> RestService::fetchRows(const Table& table, const QString& sql, const QVariantList& binds)
{
    QString error;
    std::optional<QSqlQuery> rows = m_db.exec(sql, binds, &error);
    if (!rows)
        throw sqlFailure(table, error);
    QList<QJsonObject> result;
    while (rows->next())
        result.append(Database::rowToJson(table, *rows));
    return result;
}

// Runs one query per parent row. row must be the stored row, not a projected one, because the link
// column need not be in select.
QJsonValue RestService::embed(const Table& parent, const QJsonObject& row, const SelectItem& item, const Query& query)
{
    const EmbedLink link = resolveEmbed(m_db.schema(), parent, item.name);
    const QJsonValue key = row.value(link.parentColumn);
    if (key.isNull() || key.isUndefined())
        return link.toOne ? QJsonValue() : QJsonValue(QJsonArray());
    // The key's mark comes first in the WHERE, so its value is bound before those of accessSql and
    // the filters.
    QVariantList binds{key.toVariant()};
    QStringList where{QStringLiteral("e.%1 = ?").arg(quoted(link.childColumn)),
                      accessSql(*link.child, QStringLiteral("e"), query.caller, binds)};
    for (const FilterNode& node : query.embedFilters.value(item.alias))
        where.append(filterSql(*link.child, QStringLiteral("e"), node, binds));
    QString sql = QStringLiteral("SELECT e.* FROM %1 e WHERE %2")
                      .arg(quoted(link.child->name), balancedJoin(where, QStringLiteral(" AND ")));
    sql += orderSql(*link.child, QStringLiteral("e"), query.embedOrder.value(item.alias));
    // A to-one embed takes one row whatever limit was asked. Otherwise the limit counts per
    // parent: with a limit of 5, each parent row gets up to five children.
    if (link.toOne)
        sql += QStringLiteral(" LIMIT 1");
    else if (query.embedLimit.contains(item.alias))
        sql += QStringLiteral(" LIMIT %1").arg(query.embedLimit.value(item.alias));

    // Embeds inside an embed see no filters of their own here.
    Query nested;
    // The caller must be carried over, or the access rules would not know whom to check at the
    // deeper levels.
    nested.caller = query.caller;
    const QList<QJsonObject> children = fetchRows(*link.child, sql, binds);
    if (link.toOne)
        return children.isEmpty() ? QJsonValue()
                                  : QJsonValue(project(*link.child, children.first(), item.children, nested));
    QJsonArray array;
    for (const QJsonObject& child : children)
        array.append(project(*link.child, child, item.children, nested));
    return array;
}

// Items are written in order under their output names, so a later one replaces an earlier one of
// the same name: `*` and then an embed named like a column leaves the embed.
QJsonObject RestService::project(const Table& table, const QJsonObject& row, const QList<SelectItem>& select,
                                 const Query& query)
{
    QJsonObject out;
    for (const SelectItem& item : select) {
        switch (item.kind) {
        case SelectItem::Kind::Star:
            for (const Column& column : table.columns)
                out.insert(column.name, row.value(column.name));
            break;
        case SelectItem::Kind::Column:
            // QJsonObject drops a key whose value is undefined, so without this check a wrong name
            // would vanish silently.
            requireColumn(table, item.name);
            out.insert(item.alias, row.value(item.name));
            break;
        case SelectItem::Kind::Embed:
            out.insert(item.alias, embed(table, row, item, query));
            break;
        }
    }
    return out;
}

// A single object needs exactly one row: none or two give 406 with the count in the details, while
// a list may be empty.
HttpResponse RestService::rowsResponse(const Query& query, const QList<QJsonObject>& rows, int status)
{
    if (query.singleObject) {
        if (rows.size() != 1)
            throw RestError{406,
                            QStringLiteral("PGRST116"),
                            QStringLiteral("Cannot coerce the result to a single JSON object"),
                            QStringLiteral("The result contains %1 rows").arg(rows.size()),
                            {}};
        HttpResponse response = HttpResponse::json(status, QJsonDocument(rows.first()).toJson(QJsonDocument::Compact));
        response.setHeader("Content-Type", "application/vnd.pgrst.object+json; charset=utf-8");
        return response;
    }
    QJsonArray array;
    for (const QJsonObject& row : rows)
        array.append(row);
    return HttpResponse::json(status, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

HttpResponse RestService::read(const Query& query, bool head)
{
    const Table& table = *query.table;
    QVariantList binds;
    const QString where = whereSql(query, binds);
    QString sql = QStringLiteral("SELECT t0.* FROM %1 t0 WHERE %2").arg(quoted(table.name), where)
                  + orderSql(table, QStringLiteral("t0"), query.order);
    // SQLite takes OFFSET only after LIMIT and reads a negative limit as none, so offset 20 alone
    // becomes LIMIT -1 OFFSET 20.
    if (query.limit || query.offset)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(query.limit.value_or(-1)).arg(query.offset.value_or(0));

    QList<QJsonObject> rows;
    for (const QJsonObject& row : fetchRows(table, sql, binds))
        rows.append(project(table, row, query.select, query));

    std::optional<qint64> total;
    if (query.countExact) {
        // whereSql appends to its list, so passing binds again would leave each value in it twice.
        QVariantList countBinds;
        const QString countWhere = whereSql(query, countBinds);
        QString error;
        auto counted =
            m_db.exec(QStringLiteral("SELECT COUNT(*) FROM %1 t0 WHERE %2").arg(quoted(table.name), countWhere),
                      countBinds, &error);
        if (!counted || !counted->next())
            throw sqlFailure(table, error);
        total = counted->value(0).toLongLong();
    }
    const qint64 first = query.offset.value_or(0);
    const QByteArray totalText = total ? QByteArray::number(*total) : QByteArray("*");
    const QByteArray range = rows.isEmpty() ? "*/" + totalText
                                            : QByteArray::number(first) + '-'
                                                  + QByteArray::number(first + rows.size() - 1) + '/' + totalText;
    // 206 needs a known total: at offset 20 with 10 rows of 45, 30 < 45 gives 206, while 10 rows
    // from offset 35 reach 45 and give 200.
    const int status = total && first + rows.size() < *total ? 206 : 200;
    HttpResponse response = rowsResponse(query, rows, status);
    response.setHeader("Content-Range", range);
    Q_UNUSED(head);
    return response;
}

} // namespace tolvin::devserver
