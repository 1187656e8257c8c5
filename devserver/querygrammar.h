#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tolvin::devserver {

// An error answered in the REST service's shape.
struct RestError {
    int status = 400;
    QString code;
    QString message;
    QString details; // null when empty
    QString hint;    // null when empty
};

// One condition, or an and/or group of them.
struct FilterNode {
    enum class Kind { Leaf, And, Or };

    Kind kind = Kind::Leaf;
    bool negate = false;
    QString embed; // the embedded resource a leaf filters ("" for the table itself)
    QString column;
    QString op;    // eq neq gt gte lt lte like ilike is in
    QString value; // the operand; for "in", see `list`
    QStringList list;
    QList<FilterNode> children;
};

struct SelectItem {
    enum class Kind { Star, Column, Embed };

    Kind kind = Kind::Column;
    QString name;  // column, or the related table / foreign key named in an embed
    QString alias; // the key in the answer
    bool inner = false;
    QList<SelectItem> children;
};

struct OrderTerm {
    QString column;
    bool descending = false;
    int nulls = 0; // 0 default, -1 first, 1 last
};

// The query-string grammar of the REST service. Every function throws RestError on bad input.
namespace grammar {

// Query parameters in order, '+' read as a space, then percent-decoded.
QList<std::pair<QString, QString>> parseQuery(const QByteArray& rawQuery);
QList<SelectItem> parseSelect(const QString& text);
// A filter parameter: `key` is a column ("col" or "embed.col") or a logic key ("or", "and",
// "not.or", "embed.or" …); `value` is what follows '='.
FilterNode parseFilter(const QString& key, const QString& value);
QList<OrderTerm> parseOrder(const QString& text);
// A list of columns as given to `columns` or `on_conflict` (double quotes allowed).
QStringList parseColumnList(const QString& text);
bool isLogicKey(const QString& lastSegment);

} // namespace grammar

} // namespace tolvin::devserver
