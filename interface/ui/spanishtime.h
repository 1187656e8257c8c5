#pragma once

#include <QDateTime>
#include <QString>

namespace tolvin::spanishtime {

// An ISO-8601 instant, with or without milliseconds; invalid when unreadable.
[[nodiscard]] inline QDateTime parseInstant(const QString& text)
{
    QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!instant.isValid())
        instant = QDateTime::fromString(text, Qt::ISODate);
    return instant;
}

// "ene" … "dic", as Spanish abbreviates months (September is "sept").
[[nodiscard]] inline QString shortMonth(int month)
{
    static const char* const months[] = {"ene", "feb", "mar",  "abr", "may", "jun",
                                         "jul", "ago", "sept", "oct", "nov", "dic"};
    return QLatin1String(months[month - 1]);
}

// "lun" … "dom", Monday first.
[[nodiscard]] inline QString shortWeekday(int dayOfWeek)
{
    static const char* const weekdays[] = {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"};
    return QString::fromUtf8(weekdays[dayOfWeek - 1]);
}

} // namespace tolvin::spanishtime
