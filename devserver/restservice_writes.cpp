// The table service's writes: insert (with upsert), update and delete, under the row rules.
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

// Asks the database's write rule about one row in JSON form. The writes call it on a row as it
// stands and again on the row as it would become, so a change has to pass on both sides.
bool RestService::mayWrite(const Table& table, const QJsonObject& row, const Caller& caller)
{
    return m_db.canWrite(table, row, caller);
}

// Answers 403 to a caller with the User role and 401 to any other role. It always throws, and
// inside a write the throw unwinds through the Transaction, so rows already written by the same
// request are rolled back too.
void RestService::denyWrite(const Table& table, const Caller& caller) const
{
    throw RestError{caller.role == Caller::Role::User ? 403 : 401,
                    QStringLiteral("42501"),
                    QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table.name),
                    {},
                    {}};
}

namespace {

// Turns a JSON object of column values into stored values, refusing unknown columns.
QHash<QString, QVariant> storedValues(const Table& table, const QJsonObject& object, const QStringList& onlyColumns)
{
    QHash<QString, QVariant> values;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // An empty list means no restriction. The skip comes before the column lookup, so a key
        // left out of the list is dropped quietly even if the table has no such column.
        if (!onlyColumns.isEmpty() && !onlyColumns.contains(it.key()))
            continue;
        const Column* column = table.column(it.key());
        if (!column)
            throw RestError{
                400,
                QStringLiteral("PGRST204"),
                QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(it.key(), table.name),
                {},
                {}};
        QString error;
        QString code;
        // An empty optional is a failed conversion, with the code and text for the answer in the
        // two out parameters. It is distinct from an optional holding a null value, which is
        // stored like any other.
        const std::optional<QVariant> value = Database::fromJson(*column, it.value(), &error, &code);
        if (!value)
            throw RestError{400, code, error, {}, {}};
        values.insert(column->name, *value);
    }
    return values;
}

// Reads an insert body as a list of rows: one object counts as a list of one, and an empty array
// gives no rows without being an error.
QList<QJsonObject> bodyRows(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return {doc.object()};
    QList<QJsonObject> rows;
    const QJsonArray array = doc.array();
    for (const QJsonValue& value : array) {
        // Stopping early leaves the list shorter than the array, which the size check below turns
        // into a 400. For [{}, 5, {}] it holds 1 row against 3 elements. Text that is not JSON
        // gives a document that is no array and fails the same check.
        if (!value.isObject())
            break;
        rows.append(value.toObject());
    }
    if (!doc.isArray() || rows.size() != array.size())
        throw RestError{400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"), {}, {}};
    return rows;
}

// Rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Database& db)
        : m_db(db)
    {
        m_db.connection().transaction();
    }
    // Runs on every way out of a write, including a thrown RestError, so a request is kept whole
    // or not at all.
    ~Transaction()
    {
        if (!m_done)
            m_db.connection().rollback();
    }
    void commit()
    {
        m_db.connection().commit();
        m_done = true;
    }

private:
    Database& m_db;
    bool m_done = false;
};

// The value for a column the body left out. The time is passed in rather than read here, so all
// rows of one request carry the same stamp. Booleans are stored as 1 and 0, and the Null case
// gives an empty QVariant, which the not-null check in insert() then sees as null.
QVariant defaultValue(const Column& column, const QString& now)
{
    switch (column.fallback) {
    case ColumnDefault::NewUuid:
        return Database::newUuid();
    case ColumnDefault::Now:
        return now;
    case ColumnDefault::True:
        return 1;
    case ColumnDefault::False:
        return 0;
    case ColumnDefault::Zero:
        return 0;
    case ColumnDefault::Null:
        break;
    }
    return {};
}

} // namespace

// Takes the body's objects one by one. With an upsert, an object whose key is already stored is
// merged or skipped; any other object is completed with defaults and inserted. Written rows and
// their changes are collected on the way and handed to finishWrite() at the end.
HttpResponse RestService::insert(const Query& query)
{
    const Table& table = *query.table;
    const QList<QJsonObject> objects = bodyRows(query.request->body);
    const bool upsert =
        query.resolution == QLatin1String("merge-duplicates") || query.resolution == QLatin1String("ignore-duplicates");
    // Without named conflict columns the primary key decides what a duplicate is. The names are
    // checked even for a plain insert, so an unknown one is refused there as well.
    const QStringList conflict = query.onConflict.isEmpty() ? QStringList{table.primaryKey} : query.onConflict;
    for (const QString& name : conflict)
        requireColumn(table, name);
    // As in PostgreSQL, an upsert is keyed on a unique constraint; any other column would let the
    // answer tell whether a row the caller cannot read holds that value.
    if (upsert
        && (conflict.size() != 1
            || (conflict.first() != table.primaryKey && !table.uniqueKeys.contains(conflict.first()))))
        throw RestError{400,
                        QStringLiteral("42P10"),
                        QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT "
                                       "columns"),
                        {},
                        {}};

    // Opened after the body and conflict columns have been checked and before the first row is
    // touched. Each throw below undoes the rows that came before it.
    Transaction transaction(m_db);
    const QString now = Database::now();
    QList<QJsonObject> written;
    QList<RowChange> changes;
    bool anyInserted = false;
    for (const QJsonObject& object : objects) {
        QHash<QString, QVariant> values = storedValues(table, object, query.columns);

        // An object that does not carry the conflict key cannot match a stored row and goes on to
        // the plain insert. An upsert on id with no id sent therefore creates a row under a new
        // UUID.
        if (upsert && std::all_of(conflict.cbegin(), conflict.cend(), [&values](const QString& c) {
                return values.contains(c);
            })) {
            QStringList where;
            QVariantList binds;
            for (const QString& c : conflict) {
                where.append(QStringLiteral("%1 = ?").arg(quoted(c)));
                binds << values.value(c);
            }
            // This lookup has no access clause, so it also finds rows the caller cannot read. The
            // mayWrite() calls below decide whether a found row may be merged.
            const QList<QJsonObject> existing =
                fetchRows(table,
                          QStringLiteral("SELECT * FROM %1 WHERE %2")
                              .arg(quoted(table.name), where.join(QStringLiteral(" AND "))),
                          binds);
            if (!existing.isEmpty()) {
                // A skipped row enters neither the answer nor the change list.
                if (query.resolution == QLatin1String("ignore-duplicates"))
                    continue;
                const QJsonObject old = existing.first();
                // The stored row is checked first, so that a caller cannot take over a row by
                // sending values that would make it their own. The merged row is checked after it,
                // so that a row cannot be moved to where the caller may not write.
                if (!mayWrite(table, old, query.caller))
                    denyWrite(table, query.caller);
                // The whole row as it will stand: sent values win, and the remaining columns are
                // converted back from the stored row. The second check, the answer and the
                // published change all need the full row, not only the sent part.
                QHash<QString, QVariant> merged;
                for (const Column& column : table.columns) {
                    QString ignored;
                    merged.insert(
                        column.name,
                        values.contains(column.name)
                            ? values.value(column.name)
                            : Database::fromJson(column, old.value(column.name), &ignored).value_or(QVariant()));
                }
                const QJsonObject updated = storedRowToJson(table, merged);
                if (!mayWrite(table, updated, query.caller))
                    denyWrite(table, query.caller);
                QString error;
                if (!m_db.setValues(table, merged.value(table.primaryKey), values, &error))
                    throw sqlFailure(table, error);
                written.append(updated);
                changes.append({table.name, QStringLiteral("UPDATE"), updated, old, now});
                continue;
            }
        }

        for (const Column& column : table.columns) {
            // Defaults fill only columns that are missing. A column sent as null counts as
            // present, gets no default and is refused next if it is not-null. An agent_routines
            // row without a name, for example, ends in a 400 with code 23502.
            if (!values.contains(column.name))
                values.insert(column.name, defaultValue(column, now));
            if (column.notNull && values.value(column.name).isNull())
                throw RestError{
                    400,
                    QStringLiteral("23502"),
                    QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                        .arg(column.name, table.name),
                    {},
                    {}};
        }
        // The answer is built from these values and not read back after the insert, so every
        // column must have been filled in by now.
        const QJsonObject row = storedRowToJson(table, values);
        if (!mayWrite(table, row, query.caller))
            denyWrite(table, query.caller);
        QStringList names;
        QStringList marks;
        QVariantList binds;
        // Names, marks and binds grow together in one loop, which keeps each bound value at the
        // position of its column.
        for (const Column& column : table.columns) {
            names.append(quoted(column.name));
            marks.append(QStringLiteral("?"));
            binds << values.value(column.name);
        }
        QString error;
        if (!m_db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(quoted(table.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                       binds, &error))
            throw sqlFailure(table, error);
        anyInserted = true;
        written.append(row);
        changes.append({table.name, QStringLiteral("INSERT"), row, {}, now});
    }

    // 200 means that rows were written and all of them were merges. Two merged rows give 200, and
    // one merged with one inserted gives 201. An upsert whose rows were all skipped wrote nothing
    // and also gives 201.
    const int status = upsert && !anyInserted && !written.isEmpty() ? 200 : 201;
    return finishWrite(query, written, status, status, changes, [&transaction] { transaction.commit(); });
}

// Building the answer can throw, so it happens before the commit, while the caller's Transaction
// can still roll back. The commit callback lets the Transaction stay with the caller. Changes are
// published last, so that listeners never hear of rows that were then undone.
HttpResponse RestService::finishWrite(const Query& query, const QList<QJsonObject>& rows, int status, int quietStatus,
                                      const QList<RowChange>& changes, const std::function<void()>& commit)
{
    QList<QJsonObject> projected;
    for (const QJsonObject& row : rows)
        projected.append(project(*query.table, row, query.select, query));
    HttpResponse response;
    if (query.representation) {
        response = rowsResponse(query, projected, status);
    } else {
        // A single object asked for still has to be exactly one row; otherwise nothing is kept.
        if (query.singleObject)
            rowsResponse(query, projected, status);
        response.status = quietStatus;
    }
    commit();
    for (const RowChange& change : changes)
        m_feed.publish(change);
    return response;
}

// Selects by the query's filters, then drops rows the caller may not write. The caller gets no
// error for those: they are missing from the result, and if none is left the write goes on with
// zero rows.
QList<QJsonObject> RestService::matchingRows(const Query& query)
{
    // The hosted project refuses to change or delete every row at once.
    if (query.filters.isEmpty())
        throw RestError{
            400,
            QStringLiteral("21000"),
            QStringLiteral("%1 requires a WHERE clause")
                .arg(query.request->method == "DELETE" ? QStringLiteral("DELETE") : QStringLiteral("UPDATE")),
            {},
            {}};
    // whereSql() appends values as it writes their placeholders, so the list must go to the query
    // in that order.
    QVariantList binds;
    const QString where = whereSql(query, binds);
    QList<QJsonObject> rows = fetchRows(
        *query.table, QStringLiteral("SELECT t0.* FROM %1 t0 WHERE %2").arg(quoted(query.table->name), where), binds);
    // Rows the caller may read but not change are left alone, as a policy's USING clause does.
    rows.removeIf([this, &query](const QJsonObject& row) { return !mayWrite(*query.table, row, query.caller); });
    return rows;
}

// Applies one patch object to every matching row. An array body is refused here, unlike in
// insert(). Columns the patch does not name keep their values, as no defaults are filled in.
HttpResponse RestService::update(const Query& query)
{
    const Table& table = *query.table;
    const QJsonDocument doc = QJsonDocument::fromJson(query.request->body);
    if (!doc.isObject())
        throw RestError{400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"), {}, {}};
    const QHash<QString, QVariant> patch = storedValues(table, doc.object(), query.columns);

    Transaction transaction(m_db);
    const QList<QJsonObject> matched = matchingRows(query);

    const QString now = Database::now();
    QList<QJsonObject> written;
    QList<RowChange> changes;
    for (const QJsonObject& old : matched) {
        QJsonObject updated = old;
        // The lookup by key cannot come back null, because storedValues() has already refused
        // names the table does not have.
        for (auto it = patch.cbegin(); it != patch.cend(); ++it)
            updated.insert(it.key(), Database::toJson(*table.column(it.key()), it.value()));
        // matchingRows() has checked the row as it was, and this checks it as it would become. One
        // refused row throws and undoes the whole update.
        if (!mayWrite(table, updated, query.caller))
            denyWrite(table, query.caller);
        QString error;
        // The row is addressed by its old key, so a patch that changes the primary key still finds
        // it.
        if (!m_db.setValues(table, old.value(table.primaryKey).toVariant(), patch, &error))
            throw sqlFailure(table, error);
        written.append(updated);
        changes.append({table.name, QStringLiteral("UPDATE"), updated, old, now});
    }

    // 200 goes with the rows when a representation was asked for, 204 without them.
    return finishWrite(query, written, 200, 204, changes, [&transaction] { transaction.commit(); });
}

// Deletes the matching rows one by one by primary key. The check in matchingRows() is enough here,
// as no new row comes about. The rows read before the delete serve as the answer and as the old
// side of each change.
HttpResponse RestService::remove(const Query& query)
{
    const Table& table = *query.table;
    Transaction transaction(m_db);
    const QList<QJsonObject> matched = matchingRows(query);
    const QString now = Database::now();
    QList<RowChange> changes;
    for (const QJsonObject& old : matched) {
        QString error;
        if (!m_db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(table.name), quoted(table.primaryKey)),
                       {old.value(table.primaryKey).toVariant()}, &error))
            throw sqlFailure(table, error);
        changes.append({table.name, QStringLiteral("DELETE"), {}, old, now});
    }
    return finishWrite(query, matched, 200, 204, changes, [&transaction] { transaction.commit(); });
}

} // namespace tolvin::devserver
