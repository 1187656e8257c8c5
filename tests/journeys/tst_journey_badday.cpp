#include "journeydesktop.h"
#include "journeysteps.h"
#include "person.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// A bad day on the real program: the backend goes away and comes back, a turn is stopped half-way,
// and the session ends while the window is hidden.
class TestJourneyBadDay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void badDay();

private:
    // The backend away and back: the offline line, a message that could not go sent again, and
    // realtime news arriving once more.
    void backendAwayAndBack(Person& person);
    void stopATurn(Person& person);
    void sessionEndsWhileHidden(Person& person);

    JourneyDesktop m_desktop;
    TestHttp m_http;
};

void TestJourneyBadDay::initTestCase()
{
    // Access tokens that last under the renewal margin: the program renews its session at every tick
    // of its clock, which the session's end must then meet.
    QString error;
    QVERIFY2(m_desktop.start(&error, {QStringLiteral("--access-token-ttl"), QStringLiteral("100")}), qPrintable(error));
}

void TestJourneyBadDay::backendAwayAndBack(Person& person)
{
    STEP(person.see(QStringLiteral("Ocultar 4 propuestas esperando tu aprobación"), QStringLiteral("link")));
    m_desktop.server().stop();
    m_desktop.markLog();
    STEP(person.see(QStringLiteral("Sin conexión · reintentando…"), QStringLiteral("alert message")));
    STEPS(journeys::ask(person, QStringLiteral("Escribir a Zazur Avede"), QStringLiteral("cuantos alumnos hay")));
    STEP(person.see(QStringLiteral("No se ha enviado."), QStringLiteral("alert message")));

    QString error;
    QVERIFY2(m_desktop.server().restart(&error), qPrintable(error));
    STEP(person.seeGone(QStringLiteral("Sin conexión · reintentando…"), QStringLiteral("alert message")));
    STEP(person.click(QStringLiteral("Reintentar")));
    STEP(person.seeGone(QStringLiteral("No se ha enviado."), QStringLiteral("alert message")));
    STEP(person.waitUntil([&] { return m_desktop.logged("POST", QStringLiteral("/api/mobile/agent/chat"), 200); },
                          QStringLiteral("the message was not sent again")));

    // News of the school reach the open window again, without a reload: a proposal made by an agent
    // elsewhere appears.
    STEP(person.waitUntil([&] { return m_desktop.logged("GET", QStringLiteral("/realtime/v1/websocket"), 101); },
                          QStringLiteral("realtime did not join again")));
    const QString school =
        m_desktop.server().account(QStringLiteral("owner")).value(QStringLiteral("userId")).toString();
    const QJsonObject proposal{{QStringLiteral("school_id"), school},
                               {QStringLiteral("title"), QStringLiteral("Revisar la cuota de tenis")},
                               {QStringLiteral("status"), QStringLiteral("proposed")},
                               {QStringLiteral("domain"), QStringLiteral("billing")},
                               {QStringLiteral("risk"), QStringLiteral("low")}};
    QCOMPARE(m_desktop.server()
                 .serviceRows(m_http, "POST", QStringLiteral("agent_actions"),
                              QJsonDocument(proposal).toJson(QJsonDocument::Compact))
                 .size(),
             1);
    STEP(person.see(QStringLiteral("Ocultar 5 propuestas esperando tu aprobación"), QStringLiteral("link")));
    STEP(person.click(QStringLiteral("Ver 2 más"), QStringLiteral("link")));
    STEP(person.see(QStringLiteral("Aprobar: Revisar la cuota de tenis"), QStringLiteral("push button")));
}

void TestJourneyBadDay::stopATurn(Person& person)
{
    QCOMPARE(m_desktop.server().setChatFault(m_http, QStringLiteral("slow")), 200);
    STEPS(journeys::send(person, QStringLiteral("Escribir a Zazur Avede"), QStringLiteral("resume la semana")));
    STEP(person.click(QStringLiteral("Detener"), QStringLiteral("push button")));
    STEP(person.seeGone(QStringLiteral("Detener"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Tú: resume la semana")));
    QCOMPARE(m_desktop.server().setChatFault(m_http, QString()), 200);
}

void TestJourneyBadDay::sessionEndsWhileHidden(Person& person)
{
    // Closed: the window goes, the program stays.
    X11Windows::Window window;
    const qint64 pid = m_desktop.program()->processId();
    QVERIFY(m_desktop.x11().waitForWindow(pid, QStringLiteral("Tolvin Agents"), true, &window, 30000));
    m_desktop.x11().requestClose(window.id);
    QVERIFY(m_desktop.x11().waitForWindow(pid, QStringLiteral("Tolvin Agents"), false, nullptr, 30000));

    m_desktop.markLog();
    // Signed out everywhere meanwhile: the next renewal is refused, and the remembered password
    // signs the owner in again.
    QVERIFY(m_desktop.endServerSessions());
    STEP(person.waitUntil(
        [&] {
            return m_desktop.logged("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), 400)
                   && m_desktop.logged("POST", QStringLiteral("/auth/v1/token?grant_type=password"), 200);
        },
        QStringLiteral("the ended session was not renewed from the remembered password")));

    // Back at the window: the same workspace, and it works.
    QVERIFY(m_desktop.launchAgain());
    QVERIFY(m_desktop.x11().waitForWindow(pid, QStringLiteral("Tolvin Agents"), true, nullptr, 30000));
    STEP(person.see(QStringLiteral("Escribir a Zazur Avede")));
    m_desktop.markLog();
    STEPS(journeys::ask(person, QStringLiteral("Escribir a Zazur Avede"), QStringLiteral("cuantas deudas hay")));
    STEP(person.see(QStringLiteral("Tú: cuantas deudas hay")));
    STEP(person.waitUntil([&] { return m_desktop.logged("POST", QStringLiteral("/api/mobile/agent/chat"), 200); },
                          QStringLiteral("the question after the new sign-in was not answered")));
}

void TestJourneyBadDay::badDay()
{
    Person person;
    person.follow(m_desktop.launch()->processId());
    STEPS(journeys::signIn(person, DevServerProcess::demoPeople().value(QStringLiteral("owner"))));
    STEPS(journeys::passWelcome(person));
    STEP(person.see(QStringLiteral("Escribir a Zazur Avede")));

    STEPS(backendAwayAndBack(person));
    STEPS(stopATurn(person));
    STEPS(sessionEndsWhileHidden(person));

    QString why;
    QVERIFY2(m_desktop.quit(&why), qPrintable(why));
    const QString secrets = m_desktop.secretsInHome();
    QVERIFY2(secrets.isEmpty(), qPrintable(secrets));
}

QTEST_GUILESS_MAIN(TestJourneyBadDay)
#include "tst_journey_badday.moc"
