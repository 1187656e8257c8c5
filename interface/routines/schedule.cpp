/*
 * Turns routine rows into schedules and schedules into Spanish texts, JSON columns and next run
 * times. A row becomes a draft with its gaps filled, and draftToColumns then strips the draft down
 * to the columns its kind uses. The description, the JSON and the next-run search read those
 * columns. Kinds are compared as plain words, and both describeSchedule and nextRunAfter treat a
 * word they don't recognise as daily. Nothing here keeps state beyond option lists built once, and
 * the current instant is passed in by the caller.
 */
#include "schedule.h"

#include "spanishtime.h"

#include <QTimeZone>

namespace tolvin::schedule {

namespace {

const QString kHourly = QStringLiteral("hourly");
const QString kDaily = QStringLiteral("daily");
const QString kWeekdays = QStringLiteral("weekdays");
const QString kWeekly = QStringLiteral("weekly");
const QString kMonthly = QStringLiteral("monthly");
const QString kInterval = QStringLiteral("interval");

// Sunday first, as the stored weekday counts.
QString weekdayName(int weekday)
{
    // The double modulo keeps the index within 0–6 even for a negative number: 7 gives domingo and
    // -1 gives sábado.
    static const char* const names[] = {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"};
    return QString::fromUtf8(names[((weekday % 7) + 7) % 7]);
}

QTimeZone zoneNamed(const QString& zone)
{
    // An unknown zone reads the local times as UTC rather than failing.
    QTimeZone tz(zone.toUtf8());
    return tz.isValid() ? tz : QTimeZone::utc();
}

// Takes a resolved zone rather than a name, so that nextRunAfter looks the zone up once and not at
// each of its thousands of steps.
ZonedParts partsIn(const QDateTime& instant, const QTimeZone& tz)
{
    // The zone's offset at this very instant is added, so the fields follow clock changes.
    const qint64 local = instant.toSecsSinceEpoch() + tz.offsetFromUtc(instant);
    // Rounds down for instants before 1970 too, where plain division would round towards zero and
    // leave a negative second. For local = -1 the day is -1 and the second 86399, that is 23:59 of
    // the day before.
    const qint64 days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const qint64 second = local - days * 86400;
    // 1 January 1970 was a Thursday.
    return {.minutesOfDay = int(second / 60),
            .weekday = int(((days + 4) % 7 + 7) % 7),
            .monthDay = QDate(1970, 1, 1).addDays(days).day()};
}

// Whole hours are told in hours, all else in minutes: 60 gives "1 hora", 120 "2 horas" and 90 "90
// minutos".
QString periodText(int minutes)
{
    if (minutes % 60 == 0) {
        const int hours = minutes / 60;
        return QString::number(hours) + (hours == 1 ? QStringLiteral(" hora") : QStringLiteral(" horas"));
    }
    return QString::number(minutes) + QStringLiteral(" minutos");
}

// Keeps the first five characters, so a stored "09:00:00" becomes the "09:00" that the draft holds
// and compares.
QString cutTime(const std::optional<QString>& stored, const QString& fallback)
{
    return stored && !stored->isEmpty() ? stored->left(5) : fallback;
}

// An explicit null keeps the key in the JSON object, so a column the kind does not use is still
// named there.
QJsonValue orNull(const std::optional<QString>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<int>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

const QList<Option>& kindOptions()
{
    static const QList<Option> options = {
        {kHourly, QStringLiteral("Cada hora")},         {kDaily, QStringLiteral("Cada día")},
        {kWeekdays, QStringLiteral("Días laborables")}, {kWeekly, QStringLiteral("Cada semana")},
        {kMonthly, QStringLiteral("Cada mes")},         {kInterval, QStringLiteral("Intervalo")},
    };
    return options;
}

const QList<Option>& weekdayOptions()
{
    // Built on the first call. The value is the stored number, so Sunday comes last in the list
    // yet keeps its 0.
    static const QList<Option> options = [] {
        QList<Option> list;
        for (int day : {1, 2, 3, 4, 5, 6, 0})
            list.append({QString::number(day), weekdayName(day)});
        return list;
    }();
    return options;
}

const QList<Option>& monthDayOptions()
{
    // Stops at 28, the last day that every month has, so a monthly routine finds its day in each
    // month.
    static const QList<Option> options = [] {
        QList<Option> list;
        for (int day = 1; day <= 28; ++day)
            list.append({QString::number(day), QStringLiteral("día %1").arg(day)});
        return list;
    }();
    return options;
}

const QList<Option>& periodOptions()
{
    static const QList<Option> options = {
        {QStringLiteral("15"), QStringLiteral("15 min")},   {QStringLiteral("30"), QStringLiteral("30 min")},
        {QStringLiteral("45"), QStringLiteral("45 min")},   {QStringLiteral("60"), QStringLiteral("1 hora")},
        {QStringLiteral("120"), QStringLiteral("2 horas")}, {QStringLiteral("180"), QStringLiteral("3 horas")},
        {QStringLiteral("240"), QStringLiteral("4 horas")}, {QStringLiteral("360"), QStringLiteral("6 horas")},
        {QStringLiteral("480"), QStringLiteral("8 horas")}, {QStringLiteral("720"), QStringLiteral("12 horas")},
    };
    return options;
}

// Fills each missing column with a default, so the editor has a value ready for whichever kind is
// chosen next. Only the kind is taken over as it stands.
ScheduleDraft draftFromRoutine(const Routine& routine)
{
    return {.kind = routine.scheduleKind,
            .atTime = cutTime(routine.atTime, kDefaultAtTime),
            .weekday = routine.weekday.value_or(1),
            .monthDay = routine.monthDay.value_or(1),
            .everyMinutes = routine.everyMinutes.value_or(60),
            .windowStart = cutTime(routine.windowStart, kDefaultWindowStart),
            .windowEnd = cutTime(routine.windowEnd, kDefaultWindowEnd)};
}

Schedule draftToColumns(const ScheduleDraft& draft)
{
    Schedule columns{.kind = draft.kind};
    // Hourly runs have no time of day, and an interval has its window instead.
    if (draft.kind != kHourly && draft.kind != kInterval)
        columns.atTime = draft.atTime;
    if (draft.kind == kWeekly)
        columns.weekday = draft.weekday;
    if (draft.kind == kMonthly)
        columns.monthDay = draft.monthDay;
    if (draft.kind == kInterval) {
        columns.everyMinutes = draft.everyMinutes;
        columns.windowStart = draft.windowStart;
        columns.windowEnd = draft.windowEnd;
    }
    return columns;
}

// Going through the draft normalises the row: columns foreign to its kind are dropped and missing
// ones get their default. A weekly row without a weekday comes out as Monday.
Schedule routineSchedule(const Routine& routine)
{
    Schedule schedule = draftToColumns(draftFromRoutine(routine));
    schedule.timezone = routine.timezone;
    return schedule;
}

// The timezone is not among the keys; a caller that stores it must add it.
QJsonObject columnsJson(const Schedule& schedule)
{
    return {{QStringLiteral("schedule_kind"), schedule.kind},
            {QStringLiteral("at_time"), orNull(schedule.atTime)},
            {QStringLiteral("weekday"), orNull(schedule.weekday)},
            {QStringLiteral("month_day"), orNull(schedule.monthDay)},
            {QStringLiteral("every_minutes"), orNull(schedule.everyMinutes)},
            {QStringLiteral("window_start"), orNull(schedule.windowStart)},
            {QStringLiteral("window_end"), orNull(schedule.windowEnd)}};
}

// Returns the message to show, or none when the draft is valid. Equal times are refused, and so is
// a window that crosses midnight, such as 22:00 to 06:00. The text comparison needs two-digit
// hours, since "9:00" would sort after "10:00".
std::optional<QString> validateDraft(const ScheduleDraft& draft)
{
    // HH:MM texts compare as their times do.
    if (draft.kind == kInterval && !(draft.windowStart < draft.windowEnd))
        return QStringLiteral("La hora de inicio debe ser anterior a la de fin.");
    return std::nullopt;
}

// Missing columns are described with the same defaults the draft uses. An interval of 120 minutes
// reads "Cada 2 horas entre 08:00 y 22:00".
QString describeSchedule(const Schedule& schedule)
{
    const QString time = schedule.atTime.value_or(kDefaultAtTime);
    if (schedule.kind == kHourly)
        return QStringLiteral("Cada hora");
    if (schedule.kind == kWeekdays)
        return QStringLiteral("Días laborables a las %1").arg(time);
    if (schedule.kind == kWeekly)
        return QStringLiteral("Los %1 a las %2").arg(weekdayName(schedule.weekday.value_or(1)), time);
    if (schedule.kind == kMonthly)
        return QStringLiteral("El día %1 de cada mes a las %2").arg(schedule.monthDay.value_or(1)).arg(time);
    if (schedule.kind == kInterval)
        return QStringLiteral("Cada %1 entre %2 y %3")
            .arg(periodText(schedule.everyMinutes.value_or(60)), schedule.windowStart.value_or(kDefaultWindowStart),
                 schedule.windowEnd.value_or(kDefaultWindowEnd));
    return QStringLiteral("Cada día a las %1").arg(time);
}

ZonedParts zonedParts(const QDateTime& instant, const QString& zone)
{
    return partsIn(instant, zoneNamed(zone));
}

int timeToMinutes(const QString& text, int fallback)
{
    if (text.isEmpty())
        return fallback;
    // value() gives an empty text for a part that is not there, so "9" counts as 540 and
    // "09:30:00" as 570.
    const QStringList parts = text.split(QLatin1Char(':'));
    const int hours = parts.value(0).toInt();
    const int minutes = parts.value(1).toInt();
    return hours * 60 + minutes;
}

// Steps through the five-minute marks after now and returns the first whose local time fits the
// schedule. The steps are taken in UTC and each is converted on its own, so a local time skipped
// by a clock change simply doesn't match that day.
QDateTime nextRunAfter(const Schedule& schedule, const QDateTime& now)
{
    const QDateTime utc = now.toUTC();
    // The start of the next UTC hour, whatever the zone: 10:00 and 10:59 both give 11:00.
    if (schedule.kind == kHourly)
        return QDateTime(utc.date(), QTime(utc.time().hour(), 0), QTimeZone::utc()).addSecs(3600);

    const QTimeZone tz = zoneNamed(schedule.timezone);
    const bool interval = schedule.kind == kInterval;
    // The floor of 5 equals the search step and keeps the modulo below from dividing by zero.
    const int period = std::max(5, schedule.everyMinutes.value_or(60));
    // A missing column becomes an empty text and so takes the fallback: the window then runs from
    // 00:00 to 23:55, the day's last five-minute mark, and the time is 09:00.
    const int start = timeToMinutes(schedule.windowStart.value_or(QString()), 0);
    const int end = timeToMinutes(schedule.windowEnd.value_or(QString()), 1435);
    const int at = timeToMinutes(schedule.atTime.value_or(QString()), 540);

    auto matches = [&](const ZonedParts& p) {
        // Runs are counted from the window's start, and its end is included. From 08:00 to 22:00,
        // a period of 120 runs last at 22:00, while one of 180 runs last at 20:00.
        if (interval)
            return start <= p.minutesOfDay && p.minutesOfDay <= end && (p.minutesOfDay - start) % period == 0;
        if (p.minutesOfDay != at)
            return false;
        if (schedule.kind == kWeekdays)
            return p.weekday >= 1 && p.weekday <= 5;
        if (schedule.kind == kMonthly)
            return p.monthDay == schedule.monthDay.value_or(1);
        if (schedule.kind == kWeekly)
            return p.weekday == schedule.weekday.value_or(1);
        return true;
    };

    // Seconds are dropped so that the instant returned falls on a whole minute.
    const QDateTime minute(utc.date(), QTime(utc.time().hour(), utc.time().minute()), QTimeZone::utc());
    // Moves to the next multiple of five and never stays on the current one: 10:02 gives 10:05,
    // and 10:05 gives 10:10. A run due right now is therefore not returned again.
    QDateTime candidate = minute.addSecs(60 * (5 - minute.time().minute() % 5));
    // A day has 288 steps of five minutes. Eight days hold any weekday again even if its time has
    // just passed, and 35 days outlast the longest month.
    const int steps = 288 * (schedule.kind == kMonthly ? 35 : 8);
    for (int i = 0; i < steps; ++i, candidate = candidate.addSecs(300)) {
        if (matches(partsIn(candidate, tz)))
            return candidate;
    }
    // Nothing matched within the span searched; a day from now still gives the caller an instant.
    return utc.addSecs(24 * 3600);
}

QString instantText(const QDateTime& instant)
{
    return instant.toUTC().toString(Qt::ISODateWithMs);
}

// Days are compared in the given zone, not in UTC: 23:30 UTC is already the next day one hour
// further east. The weekday is added only to a full date, never to hoy, mañana or ayer.
std::optional<QString> whenLabel(const std::optional<QString>& instant, const QString& zone, bool withWeekday,
                                 const QDateTime& now)
{
    if (!instant || instant->isEmpty())
        return std::nullopt;
    const QDateTime parsed = spanishtime::parseInstant(*instant);
    if (!parsed.isValid())
        return std::nullopt;
    const QTimeZone tz = zoneNamed(zone);
    const QDateTime local = parsed.toTimeZone(tz);
    const QString time = local.toString(QStringLiteral("HH:mm"));
    const QDate day = local.date();
    if (day == now.toTimeZone(tz).date())
        return QStringLiteral("hoy ") + time;
    if (day == now.addSecs(24 * 3600).toTimeZone(tz).date())
        return QStringLiteral("mañana ") + time;
    if (day == now.addSecs(-24 * 3600).toTimeZone(tz).date())
        return QStringLiteral("ayer ") + time;
    QString label = QString::number(day.day()) + QLatin1Char(' ') + spanishtime::shortMonth(day.month());
    // Qt counts Monday as 1 and Sunday as 7; the modulo turns 7 into the 0 used here.
    if (withWeekday)
        label = weekdayName(day.dayOfWeek() % 7) + QStringLiteral(", ") + label;
    return label + QLatin1Char(' ') + time;
}

std::optional<QString> nextRunLabel(const std::optional<QString>& instant, const QString& zone, const QDateTime& now)
{
    const std::optional<QString> when = whenLabel(instant, zone, true, now);
    if (!when)
        return std::nullopt;
    return QStringLiteral("próxima: ") + *when;
}

// Needs both a status and a readable time of the last run; without either there is no badge.
std::optional<RunBadge> lastRunBadge(const Routine& routine, const QDateTime& now)
{
    if (!routine.lastStatus || routine.lastStatus->isEmpty())
        return std::nullopt;
    const std::optional<QString> when = whenLabel(routine.lastRunAt, routine.timezone, false, now);
    if (!when)
        return std::nullopt;
    if (*routine.lastStatus == QLatin1String("running"))
        return RunBadge{QStringLiteral("blue"), QStringLiteral("ejecutando: ") + *when};
    // Only the beginning is compared, so a status may carry details after the word. Whatever is
    // neither running nor an error is shown as a finished run.
    if (routine.lastStatus->startsWith(QLatin1String("error")))
        return RunBadge{QStringLiteral("red"), QStringLiteral("falló: ") + *when};
    return RunBadge{QStringLiteral("green"), QStringLiteral("última: ") + *when};
}

} // namespace tolvin::schedule
