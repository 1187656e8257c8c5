#pragma once

// What the table service's reads and writes share, inside the service only.
#include "caller.h"
#include "querygrammar.h"
#include "restservice.h"
#include "schema.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tolvin::devserver {

struct HttpRequest;

struct RestService::Query {
    const HttpRequest* request = nullptr;
    const Table* table = nullptr;
    Caller caller;
    QList<SelectItem> select;
    QList<FilterNode> filters;                      // on the table itself
    QHash<QString, QList<FilterNode>> embedFilters; // by embed key
    QList<OrderTerm> order;
    QHash<QString, QList<OrderTerm>> embedOrder;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    QHash<QString, qint64> embedLimit;
    QStringList onConflict;
    QStringList columns;
    bool representation = false;
    bool countExact = false;
    QString resolution;
    bool singleObject = false;
};

namespace restdetail {

// An identifier quoted for SQL.
[[nodiscard]] QString quoted(const QString& identifier);
// The table's column of that name, or a PostgREST error naming it; also called only to check.
const Column& requireColumn(const Table& table, const QString& name);
[[nodiscard]] QJsonObject storedRowToJson(const Table& table, const QHash<QString, QVariant>& stored);
// The driver's failure as PostgREST words it.
[[nodiscard]] RestError sqlFailure(const Table& table, const QString& driverText);

} // namespace restdetail
} // namespace tolvin::devserver
