#pragma once

#include "caller.h"
#include "schema.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

namespace tolvin::devserver {

// The server's SQLite storage: the public tables of the schema and the auth service's own tables.
// Lives on the server's one thread. Values always travel as bound parameters.
class Database
{
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // ":memory:" or a file path.
    bool open(const QString& path, QString* error);

    [[nodiscard]] const Schema& schema() const { return m_schema; }
    [[nodiscard]] QSqlDatabase& connection() { return m_db; }

    // Runs a statement with positional bindings; on failure `error` holds the driver's text.
    std::optional<QSqlQuery> exec(const QString& sql, const QVariantList& binds = {}, QString* error = nullptr);

    // A JSON value for a column, as the REST API returns it.
    [[nodiscard]] static QJsonValue toJson(const Column& column, const QVariant& stored);
    [[nodiscard]] static QJsonObject rowToJson(const Table& table, const QSqlQuery& query);
    // The stored form of a JSON value written to a column; an error text names what is wrong, and
    // `code`, when given, its SQLSTATE (22P02 bad input, 22003 out of range).
    [[nodiscard]] static std::optional<QVariant> fromJson(const Column& column, const QJsonValue& value, QString* error,
                                                          QString* code = nullptr);
    // The stored form of a filter value given as text in a query.
    [[nodiscard]] static std::optional<QVariant> fromText(const Column& column, const QString& text, QString* error);

    // Inserts a row, filling in the columns' defaults ("now" for time stamps), and answers its key;
    // none on failure.
    std::optional<QString> insertValues(const QString& tableName, const QJsonObject& row, const QString& now);
    // The same at the current time, answering the row as stored.
    std::optional<QJsonObject> insertRow(const QString& tableName, const QJsonObject& row);
    // Sets stored values on the row with that key; false with the driver's words in `error`.
    bool setValues(const Table& table, const QVariant& key, const QHash<QString, QVariant>& values,
                   QString* error = nullptr);
    // Sets the given columns on the row with that key and answers the row as stored now.
    std::optional<QJsonObject> updateRow(const QString& tableName, const QString& key, const QJsonObject& changes);

    [[nodiscard]] static QString newUuid();
    [[nodiscard]] static QString now();
    [[nodiscard]] static bool isUuid(const QString& text);

    // Schools whose rows the user reaches: their own (a school's id is its owner's id) and those
    // they actively collaborate with.
    [[nodiscard]] QSet<QString> reachableSchools(const QString& userId);
    // Schools the user belongs to, in the order a request naming none falls back on: the one they
    // own, then their active collaborations, oldest first; only schools that exist.
    [[nodiscard]] QStringList memberSchools(const QString& userId);
    [[nodiscard]] bool canRead(const Table& table, const QJsonObject& row, const Caller& caller);
    // Whether the caller may insert the row, or change or delete it as it is.
    [[nodiscard]] bool canWrite(const Table& table, const QJsonObject& row, const Caller& caller);

private:
    bool createSchema(QString* error);

    QString m_connectionName;
    QSqlDatabase m_db;
    Schema m_schema;
};

} // namespace tolvin::devserver
