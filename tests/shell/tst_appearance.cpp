/*
 * Runs AppearanceController and PortalAppearance against a live portal: a case changes a GSettings
 * key with the gsettings tool, lets the portal pass the change on over D-Bus, and then checks what
 * the controller answers. Where the code must react to a signal, the check is repeated by QTRY,
 * which runs the event loop; where the answer must be there at once, it is a plain QVERIFY or
 * QCOMPARE. The cases share one storage file and one desktop, which init() puts back to a known
 * state. Qt Test runs the slots in the order of their declaration, and
 * startsBeforeThePortalAnswers has to stay first, because the portal keeps running once something
 * has called it.
 */
#include "appearancecontroller.h"
#include "localstorage.h"
#include "portalappearance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using tolvin::AppearanceController;
using tolvin::LocalStorage;
using tolvin::shell::PortalAppearance;

// The appearance preference against the real XDG desktop portal (with its GTK backend) on the test's
// own bus; the desktop's preferences are changed the way a settings panel does, through GSettings.
class TestAppearance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void startsBeforeThePortalAnswers();
    void storedPreference_data();
    void storedPreference();
    void systemChangesApplyOnlyWhileFollowed();
    void choosingTwiceKeepsOneValueAndNoSubscription();
    void reducedMotionFollowsTheDesktop();

private:
    // Answers true if the tool ended within ten seconds, normally and with exit code 0.
    static bool gsettings(const QStringList& arguments);
    // Waits until the portal reports the colour scheme, so each case starts from a known state.
    static bool portalSays(uint scheme);

    // One folder for the whole run, so the storage file outlives a case although m_storage is made
    // anew in init().
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;
};

static const QString kInterface = QStringLiteral("org.gnome.desktop.interface");

// The order of the conditions matters: a QProcess that failed to start still reports a normal exit
// with code 0, and it is waitForFinished() that turns this into false.
bool TestAppearance::gsettings(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Asks the portal itself with a blocking call, so the answer does not depend on PortalAppearance.
// An error reply, such as a timeout, counts as false, which lets QTRY ask again. The cases expect
// 0 after a reset and 1 after prefer-dark.
bool TestAppearance::portalSays(uint scheme)
{
    QDBusMessage call = QDBusMessage::createMethodCall(PortalAppearance::kService, PortalAppearance::kPath,
                                                       PortalAppearance::kInterface, QStringLiteral("Read"));
    call << PortalAppearance::kAppearanceNamespace << PortalAppearance::kColorSchemeKey;
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (answer.type() != QDBusMessage::ReplyMessage)
        return false;
    QVariant value = answer.arguments().value(0);
    // Read answers with a variant inside a variant, so the number has to be unpacked in a loop:
    // variant(variant(1)) takes two rounds before toUInt() sees 1.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toUInt() == scheme;
}

void TestAppearance::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus (run under dbus-run-session)");
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "the portal's GTK backend needs an X server (run under Xvfb)");
    // init() returns early for the first case, so its desktop settings are reset here. Writing
    // through gsettings leaves the portal unstarted.
    QVERIFY(gsettings({QStringLiteral("reset"), kInterface, QStringLiteral("color-scheme")}));
    QVERIFY(gsettings({QStringLiteral("reset"), kInterface, QStringLiteral("enable-animations")}));
}

void TestAppearance::init()
{
    m_storage = std::make_unique<LocalStorage>(m_dir.filePath(QStringLiteral("local-storage.json")));
    // Just the preference is dropped; the desktop's remembered scheme and motion stay in the file
    // from one case to the next.
    m_storage->remove(AppearanceController::kKey);
    // The first case runs before anything has started the portal.
    if (QTest::currentTestFunction() == QByteArrayView("startsBeforeThePortalAnswers"))
        return;
    // Undoes what an earlier case left behind, also when that case stopped half-way at a failed
    // check.
    QVERIFY(gsettings({QStringLiteral("reset"), kInterface, QStringLiteral("color-scheme")}));
    QVERIFY(gsettings({QStringLiteral("reset"), kInterface, QStringLiteral("enable-animations")}));
    // The first call starts the portal, which may take longer than a reading at start-up waits.
    QTRY_VERIFY_WITH_TIMEOUT(portalSays(0), 15000);
}

// A portal still to be started is not waited for: the start is drawn as the last one was, and the
// portal's answer, once it comes, is applied and remembered.
void TestAppearance::startsBeforeThePortalAnswers()
{
    // The precondition of this case: with the portal already on the bus, the constructor below
    // could get its answer at once and there would be nothing left to test.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(PortalAppearance::kService));
    // The remembered values are the opposite of what the reset desktop reports, light and full
    // motion, so the switch from memory to the real answer can be seen.
    m_storage->setValue(AppearanceController::kDesktopSchemeKey, QStringLiteral("dark"));
    m_storage->setValue(AppearanceController::kDesktopMotionKey, QStringLiteral("reduced"));
    PortalAppearance system(QDBusConnection::sessionBus());
    QVERIFY(!system.answered());
    AppearanceController appearance(*m_storage, system);
    appearance.applyTheme();
    // Still the remembered values, as no answer has come yet.
    QVERIFY(appearance.dark());
    QVERIFY(appearance.reducedMotion());
    QVERIFY(system.followsColorScheme());

    // The waiting loop processes events, and that is what lets the portal's late answer in.
    QTRY_VERIFY_WITH_TIMEOUT(system.answered(), 15000);
    QVERIFY(!appearance.dark());
    QVERIFY(!appearance.reducedMotion());
    // A second LocalStorage on the same path reads the file again, so this proves that the answer
    // was written to disk and not just kept in memory.
    LocalStorage reread(m_dir.filePath(QStringLiteral("local-storage.json")));
    QCOMPARE(reread.value(AppearanceController::kDesktopSchemeKey), QStringLiteral("light"));
    QCOMPARE(reread.value(AppearanceController::kDesktopMotionKey), QStringLiteral("full"));

    // Followed from then on.
    QVERIFY(
        gsettings({QStringLiteral("set"), kInterface, QStringLiteral("color-scheme"), QStringLiteral("prefer-dark")}));
    QTRY_VERIFY(appearance.dark());
    QVERIFY(
        gsettings({QStringLiteral("set"), kInterface, QStringLiteral("enable-animations"), QStringLiteral("false")}));
    QTRY_VERIFY(appearance.reducedMotion());
}

// The preference decides whether the desktop counts. With "light" or "dark" stored, the desktop's
// scheme is ignored and not followed; in the other rows the preference is "system" and dark equals
// systemDark. "sepia" on a dark desktop, for example, gives "system", dark and following.
void TestAppearance::storedPreference_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("systemDark");
    QTest::addColumn<QString>("preference");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("following");

    QTest::newRow("nothing stored, light desktop") << QString() << false << "system" << false << true;
    QTest::newRow("nothing stored, dark desktop") << QString() << true << "system" << true << true;
    QTest::newRow("light on a dark desktop") << "light" << true << "light" << false << false;
    QTest::newRow("dark on a light desktop") << "dark" << false << "dark" << true << false;
    QTest::newRow("unknown word counts as system") << "sepia" << true << "system" << true << true;
    // The light desktop makes the difference visible: if the word were matched without regard to
    // case, dark would come out true.
    QTest::newRow("capitalised word counts as system") << "Dark" << false << "system" << false << true;
}

// Read once at start, before the first view is drawn.
void TestAppearance::storedPreference()
{
    QFETCH(QString, stored);
    QFETCH(bool, systemDark);
    QFETCH(QString, preference);
    QFETCH(bool, dark);
    QFETCH(bool, following);

    // With nothing stored the key stays absent, as init() has just removed it.
    if (!stored.isEmpty())
        m_storage->setValue(AppearanceController::kKey, stored);
    if (systemDark) {
        QVERIFY(gsettings(
            {QStringLiteral("set"), kInterface, QStringLiteral("color-scheme"), QStringLiteral("prefer-dark")}));
        // The portal must report the new scheme before PortalAppearance is built, since its
        // reading at construction is what the next check looks at.
        QTRY_VERIFY(portalSays(1));
    }
    PortalAppearance system(QDBusConnection::sessionBus());
    // No waiting here: with the portal running, the value has to be there when the constructor
    // returns.
    QCOMPARE(system.prefersDark(), systemDark);
    AppearanceController appearance(*m_storage, system);
    appearance.applyTheme();
    QCOMPARE(appearance.preference(), preference);
    QCOMPARE(appearance.dark(), dark);
    QCOMPARE(system.followsColorScheme(), following);
}

// Goes through three phases: the change is taken over while the preference is "system", ignored
// while it is "light", and picked up again on the return to "system".
void TestAppearance::systemChangesApplyOnlyWhileFollowed()
{
    PortalAppearance system(QDBusConnection::sessionBus());
    AppearanceController appearance(*m_storage, system);
    appearance.applyTheme();
    // Applying again must not add a second subscription: one change, one report.
    appearance.applyTheme();
    QSignalSpy reports(&system, &PortalAppearance::prefersDarkChanged);
    QVERIFY(!appearance.dark());

    QVERIFY(
        gsettings({QStringLiteral("set"), kInterface, QStringLiteral("color-scheme"), QStringLiteral("prefer-dark")}));
    QTRY_VERIFY(appearance.dark());
    // The spy was attached after both calls of applyTheme(), so it counts reports of this one
    // change.
    QCOMPARE(reports.size(), 1);

    appearance.setThemePreference(QStringLiteral("light"));
    QVERIFY(!appearance.dark());
    QVERIFY(!system.followsColorScheme());
    // The desktop already stands at prefer-dark, and setting the same value again would change
    // nothing. Going to the default and back makes the portal send real changes while the
    // controller must not listen.
    QVERIFY(gsettings({QStringLiteral("reset"), kInterface, QStringLiteral("color-scheme")}));
    QTRY_VERIFY(portalSays(0));
    QVERIFY(
        gsettings({QStringLiteral("set"), kInterface, QStringLiteral("color-scheme"), QStringLiteral("prefer-dark")}));
    QTRY_VERIFY(portalSays(1));
    // The portal's signal has had every chance to arrive by the time a later call answers.
    QVERIFY(portalSays(1));
    QVERIFY(!appearance.dark());

    // Following again picks up what changed meanwhile.
    appearance.setThemePreference(QStringLiteral("system"));
    // Checked without waiting, so setThemePreference() must have the desktop's scheme in place
    // when it returns.
    QVERIFY(appearance.dark());
}

void TestAppearance::choosingTwiceKeepsOneValueAndNoSubscription()
{
    PortalAppearance system(QDBusConnection::sessionBus());
    AppearanceController appearance(*m_storage, system);
    appearance.applyTheme();
    QVERIFY(system.followsColorScheme());
    QSignalSpy changes(&appearance, &AppearanceController::changed);
    appearance.setThemePreference(QStringLiteral("dark"));
    appearance.setThemePreference(QStringLiteral("dark"));
    // The second call chooses what is already chosen and must not emit changed() again.
    QCOMPARE(changes.size(), 1);
    QVERIFY(appearance.dark());
    QVERIFY(!system.followsColorScheme());
    QCOMPARE(m_storage->value(AppearanceController::kKey), QStringLiteral("dark"));
    LocalStorage reread(m_dir.filePath(QStringLiteral("local-storage.json")));
    // Read from the file by a fresh LocalStorage, the way the next start would find it.
    QCOMPARE(AppearanceController::readPreference(reread), QStringLiteral("dark"));
}

// Motion is independent of the colour preference: "light" ends the following of the colour scheme,
// yet changes of enable-animations still arrive. The two settings are inverse, so
// enable-animations false means reducedMotion() true.
void TestAppearance::reducedMotionFollowsTheDesktop()
{
    PortalAppearance system(QDBusConnection::sessionBus());
    AppearanceController appearance(*m_storage, system);
    appearance.setThemePreference(QStringLiteral("light"));
    QVERIFY(!appearance.reducedMotion());
    QVERIFY(
        gsettings({QStringLiteral("set"), kInterface, QStringLiteral("enable-animations"), QStringLiteral("false")}));
    QTRY_VERIFY(appearance.reducedMotion());
    QVERIFY(gsettings({QStringLiteral("reset"), kInterface, QStringLiteral("enable-animations")}));
    QTRY_VERIFY(!appearance.reducedMotion());

    // Read at start as well.
    QVERIFY(
        gsettings({QStringLiteral("set"), kInterface, QStringLiteral("enable-animations"), QStringLiteral("false")}));
    // Once the first object has heard of the change, the portal knows it too, so the second object
    // below can be expected to read it while being constructed.
    QTRY_VERIFY(appearance.reducedMotion());
    PortalAppearance later(QDBusConnection::sessionBus());
    QVERIFY(later.reducedMotion());
}

// A QCoreApplication is enough, as the test opens no window; the display checked in initTestCase()
// is for the portal's backend.
QTEST_GUILESS_MAIN(TestAppearance)
#include "tst_appearance.moc"
