#include "workbooklayout.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvin::spreadsheet {

namespace {

// How a value reads as text, for the widths.
QString textOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::Int)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

} // namespace

QString sheetName(const QString& title)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/?*\\[\\]:]"));
    const QString name = QString(title).remove(forbidden).left(31);
    return name.isEmpty() ? QStringLiteral("Export") : name;
}

double columnWidth(const QVariantMap& column, const QVariantList& rows, int index)
{
    const QVariant given = column.value(QStringLiteral("width"));
    if (given.typeId() == QMetaType::Double || given.typeId() == QMetaType::Int
        || given.typeId() == QMetaType::LongLong)
        return given.toDouble();
    qsizetype longest = column.value(QStringLiteral("label")).toString().size();
    for (const QVariant& row : rows)
        longest = std::max(longest, textOf(row.toList().value(index)).size());
    return std::clamp(double(longest + 2), 12.0, 48.0);
}

} // namespace tolvin::spreadsheet
