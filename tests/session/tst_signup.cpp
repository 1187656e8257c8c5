/*
 * Exercises the sign-up from its plain rules up to a school created on a running development
 * server. The rule tests are mostly tables and build a SignupFlow with no parts, since they need
 * no server. The end-to-end tests build a Stack, which starts one client session, and take flows
 * from it; answerQuestions then carries a flow as far as the account step, or past it when signed
 * in. Except for confirmationRequired, they share one server and its database, so accounts and
 * schools made by one test are still there for the next, while each test or data row gets its own
 * local storage.
 */
#include "awaittask.h"
#include "devserverprocess.h"
#include "sessionstore.h"
#include "signupflow.h"
#include "signuprules.h"
#include "testclient.h"
#include "webapioperations.h"
#include "welcomeflag.h"

#include <QAbstractItemModelTester>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;
using namespace tolvin::signup;

// Comes with the demo data and already owns a school, so signing up with it tests the
// registered-address paths.
static const QString kOwnerEmail = QStringLiteral("direccion@lasencinas.es");
// Comes with the demo data without a school. signedInWithoutSchool gives it one, which stays in
// the shared database, so a test running after that on m_server cannot count on the no_school
// status.
static const QString kNoSchoolEmail = QStringLiteral("familia.ruiz@correo.es");
// Strong enough for the password rule, yet not the demo accounts' password. It therefore serves
// both for new accounts and as the wrong password for the owner, where the refusal has to come
// from the server.
static const QString kGoodPassword = QStringLiteral("Raqueta-Triana-24");

// The parts a sign-up works with, against one development server.
struct Stack {
    // Members are built in the order they are declared, whatever this list says: the network
    // manager first, then the client made with it, then the operations and the session that point
    // into the client.
    Stack(const DevServerProcess& server, const QString& home)
        : client(TestClient::make(home + QStringLiteral("/local-storage.json"), network, server.backendUrl(),
                                  server.anonKey(), server.webUrl()))
        , webApi(*client.backend, *client.webApi)
        , session(SessionStore::Parts{client.backend.get(), client.tables.get(), &webApi, client.impersonation.get(),
                                      client.bridge.get(), client.storage.get()})
    {
        // Waits for the session to settle, so that a test can read its status right after building
        // the Stack; signedOutCreatesAccountAndSchool compares it with signed_out at once.
        awaitTask(session.bootstrap());
    }

    // The flow holds plain pointers into this Stack and must be destroyed before it. Tests get
    // this by declaring the flow after the Stack. signedIn is passed on as given, not read from
    // the session, so the caller must sign in first when passing true.
    std::unique_ptr<SignupFlow> flow(bool signedIn)
    {
        return std::make_unique<SignupFlow>(SignupFlow::Parts{&session, client.backend.get(), client.tables.get(),
                                                              &webApi, client.bridge.get(), client.storage.get(),
                                                              QUrl(QStringLiteral("https://tolvin.test/"))},
                                            signedIn);
    }

    // Keep these four in this order: each is used to build the ones below it, and destruction runs
    // backwards, so the session goes first and the network manager last.
    QNetworkAccessManager network;
    TestClient client;
    WebApiOperations webApi;
    SessionStore session;
};

// The sign-up's rules as tables, and the whole flow against a real development server: both ways
// in, the account step's paths, the collection, creation with the web API gone and back, and the
// first question.
class TestSignup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void currentStep_data();
    void currentStep();
    void weakPasswords_data();
    void weakPasswords();
    void signUpErrors_data();
    void signUpErrors();
    void sportsAndLabels();
    void backForgetsTheStepAnswers();
    void progressBars();
    void modelsHoldTogether();
    void signedInWithoutSchool();
    void signedOutCreatesAccountAndSchool();
    void registeredAddress_data();
    void registeredAddress();
    void confirmationRequired();
    // Stops the server the other tests share. Qt Test runs slots in the order they are declared,
    // so being last means that a failure between the stop and the restart leaves no other test
    // without a server.
    void webApiGoneAtCreation();

private:
    // Answers every question up to (not including) the account step.
    static void answerQuestions(SignupFlow& flow, const QString& school);

    // Declared before m_server, so it is destroyed after it: the directory holding the database
    // outlives the process object.
    QTemporaryDir m_home;
    DevServerProcess m_server;
    int m_homes = 0;
    QString nextHome();
};

QString TestSignup::nextHome()
{
    // The counter goes up before use, so the directories are named 1, 2, 3 and so on.
    // registeredAddress takes two, one for each data row, and no row reads the local storage that
    // another one wrote.
    const QString path = m_home.filePath(QString::number(++m_homes));
    QDir().mkpath(path);
    return path;
}

void TestSignup::initTestCase()
{
    // The database is a file under m_home, which lasts as long as the test object, and
    // webApiGoneAtCreation stops and restarts this server in the middle of a sign-up. If the start
    // fails here, Qt Test runs none of the test functions.
    QVERIFY(
        m_server.start(QStringLiteral("demo"), {QStringLiteral("--db"), m_home.filePath(QStringLiteral("db.sqlite"))}));
}

// The expected step is the first one still unanswered, in the order students, sport, city, club,
// access. Later answers do not make up for an earlier gap: golf and Sevilla without a size still
// give students.
void TestSignup::currentStep_data()
{
    QTest::addColumn<QString>("students");
    QTest::addColumn<QStringList>("sports");
    QTest::addColumn<QString>("town");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("hasAccount");
    QTest::addColumn<QString>("step");
    const QStringList golf{QStringLiteral("golf")};
    QTest::newRow("nothing") << "" << QStringList() << ""
                             << ""
                             << "" << false << "students";
    QTest::newRow("a sport without a size") << "" << golf << "Sevilla"
                                            << ""
                                            << "" << false << "students";
    QTest::newRow("size only") << "small" << QStringList() << ""
                               << ""
                               << "" << true << "sport";
    QTest::newRow("no town") << "none" << golf << ""
                             << "Club"
                             << "600000000" << false << "city";
    // The club step needs both of its fields; this row and the next leave out one each.
    QTest::newRow("name without phone") << "small" << golf << "Sevilla"
                                        << "Club"
                                        << "" << false << "club";
    QTest::newRow("phone without name") << "small" << golf << "Sevilla"
                                        << ""
                                        << "600000000" << false << "club";
    // This row and the next differ only in hasAccount: without an account the access step remains,
    // with one the result is empty, meaning that no question is left.
    QTest::newRow("all, signed out") << "small" << golf << "Sevilla"
                                     << "Club"
                                     << "600000000" << false << "access";
    QTest::newRow("all, signed in") << "small" << golf << "Sevilla"
                                    << "Club"
                                    << "600000000" << true << "";
}

void TestSignup::currentStep()
{
    QFETCH(QString, students);
    QFETCH(QStringList, sports);
    QFETCH(QString, town);
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(bool, hasAccount);
    QFETCH(QString, step);
    // The student count is left unset in every row, and the later steps are still reached, so the
    // step depends on the size's name and not on the number.
    const SignupAnswers answers{students, std::nullopt, sports, town, name, phone};
    // The namespace is needed: inside this class a bare currentStep would find the test slot of
    // the same name.
    QCOMPARE(signup::currentStep(answers, hasAccount), step);
}

void TestSignup::weakPasswords_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("weak");
    QTest::newRow("empty") << "" << true;
    // Varied but one character short. The "eight varied" row adds a W to this same password and
    // passes, which puts the minimum at eight.
    QTest::newRow("seven characters") << "Ab3$xyz" << true;
    QTest::newRow("eight identical") << "aaaaaaaa" << true;
    QTest::newRow("eight identical digits") << "77777777" << true;
    QTest::newRow("common one") << "password" << true;
    QTest::newRow("common one, upper case") << "PASSWORD" << true;
    QTest::newRow("common one extended") << "12345678" << true;
    // A common password counts when the typed one starts with it, whatever the case: Qwerty2024 is
    // weak, while mi-qwerty-club, with the same word in the middle, is not.
    QTest::newRow("common one with a year") << "Qwerty2024" << true;
    QTest::newRow("common in the middle is fine") << "mi-qwerty-club" << false;
    QTest::newRow("eight varied") << "Ab3$xyzW" << false;
    // One differing character is enough to escape the rule against identical characters.
    QTest::newRow("almost all the same") << "aaaaaaab" << false;
}

void TestSignup::weakPasswords()
{
    QFETCH(QString, password);
    QFETCH(bool, weak);
    QCOMPARE(isWeakPassword(password), weak);

    // The account button follows the same rule, also with the terms ticked and an address.
    SignupFlow flow({}, false);
    // With the address and the terms in place, the password alone decides whether the button is
    // enabled.
    flow.setEmail(QStringLiteral("a@b.es"));
    flow.setTermsAccepted(true);
    flow.setPassword(password);
    QCOMPARE(flow.canCreateAccount(), !weak);
    // The hint turns amber only once something is typed.
    QCOMPARE(flow.passwordWeak(), weak && !password.isEmpty());
}

// The last column is the numeric value of the classification: 0 for a weak password, 1 for an
// address already registered, 2 for anything else. Reordering that enum would break these rows.
void TestSignup::signUpErrors_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("failure");
    // The list of reasons is empty on purpose: with no code and a message that says nothing, the
    // presence of weak_password in the body has to be enough.
    const QJsonObject reasons{
        {QStringLiteral("weak_password"), QJsonObject{{QStringLiteral("reasons"), QJsonArray()}}}};
    QTest::newRow("weak by code") << "weak_password"
                                  << "Password is too short" << QJsonObject() << 0;
    QTest::newRow("weak by reasons") << ""
                                     << "Nope" << reasons << 0;
    // Code and body are empty in this row and the next, so the message alone has to give the weak
    // password away.
    QTest::newRow("weak by words") << ""
                                   << "Password is known to be WEAK and easy to guess" << QJsonObject() << 0;
    QTest::newRow("pwned") << ""
                           << "Password has been pwned" << QJsonObject() << 0;
    QTest::newRow("already registered") << "user_already_exists"
                                        << "User already registered" << QJsonObject() << 1;
    QTest::newRow("anything else") << "validation_failed"
                                   << "Unable to validate email address" << QJsonObject() << 2;
    QTest::newRow("no answer") << "network"
                               << "Failed to fetch" << QJsonObject() << 2;
}

void TestSignup::signUpErrors()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QJsonObject, body);
    QFETCH(int, failure);
    QCOMPARE(int(classifySignUpError(code, message, body)), failure);
}

void TestSignup::sportsAndLabels()
{
    QCOMPARE(signup::sports().size(), 41);
    QCOMPARE(popularSports().size(), 10);
    // sportLabel returns its argument when it does not know the sport, as the quidditch line
    // shows, so a label equal to the value would reveal a popular sport missing from the full
    // list.
    for (const QString& popular : popularSports())
        QVERIFY2(sportLabel(popular) != popular, qPrintable(popular));
    QCOMPARE(sportLabel(QStringLiteral("tabletennis")), QStringLiteral("Tenis de mesa"));
    QCOMPARE(sportLabel(QStringLiteral("quidditch")), QStringLiteral("quidditch"));
    QCOMPARE(sportsMatching(QString()).size(), 41);
    QStringList found;
    // The filter is trimmed, ignores case and goes by the label: "tenis" appears in neither tennis
    // nor tabletennis, but it does in "Tenis de mesa".
    for (const Choice& sport : sportsMatching(QStringLiteral("  TENIS ")))
        found.append(sport.value);
    QCOMPARE(found, (QStringList{QStringLiteral("tennis"), QStringLiteral("tabletennis")}));
    QVERIFY(sportsMatching(QStringLiteral("zzz")).isEmpty());

    // The town is left null, and the summary skips it without leaving an empty separator. The size
    // is not part of the summary either.
    SignupAnswers answers{QStringLiteral("small"),
                          20,
                          {QStringLiteral("golf"), QStringLiteral("padel")},
                          QString(),
                          QStringLiteral("Club Norte"),
                          QStringLiteral("600 000 000")};
    QCOMPARE(summary(answers), QStringLiteral("Club Norte · Golf, Pádel · 600 000 000"));
    // An unknown rarity falls back to the common one instead of giving an empty label.
    QCOMPARE(rarity(QStringLiteral("mythic")).label, QStringLiteral("Común"));
    QCOMPARE(rarity(QStringLiteral("legendary")).ring, QStringLiteral("#d99a26"));
    // The prefix counts towards the phone's digits: +34 12 3 has five and is refused, one more
    // makes six and is accepted.
    QVERIFY(!clubReady(QStringLiteral("Club"), QStringLiteral("+34 12 3")));
    QVERIFY(clubReady(QStringLiteral("Club"), QStringLiteral("+34 12 3 4")));
    // Names and towns are measured after trimming, so a single letter between spaces is too short
    // even with a valid phone.
    QVERIFY(!clubReady(QStringLiteral(" C "), QStringLiteral("600000000")));
    QVERIFY(!townReady(QStringLiteral(" S ")));
}

void TestSignup::backForgetsTheStepAnswers()
{
    SignupFlow flow({}, false);
    QSignalSpy cancelled(&flow, &SignupFlow::cancelled);
    flow.answerStudents(QStringLiteral("medium"));
    // The flow turns the chosen size into a number of students; medium stands for 65.
    QCOMPARE(flow.answers().numStudents, std::optional<int>(65));
    flow.toggleSport(QStringLiteral("golf"));
    flow.showOtherSports();
    flow.setSportFilter(QStringLiteral("vela"));
    // A chosen sport stays chosen while the search hides it.
    QCOMPARE(flow.sportChoices()->rowCount(), 1);
    flow.toggleSport(QStringLiteral("sailing"));
    flow.answerSports();
    QCOMPARE(flow.answers().sports, (QStringList{QStringLiteral("golf"), QStringLiteral("sailing")}));
    QCOMPARE(flow.step(), QStringLiteral("city"));

    // Going back clears the answer of the step it returns to, here the sports along with their
    // marks and the opened full list, but keeps earlier ones such as the size.
    flow.back();
    QCOMPARE(flow.step(), QStringLiteral("sport"));
    QVERIFY(flow.answers().sports.isEmpty());
    QVERIFY(!flow.sportsChosen());
    QVERIFY(!flow.otherSports());
    for (int row = 0; row < flow.sportChoices()->rowCount(); ++row)
        QVERIFY(!flow.sportChoices()->index(row).data(ChoiceModel::ChosenRole).toBool());
    QCOMPARE(flow.answers().students, QStringLiteral("medium"));

    flow.back();
    QCOMPARE(flow.step(), QStringLiteral("students"));
    QCOMPARE(flow.answers().numStudents, std::nullopt);
    QCOMPARE(cancelled.size(), 0);
    // There is no step before the first, so going back from it emits cancelled, which the two
    // earlier calls did not.
    flow.back();
    QCOMPARE(cancelled.size(), 1);

    // Answers a step does not accept change nothing.
    flow.answerStudents(QStringLiteral("huge"));
    QCOMPARE(flow.step(), QStringLiteral("students"));
    // The flow is still on students, so an answer meant for the city step is dropped even though
    // the town itself would be valid.
    flow.answerCity(QStringLiteral("Sevilla"));
    QCOMPARE(flow.answers().town, QString());
}

void TestSignup::progressBars()
{
    SignupFlow out({}, false);
    QCOMPARE(out.progressSteps().size(), 5);
    QCOMPARE(out.totalSteps(), 5);
    SignupFlow in({}, true);
    // Signed in there is no account step, hence one bar fewer, while totalSteps stays at 5 both
    // ways. Code that draws the bars must not take one for the other.
    QCOMPARE(in.progressSteps().size(), 4);
    QCOMPARE(in.totalSteps(), 5);
    QCOMPARE(in.stepPosition(), 0);
    // Having no students is a real answer and moves on to position 1; positions count from zero.
    in.answerStudents(QStringLiteral("none"));
    QCOMPARE(in.stepPosition(), 1);
    QSignalSpy signIn(&out, &SignupFlow::signInRequested);
    QSignalSpy cancel(&in, &SignupFlow::cancelled);
    // The same call has two outcomes: signed out it asks for the sign-in screen, signed in it
    // cancels the sign-up.
    out.haveAccount();
    in.haveAccount();
    QCOMPARE(signIn.size(), 1);
    QCOMPARE(cancel.size(), 1);
}

void TestSignup::modelsHoldTogether()
{
    SignupFlow flow({}, false);
    // The testers check a model whenever it signals a change, so they have to be attached before
    // the calls below that change the sizes, sports and badges.
    QAbstractItemModelTester sizes(flow.sizes(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester sports(flow.sportChoices(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester badges(flow.badges(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(flow.sizes()->rowCount(), 5);
    QCOMPARE(flow.goals()->rowCount(), 5);
    QCOMPARE(flow.sources()->rowCount(), 4);
    flow.answerStudents(QStringLiteral("xl"));
    flow.toggleSport(QStringLiteral("golf"));
    flow.showOtherSports();
    flow.setSportFilter(QStringLiteral("a"));
    flow.toggleSport(QStringLiteral("golf"));
    // The first badge checks that the initial is upper-cased beyond ASCII. The second starts with
    // an emoji that takes two UTF-16 units, so cutting one QChar would break it, and has no
    // rarity, which gives the common one.
    flow.badges()->setBadges(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("éxito")},
                                                    {QStringLiteral("rarity"), QStringLiteral("epic")}},
                                        QJsonObject{{QStringLiteral("name"), QStringLiteral("🏆 Copa")}}});
    QCOMPARE(flow.badges()->index(0).data(BadgeModel::InitialRole).toString(), QStringLiteral("É"));
    QCOMPARE(flow.badges()->index(0).data(BadgeModel::RarityRole).toString(), QStringLiteral("Épica"));
    QCOMPARE(flow.badges()->index(1).data(BadgeModel::InitialRole).toString(), QStringLiteral("🏆"));
    QCOMPARE(flow.badges()->index(1).data(BadgeModel::RarityRole).toString(), QStringLiteral("Común"));
}

// The order is fixed, because an answer for a step other than the current one is ignored. Signed
// out, the flow ends on the access step; signed in, the last call already starts designing the
// collection. The spaces around the town check trimming, which shows later in the summary.
void TestSignup::answerQuestions(SignupFlow& flow, const QString& school)
{
    flow.answerStudents(QStringLiteral("small"));
    flow.toggleSport(QStringLiteral("golf"));
    flow.answerSports();
    flow.answerCity(QStringLiteral("  Sevilla "));
    flow.answerClub(school, QStringLiteral("+34 955 123 456"));
}

void TestSignup::signedInWithoutSchool()
{
    Stack stack(m_server, nextHome());
    // The session must be signed in before the flow is made with true, as the flow goes on to
    // design and create with this account.
    QCOMPARE(awaitTask(stack.session.signIn(kNoSchoolEmail, DevServerProcess::kDemoPassword)), std::nullopt);
    QCOMPARE(stack.session.status(), QStringLiteral("no_school"));
    std::unique_ptr<SignupFlow> flow = stack.flow(true);
    QCOMPARE(flow->progressSteps().size(), 4);

    answerQuestions(*flow, QStringLiteral("Club Ruiz"));
    // No account step: the collection is designed right after the club.
    QCOMPARE(flow->phase(), QStringLiteral("designing"));
    QTRY_COMPARE(flow->phase(), QStringLiteral("reveal"));
    QVERIFY(flow->hasCollection());
    QCOMPARE(flow->collectionName(), QStringLiteral("Insignias de Club Ruiz"));
    QVERIFY(flow->badges()->rowCount() > 0);
    // Once designed it is not designed again.
    flow->back();
    QCOMPARE(flow->phase(), QStringLiteral("reveal"));

    flow->createSchool();
    // The phase changes within the call itself, while the result arrives later through the event
    // loop, hence a plain comparison here and a retrying one next.
    QCOMPARE(flow->phase(), QStringLiteral("creating"));
    QTRY_COMPARE(flow->phase(), QStringLiteral("goal"));
    QCOMPARE(flow->error(), QString());
    // The school exists, with the designed collection beside it.
    const std::optional<QString> school =
        awaitTask(stack.client.tables->resolveSchoolId(stack.client.backend->cachedSession()->userId()));
    // Looked up directly in the tables, as the session becomes ready only after the first
    // question. The id is kept to check that the session ends up in this very school.
    QVERIFY(school.has_value());

    flow->chooseSource(QStringLiteral("excel")); // no goal yet: nothing happens
    QCOMPARE(flow->phase(), QStringLiteral("goal"));
    flow->chooseGoal(QStringLiteral("payments"));
    flow->chooseSource(QStringLiteral("excel"));
    QCOMPARE(flow->phase(), QStringLiteral("finishing"));
    QTRY_COMPARE(stack.session.status(), QStringLiteral("ready"));
    QCOMPARE(stack.session.schoolId(), *school);
    QCOMPARE(stack.session.schoolName(), QStringLiteral("Club Ruiz"));
    // The goal chosen above, payments, has to show in the first question the session will ask.
    QVERIFY(stack.session.firstAsk().contains(QStringLiteral("cobrar las cuotas")));
    QVERIFY(WelcomeFlag::isSet(*stack.client.storage));
    // The status can turn ready while the flow still has work under way. Waiting for idle keeps
    // the flow and the Stack it points into alive until that work is done.
    QTRY_VERIFY(flow->idle());
}

void TestSignup::signedOutCreatesAccountAndSchool()
{
    Stack stack(m_server, nextHome());
    QCOMPARE(stack.session.status(), QStringLiteral("signed_out"));
    std::unique_ptr<SignupFlow> flow = stack.flow(false);
    answerQuestions(*flow, QStringLiteral("Club Tenis Triana"));
    QCOMPARE(flow->step(), QStringLiteral("access"));
    QCOMPARE(flow->stepPosition(), 4);

    // Mixed case and spaces go in; the session's address further down comes out trimmed and in
    // lower case.
    flow->setEmail(QStringLiteral("  Nueva@Triana.ES "));
    flow->setPassword(kGoodPassword);
    flow->createAccount(); // terms not accepted
    QVERIFY(!flow->busy());
    flow->setTermsAccepted(true);
    flow->createAccount();
    // Busy is set before createAccount returns, and it disables the button, so a second click
    // cannot start another sign-up.
    QVERIFY(flow->busy());
    QVERIFY(!flow->canCreateAccount());
    QTRY_COMPARE(flow->phase(), QStringLiteral("reveal"));
    QVERIFY(!flow->busy());
    // Signing up leaves the session's status alone: the flow stays on screen.
    QCOMPARE(stack.session.status(), QStringLiteral("signed_out"));
    QCOMPARE(stack.client.backend->cachedSession()->email(), QStringLiteral("nueva@triana.es"));
    QCOMPARE(flow->summary(), QStringLiteral("Club Tenis Triana · Golf · Sevilla · +34 955 123 456"));
    // The bridge used here reports the address to open as a signal, so the links can be checked
    // without a browser. Their base is the one given in Stack::flow.
    QSignalSpy opened(stack.client.bridge.get(), &DetachedDesktopBridge::externalOpenRequested);
    flow->openTerms();
    flow->openPrivacy();
    QTRY_COMPARE(opened.size(), 2);
    QCOMPARE(opened.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://tolvin.test/es/terminos-y-condiciones")));
    QCOMPARE(opened.at(1).at(0).toUrl(), QUrl(QStringLiteral("https://tolvin.test/es/politica-privacidad")));

    flow->createSchool();
    QTRY_COMPARE(flow->phase(), QStringLiteral("goal"));
    flow->chooseGoal(QStringLiteral("growth"));
    flow->chooseSource(QStringLiteral("starting"));
    QTRY_COMPARE(stack.session.status(), QStringLiteral("ready"));
    QCOMPARE(stack.session.schoolName(), QStringLiteral("Club Tenis Triana"));
    QVERIFY(!stack.session.firstAsk().isEmpty());
    QTRY_VERIFY(flow->idle());
}

// Both rows use an address that has an account. With its own password the sign-up turns into a
// sign-in; with another it stays signed out and shows an error.
void TestSignup::registeredAddress_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("owner with the right password lands in the school")
        << kOwnerEmail << DevServerProcess::kDemoPassword << "ready"
        << "";
    QTest::newRow("another password")
        << kOwnerEmail << kGoodPassword << "signed_out"
        << "Ya hay una cuenta con ese email. Entra con tu contraseña desde la pantalla de inicio.";
}

void TestSignup::registeredAddress()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, status);
    QFETCH(QString, error);
    Stack stack(m_server, nextHome());
    std::unique_ptr<SignupFlow> flow = stack.flow(false);
    answerQuestions(*flow, QStringLiteral("Otra escuela"));
    // Upper case must still find the existing account, not make a second one.
    flow->setEmail(email.toUpper());
    flow->setPassword(password);
    flow->setTermsAccepted(true);
    flow->createAccount();
    QTRY_VERIFY(!flow->busy());
    // Checked with retries because the session may reach its status after the flow stops being
    // busy.
    QTRY_COMPARE(stack.session.status(), status);
    QCOMPARE(flow->error(), error);
    // Holds for both rows: even when the sign-in works, the flow goes on to no collection, and the
    // school opened is the existing one, not the one typed in the answers.
    QCOMPARE(flow->phase(), QStringLiteral("questions"));
    if (status == QLatin1String("ready"))
        QCOMPARE(stack.session.schoolName(), QStringLiteral("Academia Deportiva Las Encinas"));
    else
        QCOMPARE(flow->step(), QStringLiteral("access"));
}

void TestSignup::confirmationRequired()
{
    // A server that confirms addresses first: a new address gets no session, and an address it
    // knows gets a user without identities.
    QTemporaryDir home;
    // A separate server, because the shared one gives new accounts a session at once. Declared
    // before the Stack, it is also destroyed after it.
    DevServerProcess confirming;
    QVERIFY(confirming.start(QStringLiteral("demo"), {QStringLiteral("--confirm-signups")}));
    Stack stack(confirming, home.path());
    // Both cases end without a session and on the access step; only the message tells a new
    // address from a known one.
    const QList<std::tuple<QString, QString, QString>> cases{
        {QStringLiteral("confirmar@club.es"), kGoodPassword,
         QStringLiteral("Cuenta creada. Confirma el enlace que te hemos enviado por email y vuelve a entrar.")},
        {kOwnerEmail, kGoodPassword,
         QStringLiteral("Ya hay una cuenta con ese email. Entra con tu contraseña desde la pantalla de inicio.")}};
    for (const auto& [email, password, error] : cases) {
        // A new flow for each case, so no answer or error carries over, on a Stack that the
        // previous case left signed out.
        std::unique_ptr<SignupFlow> flow = stack.flow(false);
        answerQuestions(*flow, QStringLiteral("Club"));
        flow->setEmail(email);
        flow->setPassword(password);
        flow->setTermsAccepted(true);
        flow->createAccount();
        QTRY_VERIFY(!flow->busy());
        QCOMPARE(flow->error(), error);
        QCOMPARE(flow->step(), QStringLiteral("access"));
    }
    // The known address with its own password signs in instead, into its school.
    std::unique_ptr<SignupFlow> flow = stack.flow(false);
    answerQuestions(*flow, QStringLiteral("Club"));
    flow->setEmail(kOwnerEmail);
    flow->setPassword(DevServerProcess::kDemoPassword);
    flow->setTermsAccepted(true);
    flow->createAccount();
    QTRY_COMPARE(stack.session.status(), QStringLiteral("ready"));
}

void TestSignup::webApiGoneAtCreation()
{
    Stack stack(m_server, nextHome());
    std::unique_ptr<SignupFlow> flow = stack.flow(false);
    answerQuestions(*flow, QStringLiteral("Escuela del Río"));
    flow->setEmail(QStringLiteral("rio@escuela.es"));
    flow->setPassword(kGoodPassword);
    flow->setTermsAccepted(true);
    flow->createAccount();
    QTRY_COMPARE(flow->phase(), QStringLiteral("reveal"));

    m_server.stop();
    flow->createSchool();
    // createSchool moves the phase to creating before it returns, so this waits for the failure to
    // bring it back and is not met by the earlier reveal.
    QTRY_COMPARE(flow->phase(), QStringLiteral("reveal"));
    QCOMPARE(flow->error(), WebApiOperations::signupErrorText(QStringLiteral("network")));
    // The answers survive the failure, so the user can try again without typing them in once more.
    QCOMPARE(flow->summary(), QStringLiteral("Escuela del Río · Golf · Sevilla · +34 955 123 456"));

    // Back again, the same button creates the school, and the error goes.
    QVERIFY(m_server.restart());
    flow->createSchool();
    // The old error is cleared when the new attempt starts, not when it succeeds, so it is checked
    // before waiting for the next phase.
    QCOMPARE(flow->error(), QString());
    QTRY_COMPARE(flow->phase(), QStringLiteral("goal"));
}

// Runs on a QCoreApplication, without a display: the flow and its models need an event loop for
// the network but no window.
QTEST_GUILESS_MAIN(TestSignup)
#include "tst_signup.moc"
