#include "journeydesktop.h"
#include "journeysteps.h"
#include "person.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Support staff at the real program: they act as one school, switch to another from the pill, and
// stop acting as anybody.
class TestJourneySupport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void impersonation();

private:
    JourneyDesktop m_desktop;
};

void TestJourneySupport::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
}

void TestJourneySupport::impersonation()
{
    Person person;
    person.follow(m_desktop.launch()->processId());
    STEPS(journeys::signIn(
        person, m_desktop.server().account(QStringLiteral("admin")).value(QStringLiteral("email")).toString()));

    // Acting as the first school: its team, its credits, its proposals.
    STEP(person.click(QStringLiteral("Academia Deportiva Las Encinas"), QStringLiteral("push button")));
    STEPS(journeys::passWelcome(person));
    STEP(person.see(QStringLiteral("Cambiar de escuela (Academia Deportiva Las Encinas)")));
    STEP(person.see(QStringLiteral("Recepción WhatsApp"), QStringLiteral("push button")));
    STEP(person.seeText(QStringLiteral("Créditos: 143,5")));
    STEP(person.seeText(QStringLiteral("Dar de baja a Mario Luna por impago")));

    // Switched from the pill: everything on screen is the second school's, nothing of the first.
    STEP(person.click(QStringLiteral("Cambiar de escuela (Academia Deportiva Las Encinas)")));
    STEP(person.click(QStringLiteral("Dojo Sakura"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Cambiar de escuela (Dojo Sakura)")));
    STEP(person.see(QStringLiteral("Sensei digital"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Grados"), QStringLiteral("push button")));
    STEP(person.seeText(QStringLiteral("Créditos: 200")));
    const QStringList first{
        QStringLiteral("Recepción WhatsApp"), QStringLiteral("Cobros"), QStringLiteral("Marketing"),
        QStringLiteral("Mario Luna"),         QStringLiteral("143,5"),  QStringLiteral("Las Encinas")};
    for (const AccessibleTree::Node& node : person.tree().nodes()) {
        for (const QString& word : first)
            QVERIFY2(!node.name.contains(word), qPrintable(node.role + QStringLiteral(" \"") + node.name + '"'));
    }
    // The second school's general agent answers for it.
    STEPS(journeys::ask(person, QStringLiteral("Escribir a Zazur Avede"), QStringLiteral("cuantos alumnos hay")));
    STEP(person.see(QStringLiteral("Respuesta de Zazur Avede"), QStringLiteral("panel")));

    // Stopped: back to choosing a school, as nobody.
    STEP(person.click(QStringLiteral("Salir de la suplantación")));
    STEP(person.see(QStringLiteral("Buscar escuela por nombre, email o teléfono")));
    STEP(person.see(QStringLiteral("Dojo Sakura"), QStringLiteral("push button")));
    QString why;
    QVERIFY2(m_desktop.quit(&why), qPrintable(why));
    const QString secrets = m_desktop.secretsInHome();
    QVERIFY2(secrets.isEmpty(), qPrintable(secrets));

    // The scan does see a token left in a plain file.
    TestHttp http;
    QFile note(QDir(m_desktop.home()).filePath(QStringLiteral(".cache/note.txt")));
    QVERIFY(QDir(m_desktop.home()).mkpath(QStringLiteral(".cache")) && note.open(QIODevice::WriteOnly));
    note.write("session="
               + m_desktop.server().accessToken(http, DevServerProcess::demoPeople().value(QStringLiteral("owner"))));
    note.close();
    QVERIFY(m_desktop.secretsInHome().contains(QStringLiteral("note.txt")));
}

QTEST_GUILESS_MAIN(TestJourneySupport)
#include "tst_journey_support.moc"
