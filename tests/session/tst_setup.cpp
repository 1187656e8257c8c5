/*
 * Runs the checklist's rules on fixed counts, then drives StudentImport from choosing a file,
 * through preview and column mapping, to commit, and compares its answers with what the server's
 * tables hold. initTestCase() starts the server and signs up one owner whose session, client and
 * school the later slots share, so students imported by one slot are still there for the next.
 * file() writes the CSVs into the temporary folder and counts() reads the totals straight from the
 * server. Steps that need the server are waited for with awaitTask(), QTRY macros or a signal spy,
 * while plain comparisons right after a call pin down what must happen at once.
 */
#include "awaittask.h"
#include "devserverprocess.h"
#include "importfields.h"
#include "setupchecklist.h"
#include "studentimport.h"
#include "testclient.h"
#include "webapioperations.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;

// The set-up checklist and the student import against a real development server, for a school
// made here so that it starts empty.
class TestSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase() before the other slots and runs those in the order declared
    // here. If its checks fail, none of the others run, so they can take the client and the school
    // for granted.
    void initTestCase();
    void itemsFollowTheCounts_data();
    void itemsFollowTheCounts();
    void labels();
    void checklistActions();
    void importsIntoANewSchool();
    void sameFileTwiceIsReadTwice();
    void columnSetToNotImport();
    void commitButtonFollowsTheValidRows();
    void filesThatCannotBeSent();
    void failedCommitKeepsThePreview();
    // Has to stay the last slot: it signs the shared client out and does not sign it in again, so
    // an import or a count placed after it would run without the owner's session.
    void commitRefusedForAnUnknownReason();

private:
    // A CSV in the test's folder; its local address.
    QUrl file(const QString& name, const QByteArray& contents);
    [[nodiscard]] SetupCounts counts();

    // The order of these members matters, because they are destroyed from the bottom up. m_webApi
    // is built from objects that m_client holds and goes before it, and the folder with the
    // server's database goes after the server.
    QTemporaryDir m_home;
    DevServerProcess m_server;
    QNetworkAccessManager m_network;
    TestClient m_client;
    BackendClient* m_backend = nullptr;
    TablesClient* m_tables = nullptr;
    std::unique_ptr<WebApiOperations> m_webApi;
    // The owner's user id, which the tables and the checklist take as the school's id.
    QString m_school;
};

// Ends with an owner signed in on m_client and a school without students. Each step needs the one
// before: the client needs the server's addresses and key, and creating the school needs the
// session that signing up gives.
void TestSetup::initTestCase()
{
    // On a file, so that the server keeps its data when it comes back.
    QVERIFY(m_server.start(QStringLiteral("demo"), {QStringLiteral("--db"), m_home.filePath(QStringLiteral("db"))}));
    m_client = TestClient::make(m_home.filePath(QStringLiteral("storage.json")), m_network, m_server.backendUrl(),
                                m_server.anonKey(), m_server.webUrl());
    // Plain pointers into m_client, which keeps ownership. They stay good because m_client is not
    // assigned again after this.
    m_backend = m_client.backend.get();
    m_tables = m_client.tables.get();
    m_webApi = std::make_unique<WebApiOperations>(*m_backend, *m_client.webApi);
    // A new owner with a new, empty school.
    const SignUpResult made =
        awaitTask(m_backend->signUp(QStringLiteral("nueva@escuela.es"), QStringLiteral("Una-Clave-Larga-1"), {}));
    QVERIFY(made.session);
    // The call answers with an error if there is one, so an empty optional means that the school
    // was created.
    QCOMPARE(awaitTask(m_webApi->createSchoolAccount(SchoolSignup{QStringLiteral("Escuela Nueva"),
                                                                  QStringLiteral("600000000"),
                                                                  {QStringLiteral("tennis")},
                                                                  QStringLiteral("Sevilla"),
                                                                  20,
                                                                  std::nullopt})),
             std::nullopt);
    m_school = made.session->userId();
}

// Gives an empty address when the file can't be opened or is written short. An existing file of
// the same name is replaced, which sameFileTwiceIsReadTwice() depends on. The file is closed, and
// so written out, when the local QFile goes away on return, before the caller can use the address.
QUrl TestSetup::file(const QString& name, const QByteArray& contents)
{
    QFile out(m_home.filePath(name));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(contents) != contents.size())
        return {};
    return QUrl::fromLocalFile(out.fileName());
}

// Asks the server anew on each call, so a test can check a result without relying on what the
// checklist remembers.
SetupCounts TestSetup::counts()
{
    return awaitTask(m_tables->loadSetupCounts(m_school));
}

void TestSetup::itemsFollowTheCounts_data()
{
    // Tells counts that have not been read from counts that are zero. Unread counts show the same
    // texts as an empty school but report nothing missing, so the first row expects 0 and not 4.
    QTest::addColumn<bool>("known");
    QTest::addColumn<qint64>("students");
    QTest::addColumn<qint64>("collections");
    QTest::addColumn<QStringList>("details");
    QTest::addColumn<int>("missing");
    QTest::newRow("not read") << false << qint64(0) << qint64(0)
                              << QStringList{"Desde tu Excel o CSV, con vista previa",
                                             "Tu Zazur Avede los crea contigo", "Días, horas y grupos",
                                             "Diseñada para tu deporte"}
                              << 0;
    QTest::newRow("students only") << true << qint64(12) << qint64(0)
                                   << QStringList{"12 alumnos", "Tu Zazur Avede los crea contigo",
                                                  "Días, horas y grupos", "Diseñada para tu deporte"}
                                   << 3;
    QTest::newRow("a collection") << true << qint64(0) << qint64(1)
                                  << QStringList{"Desde tu Excel o CSV, con vista previa",
                                                 "Tu Zazur Avede los crea contigo", "Días, horas y grupos",
                                                 "Lista para conceder"}
                                  << 3;
}

void TestSetup::itemsFollowTheCounts()
{
    QFETCH(bool, known);
    QFETCH(qint64, students);
    QFETCH(qint64, collections);
    QFETCH(QStringList, details);
    QFETCH(int, missing);
    // The two middle counts stay at zero, so those items are never done here. With 12 students and
    // no collection one of the four items is done, which leaves the 3 missing that the row
    // expects.
    const std::optional<SetupCounts> counts =
        known ? std::optional(SetupCounts{students, 0, 0, collections}) : std::nullopt;
    const QList<SetupChecklist::Item> items = SetupChecklist::items(counts);
    QStringList shown;
    for (const SetupChecklist::Item& item : items)
        shown.append(item.detail);
    QCOMPARE(shown, details);
    QCOMPARE(items.at(0).done, students > 0);
    QCOMPARE(items.at(3).done, collections > 0);
    QCOMPARE(SetupChecklist::missing(counts), missing);
    // A collection already there is shown, not designed again.
    QCOMPARE(items.at(3).ask.startsWith(QStringLiteral("Enséñame")), collections > 0);
}

void TestSetup::labels()
{
    // The positions matter as much as the keys, since StudentImport::setField() takes an index
    // into this list. Index 0 is the "do not import" entry, and an unknown key also gives 0, so a
    // field that isn't recognised ends up skipped.
    QCOMPARE(import::fields().size(), 25);
    QCOMPARE(import::fields().first().key, import::kSkip);
    QCOMPARE(import::fieldIndex(QStringLiteral("course_name")), 24);
    QCOMPARE(import::fieldIndex(QStringLiteral("nonsense")), 0);
    QCOMPARE(import::commitText(1), QStringLiteral("Importar 1 alumno"));
    QCOMPARE(import::commitText(0), QStringLiteral("Importar 0 alumnos"));
    QCOMPARE(import::commitText(12), QStringLiteral("Importar 12 alumnos"));
    // Empty parts are left out along with their separator: without a phone the address is followed
    // directly by the siblings mark, and with nothing to show the text is empty.
    QCOMPARE(import::sampleDetails(QStringLiteral("a@b.es"), QString(), true), QStringLiteral("a@b.es · hermanos"));
    QCOMPARE(import::sampleDetails(QString(), QString(), false), QString());
}

void TestSetup::checklistActions()
{
    SetupChecklist checklist(*m_tables, m_school);
    // Checks the model's signals and indexes for as long as it lives, and reports a broken rule as
    // a failure of this test.
    QAbstractItemModelTester tester(&checklist, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(checklist.subtitle(), QStringLiteral("Leyendo tu escuela…"));
    QSignalSpy asked(&checklist, &SetupChecklist::askRequested);
    QSignalSpy import(&checklist, &SetupChecklist::importRequested);
    // Choosing works before load() has been called. Students lead to the file import, teachers to
    // a ready-written question, and an unknown key to neither, which is why three calls leave one
    // signal in each spy.
    checklist.choose(QStringLiteral("students"));
    checklist.choose(QStringLiteral("teachers"));
    checklist.choose(QStringLiteral("nothing"));
    QCOMPARE(import.size(), 1);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toString(),
             QStringLiteral("Quiero dar de alta a los profesores de mi escuela. Pregúntame sus nombres y emails y "
                            "prepáralos."));
}

void TestSetup::importsIntoANewSchool()
{
    SetupChecklist checklist(*m_tables, m_school);
    checklist.load();
    QTRY_VERIFY(checklist.counts().has_value());
    // Taken as the starting point instead of assuming zero, so the later checks compare
    // differences: 0 before and 2 imported gives 2, and 5 before would give 7.
    const qint64 before = checklist.counts()->students;
    QCOMPARE(checklist.subtitle(), QStringLiteral("%1 de 4 hechos").arg(before > 0 ? 1 : 0));

    StudentImport importer(*m_webApi);
    QSignalSpy imported(&importer, &StudentImport::imported);
    // The first two rows are valid and share a parent's address, which makes 2 siblings, and the
    // second has no address of its own, which makes 1 without email. The third has no first name
    // and is rejected. It is reported as row 4 because the header counts as row 1.
    importer.chooseFiles({file(QStringLiteral("alumnos.csv"), "Nombre,Apellidos,Email,Telefono,Email padre\n"
                                                              "Ana,Ruiz,ana@correo.es,600111222,padre@correo.es\n"
                                                              "Luis,Ruiz,,600111223,padre@correo.es\n"
                                                              ",Sin nombre,x@correo.es,,\n")});
    QCOMPARE(importer.busy(), QStringLiteral("reading"));
    QTRY_VERIFY(importer.hasPreview());
    QCOMPARE(importer.busy(), QString());
    QCOMPARE(importer.fileName(), QStringLiteral("alumnos.csv"));
    QCOMPARE(importer.valid(), 2);
    QCOMPARE(importer.invalid(), 1);
    QCOMPARE(importer.siblings(), 2);
    QCOMPARE(importer.withoutEmail(), 1);
    QVERIFY(importer.hasNameColumn());
    QCOMPARE(importer.columns()->count(), 5);
    QCOMPARE(importer.columns()->lines().at(0).field, import::fieldIndex(QStringLiteral("first_name")));
    QCOMPARE(importer.sample()->lines().at(0).text, QStringLiteral("Ana Ruiz"));
    QCOMPARE(importer.sample()->lines().at(0).detail, QStringLiteral("ana@correo.es · 600111222 · hermanos"));
    QCOMPARE(importer.rejected()->lines().at(0).text, QStringLiteral("Fila 4: Falta el nombre del alumno"));
    QCOMPARE(importer.commitText(), QStringLiteral("Importar 2 alumnos"));

    importer.commit();
    QCOMPARE(importer.busy(), QStringLiteral("importing"));
    // The check on busy() just before shows that the import is still running, so the signal can't
    // have come before this wait starts.
    QVERIFY(imported.wait());
    QCOMPARE(imported.at(0).at(0).toInt(), 2);
    // The signal only repeats what the import was told. This asks the tables whether the two
    // students were really stored.
    QCOMPARE(counts().students, before + 2);

    QSignalSpy changed(&checklist, &SetupChecklist::changed);
    // The note and one changed signal come at once, within the call. The new count needs another
    // read from the server, so it is waited for below.
    checklist.imported(2);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(checklist.importedNote(), QStringLiteral("2 alumnos importados."));
    QTRY_COMPARE(checklist.counts()->students, before + 2);
    QCOMPARE(checklist.subtitle(), QStringLiteral("1 de 4 hechos"));
    QCOMPARE(checklist.index(0).data(SetupChecklist::DetailRole).toString(),
             QStringLiteral("%1 alumnos").arg(before + 2));
    QVERIFY(checklist.index(0).data(SetupChecklist::DoneRole).toBool());
    QVERIFY(!checklist.index(1).data(SetupChecklist::DoneRole).toBool());
}

void TestSetup::sameFileTwiceIsReadTwice()
{
    StudentImport importer(*m_webApi);
    const QUrl list = file(QStringLiteral("lista.csv"), "Nombre\nAna\n");
    importer.chooseFiles({list});
    QTRY_VERIFY(importer.hasPreview());
    QCOMPARE(importer.valid(), 1);
    // The same file, changed on disk and chosen again, is read again.
    file(QStringLiteral("lista.csv"), "Nombre\nAna\nLuis\nMarta\n");
    importer.chooseFiles({list});
    // The old preview has to go as soon as the file is chosen. Without this check the wait below
    // could be satisfied by the first reading, with its 1 valid row instead of 3.
    QVERIFY(!importer.hasPreview());
    QTRY_VERIFY(importer.hasPreview());
    QCOMPARE(importer.valid(), 3);
    // "Cambiar archivo" goes back to the drop zone.
    importer.changeFile();
    QVERIFY(!importer.hasPreview());
    QCOMPARE(importer.fileName(), QString());
    QCOMPARE(importer.columns()->count(), 0);
}

void TestSetup::columnSetToNotImport()
{
    StudentImport importer(*m_webApi);
    importer.chooseFiles({file(QStringLiteral("dos.csv"), "Nombre,Email\nAna,ana@correo.es\n")});
    QTRY_VERIFY(importer.hasPreview());
    QCOMPARE(importer.mapping().value(QStringLiteral("Email")).toString(), QStringLiteral("email"));
    // Both arguments are indexes: column 0 of the file and field 0, the "do not import" entry. The
    // mapping changes at once, but the file is read again with it, so the preview's other answers
    // are checked after busy() is empty.
    importer.setField(0, 0);
    QCOMPARE(importer.busy(), QStringLiteral("reading"));
    QCOMPARE(importer.mapping().value(QStringLiteral("Nombre")).toString(), import::kSkip);
    // The whole mapping goes with it: the other column keeps its field.
    QCOMPARE(importer.mapping().value(QStringLiteral("Email")).toString(), QStringLiteral("email"));
    QTRY_COMPARE(importer.busy(), QString());
    QVERIFY(importer.hasPreview());
    QVERIFY(!importer.hasNameColumn());
    QCOMPARE(importer.columns()->lines().at(0).field, 0);
    // A file without a name column can be previewed but not committed.
    QVERIFY(!importer.canCommit());
    // And back.
    importer.setField(0, import::fieldIndex(QStringLiteral("first_name")));
    QTRY_VERIFY(importer.hasNameColumn());
    QVERIFY(importer.canCommit());
}

void TestSetup::commitButtonFollowsTheValidRows()
{
    StudentImport importer(*m_webApi);
    // An address that is present but malformed makes the row invalid, unlike a missing one, which
    // importsIntoANewSchool() accepts. One of the two rows is left, hence the singular on the
    // button.
    importer.chooseFiles({file(QStringLiteral("uno.csv"), "Nombre,Email\nAna,ana@correo.es\nLuis,no-es-email\n")});
    QTRY_VERIFY(importer.hasPreview());
    QCOMPARE(importer.commitText(), QStringLiteral("Importar 1 alumno"));
    QVERIFY(importer.canCommit());
    importer.chooseFiles({file(QStringLiteral("cero.csv"), "Nombre,Email\nLuis,no-es-email\n")});
    QTRY_VERIFY(importer.hasPreview());
    QCOMPARE(importer.valid(), 0);
    QVERIFY(!importer.canCommit());
    QSignalSpy imported(&importer, &StudentImport::imported);
    importer.commit();
    // With no valid row commit() returns without starting anything, so busy() is still empty right
    // after the call.
    QCOMPARE(importer.busy(), QString());
}

void TestSetup::filesThatCannotBeSent()
{
    StudentImport importer(*m_webApi);
    importer.chooseFiles({QUrl::fromLocalFile(m_home.filePath(QStringLiteral("no-existe.csv")))});
    // Compared without waiting: a file that can't be read is refused within chooseFiles(), before
    // anything is sent.
    QCOMPARE(importer.error(), WebApiOperations::importErrorText(QStringLiteral("unreadable_file"), {}));
    QVERIFY(!importer.hasPreview());
    QCOMPARE(importer.busy(), QString());
    // 3 * 1024 * 1024 + 1 is 3145729 bytes, one more than 3 MiB. This too is refused on the spot.
    importer.chooseFiles({file(QStringLiteral("grande.csv"), QByteArray(3 * 1024 * 1024 + 1, 'a'))});
    QCOMPARE(importer.error(), WebApiOperations::importErrorText(QStringLiteral("file_too_large"), {}));
    // What the web API refuses comes back in its words.
    importer.chooseFiles({file(QStringLiteral("viejo.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))});
    // This file passes the local checks, so the refusal arrives later and has to be waited for.
    // The wording belongs to the web API, so the test asks only that there is some.
    QTRY_COMPARE(importer.busy(), QString());
    QVERIFY(!importer.error().isEmpty());
    QVERIFY(!importer.hasPreview());
}

void TestSetup::failedCommitKeepsThePreview()
{
    StudentImport importer(*m_webApi);
    QSignalSpy imported(&importer, &StudentImport::imported);
    importer.chooseFiles({file(QStringLiteral("tres.csv"), "Nombre\nPepa\nJuan\nRosa\n")});
    QTRY_VERIFY(importer.hasPreview());
    // Stopped after the preview is in, so that the commit is the step that fails.
    m_server.stop();
    importer.commit();
    QTRY_COMPARE(importer.busy(), QString());
    QCOMPARE(importer.error(), WebApiOperations::importErrorText(QStringLiteral("network"), {}));
    QVERIFY(importer.hasPreview());
    QVERIFY(importer.canCommit());
    QCOMPARE(imported.size(), 0);
    // The same client and importer carry on, so the server must come back at the same address,
    // with the account and the school kept in its database file. The second commit() sends the
    // preview already held, without choosing the file again.
    QVERIFY(m_server.restart());
    importer.commit();
    QVERIFY(imported.wait());
    QCOMPARE(imported.at(0).at(0).toInt(), 3);
    QCOMPARE(importer.error(), QString());
}

void TestSetup::commitRefusedForAnUnknownReason()
{
    StudentImport importer(*m_webApi);
    importer.chooseFiles({file(QStringLiteral("cuatro.csv"), "Nombre\nEva\n")});
    QTRY_VERIFY(importer.hasPreview());
    // Signed out meanwhile: the web API refuses with a code the import does not know.
    awaitTask(m_backend->signOut());
    importer.commit();
    QTRY_COMPARE(importer.busy(), QString());
    // For a code without a text of its own the user is told to check how many students there are
    // before trying again, since a blind repeat could import the same rows twice.
    QCOMPARE(importer.error(), QStringLiteral("La importación ha fallado. Antes de repetirla, pregunta al Zazur Avede "
                                              "cuántos alumnos tienes ya."));
    QVERIFY(importer.hasPreview());
}

// A main() with QCoreApplication: the event loop that the waits need, without a display. The class
// is declared in a .cpp file, so its moc output has to be included below.
QTEST_GUILESS_MAIN(TestSetup)
#include "tst_setup.moc"
