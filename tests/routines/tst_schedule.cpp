/*
 * Runs the schedule functions against tables of rows: a data function lists inputs with their
 * expected results, and its partner test fetches one row at a time and compares. Small builders
 * make the schedules and routines, with Madrid as the usual zone, so an expected UTC instant is
 * the local time less one hour in winter and two in summer. Next runs are checked twice, against
 * instants worked out by hand and against a plain search over most of a year in three zones. The
 * current time is passed in as a fixed instant, not read from the clock.
 */
#include "schedule.h"

#include <QTest>
#include <QTimeZone>

using namespace tolvin;
using namespace tolvin::schedule;

// QTest keeps column values by metatype, so both structs need one before addColumn and QFETCH can
// carry them. The macro has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(tolvin::schedule::Schedule)
Q_DECLARE_METATYPE(tolvin::schedule::ScheduleDraft)

namespace {

const QString kMadrid = QStringLiteral("Europe/Madrid");

// The texts end in Z, which makes the result a UTC instant. Without it Qt would read local time,
// and the expected values would shift with the machine's zone. A text that can't be parsed gives
// an invalid QDateTime, not an error.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// Leaves weekday and monthDay unset. A weekly or monthly schedule needs its day filled in by the
// caller before it goes to bruteForce, which dereferences those fields unchecked.
Schedule timed(const char* kind, const char* time, const QString& zone = kMadrid)
{
    return {.kind = QString::fromLatin1(kind), .atTime = QString::fromLatin1(time), .timezone = zone};
}

Schedule interval(int every, const char* start, const char* end, const QString& zone = kMadrid)
{
    return {.kind = QStringLiteral("interval"),
            .everyMinutes = every,
            .windowStart = QString::fromLatin1(start),
            .windowEnd = QString::fromLatin1(end),
            .timezone = zone};
}

// Fills in what the badge tests vary, the status and the last run, plus the zone in which the
// run's time is to be shown. No last run is an empty optional, not an empty string.
Routine stored(const QString& status, const std::optional<QString>& lastRun)
{
    Routine routine;
    routine.scheduleKind = QStringLiteral("daily");
    routine.timezone = kMadrid;
    routine.lastStatus = status;
    routine.lastRunAt = lastRun;
    return routine;
}

// The first minute after the start of `now`'s minute that lies on a five-minute mark of UTC and
// whose local fields, read through Qt's own zone conversion, fit the schedule; the same scan length.
QDateTime bruteForce(const Schedule& s, const QDateTime& now)
{
    // The schedule must carry the fields its kind uses: atTime for all but interval, which needs
    // everyMinutes and both window ends. Hourly has no branch here and would end up dereferencing
    // an empty atTime.
    const QTimeZone tz(s.timezone.toUtf8());
    // The date and time of `now` are taken over as UTC fields without conversion, so `now` must
    // already be in UTC. Seconds and milliseconds are dropped.
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()), QTimeZone::utc());
    // Eight days hold a full week even when a clock change makes it an hour longer. Thirty-five
    // days hold the longest month, so a day of the month such as the 15th is met at least once.
    const int days = s.kind == QLatin1String("monthly") ? 35 : 8;
    // Always moves on, even from a mark: 10:04 gains one minute and gives 10:05, while 10:05 gains
    // five and gives 10:10. A run due at this very minute is therefore not found again.
    const QDateTime first = minute.addSecs(60 * (5 - minute.time().minute() % 5));
    // A day has 288 five-minute marks. Eight days make 2304 of them, and the last lies 2303 steps
    // of 300 seconds after the first.
    const QDateTime last = first.addSecs(qint64(288 * days - 1) * 300);
    for (QDateTime m = minute.addSecs(60); m <= last; m = m.addSecs(60)) {
        if (m.time().minute() % 5 != 0)
            continue;
        const QDateTime local = m.toTimeZone(tz);
        const int minutes = local.time().hour() * 60 + local.time().minute();
        // Qt counts Monday as 1 and Sunday as 7, while schedules use 0 for Sunday. The remainder
        // turns 7 into 0 and leaves the other days alone.
        const int weekday = local.date().dayOfWeek() % 7;
        bool fits = false;
        if (s.kind == QLatin1String("interval")) {
            const int start = timeToMinutes(*s.windowStart, 0);
            const int end = timeToMinutes(*s.windowEnd, 1435);
            // Runs are counted from the window's start, not from midnight, and both ends belong to
            // the window. Every 45 minutes from 08:00 (480) fits 08:45, as 525 - 480 is 45, but
            // not 22:00, as 840 leaves a remainder of 30; the day's last run is 21:30. Periods
            // under five count as five.
            fits = minutes >= start && minutes <= end && (minutes - start) % std::max(5, *s.everyMinutes) == 0;
        } else if (minutes == timeToMinutes(*s.atTime, 540)) {
            fits = s.kind == QLatin1String("daily")
                   || (s.kind == QLatin1String("weekdays") && weekday >= 1 && weekday <= 5)
                   || (s.kind == QLatin1String("weekly") && weekday == *s.weekday)
                   || (s.kind == QLatin1String("monthly") && local.date().day() == *s.monthDay);
        }
        if (fits)
            return m;
    }
    // Nothing fitted in the whole scan. The answer is then exactly a day after `now`, seconds and
    // milliseconds included, so it need not lie on a mark.
    return now.addSecs(24 * 3600);
}

} // namespace

// The schedule logic the routine views share: next runs, descriptions, validation, the draft's
// stored form and the time labels.
class TestSchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest finds the private slots through the meta-object and pairs them by name: it calls the
    // one ending in _data first, then the test once per row. A slot without such a partner runs
    // once.
    void nextRun_data();
    void nextRun();
    void nextRunMatchesAMinuteByMinuteSearch();
    void descriptions_data();
    void descriptions();
    void validation_data();
    void validation();
    void draftsAndColumns();
    void timesOfDay_data();
    void timesOfDay();
    void whenLabels_data();
    void whenLabels();
    void lastRunBadges_data();
    void lastRunBadges();
};

void TestSchedule::nextRun_data()
{
    QTest::addColumn<Schedule>("schedule");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("expected");

    const Schedule hourly{.kind = QStringLiteral("hourly"), .timezone = kMadrid};
    QTest::newRow("hourly on the hour moves on")
        << hourly << at("2026-03-10T10:00:00.000Z") << at("2026-03-10T11:00:00.000Z");
    QTest::newRow("hourly a second before")
        << hourly << at("2026-03-10T10:59:59.000Z") << at("2026-03-10T11:00:00.000Z");
    // Madrid is an hour ahead of UTC in winter, two in summer.
    QTest::newRow("daily, three minutes before")
        << timed("daily", "09:00") << at("2026-01-15T07:57:00.000Z") << at("2026-01-15T08:00:00.000Z");
    // A run due exactly now counts as done, so the next is a day later.
    QTest::newRow("daily, at the very time")
        << timed("daily", "09:00") << at("2026-01-15T08:00:00.000Z") << at("2026-01-16T08:00:00.000Z");
    QTest::newRow("daily in summer") << timed("daily", "09:00") << at("2026-07-15T00:00:00.000Z")
                                     << at("2026-07-15T07:00:00.000Z");
    QTest::newRow("daily in winter") << timed("daily", "09:00") << at("2026-01-15T00:00:00.000Z")
                                     << at("2026-01-15T08:00:00.000Z");
    // 08:30 UTC is 09:30 in Madrid, past Friday's run; Saturday and Sunday are skipped and Monday
    // the 19th is next.
    QTest::newRow("weekdays, a Friday after the time")
        << timed("weekdays", "09:00") << at("2026-01-16T08:30:00.000Z") << at("2026-01-19T08:00:00.000Z");
    Schedule sunday = timed("weekly", "10:00");
    sunday.weekday = 0;
    QTest::newRow("weekly on Sunday") << sunday << at("2026-01-14T12:00:00.000Z") << at("2026-01-18T09:00:00.000Z");
    Schedule the28th = timed("monthly", "09:00");
    the28th.monthDay = 28;
    QTest::newRow("monthly 28 on 29 January")
        << the28th << at("2026-01-29T12:00:00.000Z") << at("2026-02-28T08:00:00.000Z");
    Schedule the1st = timed("monthly", "09:00");
    the1st.monthDay = 1;
    // At 10:00 local time the run of the 1st is already past, so the search has to reach almost 31
    // days ahead.
    QTest::newRow("monthly 1, a whole month on")
        << the1st << at("2026-01-01T09:00:00.000Z") << at("2026-02-01T08:00:00.000Z");
    // 09:07 never falls on a five-minute mark, so no run is found and the result is the fallback
    // of `now` plus 24 hours. The odd 30.250 seconds show that it isn't rounded.
    QTest::newRow("off the five-minute grid")
        << timed("daily", "09:07") << at("2026-01-15T07:00:30.250Z") << at("2026-01-16T07:00:30.250Z");
    // Starting at 08:03 and stepping by 60 gives 08:03, 09:03 and so on, none of them on a mark,
    // so this too ends in the fallback.
    QTest::newRow("window off the grid") << interval(60, "08:03", "22:00") << at("2026-01-15T07:00:30.250Z")
                                         << at("2026-01-16T07:00:30.250Z");
    // It is 08:02 in Madrid. Counted as five, the period gives 08:05; taken as three, the first
    // run on a mark would be 08:15.
    QTest::newRow("period 3 counts as 5")
        << interval(3, "08:00", "22:00") << at("2026-01-15T07:02:00.000Z") << at("2026-01-15T07:05:00.000Z");
    // Twelve hours from 08:00 gives 20:00, which is 19:00 UTC. The next step falls outside the
    // window, so the count starts afresh at 08:00 the following morning, as the next row shows.
    QTest::newRow("period 720, the evening run")
        << interval(720, "08:00", "22:00") << at("2026-01-15T08:00:00.000Z") << at("2026-01-15T19:00:00.000Z");
    QTest::newRow("period 720, next morning")
        << interval(720, "08:00", "22:00") << at("2026-01-15T19:00:00.000Z") << at("2026-01-16T07:00:00.000Z");
    QTest::newRow("window's end is included")
        << interval(60, "08:00", "22:00") << at("2026-01-15T20:30:00.000Z") << at("2026-01-15T21:00:00.000Z");
    QTest::newRow("before the window") << interval(60, "08:00", "22:00") << at("2026-01-15T05:00:00.000Z")
                                       << at("2026-01-15T07:00:00.000Z");
    const QString utc = QStringLiteral("UTC");
    QTest::newRow("mid-minute to the next mark")
        << interval(5, "00:00", "23:55", utc) << at("2026-01-15T10:04:30.000Z") << at("2026-01-15T10:05:00.000Z");
    QTest::newRow("on a mark to the one after")
        << interval(5, "00:00", "23:55", utc) << at("2026-01-15T10:05:00.000Z") << at("2026-01-15T10:10:00.000Z");
}

void TestSchedule::nextRun()
{
    QFETCH(Schedule, schedule);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, expected);
    QCOMPARE(nextRunAfter(schedule, now), expected);
}

void TestSchedule::nextRunMatchesAMinuteByMinuteSearch()
{
    QList<Schedule> schedules;
    for (const QString& zone :
         {QStringLiteral("Europe/Madrid"), QStringLiteral("America/New_York"), QStringLiteral("Asia/Kolkata")}) {
        // Sunday is the day on which Madrid and New York change their clocks, so this schedule
        // meets the changes directly.
        Schedule weekly = timed("weekly", "18:15", zone);
        weekly.weekday = 0;
        Schedule monthly = timed("monthly", "12:00", zone);
        monthly.monthDay = 15;
        // 02:30 is the hard case. Madrid skips it on the spring change and has it twice in autumn;
        // New York skips it in spring. The search passes over a missing time and takes the first
        // of two equal ones.
        schedules << timed("daily", "09:00", zone) << timed("daily", "02:30", zone) << timed("weekdays", "07:30", zone)
                  << weekly << monthly << interval(45, "08:00", "22:00", zone) << interval(180, "06:30", "23:00", zone);
    }
    // Instants through a whole year, daylight-saving changes included, at odd minutes and seconds.
    const QDateTime start = at("2026-01-01T00:00:00.000Z");
    for (qint64 step = 0; step < 120; ++step) {
        // Steps of 73 hours, 13 minutes and 17 seconds drift through the hours, minutes and
        // seconds of the day. The 119th step lands about 363 days after the start.
        const QDateTime now = start.addSecs(step * (73 * 3600 + 13 * 60 + 17));
        for (const Schedule& s : schedules) {
            const QDateTime expected = bruteForce(s, now);
            const QDateTime found = nextRunAfter(s, now);
            // The first mismatch ends the test, since QFAIL returns; the message names the
            // schedule, zone and instant needed to repeat it.
            if (found != expected)
                QFAIL(qPrintable(QStringLiteral("%1 %2 in %3 from %4: %5, not %6")
                                     .arg(s.kind, s.atTime.value_or(QString()), s.timezone, now.toString(Qt::ISODate),
                                          found.toString(Qt::ISODate), expected.toString(Qt::ISODate))));
        }
    }
}

void TestSchedule::descriptions_data()
{
    QTest::addColumn<Schedule>("schedule");
    QTest::addColumn<QString>("text");

    QTest::newRow("hourly") << Schedule{.kind = QStringLiteral("hourly")} << "Cada hora";
    QTest::newRow("daily") << timed("daily", "07:45") << "Cada día a las 07:45";
    QTest::newRow("weekdays") << timed("weekdays", "09:00") << "Días laborables a las 09:00";
    Schedule sunday = timed("weekly", "10:00");
    sunday.weekday = 0;
    QTest::newRow("weekly on Sunday") << sunday << "Los domingo a las 10:00";
    // A missing weekday is described as Monday, and a missing time, further down, as 09:00.
    QTest::newRow("weekly with no day") << timed("weekly", "10:00") << "Los lunes a las 10:00";
    Schedule monthly = timed("monthly", "08:30");
    monthly.monthDay = 28;
    QTest::newRow("monthly") << monthly << "El día 28 de cada mes a las 08:30";
    QTest::newRow("no time") << Schedule{.kind = QStringLiteral("daily")} << "Cada día a las 09:00";
    // Whole hours are given in hours, with the singular for one; a period such as 45 stays in
    // minutes.
    QTest::newRow("one hour") << interval(60, "08:00", "22:00") << "Cada 1 hora entre 08:00 y 22:00";
    QTest::newRow("two hours") << interval(120, "08:00", "22:00") << "Cada 2 horas entre 08:00 y 22:00";
    QTest::newRow("45 minutes") << interval(45, "09:15", "18:00") << "Cada 45 minutos entre 09:15 y 18:00";
    QTest::newRow("twelve hours") << interval(720, "08:00", "22:00") << "Cada 12 horas entre 08:00 y 22:00";
}

void TestSchedule::descriptions()
{
    QFETCH(Schedule, schedule);
    QFETCH(QString, text);
    QCOMPARE(describeSchedule(schedule), text);
}

void TestSchedule::validation_data()
{
    QTest::addColumn<ScheduleDraft>("draft");
    QTest::addColumn<QString>("message");

    const QString unordered = QStringLiteral("La hora de inicio debe ser anterior a la de fin.");
    ScheduleDraft night{.kind = QStringLiteral("interval"),
                        .windowStart = QStringLiteral("22:00"),
                        .windowEnd = QStringLiteral("08:00")};
    QTest::newRow("window through the night") << night << unordered;
    // Equal ends are refused as well: the start must be strictly earlier than the end.
    ScheduleDraft empty{.kind = QStringLiteral("interval"),
                        .windowStart = QStringLiteral("08:00"),
                        .windowEnd = QStringLiteral("08:00")};
    QTest::newRow("empty window") << empty << unordered;
    // Sets no window, so it also requires the draft's default window to be in order.
    QTest::newRow("ordered window") << ScheduleDraft{.kind = QStringLiteral("interval")} << QString();
    // The earlier row holds its own copy, so changing the kind here leaves it as an interval. The
    // same reversed window must now pass.
    night.kind = QStringLiteral("daily");
    QTest::newRow("another kind ignores the window") << night << QString();
}

void TestSchedule::validation()
{
    QFETCH(ScheduleDraft, draft);
    QFETCH(QString, message);
    // A valid draft gives no message, which value_or turns into an empty string to match the row.
    QCOMPARE(validateDraft(draft).value_or(QString()), message);
}

void TestSchedule::draftsAndColumns()
{
    Routine routine;
    routine.scheduleKind = QStringLiteral("weekly");
    // The stored time has seconds; both the draft and the schedule must come out with 07:30. Only
    // the schedule carries the zone.
    routine.atTime = QStringLiteral("07:30:00");
    routine.weekday = 5;
    routine.timezone = QStringLiteral("Atlantic/Canary");
    const ScheduleDraft draft = draftFromRoutine(routine);
    QCOMPARE(draft, (ScheduleDraft{.kind = QStringLiteral("weekly"), .atTime = QStringLiteral("07:30"), .weekday = 5}));
    QCOMPARE(routineSchedule(routine), (Schedule{.kind = QStringLiteral("weekly"),
                                                 .atTime = QStringLiteral("07:30"),
                                                 .weekday = 5,
                                                 .timezone = QStringLiteral("Atlantic/Canary")}));

    // Every kind keeps only its own columns; the draft keeps them all for switching back.
    ScheduleDraft full{.atTime = QStringLiteral("10:15"), .weekday = 3, .monthDay = 12, .everyMinutes = 120};
    const QList<std::pair<QString, QStringList>> kinds = {
        {QStringLiteral("hourly"), {}},
        {QStringLiteral("daily"), {QStringLiteral("at_time")}},
        {QStringLiteral("weekdays"), {QStringLiteral("at_time")}},
        {QStringLiteral("weekly"), {QStringLiteral("at_time"), QStringLiteral("weekday")}},
        {QStringLiteral("monthly"), {QStringLiteral("at_time"), QStringLiteral("month_day")}},
        {QStringLiteral("interval"),
         {QStringLiteral("every_minutes"), QStringLiteral("window_start"), QStringLiteral("window_end")}},
    };
    for (const auto& [kind, used] : kinds) {
        full.kind = kind;
        const QJsonObject row = columnsJson(draftToColumns(full));
        QCOMPARE(row.value(QStringLiteral("schedule_kind")).toString(), kind);
        // The loop below sees just the keys that are present, so a dropped column would go
        // unnoticed without this count: the kind and six others, with unused ones present as null.
        QCOMPARE(row.size(), 7);
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (it.key() == QLatin1String("schedule_kind"))
                continue;
            // Exactly one of the two must hold: a column is null or the kind uses it. For weekly,
            // at_time and weekday have values and the other four are null.
            QVERIFY2(it.value().isNull() != used.contains(it.key()), qPrintable(kind + QLatin1Char(' ') + it.key()));
        }
    }
    // Interval comes last in the list, so `full` still has that kind here. Its windowStart was
    // never set, so 08:00 is the draft's default; moving interval up the list would make this
    // column null.
    QCOMPARE(columnsJson(draftToColumns(full)).value(QStringLiteral("window_start")).toString(),
             QStringLiteral("08:00"));
}

void TestSchedule::timesOfDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    QTest::newRow("hours and minutes") << "09:30" << 570;
    QTest::newRow("seconds ignored") << "10:30:45" << 630;
    QTest::newRow("hours only") << "9" << 540;
    // An unreadable hour counts as zero and the minutes still apply, giving 10. Of these rows,
    // only the empty text yields the fallback.
    QTest::newRow("not a number") << "ab:10" << 10;
    QTest::newRow("empty") << "" << 77;
}

void TestSchedule::timesOfDay()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    // 77 is a fallback that no other row expects, so a wrong use of it shows up.
    QCOMPARE(timeToMinutes(text, 77), minutes);
}

void TestSchedule::whenLabels_data()
{
    QTest::addColumn<QString>("instant");
    QTest::addColumn<bool>("withWeekday");
    QTest::addColumn<QString>("label");

    // Now is Monday 2 March 2026, 11:00 in Madrid.
    QTest::newRow("later today") << "2026-03-02T15:00:00Z" << false << "hoy 16:00";
    // Asking for the weekday changes nothing for a near day; it appears only with a written date,
    // as in the row for Thursday.
    QTest::newRow("tomorrow") << "2026-03-03T08:00:00.000Z" << true << "mañana 09:00";
    // 23:30 UTC is still 2 March, but in Madrid it is 00:30 on the 3rd. Days are compared by the
    // zone's date.
    QTest::newRow("tomorrow by the zone's date") << "2026-03-02T23:30:00Z" << false << "mañana 00:30";
    QTest::newRow("yesterday") << "2026-03-01T20:05:00Z" << false << "ayer 21:05";
    QTest::newRow("three days ahead") << "2026-03-05T08:00:00Z" << false << "5 mar 09:00";
    QTest::newRow("three days ahead, weekday") << "2026-03-05T08:00:00Z" << true << "jueves, 5 mar 09:00";
    QTest::newRow("September") << "2026-09-20T08:00:00Z" << false << "20 sept 10:00";
    QTest::newRow("unreadable") << "el martes" << true << "";
    QTest::newRow("nothing") << "" << true << "";
}

void TestSchedule::whenLabels()
{
    QFETCH(QString, instant);
    QFETCH(bool, withWeekday);
    QFETCH(QString, label);
    const QDateTime now = at("2026-03-02T10:00:00.000Z");
    QCOMPARE(whenLabel(instant, kMadrid, withWeekday, now).value_or(QString()), label);
    // The next-run label includes the weekday whatever the row asks for, so the expected text is
    // built with true. The label is dereferenced only for rows that expect text.
    QCOMPARE(nextRunLabel(instant, kMadrid, now).value_or(QString()),
             label.isEmpty() ? QString() : QStringLiteral("próxima: ") + *whenLabel(instant, kMadrid, true, now));
}

void TestSchedule::lastRunBadges_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("lastRun");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<QString>("text");

    const QString today = QStringLiteral("2026-03-02T08:00:00Z");
    QTest::newRow("running") << "running" << today << "blue"
                             << "ejecutando: hoy 09:00";
    // The status is matched by how it begins: the detail after "error" doesn't reach the badge
    // text.
    QTest::newRow("failed") << "error: sin créditos" << today << "red"
                            << "falló: hoy 09:00";
    QTest::newRow("succeeded") << "ok" << today << "green"
                               << "última: hoy 09:00";
    // Either half missing, status or time, means no badge, which these rows write as an empty tone
    // and text.
    QTest::newRow("no status") << "" << today << ""
                               << "";
    QTest::newRow("no time") << "ok"
                             << ""
                             << ""
                             << "";
}

void TestSchedule::lastRunBadges()
{
    QFETCH(QString, status);
    QFETCH(QString, lastRun);
    QFETCH(QString, tone);
    QFETCH(QString, text);
    // The table can't hold an absent time, so an empty text stands for it and becomes nullopt
    // here.
    const auto badge = lastRunBadge(stored(status, lastRun.isEmpty() ? std::nullopt : std::optional(lastRun)),
                                    at("2026-03-02T10:00:00.000Z"));
    QCOMPARE(badge.value_or(RunBadge{}), (RunBadge{tone, text}));
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and the generated code needs
// its full definition.
QTEST_GUILESS_MAIN(TestSchedule)
#include "tst_schedule.moc"
