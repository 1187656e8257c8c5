/*
 * Collects one table request through chained calls and renders it as target, body and preferences.
 * Filters, ordering and preferences add up in call order, while method, body and expected row
 * count are single values, so the last call that sets one wins. Parameters are a list and not a
 * map, so that two conditions on one column are both sent. They stay unencoded until target() is
 * called.
 */
#include "restquery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace tolvin {

RestQuery RestQuery::from(const QString& table)
{
    RestQuery query;
    query.m_table = table;
    return query;
}

// Blanks go only outside double quotes, since a quoted column name may contain them: `id, "full
// name"` becomes `id,"full name"`.
QString RestQuery::compactSelect(const QString& columns)
{
    QString compact;
    bool quotedText = false;
    for (const QChar c : columns) {
        if (c == QLatin1Char('"'))
            quotedText = !quotedText;
        if (!quotedText && c.isSpace())
            continue;
        compact.append(c);
    }
    return compact;
}

RestQuery& RestQuery::select(const QString& columns)
{
    m_params.append({QStringLiteral("select"), compactSelect(columns)});
    return *this;
}

RestQuery& RestQuery::filter(const QString& column, const QString& op, const QString& value)
{
    // A top-level operand is read verbatim by the service: no quoting, only encoding.
    m_params.append({column, op + QLatin1Char('.') + value});
    return *this;
}

QString RestQuery::quoted(const QString& value)
{
    QString escaped = value;
    // Backslashes must be doubled first; done second, this would also double the ones put before
    // quotes. The text a"b\c ends as "a\"b\\c" with its outer quotes.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString RestQuery::escapeLike(const QString& text)
{
    QString escaped = text;
    // Backslash first here too, for the same reason: 50%_a becomes 50\%\_a.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return escaped;
}

// For example a,(b)_1 becomes a b \_1. Text made only of the replaced characters and blanks comes
// out empty, so the caller has to handle that case.
QString RestQuery::cleanOrFilter(const QString& text)
{
    QString cleaned = escapeLike(text);
    for (const QChar c : {QLatin1Char('('), QLatin1Char(')'), QLatin1Char(','), QLatin1Char('"')})
        cleaned.replace(c, QLatin1Char(' '));
    return cleaned.simplified();
}

RestQuery& RestQuery::in(const QString& column, const QStringList& values)
{
    // Quoting each item keeps a comma inside a value from splitting it: x,y and z give
    // in.("x,y","z"). An empty list gives in.(), which callers avoid by returning early.
    QStringList items;
    for (const QString& value : values)
        items.append(quoted(value));
    m_params.append({column, QStringLiteral("in.(") + items.join(QLatin1Char(',')) + QLatin1Char(')')});
    return *this;
}

RestQuery& RestQuery::orFilter(const QString& expression)
{
    m_params.append({QStringLiteral("or"), QLatin1Char('(') + expression + QLatin1Char(')')});
    return *this;
}

RestQuery& RestQuery::order(const QString& column, bool ascending)
{
    m_params.append({QStringLiteral("order"), column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"))});
    return *this;
}

RestQuery& RestQuery::limit(int rows)
{
    m_params.append({QStringLiteral("limit"), QString::number(rows)});
    return *this;
}

RestQuery& RestQuery::single()
{
    m_rows = Rows::One;
    return *this;
}

RestQuery& RestQuery::maybeSingle()
{
    m_rows = Rows::AtMostOne;
    return *this;
}

RestQuery& RestQuery::countOnly()
{
    m_method = Method::Head;
    m_preferences.append(QStringLiteral("count=exact"));
    return *this;
}

RestQuery& RestQuery::insert(const QJsonValue& rows)
{
    m_method = Method::Post;
    m_body = rows;
    return *this;
}

// Only the filters chained with it limit which rows are patched; without one the request addresses
// the whole table. The same holds for remove().
RestQuery& RestQuery::update(const QJsonObject& patch)
{
    m_method = Method::Patch;
    m_body = patch;
    return *this;
}

RestQuery& RestQuery::remove()
{
    m_method = Method::Delete;
    return *this;
}

// A row that collides on the `onConflict` columns is merged into the existing one instead of
// raising an error.
RestQuery& RestQuery::upsert(const QJsonValue& rows, const QString& onConflict)
{
    m_method = Method::Post;
    m_body = rows;
    m_params.append({QStringLiteral("on_conflict"), onConflict});
    m_preferences.append(QStringLiteral("resolution=merge-duplicates"));
    return *this;
}

RestQuery& RestQuery::returning(const QString& columns)
{
    m_preferences.append(QStringLiteral("return=representation"));
    return select(columns);
}

QString RestQuery::target() const
{
    QStringList parts;
    // Key and value are encoded apart, so that the '=' and '&' joining them stay the only bare
    // ones: a value of eq.a+b&c is sent as eq.a%2Bb%26c.
    for (const auto& [key, value] : m_params)
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
    return m_table + (parts.isEmpty() ? QString() : QLatin1Char('?') + parts.join(QLatin1Char('&')));
}

QByteArray RestQuery::body() const
{
    // A request without a body holds a null value here, which is neither object nor array and
    // gives empty bytes.
    if (m_body.isObject())
        return QJsonDocument(m_body.toObject()).toJson(QJsonDocument::Compact);
    if (m_body.isArray())
        return QJsonDocument(m_body.toArray()).toJson(QJsonDocument::Compact);
    return {};
}

QStringList RestQuery::preferences() const
{
    return m_preferences;
}

} // namespace tolvin
