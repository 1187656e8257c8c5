#pragma once

#include "records.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// When a routine runs: the schedule kinds and their option lists, the editable draft, its stored
// columns, its Spanish description, the next run and the short time labels of the routine lists.
// Plain functions of their inputs and of the instant given as "now".
namespace tolvin::schedule {

// The schedule as the editor holds it: every field always present, whatever the kind, so that
// switching the kind back and forth loses nothing.
struct ScheduleDraft {
    QString kind = QStringLiteral("daily");
    QString atTime = QStringLiteral("09:00");
    int weekday = 1; // 0 = Sunday … 6 = Saturday
    int monthDay = 1;
    int everyMinutes = 60;
    QString windowStart = QStringLiteral("08:00");
    QString windowEnd = QStringLiteral("22:00");

    bool operator==(const ScheduleDraft&) const = default;
};

// The stored schedule columns of a routine, with the zone its local times are read in.
struct Schedule {
    QString kind = {};
    std::optional<QString> atTime = {};
    std::optional<int> weekday = {};
    std::optional<int> monthDay = {};
    std::optional<int> everyMinutes = {};
    std::optional<QString> windowStart = {};
    std::optional<QString> windowEnd = {};
    QString timezone = {};

    bool operator==(const Schedule&) const = default;
};

struct Option {
    QString value = {}; // the kind's word, or the number as text
    QString label = {};
};

// In the order the editor offers them.
[[nodiscard]] const QList<Option>& kindOptions();
[[nodiscard]] const QList<Option>& weekdayOptions();  // Monday first
[[nodiscard]] const QList<Option>& monthDayOptions(); // 1–28
[[nodiscard]] const QList<Option>& periodOptions();

// What an emptied time field falls back to.
inline const QString kDefaultAtTime = QStringLiteral("09:00");
inline const QString kDefaultWindowStart = QStringLiteral("08:00");
inline const QString kDefaultWindowEnd = QStringLiteral("22:00");

[[nodiscard]] ScheduleDraft draftFromRoutine(const Routine& routine);
// The columns of the draft's kind; every other column none. The zone is left for the caller.
[[nodiscard]] Schedule draftToColumns(const ScheduleDraft& draft);
// The stored schedule of a routine, in its own zone.
[[nodiscard]] Schedule routineSchedule(const Routine& routine);
// `schedule_kind` and the six schedule columns as a row writes them (none as null).
[[nodiscard]] QJsonObject columnsJson(const Schedule& schedule);

// The one rule: an interval's window must start before it ends.
[[nodiscard]] std::optional<QString> validateDraft(const ScheduleDraft& draft);
[[nodiscard]] QString describeSchedule(const Schedule& schedule);

struct ZonedParts {
    int minutesOfDay = 0; // 0–1439
    int weekday = 0;      // 0 = Sunday
    int monthDay = 1;
};
[[nodiscard]] ZonedParts zonedParts(const QDateTime& instant, const QString& zone);
// Minutes since midnight of "HH:MM" (seconds ignored, a non-numeric part counts 0); the fallback
// for an empty text.
[[nodiscard]] int timeToMinutes(const QString& text, int fallback);

// The next run after `now`, in UTC; always an instant.
[[nodiscard]] QDateTime nextRunAfter(const Schedule& schedule, const QDateTime& now);
// The ISO-8601 UTC text a row stores.
[[nodiscard]] QString instantText(const QDateTime& instant);

// "hoy 09:00", "mañana 09:00", "ayer 09:00", "3 mar 09:00" or "lunes, 3 mar 09:00"; none for no
// instant or an unreadable one.
[[nodiscard]] std::optional<QString> whenLabel(const std::optional<QString>& instant, const QString& zone,
                                               bool withWeekday, const QDateTime& now);
// "próxima: {when}".
[[nodiscard]] std::optional<QString> nextRunLabel(const std::optional<QString>& instant, const QString& zone,
                                                  const QDateTime& now);

struct RunBadge {
    QString tone = {}; // "blue", "red" or "green"
    QString text = {};
    bool operator==(const RunBadge&) const = default;
};
[[nodiscard]] std::optional<RunBadge> lastRunBadge(const Routine& routine, const QDateTime& now);

} // namespace tolvin::schedule
