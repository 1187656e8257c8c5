#pragma once

#include "runningtasks.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class BackendClient;
class TablesClient;

// The "Cuenta" section while it is shown: the school, the signed-in address and the school's AI
// credits, each read when the section is made and shown as it answers. GUI thread.
class AccountSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the settings dialog")
    Q_PROPERTY(QString schoolName READ schoolName CONSTANT)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY creditsChanged)
    Q_PROPERTY(QString usedText READ usedText NOTIFY creditsChanged)

public:
    AccountSettings(BackendClient& backend, TablesClient& tables, QString school, QString schoolName,
                    QObject* parent = nullptr);

    // "—" when there is none.
    [[nodiscard]] QString schoolName() const;
    [[nodiscard]] QString email() const;
    [[nodiscard]] QString balanceText() const;
    // "{used} usados", or nothing while no balance is known.
    [[nodiscard]] QString usedText() const;

    [[nodiscard]] bool idle() const { return m_tasks.idle(); }

Q_SIGNALS:
    void emailChanged();
    void creditsChanged();

private:
    QCoro::Task<> readEmail();
    QCoro::Task<> readCredits();

    BackendClient& m_backend;
    TablesClient& m_tables;
    QString m_school;
    QString m_schoolName;
    QString m_email;
    std::optional<std::pair<qint64, qint64>> m_credits;
    RunningTasks m_tasks;
};

} // namespace tolvin
