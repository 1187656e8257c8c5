/*
 * Exercises the search palette from its text rules to the signals a choice sends. The early tests
 * call the rule functions directly; the later ones build a SearchPaletteModel on data loaded once
 * from the development server. Setting a query or a scope changes the model at once and may start
 * requests, so a test waits for searching() to end before it reads remote groups. It also waits
 * for idle() before the model is destroyed. Rows posted by one test stay on the server for the
 * later ones.
 */
#include "awaittask.h"
#include "devserverprocess.h"
#include "searchpalettemodel.h"
#include "searchrules.h"
#include "settingscatalogue.h"
#include "spanishtime.h"
#include "tablesclient.h"
#include "testclient.h"
#include "testhttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;

// The search palette: its text rules, and the palette against the development server (what each
// query finds, the latest answer only, failures, the selection and what a choice opens).
class TestSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void snippets_data();
    void snippets();
    void settingsByKeyword_data();
    void settingsByKeyword();
    void timeLabels();
    void emptyQueryShowsEverything();
    void patternCharactersMatchThemselves();
    void onlyTheLatestSearchIsShown();
    void failedSearchesKeepLocalGroups();
    void selectionStaysInRange();
    void choicesOpenWhatTheyName();

private:
    // Without an argument the palette reads from the signed-in client;
    // failedSearchesKeepLocalGroups passes tables that cannot be reached. The tables must outlive
    // the palette.
    [[nodiscard]] std::unique_ptr<SearchPaletteModel> palette(TablesClient* tables = nullptr);
    [[nodiscard]] static QStringList titles(const SearchPaletteModel& model, const QString& kind);
    void post(const QString& table, const QJsonObject& row);

    QTemporaryDir m_dir;
    DevServerProcess m_server;
    QNetworkAccessManager m_network;
    TestHttp m_http;
    TestClient m_client;
    QString m_school;
    // Loaded once and handed to each palette, so agents can be matched without a request.
    QList<Teammate> m_teammates;
};

void TestSearch::initTestCase()
{
    QVERIFY(m_server.start(QStringLiteral("demo")));
    m_client = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("storage.json")), m_network);
    // The signed-in user's id serves as the school's id in all the calls below.
    m_school = m_client.userId();
    m_teammates = awaitTask(m_client.tables->listTeammates(m_school));
    // choicesOpenWhatTheyName needs a second agent, so too few teammates should stop the run here.
    QVERIFY(m_teammates.size() >= 3);
}

std::unique_ptr<SearchPaletteModel> TestSearch::palette(TablesClient* tables)
{
    return std::make_unique<SearchPaletteModel>(tables ? *tables : *m_client.tables, m_school, m_school, m_teammates);
}

// Gives the titles of one kind in display order, so a test can check one group without knowing how
// many rows the others take.
QStringList TestSearch::titles(const SearchPaletteModel& model, const QString& kind)
{
    QStringList found;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        if (model.data(index, SearchPaletteModel::KindRole).toString() == kind)
            found.append(model.data(index, SearchPaletteModel::TitleRole).toString());
    }
    return found;
}

void TestSearch::post(const QString& table, const QJsonObject& row)
{
    QJsonObject full = row;
    full.insert(QStringLiteral("school_id"), m_school);
    // A failed comparison leaves only this helper. The calling test goes on, but it is already
    // marked as failed.
    QCOMPARE(m_server.serviceRows(m_http, "POST", table, QJsonDocument(full).toJson()).size(), 1);
}

void TestSearch::snippets_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("snippet");
    QTest::newRow("short text, no cut") << QStringLiteral("Hola **equipo**, ¿qué tal?") << QStringLiteral("equipo")
                                        << QStringLiteral("Hola equipo, ¿qué tal?");
    const QString filler = QString(120, QLatin1Char('a'));
    // The match disappears with the code block, so there is nothing to centre on and the snippet
    // is the first 90 characters: 11 of "Mira esto: " and 79 of filler, without an ellipsis.
    QTest::newRow("match only in a code block")
        << QStringLiteral("Mira esto:\n```\nselect cuota\n```\n") + filler << QStringLiteral("cuota")
        << (QStringLiteral("Mira esto: ") + filler).left(90);
    // The link keeps its text and loses its address, and the match goes with it. The first 90
    // characters are used here too.
    QTest::newRow("match only in a link address")
        << QStringLiteral("Ver [la ficha](https://x.example/cuota) ") + filler << QStringLiteral("cuota")
        << (QStringLiteral("Ver la ficha ") + filler).left(90);
    QString longText =
        QString(200, QLatin1Char('x')) + QStringLiteral("ABCDEFGHIJKLMNOPQRST") + QString(200, QLatin1Char('y'));
    // The match covers 200 to 219, so its middle is 210 and a window of 90 starts at 210 - 45 =
    // 165. That leaves 35 characters on each side, with an ellipsis at both cut ends. The
    // lower-case query also shows that case is ignored.
    QTest::newRow("centred on a match at 200") << longText << QStringLiteral("abcdefghijklmnopqrst")
                                               << QStringLiteral("…") + longText.mid(165, 90) + QStringLiteral("…");
    QTest::newRow("marks and blanks go") << QStringLiteral("# Título\n\n> cita  con   _énfasis_ | tabla")
                                         << QStringLiteral("cita") << QStringLiteral("Título cita con énfasis tabla");
}

void TestSearch::snippets()
{
    QFETCH(QString, content);
    QFETCH(QString, query);
    QFETCH(QString, snippet);
    QCOMPARE(search::messageSnippet(content, query), snippet);
}

void TestSearch::settingsByKeyword_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("sections");
    QTest::newRow("autonomia") << QStringLiteral("autonomia") << QStringList{QStringLiteral("equipo")};
    QTest::newRow("autonomía") << QStringLiteral("autonomía") << QStringList{QStringLiteral("equipo")};
    QTest::newRow("inside a keyword") << QStringLiteral("integracion") << QStringList{QStringLiteral("conectores")};
    // The accented query finds nothing although "integracion" does, so an accented spelling is
    // found only if a section lists it, as with "autonomía" above.
    QTest::newRow("accents are not folded") << QStringLiteral("integración") << QStringList{};
    QTest::newRow("by label") << QStringLiteral("cuen") << QStringList{QStringLiteral("cuenta")};
    QTest::newRow("every section") << QStringLiteral("ajustes")
                                   << QStringList{QStringLiteral("general"), QStringLiteral("equipo"),
                                                  QStringLiteral("modulos"), QStringLiteral("conectores"),
                                                  QStringLiteral("cuenta")};
}

void TestSearch::settingsByKeyword()
{
    QFETCH(QString, query);
    QFETCH(QStringList, sections);
    QStringList found;
    // Collects the ids in the order of sections(), so the expected lists must follow that order as
    // well.
    for (const settings::Section& section : settings::sections()) {
        if (search::settingMatches(section.label, section.keywords, query))
            found.append(section.id);
    }
    QCOMPARE(found, sections);
}

void TestSearch::timeLabels()
{
    // A fixed local time is passed as now, so the labels do not depend on the day the test runs.
    const QDateTime now(QDate(2026, 3, 10), QTime(18, 0));
    // The time goes in as UTC text and must come out as local time, so 09:05 is expected whatever
    // the machine's zone. The same day gives a time; a week earlier, below, gives a date.
    QCOMPARE(spanishtime::timeLabel(QDateTime(QDate(2026, 3, 10), QTime(9, 5)).toUTC().toString(Qt::ISODate), now),
             QStringLiteral("09:05"));
    QCOMPARE(spanishtime::timeLabel(QDateTime(QDate(2026, 3, 3), QTime(9, 5)).toUTC().toString(Qt::ISODateWithMs), now),
             QStringLiteral("3 mar"));
    QCOMPARE(spanishtime::timeLabel(QString(), now), QString());
    // Text that is not a date gives an empty label, the same as no text at all.
    QCOMPARE(spanishtime::timeLabel(QStringLiteral("ayer"), now), QString());
    QCOMPARE(search::actionStatusLabel(QStringLiteral("canceled")), QStringLiteral("Cancelada"));
    // An unknown status is shown as it came instead of being hidden.
    QCOMPARE(search::actionStatusLabel(QStringLiteral("on_hold")), QStringLiteral("on_hold"));
}

void TestSearch::emptyQueryShowsEverything()
{
    auto model = palette();
    // The first search starts in the constructor. Events have not been processed yet, so the
    // palette must already say that it is searching.
    QVERIFY(model->searching());
    QTRY_VERIFY(!model->searching());
    QCOMPARE(titles(*model, QStringLiteral("agent")).size(), m_teammates.size());
    QVERIFY(!titles(*model, QStringLiteral("routine")).isEmpty());
    QVERIFY(!titles(*model, QStringLiteral("action")).isEmpty());
    // Messages are the one group that stays empty until there is something to look for.
    QVERIFY(titles(*model, QStringLiteral("message")).isEmpty());
    QCOMPARE(titles(*model, QStringLiteral("setting")).size(), 5);
    // The first nine agents carry their shortcut in "todos" only.
    QCOMPARE(model->data(model->index(0), SearchPaletteModel::ShortcutRole).toInt(), 1);
    // Only the first row of a group carries the heading, so row 1, still an agent, has none.
    QCOMPARE(model->data(model->index(0), SearchPaletteModel::HeadingRole).toString(), QStringLiteral("Agentes"));
    QCOMPARE(model->data(model->index(1), SearchPaletteModel::HeadingRole).toString(), QString());
    model->setScope(QStringLiteral("agentes"));
    QCOMPARE(model->data(model->index(0), SearchPaletteModel::ShortcutRole).toInt(), 0);
    QCOMPARE(model->emptyText(), QString());
    // The change of scope may have left work pending, so the test waits for it before the model
    // goes away.
    QTRY_VERIFY(model->idle());
}

// % and _ in a query match only themselves; a comma or a parenthesis still searches routines.
void TestSearch::patternCharactersMatchThemselves()
{
    // The rows come in pairs that differ only where a wildcard would match: "100%" as a pattern
    // would also find "1000", and "a_b" would also find "axb".
    post(QStringLiteral("agent_actions"), {{QStringLiteral("title"), QStringLiteral("Descuento 100% verano")},
                                           {QStringLiteral("status"), QStringLiteral("proposed")}});
    post(QStringLiteral("agent_actions"), {{QStringLiteral("title"), QStringLiteral("Descuento 1000 verano")},
                                           {QStringLiteral("status"), QStringLiteral("proposed")}});
    post(QStringLiteral("agent_actions"), {{QStringLiteral("title"), QStringLiteral("Cuota a_b revisada")},
                                           {QStringLiteral("status"), QStringLiteral("done")}});
    post(QStringLiteral("agent_actions"), {{QStringLiteral("title"), QStringLiteral("Cuota axb revisada")},
                                           {QStringLiteral("status"), QStringLiteral("done")}});
    post(QStringLiteral("agent_routines"), {{QStringLiteral("name"), QStringLiteral("Informe semanal de cuotas")},
                                            {QStringLiteral("instruction"), QStringLiteral("Resume las cuotas")},
                                            {QStringLiteral("schedule_kind"), QStringLiteral("weekly")},
                                            {QStringLiteral("timezone"), QStringLiteral("Europe/Madrid")},
                                            {QStringLiteral("is_active"), false}});
    auto model = palette();
    model->setScope(QStringLiteral("acciones"));
    model->setQuery(QStringLiteral("100%"));
    QTRY_VERIFY(!model->searching());
    QCOMPARE(titles(*model, QStringLiteral("action")), QStringList{QStringLiteral("Descuento 100% verano")});
    model->setQuery(QStringLiteral("a_b"));
    QTRY_VERIFY(!model->searching());
    QCOMPARE(titles(*model, QStringLiteral("action")), QStringList{QStringLiteral("Cuota a_b revisada")});
    QCOMPARE(model->data(model->index(0), SearchPaletteModel::TrailingRole).toString(), QStringLiteral("Hecha"));

    model->setScope(QStringLiteral("rutinas"));
    // The routine's name has no parentheses or comma, so this punctuation must neither break the
    // request nor be required in the name.
    model->setQuery(QStringLiteral("(semanal),"));
    QTRY_VERIFY(!model->searching());
    QCOMPARE(titles(*model, QStringLiteral("routine")), QStringList{QStringLiteral("Informe semanal de cuotas")});
    // The routine was stored with is_active false, which is shown as paused.
    QCOMPARE(model->data(model->index(0), SearchPaletteModel::TrailingRole).toString(), QStringLiteral("En pausa"));
    QTRY_VERIFY(model->idle());
}

// Queries typed within the wait search once, for the last; its answers alone are shown.
void TestSearch::onlyTheLatestSearchIsShown()
{
    auto model = palette();
    QTRY_VERIFY(!model->searching());
    model->setQuery(QStringLiteral("cobros"));
    // No events run between the two calls, so the first query is replaced before its wait is over.
    model->setQuery(QStringLiteral("resumen del d"));
    QVERIFY(model->searching());
    QTRY_VERIFY(!model->searching());
    const QStringList messages = titles(*model, QStringLiteral("message"));
    // Without this check the loop below would pass on an empty list.
    QVERIFY(!messages.isEmpty());
    for (const QString& message : messages)
        QVERIFY2(message.contains(QStringLiteral("Resumen del d"), Qt::CaseInsensitive), qPrintable(message));
    model->setQuery(QStringLiteral("zzzz nada de esto"));
    QTRY_VERIFY(!model->searching());
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->emptyText(), QStringLiteral("Sin resultados para “zzzz nada de esto”"));
    // A query of blanks counts as empty, so the full lists come back after the search that found
    // nothing.
    model->setQuery(QStringLiteral("  "));
    QTRY_VERIFY(!model->searching());
    QCOMPARE(model->rowCount() > 0, true);
    QTRY_VERIFY(model->idle());
}

void TestSearch::failedSearchesKeepLocalGroups()
{
    // Declared in this order so that the palette is destroyed first, then the client whose tables
    // it uses, and the network manager last.
    QNetworkAccessManager network;
    TestClient dead = TestClient::make(m_dir.filePath(QStringLiteral("dead.json")), network,
                                       QUrl(QStringLiteral("http://127.0.0.1:9")), "anon");
    auto model = palette(dead.tables.get());
    model->setQuery(QStringLiteral("co"));
    // Failed requests must also end the search, or the palette would show it as running for good.
    QTRY_VERIFY(!model->searching());
    QVERIFY(titles(*model, QStringLiteral("routine")).isEmpty());
    QVERIFY(titles(*model, QStringLiteral("action")).isEmpty());
    // "co" matches the agent Cobros and the setting Conectores. Both lists are local, so they
    // survive while routines and actions stay empty.
    QVERIFY(titles(*model, QStringLiteral("agent")).contains(QStringLiteral("Cobros")));
    QVERIFY(titles(*model, QStringLiteral("setting")).contains(QStringLiteral("Conectores")));
    QTRY_VERIFY(model->idle());
}

void TestSearch::selectionStaysInRange()
{
    auto model = palette();
    QTRY_VERIFY(!model->searching());
    // At either end a move stays where it is and does not wrap round, and select() brings a row
    // past the end back to the last one.
    model->move(-1);
    QCOMPARE(model->selected(), 0);
    model->select(model->rowCount() + 5);
    QCOMPARE(model->selected(), model->rowCount() - 1);
    model->move(1);
    QCOMPARE(model->selected(), model->rowCount() - 1);
    QVERIFY(model->data(model->index(model->rowCount() - 1), SearchPaletteModel::SelectedRole).toBool());
    // A change of scope starts again at the top; fewer items clamp it.
    model->setScope(QStringLiteral("ajustes"));
    QCOMPARE(model->selected(), 0);
    // Row 4 is the last of the five settings. "cuenta" leaves a single section, so the selection
    // must drop to 0 at once, without waiting for a search.
    model->select(4);
    model->setQuery(QStringLiteral("cuenta"));
    QCOMPARE(model->selected(), 0);
    QTRY_VERIFY(model->idle());
}

// A routine of the general agent opens the general channel and then the routines panel; Ctrl+2
// opens the second agent as filtered whatever the scope; a setting opens its section.
void TestSearch::choicesOpenWhatTheyName()
{
    auto model = palette();
    QTRY_VERIFY(!model->searching());
    QSignalSpy closes(model.get(), &SearchPaletteModel::closeRequested);
    QSignalSpy channels(model.get(), &SearchPaletteModel::channelRequested);
    QSignalSpy routines(model.get(), &SearchPaletteModel::routinesRequested);
    QSignalSpy sections(model.get(), &SearchPaletteModel::settingsRequested);

    model->setScope(QStringLiteral("rutinas"));
    model->setQuery(QStringLiteral("Resumen diario"));
    QTRY_VERIFY(!model->searching());
    // The title is checked first because the next step activates row 0, whatever it holds.
    QCOMPARE(titles(*model, QStringLiteral("routine")).value(0), QStringLiteral("Resumen diario"));
    model->activate(0);
    QCOMPARE(closes.size(), 1);
    // takeFirst() empties the spy, so the next read sees only the signal of the next choice.
    QCOMPARE(channels.takeFirst().first().toString(), QStringLiteral("general"));
    QCOMPARE(routines.size(), 1);

    model->setQuery(QString());
    // openAgent counts from 1, so 2 is m_teammates.at(1). The scope is still routines, where no
    // agent is listed.
    QVERIFY(model->openAgent(2));
    QCOMPARE(channels.takeFirst().first().toString(), m_teammates.at(1).id);
    // A number past the last agent returns false and, as the count of closes below shows, does not
    // close the palette.
    QVERIFY(!model->openAgent(int(m_teammates.size()) + 1));

    model->setScope(QStringLiteral("ajustes"));
    model->setQuery(QStringLiteral("plugins"));
    model->activate(model->selected());
    QCOMPARE(sections.takeFirst().first().toString(), QStringLiteral("conectores"));
    model->activate(7);
    // Three closes: the routine, the agent and the setting. Row 7 does not exist in a scope of at
    // most five settings, so activating it adds none.
    QCOMPARE(closes.size(), 3);
    QTRY_VERIFY(model->idle());
}

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
