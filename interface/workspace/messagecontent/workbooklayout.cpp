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
    // A workbook refuses a name that begins or ends with an apostrophe.
    const auto trimApostrophes = [](QString name) {
        while (name.startsWith(QLatin1Char('\'')))
            name.remove(0, 1);
        while (name.endsWith(QLatin1Char('\'')))
            name.chop(1);
        return name;
    };
    QString name = trimApostrophes(QString(title).remove(forbidden)).left(31);
    // The cut never leaves half of a character written as a surrogate pair.
    if (!name.isEmpty() && name.back().isHighSurrogate())
        name.chop(1);
    name = trimApostrophes(name);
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
