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

// "09:05" for an instant on the local date of `now`, else "3 mar"; empty when there is no time.
[[nodiscard]] inline QString timeLabel(const QString& isoInstant, const QDateTime& now)
{
    const QDateTime instant = parseInstant(isoInstant);
    if (!instant.isValid())
        return {};
    const QDateTime local = instant.toLocalTime();
    if (local.date() == now.toLocalTime().date())
        return local.toString(QStringLiteral("HH:mm"));
    return QString::number(local.date().day()) + QLatin1Char(' ') + shortMonth(local.date().month());
}

// "lun" … "dom", Monday first.
[[nodiscard]] inline QString shortWeekday(int dayOfWeek)
{
    static const char* const weekdays[] = {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"};
    return QString::fromUtf8(weekdays[dayOfWeek - 1]);
}

} // namespace tolvin::spanishtime
