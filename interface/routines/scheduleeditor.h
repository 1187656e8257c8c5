#pragma once

#include "schedule.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// A schedule being edited (in the create form or a routine's detail): the draft, whose every
// field survives a change of kind, and its live description in the zone it was given.
class ScheduleEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the routines panel")
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString atTime READ atTime WRITE setAtTime NOTIFY changed)
    Q_PROPERTY(int weekday READ weekday WRITE setWeekday NOTIFY changed)
    Q_PROPERTY(int monthDay READ monthDay WRITE setMonthDay NOTIFY changed)
    Q_PROPERTY(int everyMinutes READ everyMinutes WRITE setEveryMinutes NOTIFY changed)
    Q_PROPERTY(QString windowStart READ windowStart WRITE setWindowStart NOTIFY changed)
    Q_PROPERTY(QString windowEnd READ windowEnd WRITE setWindowEnd NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    // The option lists, each entry {value, label}, in the order they are offered.
    Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
    Q_PROPERTY(QVariantList weekdays READ weekdays CONSTANT)
    Q_PROPERTY(QVariantList monthDays READ monthDays CONSTANT)
    Q_PROPERTY(QVariantList periods READ periods CONSTANT)

public:
    explicit ScheduleEditor(QString zone, QObject* parent = nullptr);

    [[nodiscard]] const schedule::ScheduleDraft& draft() const { return m_draft; }
    void setDraft(const schedule::ScheduleDraft& draft);
    [[nodiscard]] QString zone() const { return m_zone; }

    [[nodiscard]] QString kind() const { return m_draft.kind; }
    void setKind(const QString& kind);
    [[nodiscard]] QString atTime() const { return m_draft.atTime; }
    // An emptied time falls back at once to its default; a text that is not a time is ignored.
    void setAtTime(const QString& time);
    [[nodiscard]] int weekday() const { return m_draft.weekday; }
    void setWeekday(int weekday);
    [[nodiscard]] int monthDay() const { return m_draft.monthDay; }
    void setMonthDay(int day);
    [[nodiscard]] int everyMinutes() const { return m_draft.everyMinutes; }
    void setEveryMinutes(int minutes);
    [[nodiscard]] QString windowStart() const { return m_draft.windowStart; }
    void setWindowStart(const QString& time);
    [[nodiscard]] QString windowEnd() const { return m_draft.windowEnd; }
    void setWindowEnd(const QString& time);
    [[nodiscard]] QString description() const;

    [[nodiscard]] static QVariantList kinds();
    [[nodiscard]] static QVariantList weekdays();
    [[nodiscard]] static QVariantList monthDays();
    [[nodiscard]] static QVariantList periods();

Q_SIGNALS:
    void changed();

private:
    void setTime(QString schedule::ScheduleDraft::*field, const QString& time, const QString& fallback);
    void setNumber(int schedule::ScheduleDraft::*field, int value);

    schedule::ScheduleDraft m_draft;
    QString m_zone;
};

} // namespace tolvin
