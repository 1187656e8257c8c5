/*
 * Exercises the session store, both sign-in views and the impersonation picker against a
 * development server process and a keyring on the session bus. The server, the keyring and the
 * home folder are set up once and shared, while the store and the clients under it are rebuilt
 * before each case over the same files, so a rebuild in the middle of a case plays a restart of
 * the program. Operations are awaited for their result, and what arrives later is polled or
 * watched with a spy. Cleanup signs out and removes the remembered address and passwords, so the
 * next case finds none.
 */
#include "awaittask.h"
#include "backendclient.h"
#include "codesignin.h"
#include "devserverprocess.h"
#include "impersonationpicker.h"
#include "impersonationstore.h"
#include "localstorage.h"
#include "nativecommands.h"
#include "nativedesktopbridge.h"
#include "passwordsignin.h"
#include "sessionstore.h"
#include "tablesclient.h"
#include "testhttp.h"
#include "testkeyring.h"
#include "webapiclient.h"
#include "webapioperations.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;

// Serves as a user id too: while this school is impersonated, actingUserId() has to equal it.
static const QString kSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
// The administrator can switch to this school, while the owner of kSchool is refused it.
static const QString kOtherSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000004");
static const QString kOwnerEmail = QStringLiteral("direccion@lasencinas.es");
// This account has no school of its own: after signing in its status is "no_school" until it
// impersonates one.
static const QString kAdminEmail = QStringLiteral("soporte@tolvin.dev");

// The session state against a real development server, with remembered passwords in a real
// keyring on a bus of the test's own.
class TestSessionStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartWithNothingStored();
    void rememberedSignInWithoutTheView();
    void schoolResolution_data();
    void schoolResolution();
    void wrongPasswordKeepsSignedOut();
    void administratorImpersonation();
    void liveRecordIsRestoredByBootstrapOnly();
    void failedImpersonationChangesNothing();
    void renewalAnsweredAfterTheGrantEndedIsDropped_data();
    void renewalAnsweredAfterTheGrantEndedIsDropped();
    void lostSessionRecovers_data();
    void lostSessionRecovers();
    void codeSignInThroughTheApprovalPage();
    void expiredCodeAsksAgain();
    void deviceLabel_data();
    void deviceLabel();
    void passwordViewFillsRemembered_data();
    void passwordViewFillsRemembered();
    void passwordViewShowsTheServersWords();
    void submitNeedsAnAddressAndAPassword_data();
    void submitNeedsAnAddressAndAPassword();
    void showingAgainForgetsWhatWasTyped();
    void rememberMeStoresOrForgets_data();
    void rememberMeStoresOrForgets();
    void passwordReset_data();
    void passwordReset();
    void pickerSearchesOncePerPause();
    void pickerRefusesOtherAccounts();
    void pickerErrorTexts_data();
    void pickerErrorTexts();

private:
    void makeStore();

    // Members are destroyed in reverse order, so the store goes first and the folder with its
    // files last. Keep each part declared after the ones it is built from, because they hold on to
    // each other by pointer or reference.
    QTemporaryDir m_home;
    DevServerProcess m_server;
    QNetworkAccessManager m_network;
    TestHttp m_http;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<shell::NativeCommands> m_commands;
    std::unique_ptr<shell::NativeDesktopBridge> m_bridge;
    std::unique_ptr<ImpersonationStore> m_impersonation;
    std::unique_ptr<BackendClient> m_backend;
    std::unique_ptr<TablesClient> m_tables;
    std::unique_ptr<WebApiClient> m_webApiClient;
    std::unique_ptr<WebApiOperations> m_webApi;
    std::unique_ptr<SessionStore> m_store;
};

// QtTest runs none of the cases when a check fails in here, so a missing bus or server shows up
// once instead of in every case.
void TestSessionStore::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus (run under dbus-run-session)");
    QVERIFY(startTestKeyring(m_home.path()));
    // The long token lifetime keeps access tokens from running out during a case;
    // lostSessionRecovers() hands the client an expired one instead of waiting.
    QVERIFY(m_server.start(QStringLiteral("demo"), {QStringLiteral("--access-token-ttl"), QStringLiteral("3600")}));
    m_commands = std::make_unique<shell::NativeCommands>(m_home.path());
}

void TestSessionStore::makeStore()
{
    // Nothing may still wait on the parts about to be replaced.
    if (m_store)
        QTRY_VERIFY(!m_store->adminCheckPending());
    // Taken down from the top, users before the parts they use. Assigning the new parts straight
    // over the old ones would destroy the storage, for example, while the old bridge was still
    // built on it.
    m_store.reset();
    m_webApi.reset();
    m_webApiClient.reset();
    m_tables.reset();
    m_backend.reset();
    m_impersonation.reset();
    m_bridge.reset();
    // The same path each time, so values stored before a rebuild are found again after it. The
    // session file below works the same way.
    m_storage = std::make_unique<LocalStorage>(m_home.filePath(QStringLiteral("local-storage.json")));
    shell::NativeDesktopBridge::Parts parts;
    parts.commands = m_commands.get();
    parts.network = &m_network;
    m_bridge = std::make_unique<shell::NativeDesktopBridge>(*m_storage, parts);
    m_impersonation = std::make_unique<ImpersonationStore>(*m_bridge);
    // Awaited here so that a record saved by an earlier store is loaded before the backend and the
    // session store are built on top of it.
    awaitTask(m_impersonation->load());
    AppSettings settings;
    settings.backendUrl = m_server.backendUrl();
    settings.backendAnonKey = QString::fromLatin1(m_server.anonKey());
    settings.webApiUrl = m_server.webUrl();
    m_backend = std::make_unique<BackendClient>(
        settings, m_network, *m_bridge, *m_impersonation,
        BackendClient::Options{m_home.filePath(QStringLiteral("data/session.json")), 30000});
    m_tables = std::make_unique<TablesClient>(*m_backend);
    m_webApiClient = std::make_unique<WebApiClient>(*m_backend);
    m_webApi = std::make_unique<WebApiOperations>(*m_backend, *m_webApiClient);
    m_store = std::make_unique<SessionStore>(SessionStore::Parts{
        m_backend.get(), m_tables.get(), m_webApi.get(), m_impersonation.get(), m_bridge.get(), m_storage.get()});
}

// QtTest calls this before each case and again for each data row, so no two rows share a store.
void TestSessionStore::init()
{
    makeStore();
}

void TestSessionStore::cleanup()
{
    // "loading" counts as not signed out as well, so a case that never called bootstrap() still
    // goes through signOut().
    if (m_store && m_store->status() != QLatin1String("signed_out"))
        awaitTask(m_store->signOut());
    m_storage->remove(SessionStore::kLastEmailKey);
    // Both accounts are cleared whether or not the case saved a password for them, so deleting one
    // that does not exist has to be harmless here.
    for (const QString& account : {kOwnerEmail, kAdminEmail})
        awaitTask(m_commands->credentialDelete(account));
    // A check of the administrator role may still be on its way after the sign-out; it has to end
    // before the parts it uses are replaced.
    QTRY_VERIFY(!m_store->adminCheckPending());
}

void TestSessionStore::firstStartWithNothingStored()
{
    // The status stays "loading" until bootstrap() has looked for something to restore;
    // "signed_out" is its answer, not the starting value.
    QCOMPARE(m_store->status(), QStringLiteral("loading"));
    awaitTask(m_store->bootstrap());
    QCOMPARE(m_store->status(), QStringLiteral("signed_out"));
    QCOMPARE(m_store->actingUserId(), QString());
}

void TestSessionStore::rememberedSignInWithoutTheView()
{
    // The address comes from local storage and the password from the keyring. bootstrap() has to
    // join the two and sign in by itself, as no view exists in this case.
    m_storage->setValue(SessionStore::kLastEmailKey, kOwnerEmail);
    awaitTask(m_commands->credentialSave(kOwnerEmail, DevServerProcess::kDemoPassword));
    awaitTask(m_store->bootstrap());
    QCOMPARE(m_store->status(), QStringLiteral("ready"));
    QCOMPARE(m_store->schoolId(), kSchool);
    QCOMPARE(m_store->schoolName(), QStringLiteral("Academia Deportiva Las Encinas"));
    QVERIFY(m_store->isSchoolOwner());
    QVERIFY(!m_store->isAdmin());
}

void TestSessionStore::schoolResolution_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("school");
    QTest::addColumn<bool>("owner");
    QTest::newRow("own school") << kOwnerEmail << "ready" << kSchool << true;
    // The collaborator of two schools gets the one whose id sorts first.
    QTest::newRow("collaborator of two") << "entrenadora@lasencinas.es"
                                         << "ready" << kSchool << false;
    // A revoked collaboration counts as none: the sign-in itself succeeds, but the status is
    // "no_school" and the school id is empty.
    QTest::newRow("revoked collaboration only") << "familia.ruiz@correo.es"
                                                << "no_school"
                                                << "" << false;
}

void TestSessionStore::schoolResolution()
{
    QFETCH(QString, email);
    QFETCH(QString, status);
    QFETCH(QString, school);
    QFETCH(bool, owner);
    // The spaces around the address must not matter. signIn() gives std::nullopt on success and
    // the text to show on failure, so this comparison also prints the reason when it fails.
    QCOMPARE(
        awaitTask(m_store->signIn(QStringLiteral("  ") + email + QStringLiteral(" "), DevServerProcess::kDemoPassword)),
        std::nullopt);
    QCOMPARE(m_store->status(), status);
    QCOMPARE(m_store->schoolId(), school);
    QCOMPARE(m_store->isSchoolOwner(), owner);
}

void TestSessionStore::wrongPasswordKeepsSignedOut()
{
    awaitTask(m_store->bootstrap());
    // The server's own words are passed on unchanged, and the failed attempt must leave the status
    // that bootstrap() had settled on.
    QCOMPARE(awaitTask(m_store->signIn(kOwnerEmail, QStringLiteral("mala"))),
             std::optional<QString>(QStringLiteral("Invalid login credentials")));
    QCOMPARE(m_store->status(), QStringLiteral("signed_out"));
}

void TestSessionStore::administratorImpersonation()
{
    QCOMPARE(awaitTask(m_store->signIn(kAdminEmail, DevServerProcess::kDemoPassword)), std::nullopt);
    QCOMPARE(m_store->status(), QStringLiteral("no_school"));
    // The role is looked up separately and may be known only after signIn() has finished, so it is
    // polled, while the status above can be compared at once.
    QTRY_VERIFY(m_store->isAdmin());

    QCOMPARE(awaitTask(m_store->impersonate(kSchool, QStringLiteral("Las Encinas"))), std::nullopt);
    QCOMPARE(m_store->status(), QStringLiteral("ready"));
    QVERIFY(m_store->isImpersonating());
    QCOMPARE(m_store->actingUserId(), kSchool);
    QVERIFY(m_store->isSchoolOwner());
    QVERIFY(m_store->renewalArmed());
    // Shows that the grant reaches the requests and not just the store's own state: this query
    // finds nine teammates under the grant, and the same query finds none once it has been
    // stopped.
    QCOMPARE(awaitTask(m_tables->listTeammates(kSchool)).size(), 9);

    // Takes effect before it returns, so status and renewal are compared right after it without
    // waiting.
    m_store->stopImpersonating();
    QCOMPARE(m_store->status(), QStringLiteral("no_school"));
    QVERIFY(!m_store->isImpersonating());
    QVERIFY(!m_store->renewalArmed());
    QCOMPARE(awaitTask(m_tables->listTeammates(kSchool)).size(), 0);
}

void TestSessionStore::liveRecordIsRestoredByBootstrapOnly()
{
    QCOMPARE(awaitTask(m_store->signIn(kAdminEmail, DevServerProcess::kDemoPassword)), std::nullopt);
    QTRY_VERIFY(m_store->isAdmin());
    QCOMPARE(awaitTask(m_store->impersonate(kSchool, QStringLiteral("Las Encinas"))), std::nullopt);

    // A new start of the interface: the stored session and the live grant are found again.
    makeStore();
    awaitTask(m_store->bootstrap());
    QCOMPARE(m_store->status(), QStringLiteral("ready"));
    // After bootstrap() the role is already known when the grant is restored, so there is no
    // polling here as there is after signIn().
    QVERIFY(m_store->isAdmin());
    QVERIFY(m_store->isImpersonating());
    QCOMPARE(m_store->schoolName(), QStringLiteral("Las Encinas"));
    QVERIFY(m_store->renewalArmed());

    // Signing in again does not bring the grant back.
    makeStore();
    // The earlier record was never stopped, so this sign-in runs over the same stored files as the
    // bootstrap above. Only the way in differs, and it alone decides whether the grant returns.
    QCOMPARE(awaitTask(m_store->signIn(kAdminEmail, DevServerProcess::kDemoPassword)), std::nullopt);
    QCOMPARE(m_store->status(), QStringLiteral("no_school"));
    QVERIFY(!m_store->isImpersonating());
}

void TestSessionStore::failedImpersonationChangesNothing()
{
    QCOMPARE(awaitTask(m_store->signIn(kOwnerEmail, DevServerProcess::kDemoPassword)), std::nullopt);
    QSignalSpy changes(m_store.get(), &SessionStore::changed);
    // An owner may not impersonate. The refusal comes back as a text for the user, and the owner's
    // own school and status stay as they were.
    QCOMPARE(
        awaitTask(m_store->impersonate(QStringLiteral("0a1b2c3d-0000-4000-8000-000000000004"), QStringLiteral("Dojo"))),
        std::optional<QString>(QStringLiteral("No se pudo suplantar esa escuela.")));
    QCOMPARE(m_store->status(), QStringLiteral("ready"));
    QCOMPARE(m_store->schoolId(), kSchool);
    QVERIFY(!m_store->isImpersonating());
}

void TestSessionStore::renewalAnsweredAfterTheGrantEndedIsDropped_data()
{
    // Names what happens to the grant while the answer to its renewal is being held back.
    QTest::addColumn<QString>("then");
    QTest::newRow("stopped") << "stop";
    QTest::newRow("switched") << "switch";
    QTest::newRow("signed out") << "signOut";
}

// A renewal of the impersonation already out when the grant is stopped, switched or the user signs
// out answers later: it neither brings the old grant back nor changes the status.
void TestSessionStore::renewalAnsweredAfterTheGrantEndedIsDropped()
{
    QFETCH(QString, then);
    QCOMPARE(awaitTask(m_store->signIn(kAdminEmail, DevServerProcess::kDemoPassword)), std::nullopt);
    QTRY_VERIFY(m_store->isAdmin());
    QCOMPARE(awaitTask(m_store->impersonate(kSchool, QStringLiteral("Las Encinas"))), std::nullopt);
    // A grant issued 26 minutes ago: the next start renews it at once, and that renewal is held.
    const ImpersonationRecord live = *m_impersonation->current();
    // 26 * 60 * 1000 is 1,560,000 ms taken off the present time. Just the time of issue changes;
    // the token and the school stay those of the live grant, so the renewal is sent with a real
    // token.
    m_impersonation->save(
        {live.token, QDateTime::currentMSecsSinceEpoch() - 26 * 60 * 1000, live.schoolId, live.schoolName});
    // hold() gives the number of requests held back: 0 as the path is set, 1 once the renewal has
    // arrived, and 0 again after the release.
    QCOMPARE(m_server.hold(m_http, {{QStringLiteral("path"), QStringLiteral("/api/mobile/impersonation")}}), 0);
    makeStore();
    awaitTask(m_store->bootstrap());
    QTRY_VERIFY(m_store->isImpersonating());
    // An empty object changes nothing and asks for the count. Going on before it reaches 1 would
    // end the grant with no renewal out, and the case would prove nothing.
    QTRY_COMPARE(m_server.hold(m_http, {}), 1);

    QString status;
    if (then == QLatin1String("stop")) {
        m_store->stopImpersonating();
        status = QStringLiteral("no_school");
    } else if (then == QLatin1String("switch")) {
        // Completes while the old renewal is still held, so the new grant is in place before the
        // late answer for the first school arrives.
        QCOMPARE(awaitTask(m_store->impersonate(kOtherSchool, QStringLiteral("Dojo Sakura"))), std::nullopt);
        status = QStringLiteral("ready");
    } else {
        awaitTask(m_store->signOut());
        status = QStringLiteral("signed_out");
    }
    const std::optional<ImpersonationRecord> before = m_impersonation->current();
    // Created after the action, so that the changes caused by stopping, switching or signing out
    // are not counted; whatever it records comes from the late answer.
    QSignalSpy changes(m_store.get(), &SessionStore::changed);
    QCOMPARE(m_server.hold(m_http, {{QStringLiteral("release"), true}}), 0);
    // The released answer has to be dealt with first. Comparing earlier would pass simply because
    // nothing had arrived yet.
    QTRY_VERIFY(m_store->renewalsIdle());
    QCOMPARE(m_store->status(), status);
    QVERIFY(changes.isEmpty());
    const std::optional<ImpersonationRecord> after = m_impersonation->current();
    QCOMPARE(after.has_value(), before.has_value());
    // Only the switch may leave a record. After a stop or a sign-out, a record of the first school
    // that came back would fail these comparisons too.
    if (after) {
        QCOMPARE(after->schoolId, kOtherSchool);
        QCOMPARE(after->token, before->token);
    }
}

void TestSessionStore::lostSessionRecovers_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<QString>("status");
    QTest::newRow("with remembered credentials") << true << "ready";
    QTest::newRow("without") << false << "signed_out";
}

void TestSessionStore::lostSessionRecovers()
{
    QFETCH(bool, remembered);
    QFETCH(QString, status);
    if (remembered) {
        m_storage->setValue(SessionStore::kLastEmailKey, kOwnerEmail);
        awaitTask(m_commands->credentialSave(kOwnerEmail, DevServerProcess::kDemoPassword));
    }
    awaitTask(m_store->bootstrap());
    // In the remembered row bootstrap() has signed in already; in the other row it could not.
    // Signing in here brings both to the same starting point.
    QCOMPARE(awaitTask(m_store->signIn(kOwnerEmail, DevServerProcess::kDemoPassword)), std::nullopt);
    QCOMPARE(m_store->status(), QStringLiteral("ready"));
    // Another device ends every session of the user; the next refresh finds the token dead.
    const QByteArray token = m_backend->cachedSession()->accessToken.toUtf8();
    // Sent past the client on purpose: the server forgets the sessions while the client goes on
    // holding tokens it believes in.
    QCOMPARE(m_http
                 .send("POST", QUrl(m_server.backendUrl().toString() + QStringLiteral("/auth/v1/logout?scope=global")),
                       {{"apikey", m_server.anonKey()}, {"Authorization", "Bearer " + token}})
                 .status,
             204);
    QSignalSpy changes(m_store.get(), &SessionStore::changed);
    // An expired access token makes the client refresh with the dead refresh token.
    try {
        // The refresh is expected to be refused, and the refusal may surface here as a
        // BackendError. It is swallowed because the case judges what the store does about the lost
        // session, not how this call ends.
        awaitTask(m_backend->setSession(QStringLiteral("x.eyJleHAiOjF9.x"), m_backend->cachedSession()->refreshToken));
    } catch (const BackendError&) {
    }
    // With a remembered address and password the store ends up signed in; without them it has
    // nothing to try and must say so.
    QTRY_COMPARE(m_store->status(), status);
}

void TestSessionStore::codeSignInThroughTheApprovalPage()
{
    awaitTask(m_store->bootstrap());
    CodeSignIn view(*m_webApi, *m_store, CodeSignIn::deviceLabelFor(QStringLiteral("linux")));
    view.setPollInterval(20);
    // Until begin() has brought a code, the square shows a waiting text and the button stays
    // disabled.
    QCOMPARE(view.squareText(), QStringLiteral("Pidiendo código…"));
    QVERIFY(!view.buttonEnabled());
    QSignalSpy polls(&view, &CodeSignIn::polled);
    view.begin();
    QTRY_VERIFY(view.hasPairing());
    QVERIFY(view.showsQr());
    QCOMPARE(view.belowText(), view.code());
    QCOMPARE(view.buttonText(), QStringLiteral("Conectar en el navegador"));
    QVERIFY(view.buttonEnabled());
    // At least one poll goes out before the approval, so a poll answered with "not yet" must not
    // end the pairing.
    QVERIFY(polls.wait());

    // The body a browser would post from the approval page. Each value is percent-encoded because
    // characters such as "@", "&" or "+" would otherwise be read as part of the form's syntax.
    const QByteArray form = "code=" + QUrl::toPercentEncoding(view.code())
                            + "&email=" + QUrl::toPercentEncoding(kOwnerEmail)
                            + "&password=" + QUrl::toPercentEncoding(DevServerProcess::kDemoPassword);
    // Resolving an absolute path keeps the scheme, host and port of the approval address and
    // replaces its path and query.
    QCOMPARE(m_http
                 .send("POST", QUrl(view.approveUrl()).resolved(QUrl(QStringLiteral("/desktop/approve"))),
                       {{"Content-Type", "application/x-www-form-urlencoded"}}, form)
                 .status,
             200);
    // The view is never given the password: the approval is made over a separate request, and the
    // next poll is what signs the store in.
    QTRY_COMPARE(m_store->status(), QStringLiteral("ready"));
    QCOMPARE(m_store->schoolId(), kSchool);
    QTRY_VERIFY(!view.polling());
    QCOMPARE(view.error(), QString());
}

void TestSessionStore::expiredCodeAsksAgain()
{
    awaitTask(m_store->bootstrap());
    CodeSignIn view(*m_webApi, *m_store, QStringLiteral("un ordenador"));
    view.setPollInterval(50);
    view.begin();
    QTRY_VERIFY(view.hasPairing());
    const QString firstCode = view.code();
    QVERIFY(!view.expired());
    // Five minutes, 300,000 ms, pass on the server's clock instead of in the test. The 200 is the
    // HTTP status of that request.
    QCOMPARE(m_server.advanceClock(m_http, 5 * 60 * 1000), 200);
    // The view finds out by polling, so this comes a little after the clock has moved.
    QTRY_VERIFY(view.expired());
    QVERIFY(!view.showsQr());
    QCOMPARE(view.squareText(), QStringLiteral("El código ha caducado"));
    QCOMPARE(view.belowText(), QString());
    QCOMPARE(view.buttonText(), QStringLiteral("Pedir otro código"));
    QVERIFY(!view.polling());

    view.begin();
    // Compared straight after begin(): the expired state is cleared at once, not when the new code
    // arrives.
    QVERIFY(!view.expired());
    QTRY_VERIFY(view.hasPairing());
    QVERIFY(view.code() != firstCode);
    QCOMPARE(view.buttonText(), QStringLiteral("Conectar en el navegador"));

    // Once left, no poll goes out any more.
    view.leave();
    // A poll may be on its way when the view is left. Either polling has stopped already or it
    // stops within the default time of qWaitFor().
    QVERIFY(!view.polling() || QTest::qWaitFor([&] { return !view.polling(); }));
    QCOMPARE(m_store->status(), QStringLiteral("signed_out"));
}

void TestSessionStore::deviceLabel_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("label");
    QTest::newRow("macos") << "macos"
                           << "un Mac";
    // The platform may be a short name or a whole user agent, so "macos" and "Macintosh" both have
    // to be recognised, whatever the case of their letters.
    QTest::newRow("user agent") << "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)"
                                << "un Mac";
    QTest::newRow("linux") << "linux"
                           << "un ordenador";
}

void TestSessionStore::deviceLabel()
{
    QFETCH(QString, platform);
    QFETCH(QString, label);
    QCOMPARE(CodeSignIn::deviceLabelFor(platform), label);
}

void TestSessionStore::passwordViewFillsRemembered_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("password");
    QTest::newRow("nothing remembered") << "" << false << "";
    QTest::newRow("address without password") << kOwnerEmail << false << "";
    QTest::newRow("address and password") << kOwnerEmail << true << DevServerProcess::kDemoPassword;
}

void TestSessionStore::passwordViewFillsRemembered()
{
    QFETCH(QString, remembered);
    QFETCH(bool, stored);
    QFETCH(QString, password);
    if (!remembered.isEmpty())
        m_storage->setValue(SessionStore::kLastEmailKey, remembered);
    if (stored)
        awaitTask(m_commands->credentialSave(remembered, password));
    PasswordSignIn view({m_store.get(), m_backend.get(), m_bridge.get(), m_storage.get()});
    view.show();
    // The address is there as soon as show() returns, while the password is fetched from the
    // keyring and can be compared only once the view is idle.
    QCOMPARE(view.email(), remembered);
    QTRY_VERIFY(view.idle());
    QCOMPARE(view.password(), password);
    // A remembered address alone is not enough to submit: the button needs the password too, which
    // only the last row has stored.
    QCOMPARE(view.canSubmit(), stored);
    QCOMPARE(view.submitText(), QStringLiteral("Entrar"));
}

void TestSessionStore::passwordViewShowsTheServersWords()
{
    awaitTask(m_store->bootstrap());
    PasswordSignIn view({m_store.get(), m_backend.get(), m_bridge.get(), m_storage.get()});
    view.show();
    view.setEmail(kOwnerEmail);
    view.setPassword(QStringLiteral("mala"));
    view.submit();
    // submit() marks the view busy before it returns, so the button is blocked before the event
    // loop runs again and a second press cannot slip in.
    QVERIFY(view.busy());
    QCOMPARE(view.submitText(), QStringLiteral("Entrando…"));
    QVERIFY(!view.canSubmit());
    QTRY_VERIFY(!view.busy());
    QCOMPARE(view.error(), QStringLiteral("Invalid login credentials"));
    // A refused sign-in keeps both fields, so the user can correct the password instead of typing
    // everything again.
    QCOMPARE(view.email(), kOwnerEmail);
    QCOMPARE(view.password(), QStringLiteral("mala"));
    QCOMPARE(m_store->status(), QStringLiteral("signed_out"));
}

void TestSessionStore::submitNeedsAnAddressAndAPassword_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::newRow("no address") << ""
                                << "tolvin-demo";
    // Spaces alone count as no address, the same as an empty field.
    QTest::newRow("blank address") << "   "
                                   << "tolvin-demo";
    QTest::newRow("no password") << kOwnerEmail << "";
}

// Enter in a field submits as the button does: never with a field the button needs left empty.
void TestSessionStore::submitNeedsAnAddressAndAPassword()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    awaitTask(m_store->bootstrap());
    PasswordSignIn view({m_store.get(), m_backend.get(), m_bridge.get(), m_storage.get()});
    view.show();
    view.setEmail(email);
    view.setPassword(password);
    QVERIFY(!view.canSubmit());
    // Called although the button is disabled, as Enter in a field would do, so submit() needs the
    // same check itself.
    view.submit();
    // Compared at once: a request that had started would show as busy here. No error text appears
    // either, since nothing was attempted.
    QVERIFY(!view.busy());
    QVERIFY(view.idle());
    QCOMPARE(view.error(), QString());
    QCOMPARE(m_store->status(), QStringLiteral("signed_out"));
}

// The view is shown again after a sign-out: the password typed before, its eye and the old error
// are gone; only the store may fill the password again.
void TestSessionStore::showingAgainForgetsWhatWasTyped()
{
    awaitTask(m_store->bootstrap());
    PasswordSignIn view({m_store.get(), m_backend.get(), m_bridge.get(), m_storage.get()});
    view.show();
    view.setEmail(kOwnerEmail);
    view.setPassword(QStringLiteral("mala"));
    view.setProperty("passwordVisible", true);
    view.submit();
    QTRY_VERIFY(view.idle());
    QCOMPARE(view.error(), QStringLiteral("Invalid login credentials"));
    view.hide();

    view.show();
    // Showing the view looks in the keyring again. Nothing is stored in this case, so an empty
    // password afterwards means that the typed one is gone.
    QTRY_VERIFY(view.idle());
    QCOMPARE(view.password(), QString());
    QCOMPARE(view.property("passwordVisible").toBool(), false);
    QCOMPARE(view.error(), QString());
}

void TestSessionStore::rememberMeStoresOrForgets_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestSessionStore::rememberMeStoresOrForgets()
{
    QFETCH(bool, remember);
    // Something remembered from before, which "off" must remove.
    m_storage->setValue(SessionStore::kLastEmailKey, kOwnerEmail);
    // A wrong password on purpose: the silent sign-in by bootstrap() fails with it, which leaves
    // the store signed out while the old address and password remain stored.
    awaitTask(m_commands->credentialSave(kOwnerEmail, QStringLiteral("old")));
    awaitTask(m_store->bootstrap());
    QCOMPARE(m_store->status(), QStringLiteral("signed_out"));

    PasswordSignIn view({m_store.get(), m_backend.get(), m_bridge.get(), m_storage.get()});
    view.show();
    QTRY_VERIFY(view.idle());
    // The spaces must be gone before anything is stored, because the address is the key for the
    // password. The comparisons below look it up without them.
    view.setEmail(QStringLiteral(" ") + kOwnerEmail + QStringLiteral(" "));
    view.setPassword(DevServerProcess::kDemoPassword);
    view.setProperty("remember", remember);
    view.submit();
    // Idle is awaited because storing or forgetting goes on after the sign-in; looking into the
    // keyring earlier could still find "old".
    QTRY_VERIFY(view.idle());
    QVERIFY(!view.busy());
    QCOMPARE(view.error(), QString());
    QCOMPARE(m_store->status(), QStringLiteral("ready"));
    QCOMPARE(m_storage->contains(SessionStore::kLastEmailKey), remember);
    QCOMPARE(m_storage->value(SessionStore::kLastEmailKey), remember ? kOwnerEmail : QString());
    // With "on" the old password is replaced by the one that worked; with "off" the entry itself
    // is gone, not just left unused.
    QCOMPARE(awaitTask(m_commands->credentialGet(kOwnerEmail)),
             remember ? std::optional<QString>(DevServerProcess::kDemoPassword) : std::nullopt);
}

void TestSessionStore::passwordReset_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("notice");
    // Two spaces count as empty: the view answers by itself, and no mail may go out.
    QTest::newRow("empty address") << "  " << false << "Escribe tu email primero";
    QTest::newRow("known address") << kOwnerEmail << true
                                   << "Te hemos enviado un enlace para restablecerla — revisa tu correo.";
}

void TestSessionStore::passwordReset()
{
    QFETCH(QString, email);
    QFETCH(bool, ok);
    QFETCH(QString, notice);
    // Counts the mails in the development server's outbox, which is read with the service key
    // instead of a user's session.
    const auto mails = [this] {
        return m_http
            .send("GET", QUrl(m_server.backendUrl().toString() + QStringLiteral("/auth/v1/outbox")),
                  {{"apikey", m_server.serviceKey()}, {"Authorization", "Bearer " + m_server.serviceKey()}})
            .json()
            .array()
            .size();
    };
    // The outbox belongs to the shared server, so the case compares the difference and does not
    // rely on starting from zero.
    const auto before = mails();
    PasswordSignIn view({m_store.get(), m_backend.get(), m_bridge.get(), m_storage.get()});
    view.setEmail(email);
    view.sendReset();
    QTRY_VERIFY(view.idle());
    QVERIFY(!view.resetSending());
    QCOMPARE(view.resetNotice(), notice);
    QCOMPARE(view.resetOk(), ok);
    QCOMPARE(mails() - before, ok ? 1 : 0);
    // Typing in the address clears the notice.
    view.setEmail(QStringLiteral("otra@correo.es"));
    QCOMPARE(view.resetNotice(), QString());
}

void TestSessionStore::pickerSearchesOncePerPause()
{
    QCOMPARE(awaitTask(m_store->signIn(kAdminEmail, DevServerProcess::kDemoPassword)), std::nullopt);
    ImpersonationPicker picker(*m_backend, *m_webApi, *m_store);
    QSignalSpy sent(&picker, &ImpersonationPicker::searchSent);
    picker.open();
    QCOMPARE(picker.listText(), QStringLiteral("Buscando…"));
    QVERIFY(sent.wait());
    QTRY_VERIFY(!picker.searching());
    // Opening searches with an empty text and lists schools straight away. takeFirst() also
    // removes the signal from the spy, so the later count of 1 covers just the next search.
    QCOMPARE(sent.takeFirst().value(0).toString(), QString());
    QVERIFY(!picker.results().isEmpty());
    QCOMPARE(picker.listText(), QString());

    // Two changes within the pause: one search, for the later text; earlier rows stay meanwhile.
    const int listed = int(picker.results().size());
    picker.setQuery(QStringLiteral("Enc"));
    picker.setQuery(QStringLiteral(" Encinas "));
    QCOMPARE(picker.results().size(), listed);
    QVERIFY(sent.wait());
    QTRY_VERIFY(!picker.searching());
    QCOMPARE(sent.size(), 1);
    // The text is trimmed before it is sent: " Encinas " goes out as "Encinas", and "Enc" is never
    // searched for.
    QCOMPARE(sent.takeFirst().value(0).toString(), QStringLiteral("Encinas"));
    QCOMPARE(picker.results().size(), 1);
    const QVariantMap row = picker.results().constFirst().toMap();
    QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("Academia Deportiva Las Encinas"));
    QVERIFY(row.value(QStringLiteral("detail")).toString().startsWith(kOwnerEmail + QStringLiteral(" · ")));
    QVERIFY(row.value(QStringLiteral("detail")).toString().endsWith(QStringLiteral(" alumnos")));

    picker.setQuery(QStringLiteral("zzz-ninguna"));
    QVERIFY(sent.wait());
    QTRY_VERIFY(!picker.searching());
    QCOMPARE(picker.listText(), QStringLiteral("Sin resultados para «zzz-ninguna»"));

    // Choosing acts as that school.
    picker.setQuery(QStringLiteral("Encinas"));
    QVERIFY(sent.wait());
    QTRY_VERIFY(!picker.searching());
    QSignalSpy chosen(&picker, &ImpersonationPicker::chosen);
    picker.choose(row.value(QStringLiteral("id")).toString());
    // Set as soon as a row is chosen, before the server has answered, so the list can mark the row
    // while the chosen signal is still to come.
    QCOMPARE(picker.chosenId(), row.value(QStringLiteral("id")).toString());
    QVERIFY(chosen.wait());
    QCOMPARE(m_store->status(), QStringLiteral("ready"));
    QCOMPARE(m_store->schoolId(), kSchool);
    QVERIFY(m_store->isImpersonating());
    QCOMPARE(picker.chooseError(), QString());
    m_store->stopImpersonating();
}

void TestSessionStore::pickerRefusesOtherAccounts()
{
    QCOMPARE(awaitTask(m_store->signIn(kOwnerEmail, DevServerProcess::kDemoPassword)), std::nullopt);
    ImpersonationPicker picker(*m_backend, *m_webApi, *m_store);
    QSignalSpy sent(&picker, &ImpersonationPicker::searchSent);
    picker.open();
    QVERIFY(sent.wait());
    QTRY_VERIFY(!picker.searching());
    QVERIFY(picker.results().isEmpty());
    // The server's refusal must end in the same text as a 403. The host can be left empty because
    // that text does not mention it.
    QCOMPARE(picker.listText(), ImpersonationPicker::searchErrorText(403, {}));
}

void TestSessionStore::pickerErrorTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    const QString support = QStringLiteral(
        "Tu sesión no tiene acceso de soporte ahora mismo. Usa «Cambiar de cuenta» y entra con la cuenta admin.");
    // 401 and 403 share one text, since another account is the way out of both. Other statuses
    // name their number, and 0 stands for no HTTP answer at all.
    QTest::newRow("401") << 401 << support;
    QTest::newRow("403") << 403 << support;
    QTest::newRow("500") << 500 << "La búsqueda ha fallado (HTTP 500). Vuelve a intentarlo.";
    QTest::newRow("no answer") << 0 << "Sin conexión con api.tolvin.es. Comprueba la red y reintenta.";
}

void TestSessionStore::pickerErrorTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    // The host is passed in every row, yet only the row without an answer shows it.
    QCOMPARE(ImpersonationPicker::searchErrorText(status, QStringLiteral("api.tolvin.es")), text);
}

// No graphical application is created, so the sign-in views and the picker have to work as plain
// objects, without a display.
QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
