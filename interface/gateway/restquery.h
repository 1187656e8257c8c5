#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolvin {

// One request of the table REST API, built from its vocabulary. Every value is percent-encoded here
// (a literal '+' would otherwise read as a space) and list values are quoted with backslash escapes,
// so that no user text can change what a filter means.
class RestQuery
{
public:
    enum class Method { Get, Head, Post, Patch, Delete };
    enum class Rows { Many, One, AtMostOne };

    static RestQuery from(const QString& table);

    RestQuery& select(const QString& columns);
    RestQuery& eq(const QString& column, const QString& value) { return filter(column, QStringLiteral("eq"), value); }
    RestQuery& neq(const QString& column, const QString& value) { return filter(column, QStringLiteral("neq"), value); }
    RestQuery& gt(const QString& column, const QString& value) { return filter(column, QStringLiteral("gt"), value); }
    RestQuery& lt(const QString& column, const QString& value) { return filter(column, QStringLiteral("lt"), value); }
    RestQuery& like(const QString& column, const QString& pattern)
    {
        return filter(column, QStringLiteral("like"), pattern);
    }
    RestQuery& ilike(const QString& column, const QString& pattern)
    {
        return filter(column, QStringLiteral("ilike"), pattern);
    }
    RestQuery& isNull(const QString& column) { return filter(column, QStringLiteral("is"), QStringLiteral("null")); }
    RestQuery& eqBool(const QString& column, bool value)
    {
        return filter(column, QStringLiteral("eq"), value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    RestQuery& in(const QString& column, const QStringList& values);
    // An or-filter in the service's own syntax, sent as it stands.
    RestQuery& orFilter(const QString& expression);
    RestQuery& order(const QString& column, bool ascending);
    RestQuery& limit(int rows);
    RestQuery& single();
    RestQuery& maybeSingle();
    // An exact count of the matching rows, without the rows.
    RestQuery& countOnly();

    RestQuery& insert(const QJsonValue& rows);
    RestQuery& update(const QJsonObject& patch);
    RestQuery& remove();
    RestQuery& upsert(const QJsonValue& rows, const QString& onConflict);
    // Answer the written rows with these columns.
    RestQuery& returning(const QString& columns);

    [[nodiscard]] Method method() const { return m_method; }
    [[nodiscard]] Rows rows() const { return m_rows; }
    [[nodiscard]] const QString& table() const { return m_table; }
    // "<table>?<encoded parameters>"
    [[nodiscard]] QString target() const;
    [[nodiscard]] QByteArray body() const;
    [[nodiscard]] QStringList preferences() const;

    // A value inside "in.(…)" or an or-filter: double-quoted, with '\' and '"' escaped.
    [[nodiscard]] static QString quoted(const QString& value);
    // User text to be matched literally inside a like/ilike pattern.
    [[nodiscard]] static QString escapeLike(const QString& text);
    // User text for the routine search's combined filter: escaped, with ( ) , and " turned into
    // blanks, blanks collapsed and trimmed, so that it cannot break the filter.
    [[nodiscard]] static QString cleanOrFilter(const QString& text);
    [[nodiscard]] static QString compactSelect(const QString& columns);

private:
    RestQuery& filter(const QString& column, const QString& op, const QString& value);

    QString m_table;
    Method m_method = Method::Get;
    Rows m_rows = Rows::Many;
    QList<std::pair<QString, QString>> m_params;
    QJsonValue m_body;
    QStringList m_preferences;
};

} // namespace tolvin
