/*
 * Holds the draft behind the schedule controls and guards what they may write to it. Each setter
 * drops a value outside its range, and changed() is emitted only when the draft really differs, so
 * a control writing back the value it was just given causes no further round. setDraft is the
 * exception: it takes a whole draft without checking its fields. The description is worked out
 * from the draft at each read.
 */
#include "scheduleeditor.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace tolvin {

namespace {

// Numeric lists carry their values as integers, matching the int properties they set; kinds stay
// text.
QVariantList optionList(const QList<schedule::Option>& options, bool numeric)
{
    QVariantList list;
    for (const schedule::Option& option : options)
        list.append(
            QVariantMap{{QStringLiteral("value"), numeric ? QVariant(option.value.toInt()) : QVariant(option.value)},
                        {QStringLiteral("label"), option.label}});
    return list;
}

// Insists on two digits for the hour, because validateDraft compares times as text: "09:00"
// passes, "9:00" and "24:00" don't.
bool isTime(const QString& text)
{
    static const QRegularExpression time(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    return time.match(text).hasMatch();
}

} // namespace

ScheduleEditor::ScheduleEditor(QString zone, QObject* parent)
    : QObject(parent)
    , m_zone(std::move(zone))
{}

void ScheduleEditor::setDraft(const schedule::ScheduleDraft& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    Q_EMIT changed();
}

void ScheduleEditor::setKind(const QString& kind)
{
    const auto& kinds = schedule::kindOptions();
    // A word outside the list must not get in, since the schedule functions would read it as
    // daily.
    const bool known =
        std::any_of(kinds.cbegin(), kinds.cend(), [&](const schedule::Option& o) { return o.value == kind; });
    if (!known || kind == m_draft.kind)
        return;
    m_draft.kind = kind;
    Q_EMIT changed();
}

// Shared by the three time fields, with the member pointer naming the one to write. Blanks around
// the text are cut before the check, so " 10:30 " is held as "10:30".
void ScheduleEditor::setTime(QString schedule::ScheduleDraft::*field, const QString& time, const QString& fallback)
{
    const QString held = time.trimmed().isEmpty() ? fallback : time.trimmed();
    if (!isTime(held) || held == m_draft.*field)
        return;
    m_draft.*field = held;
    Q_EMIT changed();
}

void ScheduleEditor::setAtTime(const QString& time)
{
    setTime(&schedule::ScheduleDraft::atTime, time, schedule::kDefaultAtTime);
}

void ScheduleEditor::setWindowStart(const QString& time)
{
    setTime(&schedule::ScheduleDraft::windowStart, time, schedule::kDefaultWindowStart);
}

void ScheduleEditor::setWindowEnd(const QString& time)
{
    setTime(&schedule::ScheduleDraft::windowEnd, time, schedule::kDefaultWindowEnd);
}

// Checks no range; the public setters do that before calling it.
void ScheduleEditor::setNumber(int schedule::ScheduleDraft::*field, int value)
{
    if (value == m_draft.*field)
        return;
    m_draft.*field = value;
    Q_EMIT changed();
}

void ScheduleEditor::setWeekday(int weekday)
{
    if (weekday >= 0 && weekday <= 6)
        setNumber(&schedule::ScheduleDraft::weekday, weekday);
}

void ScheduleEditor::setMonthDay(int day)
{
    // The same range as monthDayOptions; a day outside it is ignored, not clamped.
    if (day >= 1 && day <= 28)
        setNumber(&schedule::ScheduleDraft::monthDay, day);
}

void ScheduleEditor::setEveryMinutes(int minutes)
{
    // Any positive period is held, though nextRunAfter treats one below 5 as 5.
    if (minutes > 0)
        setNumber(&schedule::ScheduleDraft::everyMinutes, minutes);
}

QString ScheduleEditor::description() const
{
    // Reduced to the kind's own columns first, so values kept from another kind stay out of the
    // text.
    schedule::Schedule columns = schedule::draftToColumns(m_draft);
    columns.timezone = m_zone;
    return schedule::describeSchedule(columns);
}

QVariantList ScheduleEditor::kinds()
{
    return optionList(schedule::kindOptions(), false);
}

QVariantList ScheduleEditor::weekdays()
{
    return optionList(schedule::weekdayOptions(), true);
}

QVariantList ScheduleEditor::monthDays()
{
    return optionList(schedule::monthDayOptions(), true);
}

QVariantList ScheduleEditor::periods()
{
    return optionList(schedule::periodOptions(), true);
}

} // namespace tolvin
