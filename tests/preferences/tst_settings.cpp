/*
 * Creates the settings sections, alone or through SettingsController, over one signed-in client
 * and compares what they expose with the demo school's rows. initTestCase starts the server and
 * signs in once; the cases then share the client, the school id and the stored rows, so those that
 * change the delegation map read it first and write it back at the end. Sections load and save in
 * the background, which is why cases wait for loaded() or a value before comparing, and often for
 * idle() before the objects go out of scope. For package installs, two small bridge classes supply
 * the update reports instead of the server.
 */
#include "accountsettings.h"
#include "appearancecontroller.h"
#include "connectorcatalogue.h"
#include "connectorsettings.h"
#include "devserverprocess.h"
#include "generalsettings.h"
#include "modulesettings.h"
#include "settingscatalogue.h"
#include "settingscontroller.h"
#include "systemappearance.h"
#include "teamsettings.h"
#include "testclient.h"
#include "testhttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;

// The settings dialog's sections against the development server: what each reads when shown, what
// a choice stores, and what a refusal or a missing row leaves on screen.
class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void spanishNumbers_data();
    void spanishNumbers();
    void sectionsAreMadeAfresh();
    void teamShowsStoredLevels();
    void teamStoresChoicesAndKeepsUnknownKeys();
    void teamWithoutARowStartsAtSuggest();
    void teamRefusedChoiceComesBack();
    void modulesFollowTheirColumns();
    void modulesUnreadableAreUnknown();
    void connectorsFromTheSchoolsRows();
    void accountReadsTheSignInAndCredits();
    void accountAnswersAfterLeavingAreDropped();
    void generalRowsAndUpdates();
    void packagedInstallsAreUpdatedBySystem();
    void packagedInstallSaysSoBeforeAnyCheck();

private:
    // The id of a school other than the signed-in user's. Reads for it bring no rows and writes
    // are refused, which is how the cases reach the unknown and error states.
    static inline const QString kElsewhere = QStringLiteral("99999999-9999-4999-8999-999999999999");
    [[nodiscard]] QJsonObject delegation();
    void setDelegation(const QJsonObject& map);
    [[nodiscard]] SettingsController::Parts parts(AppearanceController* appearance = nullptr) const;

    // Holds the client's storage file. As the first member it is destroyed last, so the folder
    // outlives the client that uses it.
    QTemporaryDir m_dir;
    DevServerProcess m_server;
    // Declared before m_client and so destroyed after it, because the client is given this manager
    // when it signs in.
    QNetworkAccessManager m_network;
    TestHttp m_http;
    TestClient m_client;
    // Set once in initTestCase and used from then on as the filter for the school's rows.
    QString m_school;
};

void TestSettings::initTestCase()
{
    QVERIFY(m_server.start(QStringLiteral("demo")));
    m_client = TestClient::signedIn(m_server, m_dir.filePath(QStringLiteral("storage.json")), m_network);
    // The owner's user id doubles as the school's id, as the filters on school_id below rely on.
    m_school = m_client.userId();
    QVERIFY(!m_school.isEmpty());
}

// Reads the stored map straight from the server, past the section under test, so a comparison
// shows what was really saved. A missing row and an empty map both come back as an empty object.
QJsonObject TestSettings::delegation()
{
    const QJsonArray rows = m_server.serviceRows(
        m_http, "GET", QStringLiteral("agent_settings?select=delegation&school_id=eq.") + m_school);
    return rows.isEmpty() ? QJsonObject() : rows.first().toObject().value(QStringLiteral("delegation")).toObject();
}

// Replaces the whole map of an existing row, so callers pass a complete map, such as the one read
// before their changes.
void TestSettings::setDelegation(const QJsonObject& map)
{
    (void)m_server.serviceRows(m_http, "PATCH", QStringLiteral("agent_settings?school_id=eq.") + m_school,
                               QJsonDocument(QJsonObject{{QStringLiteral("delegation"), map}}).toJson());
}

// The pointers stay owned by m_client, so a dialog built from these parts must not outlive it.
// Without an argument there is no appearance controller.
SettingsController::Parts TestSettings::parts(AppearanceController* appearance) const
{
    return {.bridge = m_client.bridge.get(),
            .tables = m_client.tables.get(),
            .backend = m_client.backend.get(),
            .appearance = appearance,
            .webSiteUrl = QUrl(QStringLiteral("https://tolvin.example/"))};
}

void TestSettings::spanishNumbers_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0");
    // Grouping starts at five digits: 1234 stays "1234", while 12345 becomes "12.345".
    QTest::newRow("four digits stay whole") << qint64(1234) << QStringLiteral("1234");
    QTest::newRow("five digits") << qint64(12345) << QStringLiteral("12.345");
    QTest::newRow("seven digits") << qint64(1234567) << QStringLiteral("1.234.567");
    QTest::newRow("negative") << qint64(-12345) << QStringLiteral("-12.345");
    // The magnitude of this value is one more than the largest qint64, so a formatter that merely
    // flipped the sign would overflow; this row holds it to the right digits.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << QStringLiteral("-9.223.372.036.854.775.808");
}

void TestSettings::spanishNumbers()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(settings::spanishNumber(value), text);
}

void TestSettings::sectionsAreMadeAfresh()
{
    // "nada" is not the name of a section, and the dialog falls back to "general" instead of
    // opening empty.
    SettingsController dialog(parts(), m_school, QStringLiteral("Escuela"), QStringLiteral("nada"));
    QCOMPARE(dialog.section(), QStringLiteral("general"));
    // Only the section on show has an object; the accessors of the others return null.
    QVERIFY(dialog.general() && !dialog.team() && !dialog.modules() && !dialog.account());
    QCOMPARE(dialog.sections().size(), 5);

    dialog.select(QStringLiteral("equipo"));
    // A QPointer turns null when its object is deleted, so the old section can be watched without
    // touching freed memory.
    QPointer<TeamSettings> first = dialog.team();
    QVERIFY(first && !dialog.general());
    QTRY_VERIFY(first->loaded());
    // Choosing the section already on show is not ignored: it is built again and so reads its data
    // again.
    dialog.select(QStringLiteral("equipo"));
    QVERIFY(dialog.team() && dialog.team() != first);
    // The replaced section may live on for a moment after the switch, so its end is waited for.
    QTRY_VERIFY(!first);
    QTRY_VERIFY(dialog.idle());

    QSignalSpy asks(&dialog, &SettingsController::askRequested);
    dialog.select(QStringLiteral("modulos"));
    // Activating a module emits a request in words for an agent, naming the module and its sport.
    // The signal comes during the call, so it is counted without waiting.
    dialog.modules()->activate(QStringLiteral("football_academy_enabled"));
    QCOMPARE(asks.size(), 1);
    QCOMPARE(asks.first().first().toString(),
             QStringLiteral("Quiero activar el módulo «Escuela de fútbol» (Fútbol). Actívalo y guíame con su "
                            "configuración inicial."));
    QTRY_VERIFY(dialog.idle());
}

// The seeded map: "students" stored as auto shows auto although it cannot be chosen; words that are
// not levels, and areas never touched, show "suggest".
void TestSettings::teamShowsStoredLevels()
{
    TeamSettings team(*m_client.tables, m_school);
    // The read has only been started by the constructor; its answer needs the event loop, so the
    // section cannot be loaded yet.
    QVERIFY(!team.loaded());
    QTRY_VERIFY(team.loaded());
    QCOMPARE(team.rowCount(), 18);
    QCOMPARE(team.levelOf(QStringLiteral("students")), QStringLiteral("auto"));
    QCOMPARE(team.levelOf(QStringLiteral("marketing")), QStringLiteral("suggest"));
    QCOMPARE(team.levelOf(QStringLiteral("finance")), QStringLiteral("suggest"));
    // These rows are reached by position, which fixes the order as well: comms is at index 4 and
    // students at index 11.
    const QModelIndex comms = team.index(4);
    QCOMPARE(team.data(comms, TeamSettings::IdRole).toString(), QStringLiteral("comms"));
    QVERIFY(team.data(comms, TeamSettings::SoonRole).toBool());
    QCOMPARE(team.data(team.index(11), TeamSettings::IdRole).toString(), QStringLiteral("students"));
    QVERIFY(team.data(team.index(11), TeamSettings::MinorsRole).toBool());
    QTRY_VERIFY(team.idle());
}

// Two choices in a row both reach the stored map; the map's other keys stay; choosing the level shown
// writes it again; minors' areas never go to auto and the coming-soon area is never written.
void TestSettings::teamStoresChoicesAndKeepsUnknownKeys()
{
    // Serves twice: as the reference for the keys that must survive, and as the map to put back at
    // the end.
    const QJsonObject seeded = delegation();
    TeamSettings team(*m_client.tables, m_school);
    QTRY_VERIFY(team.loaded());
    team.choose(QStringLiteral("finance"), QStringLiteral("auto"));
    // Made while the first save is still under way. The map is stored as one value, so a second
    // save built on the old map would wipe out the first choice.
    team.choose(QStringLiteral("marketing"), QStringLiteral("off"));
    // The chosen level is shown at once, before the server has answered.
    QCOMPARE(team.levelOf(QStringLiteral("finance")), QStringLiteral("auto"));
    QVERIFY(team.data(team.index(1), TeamSettings::SavingRole).toBool());
    // While it saves, the area takes no other choice.
    team.choose(QStringLiteral("finance"), QStringLiteral("off"));
    QCOMPARE(team.levelOf(QStringLiteral("finance")), QStringLiteral("auto"));
    QTRY_VERIFY(team.idle());
    QVERIFY(!team.data(team.index(1), TeamSettings::SavingRole).toBool());
    QVERIFY(team.error().isEmpty());
    // Read only after idle(), when both saves have been answered; an earlier read could catch the
    // map with just one of them.
    QJsonObject stored = delegation();
    QCOMPARE(stored.value(QStringLiteral("finance")).toString(), QStringLiteral("auto"));
    QCOMPARE(stored.value(QStringLiteral("marketing")).toString(), QStringLiteral("off"));
    // This key and the next are not changed by either choice, so they must be stored exactly as
    // they were seeded.
    QCOMPARE(stored.value(QStringLiteral("communication")), seeded.value(QStringLiteral("communication")));
    QCOMPARE(stored.value(QStringLiteral("loyalty")), seeded.value(QStringLiteral("loyalty")));

    // Four choices that must be turned down: auto for two areas that concern minors, any level for
    // the area coming soon, and a word that is not a level.
    team.choose(QStringLiteral("students"), QStringLiteral("auto"));
    team.choose(QStringLiteral("media"), QStringLiteral("auto"));
    team.choose(QStringLiteral("comms"), QStringLiteral("off"));
    team.choose(QStringLiteral("crm"), QStringLiteral("maybe"));
    // Checked without waiting: a choice that had started a save would leave the section busy here.
    QVERIFY(team.idle());
    QCOMPARE(delegation(), stored);

    // The level is the one already stored, so the map must come out of the extra write unchanged.
    team.choose(QStringLiteral("finance"), QStringLiteral("auto"));
    QTRY_VERIFY(team.idle());
    QCOMPARE(delegation(), stored);
    setDelegation(seeded);
}

void TestSettings::teamWithoutARowStartsAtSuggest()
{
    // Kept before the row is deleted, since the other cases need the seeded map back.
    const QJsonObject seeded = delegation();
    (void)m_server.serviceRows(m_http, "DELETE", QStringLiteral("agent_settings?school_id=eq.") + m_school);
    TeamSettings team(*m_client.tables, m_school);
    // Finding no row is a valid answer: the section still counts as loaded and does not stay
    // waiting.
    QTRY_VERIFY(team.loaded());
    for (int row = 0; row < team.rowCount(); ++row)
        QCOMPARE(team.data(team.index(row), TeamSettings::LevelRole).toString(), QStringLiteral("suggest"));
    team.choose(QStringLiteral("bookings"), QStringLiteral("off"));
    QTRY_VERIFY(team.idle());
    // The new row holds the one area that was chosen. The other areas show "suggest" only by
    // default, and that default is not written.
    QCOMPARE(delegation(), (QJsonObject{{QStringLiteral("bookings"), QStringLiteral("off")}}));
    // The choice above has created the row again, so there is one for setDelegation to change.
    setDelegation(seeded);
}

// Another school's map cannot be written: the level shown goes back to what it was (none stored:
// "suggest") with the error, which the next choice clears.
void TestSettings::teamRefusedChoiceComesBack()
{
    TeamSettings team(*m_client.tables, kElsewhere);
    QTRY_VERIFY(team.loaded());
    // Created before the first choice, so that each change of the error is counted, clearing
    // included.
    QSignalSpy errors(&team, &TeamSettings::errorChanged);
    team.choose(QStringLiteral("shop"), QStringLiteral("auto"));
    // The refused level is on show until the answer arrives; only then does it go back.
    QCOMPARE(team.levelOf(QStringLiteral("shop")), QStringLiteral("auto"));
    QTRY_VERIFY(team.idle());
    QCOMPARE(team.levelOf(QStringLiteral("shop")), QStringLiteral("suggest"));
    QCOMPARE(team.error(), TeamSettings::kSaveError);
    team.choose(QStringLiteral("staff"), QStringLiteral("off"));
    // Tested right after the call, before the second refusal can arrive, so it is the choice
    // itself that clears the old error.
    QVERIFY(team.error().isEmpty());
    QTRY_VERIFY(team.idle());
    QCOMPARE(team.error(), TeamSettings::kSaveError);
    // Set by the first refusal, cleared by the second choice and set again by its refusal: three
    // changes.
    QCOMPARE(errors.size(), 3);
}

void TestSettings::modulesFollowTheirColumns()
{
    // The site's address ends in a slash here, and the page address checked below must still have
    // only one between host and path.
    ModuleSettings modules(*m_client.tables, *m_client.bridge, m_school,
                           QUrl(QStringLiteral("https://tolvin.example/")));
    QTRY_VERIFY(modules.loaded());
    const QVariantList list = modules.modules();
    QCOMPARE(list.size(), 9);
    // Keyed by column, so that the checks below do not depend on a module's place in the list.
    QHash<QString, QVariantMap> byColumn;
    QStringList sportsHeaded;
    for (const QVariant& entry : list) {
        const QVariantMap module = entry.toMap();
        byColumn.insert(module.value(QStringLiteral("column")).toString(), module);
        // The flag marks the entry that opens a sport's group. Collecting the sport of flagged
        // entries only gives the headings in the order shown, so a sport split into two groups
        // would appear twice.
        if (module.value(QStringLiteral("firstOfSport")).toBool())
            sportsHeaded.append(module.value(QStringLiteral("sport")).toString());
    }
    QCOMPARE(sportsHeaded,
             (QStringList{QStringLiteral("Golf"), QStringLiteral("Tenis"), QStringLiteral("Artes marciales"),
                          QStringLiteral("Fútbol"), QStringLiteral("Multideporte")}));
    QVERIFY(byColumn.value(QStringLiteral("golf_profiles_enabled")).value(QStringLiteral("active")).toBool());
    // Stored as false or null: not active, and its state is known.
    for (const char* column : {"golf_championships_enabled", "golf_sweepstakes_enabled"}) {
        const QVariantMap module = byColumn.value(QString::fromLatin1(column));
        QVERIFY2(!module.value(QStringLiteral("active")).toBool(), column);
        QVERIFY2(!module.value(QStringLiteral("unknown")).toBool(), column);
    }
    QCOMPARE(modules.addressOf(QStringLiteral("golf_live_rounds_enabled")),
             QUrl(QStringLiteral("https://tolvin.example/es/dashboard/partidas-vivo")));
    // A column outside the catalogue gives an empty address instead of a link to some default
    // page.
    QCOMPARE(modules.addressOf(QStringLiteral("nothing")), QUrl());
    QTRY_VERIFY(modules.idle());
}

void TestSettings::modulesUnreadableAreUnknown()
{
    ModuleSettings modules(*m_client.tables, *m_client.bridge, kElsewhere,
                           QUrl(QStringLiteral("https://tolvin.example")));
    // loaded() turns true although nothing could be read; it says that the answer came, not that
    // it held a row.
    QTRY_VERIFY(modules.loaded());
    for (const QVariant& entry : modules.modules()) {
        // Unreadable is kept apart from switched off: the module is not active, yet the unknown
        // flag says that its real state was not seen.
        QVERIFY(!entry.toMap().value(QStringLiteral("active")).toBool());
        QVERIFY(entry.toMap().value(QStringLiteral("unknown")).toBool());
    }
}

// The demo school: its Meta row proves Instagram but not Facebook; another school's rows are none
// to this user, so every connector there is unknown but those coming soon.
void TestSettings::connectorsFromTheSchoolsRows()
{
    // Flattens the groups into one table from a connector's id to its label and action joined by a
    // bar. "Conectado|Gestionar" is a connected one, and "Pronto|" is one that offers no action.
    const auto states = [](const ConnectorSettings& section) {
        QHash<QString, QString> byId;
        for (const QVariant& group : section.groups()) {
            for (const QVariant& entry : group.toMap().value(QStringLiteral("connectors")).toList()) {
                const QVariantMap connector = entry.toMap();
                byId.insert(connector.value(QStringLiteral("id")).toString(),
                            connector.value(QStringLiteral("stateLabel")).toString() + QLatin1Char('|')
                                + connector.value(QStringLiteral("action")).toString());
            }
        }
        return byId;
    };
    ConnectorSettings own(*m_client.tables, *m_client.bridge, m_school, QUrl(QStringLiteral("https://tolvin.example")));
    // Before the rows arrive the state is a dash, and the action offered is to manage, not to
    // connect.
    QCOMPARE(states(own).value(QStringLiteral("instagram")), QStringLiteral("—|Gestionar"));
    QTRY_VERIFY(own.loaded());
    const QHash<QString, QString> shown = states(own);
    // Equal ids would merge in the hash, so matching the catalogue's size also shows that no id is
    // repeated and none left out.
    QCOMPARE(shown.size(), ConnectorCatalogue::entries().size());
    QCOMPARE(shown.value(QStringLiteral("instagram")), QStringLiteral("Conectado|Gestionar"));
    QCOMPARE(shown.value(QStringLiteral("facebook")), QStringLiteral("Sin conectar|Conectar"));
    QCOMPARE(shown.value(QStringLiteral("stripe")), QStringLiteral("Conectado|Gestionar"));
    QCOMPARE(shown.value(QStringLiteral("google_calendar")), QStringLiteral("Conectado|Gestionar"));
    QCOMPARE(shown.value(QStringLiteral("golfmanager")), QStringLiteral("Sin conectar|Conectar"));
    QCOMPARE(shown.value(QStringLiteral("whatsapp")), QStringLiteral("Pronto|"));
    QCOMPARE(own.addressOf(QStringLiteral("stripe")),
             QUrl(QStringLiteral("https://tolvin.example/es/dashboard/finance-v2")));

    ConnectorSettings elsewhere(*m_client.tables, *m_client.bridge, kElsewhere, QUrl());
    // No rows is again a finished read, so the section becomes loaded for the other school too.
    QTRY_VERIFY(elsewhere.loaded());
    // With nothing to judge by, the connector keeps the dash it had before loading and is not
    // called disconnected. In the demo school the same one reads "Sin conectar".
    QCOMPARE(states(elsewhere).value(QStringLiteral("golfmanager")), QStringLiteral("—|Gestionar"));
    QCOMPARE(states(elsewhere).value(QStringLiteral("gmail")), QStringLiteral("Pronto|"));
    // Both sections are waited for, so that no request of theirs is still open when they go out of
    // scope.
    QTRY_VERIFY(own.idle() && elsewhere.idle());
}

// The seeded balance has fractions: whole credits are shown. A school without a row starts at 200.
void TestSettings::accountReadsTheSignInAndCredits()
{
    AccountSettings account(*m_client.backend, *m_client.tables, m_school, QStringLiteral("Las Encinas"));
    // Until the credits are read, the balance is a dash and the used amount is empty, so that no
    // figure is shown that might be wrong.
    QCOMPARE(account.balanceText(), QStringLiteral("—"));
    QCOMPARE(account.usedText(), QString());
    // The address and the balance are awaited one by one, so the case does not depend on which of
    // them arrives first.
    QTRY_COMPARE(account.email(), QStringLiteral("direccion@lasencinas.es"));
    QTRY_COMPARE(account.balanceText(), QStringLiteral("143"));
    // Compared without waiting, since the used amount is filled in together with the balance.
    QCOMPARE(account.usedText(), QStringLiteral("356 usados"));
    QCOMPARE(account.schoolName(), QStringLiteral("Las Encinas"));

    // A name made only of blanks counts as no name and is shown as a dash.
    AccountSettings elsewhere(*m_client.backend, *m_client.tables, kElsewhere, QStringLiteral("  "));
    QCOMPARE(elsewhere.schoolName(), QStringLiteral("—"));
    QTRY_COMPARE(elsewhere.balanceText(), QStringLiteral("200"));
    QCOMPARE(elsewhere.usedText(), QStringLiteral("0 usados"));
    QTRY_VERIFY(account.idle() && elsewhere.idle());
}

// The credits read of a section left before it answered is dropped with the section; the section
// shown again reads them anew.
void TestSettings::accountAnswersAfterLeavingAreDropped()
{
    // Tells the server to keep back an answer for the credits table. The result is the number of
    // answers held, still 0 because nobody has asked yet.
    QCOMPARE(m_server.hold(m_http, QJsonObject{{QStringLiteral("table"), QStringLiteral("agent_credits")}}), 0);
    SettingsController dialog(parts(), m_school, QStringLiteral("Las Encinas"), QStringLiteral("cuenta"));
    QPointer<AccountSettings> first = dialog.account();
    QVERIFY(first);
    // An empty request only asks for the count. At 1, the first section's read has reached the
    // server and is waiting there, so leaving now really is leaving before the answer.
    QTRY_COMPARE(m_server.hold(m_http, {}), 1);
    dialog.select(QStringLiteral("general"));
    // Coming back builds a second account section with its own read, while the first read is still
    // held.
    dialog.select(QStringLiteral("cuenta"));
    QTRY_VERIFY(!first);
    // The second read is answered although the first is not, so the balance on show can only come
    // from the new section.
    QTRY_COMPARE(dialog.account()->balanceText(), QStringLiteral("143"));
    // Installed just before the release, so that replies finished earlier are not counted.
    QSignalSpy answered(&m_network, &QNetworkAccessManager::finished);
    QCOMPARE(m_server.hold(m_http, QJsonObject{{QStringLiteral("release"), true}}), 0);
    // The held answer reaches the read of the section that went, which ends with it; a case that
    // ended first would leave that read waiting for good.
    QTRY_VERIFY(!answered.isEmpty());
    QTRY_VERIFY(dialog.idle());
    // The late answer must leave the section now on show as it was.
    QCOMPARE(dialog.account()->balanceText(), QStringLiteral("143"));
}

// Outside the desktop shell: launch at login stays off and disabled, the version is the bridge's,
// and a check answers "none" at once, after which a click checks again.
void TestSettings::generalRowsAndUpdates()
{
    // The theme controller refers to this object, so it is declared first and goes away last.
    SystemAppearance system;
    AppearanceController appearance(*m_client.storage, system);
    appearance.applyTheme();
    GeneralSettings general(*m_client.bridge, &appearance);
    QTRY_COMPARE(general.version(), QStringLiteral("dev"));
    QVERIFY(!general.launchAvailable());
    // The toggle must do nothing where launch at login is not available, instead of flipping a
    // switch that has no effect.
    general.toggleLaunchAtLogin();
    QVERIFY(!general.launchAtLogin());

    QCOMPARE(general.preference(), QStringLiteral("system"));
    general.choosePreference(QStringLiteral("dark"));
    // The second call repeats the same choice, to show that choosing sets the value and does not
    // toggle it.
    general.choosePreference(QStringLiteral("dark"));
    QCOMPARE(general.preference(), QStringLiteral("dark"));
    QCOMPARE(m_client.storage->value(AppearanceController::kKey), QStringLiteral("dark"));
    // With a theme chosen outright, the system's colour scheme no longer decides.
    QVERIFY(!system.followsColorScheme());

    QVERIFY(general.notifications());
    general.toggleNotifications();
    QVERIFY(!general.notifications());
    // The bridge must change too, not only the value the row shows.
    QVERIFY(!m_client.bridge->notificationsEnabled());
    // Toggled back because the bridge belongs to m_client, which the other cases share.
    general.toggleNotifications();
    QVERIFY(m_client.bridge->notificationsEnabled());

    QCOMPARE(general.updateLabel(), QStringLiteral("Buscar actualizaciones"));
    QSignalSpy updates(&general, &GeneralSettings::updateChanged);
    general.runUpdate();
    QTRY_COMPARE(general.updateStatus(), QStringLiteral("none"));
    QCOMPARE(general.updateLabel(), QStringLiteral("Estás al día"));
    QVERIFY(general.updateEnabled());
    // The label now says that all is up to date, yet the button still works and starts a new
    // check.
    general.runUpdate();
    // The spy counts over both runs, so 4 is reached only once the second has ended. The status
    // alone would prove nothing, since it already reads "none" from the first.
    QTRY_COMPARE(updates.size(), 4);
    QCOMPARE(general.updateStatus(), QStringLiteral("none"));
}

namespace {

// What the shell's updater reports for a package install with a newer release (its own run against
// the development server is the updater test's): a bridge outside the shell cannot update at all.
class PackagedBridge : public DetachedDesktopBridge
{
public:
    using DetachedDesktopBridge::DetachedDesktopBridge;

    // Counts the checks that reach the bridge, so a case can tell a button that was ignored from
    // one that ran again.
    int checks = 0;

    // Nothing is awaited in the body, so both reports are made in order before the call returns.
    // co_return is what makes the function a coroutine, as its return type needs.
    QCoro::Task<> runUpdateCheck(std::function<void(const UpdateStatus&)> report) override
    {
        ++checks;
        report(UpdateStatus{QStringLiteral("checking"), {}});
        // Reports a newer release that the system, not the program, has to install; the version
        // travels along for the label.
        report(UpdateStatus{QStringLiteral("system"), QStringLiteral("0.7.0")});
        co_return;
    }
};

// The bridge of a package install, which says so before any check.
class SystemInstallBridge : public PackagedBridge
{
public:
    using PackagedBridge::PackagedBridge;

    // The one difference from PackagedBridge: the row can ask for this before any check has run.
    [[nodiscard]] bool updatesItself() const override { return false; }
};

} // namespace

// A newer version of a package install is told of with its number and where it comes from; the
// button has nothing to do then.
void TestSettings::packagedInstallsAreUpdatedBySystem()
{
    PackagedBridge bridge(*m_client.storage);
    // The update row needs no appearance controller, so null is passed for it.
    GeneralSettings general(bridge, nullptr);
    // This bridge does not yet say that it comes from a package, so the note starts with the text
    // for installs that update themselves.
    QCOMPARE(general.updateNote(), QStringLiteral("Las actualizaciones se instalan solas al abrir la app."));
    general.runUpdate();
    QTRY_COMPARE(general.updateStatus(), QStringLiteral("system"));
    QCOMPARE(general.updateLabel(), QStringLiteral("Versión 0.7.0 disponible"));
    // The note changes with the status reported by the check, not with anything the bridge said
    // beforehand.
    QCOMPARE(general.updateNote(), QStringLiteral("Se instala con las actualizaciones de software del sistema."));
    QVERIFY(!general.updateEnabled());
    // Called directly, past the disabled button: the section itself must refuse, which the count
    // of one check below confirms.
    general.runUpdate();
    QCOMPARE(bridge.checks, 1);
}

// The bridge of a package install: the row tells where updates come from before any check.
void TestSettings::packagedInstallSaysSoBeforeAnyCheck()
{
    SystemInstallBridge bridge(*m_client.storage);
    GeneralSettings general(bridge, nullptr);
    // The constructor alone settles the note, no check having been run. Compare
    // packagedInstallsAreUpdatedBySystem, where the same words appear only after one.
    QCOMPARE(general.updateNote(), QStringLiteral("Se instala con las actualizaciones de software del sistema."));
    QCOMPARE(general.updateLabel(), QStringLiteral("Buscar actualizaciones"));
    // Knowing that the system installs updates does not disable the check; only a finding that
    // leaves nothing to do would.
    QVERIFY(general.updateEnabled());
}

// The sections are plain objects tested without a window, so an event loop without a GUI is enough
// for their requests and timers.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
