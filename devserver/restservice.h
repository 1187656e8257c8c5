#pragma once

#include "caller.h"
#include "querygrammar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantList>

#include <functional>

namespace tolvin::devserver {

class AuthService;
struct RowChange;
class ChangeFeed;
class Database;
class HttpExchange;
struct HttpRequest;
struct HttpResponse;
struct Table;

// The table REST API under /rest/v1, in PostgREST's vocabulary, with the row-level rules of the
// backend applied to every read and write.
class RestService
{
public:
    RestService(Database& db, AuthService& auth, ChangeFeed& feed);

    void handle(HttpExchange& exchange);
    // The answer to a table request, made when it is asked.
    [[nodiscard]] HttpResponse answer(const HttpRequest& request);

private:
    struct Query;

    HttpResponse read(const Query& query, bool head);
    HttpResponse insert(const Query& query);
    HttpResponse update(const Query& query);
    HttpResponse remove(const Query& query);

    // SQL fragments, with their bound values appended to `binds`.
    QString accessSql(const Table& table, const QString& alias, const Caller& caller, QVariantList& binds) const;
    QString filterSql(const Table& table, const QString& alias, const FilterNode& node, QVariantList& binds) const;
    QString whereSql(const Query& query, QVariantList& binds) const;
    QString orderSql(const Table& table, const QString& alias, const QList<OrderTerm>& order) const;

    QList<QJsonObject> fetchRows(const Table& table, const QString& sql, const QVariantList& binds);
    // The rows an update or delete acts on: those its filters select.
    QList<QJsonObject> matchingRows(const Query& query);
    QJsonObject project(const Table& table, const QJsonObject& row, const QList<SelectItem>& select,
                        const Query& query);
    QJsonValue embed(const Table& parent, const QJsonObject& row, const SelectItem& item, const Query& query);
    HttpResponse rowsResponse(const Query& query, const QList<QJsonObject>& rows, int status);
    // Answers a write from its rows, then commits it and reports its changes.
    HttpResponse finishWrite(const Query& query, const QList<QJsonObject>& rows, int status, int quietStatus,
                             const QList<RowChange>& changes, const std::function<void()>& commit);

    bool mayWrite(const Table& table, const QJsonObject& row, const Caller& caller);
    [[noreturn]] void denyWrite(const Table& table, const Caller& caller) const;

    Database& m_db;
    AuthService& m_auth;
    ChangeFeed& m_feed;
};

} // namespace tolvin::devserver
