/*
 * Plays one long scripted session against the running program and checks its effects on screen, in
 * the Downloads folder, in the server's rows and in the desktop notices. workingDay signs in,
 * maximises the window, runs the five parts in a fixed order, then quits and launches again to see
 * what was kept. The order matters: setPreferences searches for the routine that giveARoutine
 * made, and the second launch looks for the agent renamed and the favourite moved in shapeTheTeam.
 * The parts share m_desktop, started once in initTestCase, and the one Person handed to each of
 * them.
 */
#include "journeydesktop.h"
#include "journeysteps.h"
#include "person.h"
#include "spreadsheetreader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    void setPreferences(Person& person);
    // The favourites strip's entries, left to right.
    static QList<AccessibleTree::Node> favouriteStrip(Person& person);

    // Owns the server, the program's launches, the Downloads folder and the record of notices, so
    // what one part stores is still there for the next.
    JourneyDesktop m_desktop;
};

// Qt Test skips the test functions when this one fails, so workingDay can count on a started
// desktop.
void TestJourneyWorkingDay::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
}

void TestJourneyWorkingDay::talkToTwoAgents(Person& person)
{
    STEPS(journeys::ask(person, QStringLiteral("Escribir a Zazur Avede"),
                        QStringLiteral("muestrame la grafica de asistencia")));
    // The chart is recognised by its title, which the request did not contain, so the sighting
    // cannot be the question's own text.
    STEP(person.seeText(QStringLiteral("Asistencia semanal")));

    STEPS(journeys::ask(person, QStringLiteral("Escribir a Zazur Avede"),
                        QStringLiteral("quiero dar de alta un profesor")));
    // The form can be taller than the room left for it: scrolled back to its top over the answer.
    AccessibleTree::Node answer;
    // The list item that holds the submit button is the whole answer; it is kept because scrollTo
    // needs to know over which area to scroll.
    STEP(person.seeHolder(QStringLiteral("Dar de alta"), QStringLiteral("list item"), &answer));
    STEP(person.scrollTo(QStringLiteral("Alta de profesor"), answer));
    STEP(person.fill(QStringLiteral("Nombre, obligatorio"), QStringLiteral("Lucia Perez")));
    // The choice takes two clicks: the first opens the combo box, and only then is there a "Tenis"
    // entry to click.
    STEP(person.click(QStringLiteral("Deporte, obligatorio"), QStringLiteral("combo box")));
    STEP(person.click(QStringLiteral("Tenis")));
    STEP(person.click(QStringLiteral("Dar de alta"), QStringLiteral("push button")));
    // The button's new name is the sign that the form was sent; the values are looked for after
    // it.
    STEP(person.see(QStringLiteral("Enviado"), QStringLiteral("push button")));
    // Asked for as a label, so that the name still standing in an input field does not count.
    STEP(person.seeText(QStringLiteral("Lucia Perez"), QStringLiteral("label")));

    // The second agent: a listing, saved as a workbook in Downloads and read back.
    STEP(person.click(QStringLiteral("Cobros"), QStringLiteral("push button")));
    STEPS(journeys::ask(person, QStringLiteral("Escribir a Cobros"), QStringLiteral("exporta el listado de deudas")));
    STEP(person.click(QStringLiteral("Descargar Excel"), QStringLiteral("push button")));
    // The folder is listed just once below, without retrying, so this sign that the file was saved
    // has to come first.
    STEP(person.see(QStringLiteral("En Descargas")));
    const QStringList workbooks = QDir(m_desktop.downloads()).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
    // Exactly one workbook is expected, which also rules out a second copy from a single click and
    // gives constFirst an entry to return.
    QCOMPARE(workbooks.size(), 1);
    QFile workbook(QDir(m_desktop.downloads()).filePath(workbooks.constFirst()));
    QVERIFY(workbook.open(QIODevice::ReadOnly));
    const auto sheet = tolvin::devserver::SpreadsheetReader::readXlsx(workbook.readAll());
    QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
    // One row would be the headings alone; a listing with debts has at least two.
    QVERIFY(sheet.rows.size() > 1);
    // Only the first four headings are fixed, so further columns may follow. On a shorter row mid
    // returns fewer entries, and the comparison fails instead of reading past the end.
    QCOMPARE(sheet.rows.constFirst().mid(0, 4),
             (QStringList{QStringLiteral("Alumno"), QStringLiteral("Concepto"), QStringLiteral("Importe"),
                          QStringLiteral("Vencido desde")}));

    // A poster from Marketing's gallery of the week, downloaded from the large view.
    STEP(person.click(QStringLiteral("Marketing"), QStringLiteral("push button")));
    STEPS(journeys::ask(person, QStringLiteral("Escribir a Marketing"),
                        QStringLiteral("enseñame las publicaciones de la semana")));
    STEP(person.click(QStringLiteral("Torneo de Navidad"), QStringLiteral("graphic")));
    STEP(person.click(QStringLiteral("Descargar"), QStringLiteral("push button")));
    // No message on screen is awaited for the poster, so the folder itself is polled until a PNG
    // appears.
    STEP(person.waitUntil(
        [&] { return !QDir(m_desktop.downloads()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty(); },
        QStringLiteral("no poster in Downloads")));
    const QStringList posters = QDir(m_desktop.downloads()).entryList({QStringLiteral("*.png")}, QDir::Files);
    QFile poster(QDir(m_desktop.downloads()).filePath(posters.constFirst()));
    QVERIFY(poster.open(QIODevice::ReadOnly));
    // These eight bytes are the signature that opens a PNG file, so an error page saved under a
    // .png name would fail here. What follows the signature is not checked.
    QVERIFY(poster.readAll().startsWith("\x89PNG\r\n\x1a\n"));
    // The large view is closed so that the next part finds the sidebar within reach.
    STEP(person.click(QStringLiteral("Cerrar"), QStringLiteral("push button")));
}

// Reads the tree anew on each call, so callers that wait for a change must call it again instead
// of keeping an old list.
QList<AccessibleTree::Node> TestJourneyWorkingDay::favouriteStrip(Person& person)
{
    // The strip's entries are the sidebar's only square buttons, avatar over name.
    QList<AccessibleTree::Node> strip;
    for (const AccessibleTree::Node& node : person.tree().nodes()) {
        // Told apart by shape alone: a button 64 wide and 72 high is taken, while a sidebar row
        // 200 wide and 40 high fails both limits. A change to the strip's layout has to keep
        // within these limits or change them.
        if (node.role == QLatin1String("push button") && node.extents.height() > 50 && node.extents.width() < 80)
            strip.append(node);
    }
    // The tree's order need not be the order on screen. Sorting by the left edge makes an index in
    // the list a position in the strip, which shapeTheTeam and workingDay rely on.
    std::sort(strip.begin(), strip.end(), [](const auto& a, const auto& b) { return a.extents.x() < b.extents.x(); });
    return strip;
}

void TestJourneyWorkingDay::decideProposals(Person& person)
{
    STEP(person.click(QStringLiteral("Zazur Avede"), QStringLiteral("push button")));
    // The name carries the count, so the link is found only while exactly one more entry is folded
    // away.
    STEP(person.click(QStringLiteral("Ver 1 más"), QStringLiteral("link")));
    // The button names are this title behind a prefix, as in "Aprobar: Enviar aviso de recibo
    // devuelto a 2 familias", so one constant serves the clicks, the waits and the stored row.
    const QString notice = QStringLiteral("Enviar aviso de recibo devuelto a 2 familias");
    STEP(person.click(QStringLiteral("Aprobar: ") + notice, QStringLiteral("push button")));
    // After the approval none of the three names may remain: not the choice to reject, not the
    // running state, not the choice to approve.
    STEP(person.seeGone(QStringLiteral("Rechazar: ") + notice));
    STEP(person.seeGone(QStringLiteral("Ejecutando: ") + notice));
    STEP(person.seeGone(QStringLiteral("Aprobar: ") + notice));
    STEP(person.click(QStringLiteral("Rechazar: Publicar el cartel del torneo en Instagram"),
                      QStringLiteral("push button")));
    STEP(person.seeGone(QStringLiteral("Aprobar: Publicar el cartel del torneo en Instagram")));
    // The server took both decisions.
    TestHttp http;
    // The buttons can go before the server has stored the decision, so the rows are asked for
    // again until both are there.
    STEP(person.waitUntil(
        [&] {
            // Proposals still waiting are filtered out by the query, so a row seen here has been
            // decided one way or the other.
            const QJsonArray decided = m_desktop.server().serviceRows(
                http, "GET", QStringLiteral("agent_actions?select=title,status&status=neq.proposed&order=title"));
            QStringList seen;
            // Title and status are joined into one string, such as "Publicar el cartel del torneo
            // en Instagram=rejected", so that a single lookup checks both together.
            for (const QJsonValue& row : decided)
                seen.append(row[QStringLiteral("title")].toString() + QLatin1Char('=')
                            + row[QStringLiteral("status")].toString());
            // Looks for the two decisions among the rows instead of comparing the whole list, so
            // other decided actions do no harm.
            return seen.contains(notice + QStringLiteral("=approved"))
                   && seen.contains(QStringLiteral("Publicar el cartel del torneo en Instagram=rejected"));
        },
        QStringLiteral("the decisions are not stored")));
}

void TestJourneyWorkingDay::shapeTheTeam(Person& person)
{
    // Pinned from the agent's menu, then dragged before the first favourite.
    AccessibleTree::Node coach;
    // The node is kept because the menu has to be opened on this very button, at its place on
    // screen.
    STEP(person.see(QStringLiteral("Coach"), QStringLiteral("push button"), &coach));
    STEP(person.clickAt(coach, QStringLiteral("3")));
    STEP(person.click(QStringLiteral("Fijar en favoritos")));
    // Reads the strip at each call, which lets the waits below see it change.
    auto favourites = [&person] {
        QStringList names;
        for (const AccessibleTree::Node& node : favouriteStrip(person))
            names.append(node.name);
        return names;
    };
    // Positions are taken only once the pin has arrived: a strip read too early would have no
    // entry to drag.
    STEP(person.waitUntil([&] { return favourites().contains(QStringLiteral("Coach")); },
                          QStringLiteral("Coach is not among the favourites")));
    // Held in a local because the two iterators below point into it; two separate calls would give
    // iterators into different lists.
    const QList<AccessibleTree::Node> strip = favouriteStrip(person);
    const auto pinned = std::find_if(strip.cbegin(), strip.cend(),
                                     [](const auto& node) { return node.name == QLatin1String("Coach"); });
    const auto first = std::find_if(strip.cbegin(), strip.cend(),
                                    [](const auto& node) { return node.name == QLatin1String("Cobros"); });
    // Both entries must exist before either iterator is dereferenced.
    QVERIFY(pinned != strip.cend() && first != strip.cend());
    // The drop point lies 4 pixels inside the left edge of Cobros at half its height: for a button
    // at (100, 200) that is 72 high, (104, 236). Being near the left edge, it asks for the place
    // before Cobros.
    STEP(person.drag(*pinned, first->extents.topLeft() + QPoint(4, first->extents.height() / 2)));
    STEP(person.waitUntil(
        [&] {
            const QStringList names = favourites();
            // indexOf gives -1 for a missing name, which would count as lying before Cobros; the
            // first test keeps a vanished Coach from passing.
            return names.indexOf(QStringLiteral("Coach")) >= 0
                   && names.indexOf(QStringLiteral("Coach")) < names.indexOf(QStringLiteral("Cobros"));
        },
        QStringLiteral("Coach did not move before Cobros: %1").arg(favourites().join(QLatin1Char(',')))));

    // A new agent from a template, then renamed in its editor.
    STEP(person.click(QStringLiteral("Nuevo agente"), QStringLiteral("push button")));
    // The role tells the dialog from the button of the same name that opened it.
    STEP(person.see(QStringLiteral("Nuevo agente"), QStringLiteral("dialog")));
    STEP(person.click(QStringLiteral("Eventos: Torneos, campus y salidas"), QStringLiteral("radio button")));
    STEP(person.click(QStringLiteral("Esmeralda"), QStringLiteral("radio button")));
    STEP(person.fill(QStringLiteral("Nombre"), QStringLiteral("Campus")));
    STEP(person.click(QStringLiteral("Crear agente"), QStringLiteral("push button")));
    STEP(person.seeGone(QStringLiteral("Nuevo agente"), QStringLiteral("dialog")));
    // The message field names the agent it writes to, so this shows that the new agent's
    // conversation was opened.
    STEP(person.see(QStringLiteral("Escribir a Campus")));
    STEP(person.click(QStringLiteral("Editar agente"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Editar Campus"), QStringLiteral("dialog")));
    STEP(person.fill(QStringLiteral("Nombre"), QStringLiteral("Campus de verano")));
    STEP(person.click(QStringLiteral("Guardar"), QStringLiteral("push button")));
    // The dialog was titled with the old name when it was found, so it is under that name that it
    // has to disappear.
    STEP(person.seeGone(QStringLiteral("Editar Campus"), QStringLiteral("dialog")));
    // The new name must reach both the sidebar's button and the open conversation's message field.
    STEP(person.see(QStringLiteral("Campus de verano"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Escribir a Campus de verano")));
}

void TestJourneyWorkingDay::giveARoutine(Person& person)
{
    STEP(person.click(QStringLiteral("Cobros"), QStringLiteral("push button")));
    STEP(person.click(QStringLiteral("Rutinas"), QStringLiteral("push button")));
    STEP(person.clickContaining(QStringLiteral("Nueva rutina"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Nueva rutina"), QStringLiteral("form")));
    STEP(person.fill(QStringLiteral("Nombre"), QStringLiteral("Aviso de recibos")));
    STEP(person.fill(QStringLiteral("Instrucción"), QStringLiteral("Revisa los recibos devueltos de la semana")));
    STEP(person.click(QStringLiteral("Crear rutina"), QStringLiteral("push button")));
    // The finished routine shows up as a button in the dialog, which tells that it was created
    // before the dialog is closed.
    STEP(person.see(QStringLiteral("Aviso de recibos"), QStringLiteral("push button")));
    STEP(person.click(QStringLiteral("Cerrar"), QStringLiteral("push button")));
    STEP(person.seeGone(QStringLiteral("Rutinas de Cobros"), QStringLiteral("dialog")));

    // Away in another conversation when its hour comes: the server runs it, and the answer is
    // told on the desktop.
    STEP(person.click(QStringLiteral("Alumnos"), QStringLiteral("push button")));
    // The other conversation must be open before the routine runs, or the answer would arrive in
    // the conversation being looked at.
    STEP(person.see(QStringLiteral("Escribir a Alumnos")));
    TestHttp http;
    // The routine's id is not shown on screen, so it is looked up by name; the spaces are written
    // as %20 because the name is part of a URL.
    const QJsonArray routines = m_desktop.server().serviceRows(
        http, "GET", QStringLiteral("agent_routines?select=id&name=eq.Aviso%20de%20recibos"));
    // Just one routine may bear the name, since the first row's id is the one that is run.
    QCOMPARE(routines.size(), 1);
    const QString id = routines.at(0).toObject().value(QStringLiteral("id")).toString();
    // Makes the routine run now instead of waiting for its hour; the request carries only the id,
    // as a JSON object.
    const TestReply ran = http.send(
        "POST", QUrl(m_desktop.server().webUrl().toString() + QStringLiteral("/dev/routines")),
        {{"Content-Type", "application/json"}}, QJsonDocument(QJsonObject{{QStringLiteral("id"), id}}).toJson());
    QCOMPARE(ran.status, 200);
    // The answer comes some time after the request was accepted, so up to 30 seconds are allowed
    // for the first notice.
    QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.notifications().shown.isEmpty(), 30000);
    // The first value of the first notice must be the agent's name, so no earlier step of the day
    // may have raised a notice of its own.
    QCOMPARE(m_desktop.notifications().shown.constFirst().constFirst(), QStringLiteral("Cobros"));
}

void TestJourneyWorkingDay::setPreferences(Person& person)
{
    STEP(person.click(QStringLiteral("Ajustes"), QStringLiteral("push button")));
    AccessibleTree::Node dialog;
    STEP(person.see(QStringLiteral("Ajustes"), QStringLiteral("dialog"), &dialog));
    // The dark theme: the settings' own page turns dark.
    const QRect sample(dialog.extents.center() - QPoint(150, 0), QSize(20, 20));
    // The page must be light at first, or the check for darkness would pass without any change.
    // Between 96 and 128 lies a gap that counts as neither.
    QVERIFY(m_desktop.lightness(sample) > 128);
    STEP(person.click(QStringLiteral("Oscuro"), QStringLiteral("radio button")));
    STEP(person.waitUntil(
        [&] {
            const auto dark = person.tree().find(QStringLiteral("Oscuro"), QStringLiteral("radio button"));
            // The button being checked is not enough, since the colours may follow later; the
            // pixels must have turned dark too. A button missing from the tree just means another
            // try.
            return dark && dark->checked && m_desktop.lightness(sample) < 96;
        },
        QStringLiteral("the window stays light")));

    // Cobros may now act alone: the school's settings say so.
    STEP(person.click(QStringLiteral("Equipo"), QStringLiteral("page tab")));
    STEP(person.click(QStringLiteral("Cobros: Auto"), QStringLiteral("radio button")));
    TestHttp http;
    // The owner's user id is also the id of the school, so it can be used to filter the settings.
    const QString school =
        m_desktop.server().account(QStringLiteral("owner")).value(QStringLiteral("userId")).toString();
    STEP(person.waitUntil(
        [&] {
            const QJsonArray rows = m_desktop.server().serviceRows(
                http, "GET", QStringLiteral("agent_settings?select=delegation&school_id=eq.") + school);
            // The row count is tested first, so at(0) is read only when there is a row. A missing
            // map or key yields a value unlike "auto", and the wait goes on.
            return rows.size() == 1
                   && rows.at(0)
                              .toObject()
                              .value(QStringLiteral("delegation"))
                              .toObject()
                              .value(QStringLiteral("finance"))
                          == QLatin1String("auto");
        },
        QStringLiteral("billing's autonomy is not stored")));
    STEP(person.click(QStringLiteral("Cerrar"), QStringLiteral("push button")));
    STEP(person.seeGone(QStringLiteral("Ajustes"), QStringLiteral("dialog")));
    // And Cobros acts so: asked about receipts, it sends the reminder itself instead of proposing it.
    STEP(person.click(QStringLiteral("Cobros"), QStringLiteral("push button")));
    STEPS(journeys::ask(person, QStringLiteral("Escribir a Cobros"), QStringLiteral("como van los recibos")));
    STEP(person.seeText(QStringLiteral("Ya he enviado un recordatorio amable a las familias.")));

    // The search finds the routine by its name and opens it.
    STEP(person.click(QStringLiteral("Buscar"), QStringLiteral("push button")));
    // No field is named here: the text goes wherever the keyboard is, so the search has to take
    // the focus when it opens.
    STEP(person.type(QStringLiteral("Aviso de recibos")));
    // The comma and space after the name pick the result that goes on with further details, not
    // the typed text itself.
    STEP(person.clickContaining(QStringLiteral("Aviso de recibos, "), QStringLiteral("list item")));
    STEP(person.see(QStringLiteral("Rutinas de Cobros"), QStringLiteral("dialog")));
    STEP(person.see(QStringLiteral("Aviso de recibos"), QStringLiteral("push button")));
    STEP(person.click(QStringLiteral("Cerrar"), QStringLiteral("push button")));
    STEP(person.seeGone(QStringLiteral("Rutinas de Cobros"), QStringLiteral("dialog")));
}

void TestJourneyWorkingDay::workingDay()
{
    Person person;
    // The person looks at one process only, so this is called again after each launch.
    person.follow(m_desktop.launch()->processId());
    STEPS(journeys::signIn(person, DevServerProcess::demoPeople().value(QStringLiteral("owner"))));
    STEPS(journeys::passWelcome(person));
    // The search button belongs to the workspace, so seeing it means that signing in and the
    // welcome are over.
    STEP(person.see(QStringLiteral("Buscar"), QStringLiteral("push button")));
    // Made as large as the screen, as on a working day.
    X11Windows::Window window;
    QVERIFY(m_desktop.x11().waitForWindow(m_desktop.program()->processId(), QStringLiteral("Tolvin Agents"), true,
                                          &window, 30000));
    m_desktop.x11().maximize(window.id);
    // Maximising is carried out by the window manager in its own time, so the state is polled
    // instead of assumed.
    QTRY_VERIFY_WITH_TIMEOUT(m_desktop.x11().maximized(window.id), 30000);
    // Buttons move while the window grows, and clicks aim at places on screen, so the layout must
    // come to rest first.
    STEP(person.settle());

    STEPS(talkToTwoAgents(person));
    STEPS(decideProposals(person));
    STEPS(shapeTheTeam(person));
    STEPS(giveARoutine(person));
    STEPS(setPreferences(person));

    // Quit, and start again: the owner lands signed in on the same workspace.
    QString why;
    // The first run has to end before the next launch, so that the second one starts from what was
    // stored.
    QVERIFY2(m_desktop.quit(&why), qPrintable(why));
    person.follow(m_desktop.launch()->processId());
    STEP(person.see(QStringLiteral("Buscar"), QStringLiteral("push button")));
    // The same team, in the order left, and the dark theme.
    STEP(person.see(QStringLiteral("Campus de verano"), QStringLiteral("push button")));
    STEP(person.waitUntil(
        [&] {
            const QList<AccessibleTree::Node> strip = favouriteStrip(person);
            // Positions count from 0, so Coach must be the second entry, where the drag left it.
            // The size is tested first to keep at(1) within the list.
            return strip.size() > 2 && strip.at(1).name == QLatin1String("Coach");
        },
        QStringLiteral("the favourites lost their order")));
    AccessibleTree::Node composer;
    // Only the start of the name is given, because it does not matter which agent's conversation
    // is open after the restart.
    STEP(person.seeText(QStringLiteral("Escribir a "), QStringLiteral("text"), &composer));
    // The square lies 200 pixels above the message field, in the conversation area, and has to
    // meet the same limit of 96 as in setPreferences.
    QVERIFY(m_desktop.lightness(QRect(composer.extents.center() - QPoint(0, 200), QSize(20, 20))) < 96);
    QVERIFY2(m_desktop.quit(&why), qPrintable(why));
    // Searched after the program has quit, so that what it writes while closing is covered as
    // well. Whatever is found becomes the failure message.
    const QString secrets = m_desktop.secretsInHome();
    QVERIFY2(secrets.isEmpty(), qPrintable(secrets));
}

// The test draws nothing itself, the program under test being a process of its own, so an
// application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestJourneyWorkingDay)
#include "tst_journey_workingday.moc"
