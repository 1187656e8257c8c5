#include "journeydesktop.h"
#include "person.h"

#include <QDir>
#include <QTest>

// A working day of the demo school's owner on the real program, seen only the way a person at a
// screen reader sees it.
class TestJourneyWorkingDay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void workingDay();

private:
    // Signs in through the password view with "Recuérdame" on, past the welcome.
    void signIn(Person& person);

    JourneyDesktop m_desktop;
};

#define STEP(done) QVERIFY2((done), qPrintable(person.why()))

void TestJourneyWorkingDay::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
}

void TestJourneyWorkingDay::signIn(Person& person)
{
    STEP(person.click(QStringLiteral("Entrar con mi cuenta"), QStringLiteral("link")));
    STEP(person.fill(QStringLiteral("Email"), DevServerProcess::demoPeople().value(QStringLiteral("owner"))));
    STEP(person.fill(QStringLiteral("Contraseña"), DevServerProcess::kDemoPassword));
    AccessibleTree::Node remember;
    STEP(person.see(QStringLiteral("Recuérdame"), QStringLiteral("check box"), &remember));
    QVERIFY2(remember.checked, "\"Recuérdame\" starts on");
    STEP(person.press({QStringLiteral("Return")}));
    // The welcome, once on a computer.
    STEP(person.click(QStringLiteral("Siguiente")));
    STEP(person.seeText(QStringLiteral("Cada agente, un trabajo")));
    STEP(person.click(QStringLiteral("Siguiente")));
    STEP(person.click(QStringLiteral("Empezar")));
}

void TestJourneyWorkingDay::workingDay()
{
    Person person;
    person.follow(m_desktop.launch()->processId());
    signIn(person);
    if (QTest::currentTestFailed())
        return;
    STEP(person.see(QStringLiteral("Buscar"), QStringLiteral("push button")));

    // Quit, and start again: the owner lands signed in on the same workspace.
    QString why;
    QVERIFY2(m_desktop.quit(&why), qPrintable(why));
    person.follow(m_desktop.launch()->processId());
    STEP(person.see(QStringLiteral("Buscar"), QStringLiteral("push button")));
    qDebug().noquote() << person.tree().dump();
    QVERIFY2(m_desktop.quit(&why), qPrintable(why));
    const QString secrets = m_desktop.secretsInHome();
    QVERIFY2(secrets.isEmpty(), qPrintable(secrets));
}

QTEST_GUILESS_MAIN(TestJourneyWorkingDay)
#include "tst_journey_workingday.moc"
