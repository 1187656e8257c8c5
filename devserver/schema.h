#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvin::devserver {

enum class ColumnType { Text, Uuid, Int, Bool, Numeric, Json, Timestamp };

// What a column gets when an insert leaves it out.
enum class ColumnDefault { Null, NewUuid, Now, True, False, Zero };

struct Column {
    QString name;
    ColumnType type = ColumnType::Text;
    bool notNull = false;
    ColumnDefault fallback = ColumnDefault::Null;
};

// A foreign key of `column` onto `targetTable.targetColumn`, used for embedding.
struct Relation {
    QString column;
    QString targetTable;
    QString targetColumn;
};

// Who may change a row, where that is not everyone who may read it.
enum class WriteRule {
    AsRead,
    SchoolOwner, // the owner of the row's school
    ServiceOnly,
};

// Who may reach a row: the members of its school, narrowed to the row's own user for per-user
// tables; some tables also let a user reach the rows that name them, and some rows are reachable
// only while the row they belong to is.
struct AccessRule {
    QString schoolColumn; // empty: no row is reachable except through `selfColumn`
    QString userColumn;   // set for per-user tables
    QString selfColumn;   // a user also reaches rows whose column holds their id
    WriteRule write = WriteRule::AsRead;
    QString parentColumn; // holds the key of the row in `parentTable` this one belongs to
    QString parentTable;
};

struct Table {
    QString name;
    QList<Column> columns;
    QString primaryKey;
    QStringList uniqueKeys; // single-column unique constraints besides the primary key
    AccessRule access;
    QList<Relation> relations;

    [[nodiscard]] const Column* column(const QString& name) const;
};

// The public tables the REST API serves.
class Schema
{
public:
    Schema();

    [[nodiscard]] const Table* table(const QString& name) const;
    [[nodiscard]] const QList<Table>& tables() const { return m_tables; }
    [[nodiscard]] static QString sqlType(ColumnType type);
    [[nodiscard]] static QString postgresType(ColumnType type);

private:
    QList<Table> m_tables;
};

} // namespace tolvin::devserver
