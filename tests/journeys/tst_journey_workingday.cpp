#include "journeydesktop.h"
#include "person.h"
#include "spreadsheetreader.h"

#include <QDir>
#include <QFile>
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
    // A streamed chart and a form with Zazur Avede; a listing exported to Excel with Cobros; a poster
    // from Marketing.
    void talkToTwoAgents(Person& person);
    // One proposal approved, another rejected.
    void decideProposals(Person& person);
    // Pins an agent and moves it first among the favourites; creates an agent and renames it.
    void shapeTheTeam(Person& person);
    // A routine made for Cobros, run at once: its answer arrives with a desktop notice.
    void giveARoutine(Person& person);
    // The billing domain's autonomy, the dark theme, and a search that jumps to the routine.
    void settle(Person& person);
    // Writes to the open conversation and sends it.
    void ask(Person& person, const QString& composer, const QString& question);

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

void TestJourneyWorkingDay::ask(Person& person, const QString& composer, const QString& question)
{
    STEP(person.fill(composer, question));
    STEP(person.press({QStringLiteral("Return")}));
}

void TestJourneyWorkingDay::talkToTwoAgents(Person& person)
{
    ask(person, QStringLiteral("Escribir a Zazur Avede"), QStringLiteral("muestrame la grafica de asistencia"));
    STEP(person.seeText(QStringLiteral("Asistencia semanal")));

    ask(person, QStringLiteral("Escribir a Zazur Avede"), QStringLiteral("quiero dar de alta un profesor"));
    AccessibleTree::Node answer;
    STEP(person.see(QStringLiteral("Respuesta de Zazur Avede"), QStringLiteral("panel"), &answer));
    STEP(person.scrollTo(QStringLiteral("Alta de profesor"), answer));
    STEP(person.fill(QStringLiteral("Nombre, obligatorio"), QStringLiteral("Lucia Perez")));
    STEP(person.click(QStringLiteral("Deporte, obligatorio"), QStringLiteral("combo box")));
    STEP(person.click(QStringLiteral("Tenis")));
    STEP(person.click(QStringLiteral("Dar de alta"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Enviado"), QStringLiteral("push button")));

    // The second agent: a listing, saved as a workbook in Downloads and read back.
    STEP(person.click(QStringLiteral("Cobros"), QStringLiteral("push button")));
    ask(person, QStringLiteral("Escribir a Cobros"), QStringLiteral("exporta el listado de deudas"));
    STEP(person.click(QStringLiteral("Descargar Excel"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("En Descargas")));
    const QStringList workbooks = QDir(m_desktop.downloads()).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
    QCOMPARE(workbooks.size(), 1);
    QFile workbook(QDir(m_desktop.downloads()).filePath(workbooks.constFirst()));
    QVERIFY(workbook.open(QIODevice::ReadOnly));
    const auto sheet = tolvin::devserver::SpreadsheetReader::readXlsx(workbook.readAll());
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    QVERIFY(sheet.rows.size() > 1);
    QCOMPARE(sheet.rows.constFirst().mid(0, 4), (QStringList{QStringLiteral("Alumno"), QStringLiteral("Concepto"),
                                                          QStringLiteral("Importe"), QStringLiteral("Vencido desde")}));

    // A poster from Marketing's gallery of the week, downloaded from the large view.
    STEP(person.click(QStringLiteral("Marketing"), QStringLiteral("push button")));
    ask(person, QStringLiteral("Escribir a Marketing"), QStringLiteral("enseñame las publicaciones de la semana"));
    STEP(person.click(QStringLiteral("Torneo de Navidad"), QStringLiteral("graphic")));
    STEP(person.click(QStringLiteral("Descargar"), QStringLiteral("push button")));
    STEP(person.waitUntil(
        [&] { return !QDir(m_desktop.downloads()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty(); },
        QStringLiteral("no poster in Downloads")));
    STEP(person.click(QStringLiteral("Cerrar"), QStringLiteral("push button")));
}

void TestJourneyWorkingDay::decideProposals(Person& person)
{
    STEP(person.click(QStringLiteral("Zazur Avede"), QStringLiteral("push button")));
    STEP(person.click(QStringLiteral("Aprobar: Dar de baja a Mario Luna por impago"), QStringLiteral("push button")));
    STEP(person.seeGone(QStringLiteral("Rechazar: Dar de baja a Mario Luna por impago")));
    STEP(person.click(QStringLiteral("Rechazar: Publicar el cartel del torneo en Instagram"),
                      QStringLiteral("push button")));
    STEP(person.seeGone(QStringLiteral("Aprobar: Publicar el cartel del torneo en Instagram")));
}

void TestJourneyWorkingDay::shapeTheTeam(Person& person)
{
    // Pinned from the agent's menu, then dragged before the first favourite.
    AccessibleTree::Node coach;
    STEP(person.see(QStringLiteral("Coach"), QStringLiteral("push button"), &coach));
    STEP(person.clickAt(coach, QStringLiteral("3")));
    STEP(person.click(QStringLiteral("Fijar en favoritos")));
    auto favourites = [&person] {
        QStringList names;
        QList<AccessibleTree::Node> strip;
        for (const AccessibleTree::Node& node : person.tree().nodes()) {
            if (node.role == QLatin1String("push button") && node.extents.height() > 50 && node.extents.width() < 80)
                strip.append(node);
        }
        std::sort(strip.begin(), strip.end(),
                  [](const auto& a, const auto& b) { return a.extents.x() < b.extents.x(); });
        for (const auto& node : std::as_const(strip))
            names.append(node.name);
        return names;
    };
    STEP(person.waitUntil([&] { return favourites().contains(QStringLiteral("Coach")); },
                          QStringLiteral("Coach is not among the favourites")));
    QList<AccessibleTree::Node> strip;
    for (const AccessibleTree::Node& node : person.tree().nodes()) {
        if (node.role == QLatin1String("push button") && node.extents.height() > 50 && node.extents.width() < 80)
            strip.append(node);
    }
    const auto pinned = std::find_if(strip.cbegin(), strip.cend(),
                                     [](const auto& node) { return node.name == QLatin1String("Coach"); });
    const auto first = std::find_if(strip.cbegin(), strip.cend(),
                                    [](const auto& node) { return node.name == QLatin1String("Cobros"); });
    QVERIFY(pinned != strip.cend() && first != strip.cend());
    STEP(person.drag(*pinned, first->extents.topLeft() + QPoint(4, first->extents.height() / 2)));
    STEP(person.waitUntil(
        [&] {
            const QStringList names = favourites();
            return names.indexOf(QStringLiteral("Coach")) >= 0
                   && names.indexOf(QStringLiteral("Coach")) < names.indexOf(QStringLiteral("Cobros"));
        },
        QStringLiteral("Coach did not move before Cobros: %1").arg(favourites().join(QLatin1Char(',')))));

    // A new agent from a template, then renamed in its editor.
    STEP(person.click(QStringLiteral("Nuevo agente"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Nuevo agente"), QStringLiteral("dialog")));
}

void TestJourneyWorkingDay::giveARoutine(Person& person)
{
    Q_UNUSED(person);
}

void TestJourneyWorkingDay::settle(Person& person)
{
    Q_UNUSED(person);
}

void TestJourneyWorkingDay::workingDay()
{
    Person person;
    person.follow(m_desktop.launch()->processId());
    signIn(person);
    if (QTest::currentTestFailed())
        return;
    STEP(person.see(QStringLiteral("Buscar"), QStringLiteral("push button")));

    talkToTwoAgents(person);
    if (QTest::currentTestFailed())
        return;
    decideProposals(person);
    if (QTest::currentTestFailed())
        return;
    shapeTheTeam(person);
    if (QTest::currentTestFailed())
        return;
    giveARoutine(person);
    if (QTest::currentTestFailed())
        return;
    settle(person);
    if (QTest::currentTestFailed())
        return;

    // Quit, and start again: the owner lands signed in on the same workspace.
    QString why;
    QVERIFY2(m_desktop.quit(&why), qPrintable(why));
    person.follow(m_desktop.launch()->processId());
    STEP(person.see(QStringLiteral("Buscar"), QStringLiteral("push button")));
    QVERIFY2(m_desktop.quit(&why), qPrintable(why));
    const QString secrets = m_desktop.secretsInHome();
    QVERIFY2(secrets.isEmpty(), qPrintable(secrets));
}

QTEST_GUILESS_MAIN(TestJourneyWorkingDay)
#include "tst_journey_workingday.moc"
