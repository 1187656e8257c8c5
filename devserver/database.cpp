/*
 * Keeps the server's rows in SQLite, converting between JSON, request text and the stored form and
 * imitating PostgreSQL's LIKE and its input error wording. open comes first: it connects,
 * registers pg_like and creates the tables. Every statement after that runs through exec, on the
 * one connection held in m_db. insertRow and updateRow convert incoming JSON with fromJson, write
 * it, then read the row back through rowToJson. canRead and canWrite decide access from a row and
 * the schema's rules, but the insert and update methods do not consult them, so that check belongs
 * to the caller.
 */
#include "database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

#include <sqlite3.h>

namespace tolvin::devserver {

namespace {

// PostgreSQL's LIKE: '%' any run, '_' any one character, '\' makes the next character literal.
bool likeMatch(const QString& text, const QString& pattern, bool ignoreCase)
{
    enum Kind { Literal, One, Any };
    struct Token {
        Kind kind;
        QChar c;
    };
    // Pattern characters are folded one by one while the pattern is split; the text is folded
    // whole further down, so both sides can then be compared with plain equality.
    auto fold = [ignoreCase](QChar c) { return ignoreCase ? QString(c).toCaseFolded().at(0) : c; };
    QList<Token> tokens;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // "\%" becomes a literal '%', and ++i steps over the escaped character so it is not read
        // again as a wildcard. A lone backslash at the very end has nothing to escape and matches
        // itself.
        if (c == QLatin1Char('\\') && i + 1 < pattern.size())
            tokens.append(Token{Literal, fold(pattern.at(++i))});
        else if (c == QLatin1Char('%'))
            tokens.append(Token{Any, QChar()});
        else if (c == QLatin1Char('_'))
            tokens.append(Token{One, QChar()});
        else
            tokens.append(Token{Literal, fold(c)});
    }
    const QString s = ignoreCase ? text.toCaseFolded() : text;
    auto same = [](QChar a, QChar b) { return a == b; };

    // i walks the text and j the tokens. star is the index of the latest '%' passed, -1 while
    // there is none, and resume is the text position up to which that '%' currently reaches.
    qsizetype i = 0;
    qsizetype j = 0;
    qsizetype star = -1;
    qsizetype resume = 0;
    while (i < s.size()) {
        if (j < tokens.size() && (tokens[j].kind == One || (tokens[j].kind == Literal && same(s.at(i), tokens[j].c)))) {
            ++i;
            ++j;
        } else if (j < tokens.size() && tokens[j].kind == Any) {
            // The '%' first takes an empty run; the branch below lengthens it when the rest fails
            // to match.
            star = j++;
            resume = i;
        } else if (star >= 0) {
            // Mismatch after a '%': let it take one character more and retry the tokens behind it.
            // For "abab" against "%ab", the first "ab" matches but text is left over, so resume
            // goes to 1, fails on 'b', goes to 2, and the second "ab" ends the text. Going back to
            // the latest '%' is enough, as an earlier one could gain nothing by taking more.
            j = star + 1;
            i = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so remaining '%' tokens match empty runs, as in "a" against "a%"; any
    // other token left over means no match.
    while (j < tokens.size() && tokens[j].kind == Any)
        ++j;
    return j == tokens.size();
}

// SQL calls this as pg_like(text, pattern, ignoreCase), a non-zero third argument ignoring case.
// NULL text or pattern gives NULL rather than 0, as LIKE does in SQL, so negating the result does
// not turn a missing value into a match.
void pgLike(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 3 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    const auto pattern = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])));
    sqlite3_result_int(context, likeMatch(text, pattern, sqlite3_value_int(argv[2]) != 0) ? 1 : 0);
}

// NewUuid and Now fall to the empty default because their values are produced in insertValues. The
// constants here must agree with the ones there.
QString defaultSql(const Column& column)
{
    switch (column.fallback) {
    case ColumnDefault::True:
        return QStringLiteral(" DEFAULT 1");
    case ColumnDefault::False:
        return QStringLiteral(" DEFAULT 0");
    case ColumnDefault::Zero:
        return QStringLiteral(" DEFAULT 0");
    default:
        return {};
    }
}

// These tables are spelled out by hand and created after the schema's. IF NOT EXISTS leaves a
// table already in the database file untouched, so a column added here does not reach an existing
// file.
const char* const kAuthTables[] = {
    "CREATE TABLE IF NOT EXISTS auth_users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, "
    "encrypted_password TEXT, email_confirmed_at TEXT, confirmation_sent_at TEXT, recovery_sent_at TEXT, "
    "last_sign_in_at TEXT, user_metadata TEXT NOT NULL DEFAULT '{}', is_support_admin INTEGER NOT NULL DEFAULT 0, "
    "banned INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS auth_identities (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, provider TEXT NOT NULL, "
    "identity_data TEXT NOT NULL, last_sign_in_at TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS auth_sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS auth_refresh_tokens (token TEXT PRIMARY KEY, session_id TEXT NOT NULL, "
    "user_id TEXT NOT NULL, revoked INTEGER NOT NULL DEFAULT 0, parent TEXT, created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS auth_outbox (id TEXT PRIMARY KEY, email TEXT NOT NULL, kind TEXT NOT NULL, "
    "created_at TEXT NOT NULL)",
};

} // namespace

// Qt registers connections globally by name, so a random suffix keeps two Database objects in one
// process from replacing each other's connection.
Database::Database()
    : m_connectionName(QStringLiteral("devserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{}

Database::~Database()
{
    // The order matters: removeDatabase expects no QSqlDatabase or query to be using the
    // connection, so m_db is closed and reset first. Queries returned by exec must be gone by then
    // too.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// error must not be null here, since the failure paths write to it directly; exec, in contrast,
// accepts null.
bool Database::open(const QString& path, QString* error)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    const QVariant handle = m_db.driver()->handle();
    // The driver hands out its native handle inside a QVariant. The type name is checked before
    // the cast, because the cast reads the variant's storage as a sqlite3 pointer.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3* const*>(handle.constData())) {
        *error = QStringLiteral("no SQLite handle");
        return false;
    }
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData());
    // SQLite keeps such functions per connection, not in the file, so this must run on each open.
    // The deterministic flag promises the same result for the same arguments, which pgLike keeps
    // by using nothing else.
    sqlite3_create_function(sqlite, "pg_like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &pgLike, nullptr,
                            nullptr);
    // Write-ahead logging needs a file, so an in-memory database skips both settings. Their
    // results are ignored: the database works with the default journal as well.
    if (path != QLatin1String(":memory:")) {
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    return createSchema(error);
}

bool Database::createSchema(QString* error)
{
    for (const Table& table : m_schema.tables()) {
        QStringList parts;
        for (const Column& column : table.columns) {
            // The multi-argument form of arg fills all places in one pass, so a '%' in an inserted
            // name or type is not taken for another placeholder.
            parts.append(QStringLiteral("\"%1\" %2%3%4")
                             .arg(column.name, Schema::sqlType(column.type),
                                  column.notNull ? QStringLiteral(" NOT NULL") : QString(), defaultSql(column)));
        }
        parts.append(QStringLiteral("PRIMARY KEY (\"%1\")").arg(table.primaryKey));
        for (const QString& unique : table.uniqueKeys)
            parts.append(QStringLiteral("UNIQUE (\"%1\")").arg(unique));
        if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2)")
                      .arg(table.name, parts.join(QStringLiteral(", "))),
                  {}, error))
            return false;
        // These are the columns the access rules compare. The primary key is left out because its
        // constraint already gives it an index.
        for (const QString& indexed : {table.access.schoolColumn, table.access.userColumn, table.access.selfColumn}) {
            if (!indexed.isEmpty() && indexed != table.primaryKey)
                exec(
                    QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1_%2\" ON \"%1\" (\"%2\")").arg(table.name, indexed));
        }
        // Index names are built as table_column, so a relation on a column indexed just above
        // yields the same name and IF NOT EXISTS makes it a no-op. A failed index does not stop
        // startup, unlike a failed table.
        for (const Relation& relation : table.relations)
            exec(QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1_%2\" ON \"%1\" (\"%2\")")
                     .arg(table.name, relation.column));
    }
    for (const char* sql : kAuthTables) {
        if (!exec(QString::fromLatin1(sql), {}, error))
            return false;
    }
    return true;
}

// Binds fill the '?' marks in order, and a null QVariant binds NULL. The returned query stands
// before its first row, so callers must call next() before reading. An empty result is still a
// success; nullopt means that preparing or running the statement failed.
std::optional<QSqlQuery> Database::exec(const QString& sql, const QVariantList& binds, QString* error)
{
    QSqlQuery query(m_db);
    // Rows can be read once, front to back, which spares Qt from caching them.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        if (error)
            *error = query.lastError().text();
        return std::nullopt;
    }
    for (const QVariant& bind : binds)
        query.addBindValue(bind);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return std::nullopt;
    }
    return query;
}

// The reverse of fromJson: booleans come back from 0 or 1, and text, UUIDs and timestamps pass
// through as stored strings.
QJsonValue Database::toJson(const Column& column, const QVariant& stored)
{
    if (stored.isNull())
        return QJsonValue::Null;
    switch (column.type) {
    case ColumnType::Bool:
        return stored.toLongLong() != 0;
    case ColumnType::Int:
        return stored.toLongLong();
    case ColumnType::Numeric:
        return stored.toDouble();
    case ColumnType::Json: {
        // Wrapped in an array so that scalars parse too.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + stored.toString().toUtf8() + "]");
        // Stored 5 is parsed as [5] and gives 5. Text that does not parse leaves an empty array
        // and reads as null.
        return doc.array().isEmpty() ? QJsonValue::Null : doc.array().first();
    }
    default:
        return stored.toString();
    }
}

// The query must already stand on a row. Columns are found by name, so their order in the SELECT
// is free; one that was not selected is left out of the object instead of appearing as null.
QJsonObject Database::rowToJson(const Table& table, const QSqlQuery& query)
{
    QJsonObject row;
    const QSqlRecord record = query.record();
    for (const Column& column : table.columns) {
        const int index = record.indexOf(column.name);
        if (index >= 0)
            row.insert(column.name, toJson(column, query.value(index)));
    }
    return row;
}

namespace {

// Brings timestamps to one fixed-width UTC form, so that comparing and sorting them as text
// follows time for four-digit years. "2024-05-01 10:00:00+02" gets a 'T' and the offset "+02:00",
// and comes out as "2024-05-01T08:00:00.000Z".
std::optional<QString> normaliseTimestamp(QString text)
{
    text = text.trimmed();
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    // "+00" offsets as PostgreSQL prints them.
    static const QRegularExpression shortOffset(QStringLiteral("([+-]\\d\\d)$"));
    text.replace(shortOffset, QStringLiteral("\\1:00"));
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Without an offset the parser assumes local time. Setting the spec keeps the clock digits and
    // reads them as UTC, so the result does not depend on the machine's time zone.
    if (parsed.timeSpec() == Qt::LocalTime)
        parsed.setTimeSpec(Qt::UTC);
    return parsed.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString invalid(const char* type, const QString& text)
{
    return QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(QLatin1String(type), text);
}

} // namespace

// Converts request text to the value stored for the column. error must not be null, as each
// failure writes to it.
std::optional<QVariant> Database::fromText(const Column& column, const QString& text, QString* error)
{
    switch (column.type) {
    case ColumnType::Text:
        return QVariant(text);
    // JSON text is kept as given, without parsing.
    case ColumnType::Json:
        return QVariant(text);
    case ColumnType::Uuid:
        if (!isUuid(text)) {
            *error = invalid("uuid", text);
            return std::nullopt;
        }
        // Stored UUIDs are lower case, because SQL and the access checks compare them as plain
        // text.
        return QVariant(text.toLower());
    case ColumnType::Int: {
        bool ok = false;
        const qlonglong value = text.trimmed().toLongLong(&ok);
        if (!ok) {
            *error = invalid("integer", text);
            return std::nullopt;
        }
        return QVariant(value);
    }
    case ColumnType::Numeric: {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        if (!ok) {
            *error = invalid("numeric", text);
            return std::nullopt;
        }
        return QVariant(value);
    }
    case ColumnType::Bool: {
        const QString t = text.trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1")
            || t == QLatin1String("yes"))
            return QVariant(1);
        if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("0")
            || t == QLatin1String("no"))
            return QVariant(0);
        *error = invalid("boolean", text);
        return std::nullopt;
    }
    case ColumnType::Timestamp: {
        const std::optional<QString> stamp = normaliseTimestamp(text);
        if (!stamp) {
            *error = invalid("timestamp with time zone", text);
            return std::nullopt;
        }
        return QVariant(*stamp);
    }
    }
    return QVariant(text);
}

// code is filled in before any check, so it means something only when nullopt is returned. error
// must not be null.
std::optional<QVariant> Database::fromJson(const Column& column, const QJsonValue& value, QString* error, QString* code)
{
    if (code)
        *code = QStringLiteral("22P02");
    // JSON null becomes SQL NULL even in a Json column; whether it is acceptable is left to the
    // table's NOT NULL constraint.
    if (value.isNull() || value.isUndefined())
        return QVariant();
    if (column.type == ColumnType::Json) {
        const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        if (value.isArray() || value.isObject())
            return QVariant(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
        // A scalar: its JSON text.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Cuts off the brackets of the one-element array: 5 is written as [5] and stored as 5, and
        // a string keeps its quotes.
        return QVariant(QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
    }
    if (value.isBool()) {
        if (column.type == ColumnType::Bool)
            return QVariant(value.toBool() ? 1 : 0);
        // Other column types judge the word itself: a Text column stores "true", while an Int
        // column rejects it.
        return fromText(column, value.toBool() ? QStringLiteral("true") : QStringLiteral("false"), error);
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (column.type == ColumnType::Numeric)
            return QVariant(number);
        if (column.type == ColumnType::Int) {
            // Checked before the conversion, which is undefined outside the 64-bit range.
            if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) {
                *error = QStringLiteral("value \"%1\" is out of range for type bigint").arg(number, 0, 'g', 17);
                if (code)
                    *code = QStringLiteral("22003");
                return std::nullopt;
            }
            // 2.0 equals its integer part and is stored as 2; 2.5 becomes 2, differs, and is
            // refused under the general code set at the top.
            if (number != double(qint64(number))) {
                *error = invalid("integer", QString::number(number));
                return std::nullopt;
            }
            return QVariant(qint64(number));
        }
        // Seventeen significant digits are enough to restore any double exactly, at the price of
        // long text: 0.1 becomes "0.10000000000000001" in a Text column.
        return fromText(column, QString::number(number, 'g', 17), error);
    }
    if (value.isString())
        return fromText(column, value.toString(), error);
    *error = QStringLiteral("invalid input for column \"%1\"").arg(column.name);
    return std::nullopt;
}

QString Database::newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Must stay in the same format as normaliseTimestamp produces, or generated and supplied times
// would no longer sort together as text.
QString Database::now()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

bool Database::isUuid(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return pattern.match(text).hasMatch();
}

QSet<QString> Database::reachableSchools(const QString& userId)
{
    // A user's own id doubles as the id of their own school, so it is included without a lookup,
    // even if no school row exists. If the query fails, it is the whole result.
    QSet<QString> schools{userId};
    if (auto query = exec(QStringLiteral("SELECT school_id FROM school_collaborator WHERE collaborator_id = ? "
                                         "AND status = 'active' AND revoked_at IS NULL"),
                          {userId})) {
        while (query->next())
            schools.insert(query->value(0).toString());
    }
    return schools;
}

// Unlike reachableSchools, this lists only schools that have a row, and in a fixed order: the
// user's own first (sort value 0), then collaborations (1) by created_at.
QStringList Database::memberSchools(const QString& userId)
{
    QStringList schools;
    if (auto query = exec(QStringLiteral("SELECT school_id, 0, '' FROM school WHERE school_id = ? UNION ALL "
                                         "SELECT c.school_id, 1, c.created_at FROM school_collaborator c JOIN school s "
                                         "ON s.school_id = c.school_id WHERE c.collaborator_id = ? AND c.status = "
                                         "'active' AND c.revoked_at IS NULL ORDER BY 2, 3"),
                          {userId, userId})) {
        while (query->next()) {
            const QString school = query->value(0).toString();
            // A user listed as collaborator in their own school would appear twice; the first
            // position is kept.
            if (!schools.contains(school))
                schools.append(school);
        }
    }
    return schools;
}

// Access columns are read from the given row, so pass it complete: a missing column reads as empty
// text. An ordinary user must first match as the row's self column or through a reachable school,
// then pass each further limit below.
bool Database::canRead(const Table& table, const QJsonObject& row, const Caller& caller)
{
    if (caller.role == Caller::Role::Service)
        return true;
    if (caller.role != Caller::Role::User)
        return false;
    const AccessRule& rule = table.access;
    const bool self = !rule.selfColumn.isEmpty() && row.value(rule.selfColumn).toString() == caller.userId;
    const bool member = !rule.schoolColumn.isEmpty()
                        && reachableSchools(caller.userId).contains(row.value(rule.schoolColumn).toString());
    if (!self && !member)
        return false;
    // This narrows access instead of widening it: where a table has a user column, being a member
    // of the school is not enough.
    if (!rule.userColumn.isEmpty() && row.value(rule.userColumn).toString() != caller.userId)
        return false;
    if (rule.parentTable.isEmpty())
        return true;
    // The row is readable only if its parent is, checked by the same rules up to a table without a
    // parent. A NULL or dangling parent reference finds no row and is refused.
    const Table* parent = m_schema.table(rule.parentTable);
    if (!parent)
        return false;
    auto query = exec(QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ?").arg(parent->name, parent->primaryKey),
                      {row.value(rule.parentColumn).toVariant()});
    return query && query->next() && canRead(*parent, rowToJson(*parent, *query), caller);
}

bool Database::canWrite(const Table& table, const QJsonObject& row, const Caller& caller)
{
    if (caller.role == Caller::Role::Service)
        return true;
    switch (table.access.write) {
    case WriteRule::ServiceOnly:
        return false;
    case WriteRule::SchoolOwner: {
        // Ownership means that the row's school id is the caller's own id, so an active
        // collaborator does not pass. The school row must exist as well.
        if (caller.role != Caller::Role::User || row.value(table.access.schoolColumn).toString() != caller.userId)
            return false;
        auto school = exec(QStringLiteral("SELECT 1 FROM school WHERE school_id = ?"), {caller.userId});
        return school && school->next();
    }
    case WriteRule::AsRead:
        break;
    }
    return canRead(table, row, caller);
}

// Returns the new row's primary key as stored, or nullopt on failure. Keys in row that match no
// column are ignored, whereas updateRow refuses them. All Now columns share the one time passed
// in.
std::optional<QString> Database::insertValues(const QString& tableName, const QJsonObject& row, const QString& now)
{
    const Table* table = m_schema.table(tableName);
    if (!table)
        return std::nullopt;
    QStringList names;
    QStringList marks;
    QVariantList binds;
    QString key;
    for (const Column& column : table->columns) {
        QVariant value;
        // A key present with JSON null counts as given, so NULL is bound and the default is not
        // applied.
        if (row.contains(column.name)) {
            QString error;
            const std::optional<QVariant> stored = fromJson(column, row.value(column.name), &error);
            if (!stored)
                return std::nullopt;
            value = *stored;
        } else if (column.fallback == ColumnDefault::NewUuid) {
            value = newUuid();
        } else if (column.fallback == ColumnDefault::Now) {
            value = now;
        } else if (column.fallback == ColumnDefault::True) {
            value = 1;
        } else if (column.fallback == ColumnDefault::False || column.fallback == ColumnDefault::Zero) {
            value = 0;
        }
        if (column.name == table->primaryKey)
            key = value.toString();
        // Every column is named in the INSERT, so the SQL DEFAULT clauses do not take effect here.
        // That is why the branches above repeat them, and a column with neither value nor default
        // is bound as NULL.
        names.append(QLatin1Char('"') + column.name + QLatin1Char('"'));
        marks.append(QStringLiteral("?"));
        binds.append(value);
    }
    if (!exec(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                  .arg(tableName, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              binds))
        return std::nullopt;
    return key;
}

// values must already be in stored form. Success means the statement ran: an empty set of values
// succeeds without touching the database, and so does a key that matches no row.
bool Database::setValues(const Table& table, const QVariant& key, const QHash<QString, QVariant>& values,
                         QString* error)
{
    if (values.isEmpty())
        return true;
    QStringList sets;
    QVariantList binds;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Names come from the schema, never from the request.
        const Column* column = table.column(it.key());
        if (!column) {
            if (error)
                *error = QStringLiteral("no column %1").arg(it.key());
            return false;
        }
        // QHash has no fixed order, so each name and its value are added in the same pass to keep
        // marks and binds paired.
        sets.append(QLatin1Char('"') + column->name + QStringLiteral("\" = ?"));
        binds.append(it.value());
    }
    // The key comes last because its mark, in the WHERE clause, is the last one.
    binds.append(key);
    return exec(QStringLiteral("UPDATE \"%1\" SET %2 WHERE \"%3\" = ?")
                    .arg(table.name, sets.join(QStringLiteral(", ")), table.primaryKey),
                binds, error)
        .has_value();
}

std::optional<QJsonObject> Database::insertRow(const QString& tableName, const QJsonObject& row)
{
    const std::optional<QString> key = insertValues(tableName, row, now());
    // Updating with no changes serves as the read-back, so the caller gets the row with its
    // defaults and normalised values.
    return key ? updateRow(tableName, *key, {}) : std::nullopt;
}

std::optional<QJsonObject> Database::updateRow(const QString& tableName, const QString& key, const QJsonObject& changes)
{
    const Table* table = m_schema.table(tableName);
    if (!table)
        return std::nullopt;
    QHash<QString, QVariant> values;
    // All changes are converted before anything is written, so an unknown column or a bad value
    // leaves the row untouched.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const Column* column = table->column(it.key());
        if (!column)
            return std::nullopt;
        QString error;
        const std::optional<QVariant> stored = fromJson(*column, it.value(), &error);
        if (!stored)
            return std::nullopt;
        values.insert(column->name, *stored);
    }
    if (!setValues(*table, key, values))
        return std::nullopt;
    // The row is read back by the key passed in, so changes must not alter the primary key. A key
    // without a row ends here as nullopt, as the update itself does not report it.
    std::optional<QSqlQuery> query =
        exec(QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ?").arg(tableName, table->primaryKey), {key});
    if (!query || !query->next())
        return std::nullopt;
    return rowToJson(*table, *query);
}

} // namespace tolvin::devserver
