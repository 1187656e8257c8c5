/*
 * Drives the running program through sign-up and a first import, then checks the result on the
 * server. Qt Test calls the set-up slot first, which starts the desktop that the journey then uses
 * for its home folder, program and server. Clicks and typing go through the person, who finds
 * things by their accessible names, so the texts here must match the interface exactly. Answers
 * given early are looked for again later: the school's details on the reveal, and the students'
 * file in the import.
 */
#include "journeydesktop.h"
#include "journeysteps.h"
#include "person.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// A new school on the real program, from the landing to its first students.
class TestJourneyNewSchool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void newSchool();

private:
    JourneyDesktop m_desktop;
};

// When this check fails, Qt Test skips the journey, so the journey can count on a started desktop.
void TestJourneyNewSchool::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
}

// One long slot, because each page exists only after the step before it. STEP returns from here at
// the first failure, so nothing below it runs, the closing quit included.
void TestJourneyNewSchool::newSchool()
{
    // The school's students, as kept so far in a spreadsheet.
    QFile list(QDir(m_desktop.home()).filePath(QStringLiteral("alumnos.csv")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // Three rows under a header: the button's count, the import message and the server query below
    // all expect 3. The shared mail domain is what that query filters on.
    list.write("Nombre,Apellidos,Email,Telefono\n"
               "Marta,Soler,marta.soler@correo.es,600100200\n"
               "Pablo,Ferrer,pablo.ferrer@correo.es,600100201\n"
               "Irene,Vidal,irene.vidal@correo.es,600100202\n");
    // Closing flushes the buffered text to disk; otherwise the program could open a file still
    // empty.
    list.close();

    Person person;
    // Must come before the first step: the person has no tree to look at until it follows a
    // process.
    person.follow(m_desktop.launch()->processId());
    // The questionnaire, one question a page.
    STEP(person.click(QStringLiteral("Crea tu escuela gratis"), QStringLiteral("push button")));
    // Waiting for each heading matters because "Seguir" is on several pages: without it, the next
    // click could land on the page being left.
    STEP(person.see(QStringLiteral("¿Cuántos alumnos tiene tu escuela?"), QStringLiteral("heading")));
    STEP(person.click(QStringLiteral("Entre 30 y 100"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("¿Qué deporte enseñáis?"), QStringLiteral("heading")));
    STEP(person.click(QStringLiteral("Tenis"), QStringLiteral("check box")));
    STEP(person.click(QStringLiteral("Seguir"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("¿En qué ciudad está el club?"), QStringLiteral("heading")));
    STEP(person.fill(QStringLiteral("Ciudad"), QStringLiteral("Valencia")));
    STEP(person.click(QStringLiteral("Seguir"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("¿Cómo se llama tu escuela?"), QStringLiteral("heading")));
    // The reveal repeats this name and phone along with the sport and city, so a change here must
    // be made there too.
    STEP(person.fill(QStringLiteral("Nombre de la escuela"), QStringLiteral("Club de Tenis Turia")));
    STEP(person.fill(QStringLiteral("Teléfono del club"), QStringLiteral("600111222")));
    STEP(person.click(QStringLiteral("Seguir"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Tu email y una contraseña"), QStringLiteral("heading")));
    // A domain other than the students' keeps the owner's address out of the later query.
    STEP(person.fill(QStringLiteral("Email"), QStringLiteral("direccion@tenisturia.es")));
    STEP(person.fill(QStringLiteral("Contraseña"), DevServerProcess::kDemoPassword));
    STEP(person.click(QStringLiteral("Acepto las condiciones y la política de privacidad"),
                      QStringLiteral("check box")));
    STEP(person.click(QStringLiteral("Crear mi cuenta gratis"), QStringLiteral("push button")));
    STEP(person.seeGone(QStringLiteral("Tu email y una contraseña"), QStringLiteral("heading")));
    // The reveal: the school's first collection of badges.
    STEP(person.see(QStringLiteral("Esta es tu primera colección"), QStringLiteral("heading")));
    STEP(person.see(QStringLiteral("Colección Insignias de Club de Tenis Turia"), QStringLiteral("panel")));
    STEP(person.see(QStringLiteral("Club de Tenis Turia · Tenis · Valencia · 600111222")));
    STEP(person.click(QStringLiteral("Crear mi escuela"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("¿Qué te quita más tiempo hoy?"), QStringLiteral("heading")));
    STEP(person.click(QStringLiteral("Llevar las fichas de alumnos y familias"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("¿Dónde tienes hoy los datos de tus alumnos?"), QStringLiteral("heading")));
    STEP(person.click(QStringLiteral("En un Excel"), QStringLiteral("push button")));

    // The workspace opens and asks Zazur Avede the first question, which it answers.
    STEP(person.seeText(
        QStringLiteral("Tú: Acabo de crear mi escuela. Lo que más tiempo me quita es llevar las fichas")));
    // Unlike a click, this text need not hold still on the screen: the first look that finds the
    // fragment is enough.
    STEP(person.seeText(QStringLiteral("¡Bienvenido! Tu escuela ya está creada.")));
    STEP(person.see(QStringLiteral("Importar mis alumnos"), QStringLiteral("push button")));

    // The set-up checklist.
    STEP(person.click(QStringLiteral("Puesta en marcha"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("1 de 4 hechos")));
    STEP(person.click(QStringLiteral("Trae a tus alumnos"), QStringLiteral("push button")));
    STEP(person.click(QStringLiteral("Elige o arrastra tu Excel o CSV"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Elige tu Excel o CSV"), QStringLiteral("dialog")));
    AccessibleTree::Node file;
    // The row is found through an object inside it whose name holds the file name. It is returned
    // once its rectangle is equal in two looks, so its centre can then be clicked without another
    // wait.
    STEP(person.seeHolder(QStringLiteral("alumnos.csv"), QStringLiteral("list item"), &file));
    STEP(person.clickAt(file));
    STEP(person.click(QStringLiteral("Abrir"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Columna Email"), QStringLiteral("combo box")));
    STEP(person.click(QStringLiteral("Importar 3 alumnos"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("3 alumnos importados.")));
    STEP(person.see(QStringLiteral("Trae a tus alumnos, hecho"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("2 de 4 hechos")));
    TestHttp http;
    // Asks the server itself, so the import is proved beyond what the screen says. Ordering by
    // email fixes which row comes first: irene, marta, pablo, although Irene is last in the file.
    const QJsonArray students = m_desktop.server().serviceRows(
        http, "GET", QStringLiteral("student_school?select=email&email=like.*%40correo.es&order=email"));
    QCOMPARE(students.size(), 3);
    QCOMPARE(students.at(0).toObject().value(QStringLiteral("email")).toString(),
             QStringLiteral("irene.vidal@correo.es"));
    STEP(person.click(QStringLiteral("Cerrar"), QStringLiteral("push button")));
    STEP(person.seeGone(QStringLiteral("Puesta en marcha"), QStringLiteral("dialog")));

    QString why;
    QVERIFY2(m_desktop.quit(&why), qPrintable(why));
    // Scanned after quitting, so that files written up to then are covered; the returned text
    // doubles as the failure message.
    const QString secrets = m_desktop.secretsInHome();
    QVERIFY2(secrets.isEmpty(), qPrintable(secrets));
}

QTEST_GUILESS_MAIN(TestJourneyNewSchool)
#include "tst_journey_newschool.moc"
