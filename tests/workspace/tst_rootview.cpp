#include "appearancecontroller.h"
#include "awaittask.h"
#include "codesignin.h"
#include "conversationcontroller.h"
#include "conversationrules.h"
#include "devserverprocess.h"
#include "interfaceentry.h"
#include "linuxdesktopservices.h"
#include "localstorage.h"
#include "nativecommands.h"
#include "nativedesktopbridge.h"
#include "rootcontroller.h"
#include "sessionstore.h"
#include "testhttp.h"
#include "testkeyring.h"
#include "welcomeflag.h"
#include "workspacecontroller.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QDBusConnection>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace tolvin;

static const QString kSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
static const QString kDojo = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000004");

static QStringList namesOf(const QList<Teammate>& teammates)
{
    QStringList names;
    for (const Teammate& teammate : teammates)
        names.append(teammate.name);
    return names;
}

// The whole interface as the program builds it, driven by clicks and keys in a window, against a
// real development server and a real keyring on the test's own bus.
class TestRootView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void signedOutMovesBetweenLandingSignInAndSignup();
    void newSchoolFromTheLandingToItsFirstAnswer();
    void wrongPasswordStaysWithTheServersWords();
    void rememberedSignInWithoutRememberingAgain();
    void resetNeedsAnAddress();
    void codeSignInThroughTheApprovalPage();
    void expiredCodeAsksAgain();
    void administratorActsAsASchool();
    void administratorAgainByCodeThenAnotherAccount();
    void accountWithoutSchool();
    void appearanceReachesEveryView();
    void sidebarSelectsPinsAndDeactivates();
    void conversationStreamsAndStops();
    void longAnswerIsFollowedFrameByFrame();
    void failedMessageIsSentAgain();
    void runStartedElsewhereShowsThinking();
    void attachmentsByDropAndMenu();
    void handOffAndTheTeammatesResult();
    void composerFocusRules();
    void richAnswerAndItsForm();
    void teamEditorFromEveryEntry();
    void routinesFromTheHeaderAndLinks();
    void linksLeadIntoTheProgram();
    void setupChecklistAndTheImport();
    void proposalsOfTheConversation();
    void picturesShowOnceAndDownload();
    void galleryPagesAndItsArrows();
    void videoAndAudioPlayInline();
    void screenReadersReadEveryView();
    void tabWalksSidebarThenTranscriptThenComposer();
    void searchPaletteFromTheSidebar();
    // Near the end: a module asked for leaves a turn in the general channel.
    void settingsFromEveryEntryPoint();
    // Last: the run leaves a new conversation in the billing channel.
    void routineRunsAreFollowed();

private:
    // What a screen reader could not use in the window: controls without a name, and messages
    // whose author or words are not read; one line each.
    [[nodiscard]] QStringList unreadable() const;
    [[nodiscard]] QQuickItem* find(const QString& name) const;
    [[nodiscard]] bool shows(const QString& block) const;
    [[nodiscard]] QString textOf(const QString& name) const;
    // The view's name, as "workspace" for View::Workspace.
    [[nodiscard]] QString view() const
    {
        const QString key =
            QString::fromLatin1(QMetaEnum::fromType<RootController::View>().valueToKey(int(m_entry->root().view())));
        return key.left(1).toLower() + key.mid(1);
    }
    void click(const QString& name);
    // Scrolls the transcript until the item (in that row, if one is given) stands in its upper part.
    void reveal(const QString& name, int row = -1);
    // Scrolls the transcript to the start of a row, which makes its delegate.
    void showRow(int row);
    // The named item inside a row's delegate, once the row is shown.
    [[nodiscard]] QQuickItem* findInRow(int row, const QString& name) const;
    // Says `text` in the conversation on display and waits until the turn and its reloads end;
    // the row of the answer.
    int say(WorkspaceController* workspace, const QString& text);
    void typeInto(const QString& field, const QString& text);
    void signInThroughTheView(const QString& email, const QString& password);
    // From the landing of a first start, or from the password view itself, to the password view.
    void toPasswordView();
    // Approves the code shown, at the development server's approval page, as that account; the status.
    int approveCode(const QString& email);
    // The owner signed in through the view, past the welcome: the workspace, or none on failure.
    WorkspaceController* openWorkspace();
    // The same, on a new thread of the general channel showing its empty state.
    WorkspaceController* openFreshGeneral();
    // Drags files over the conversation and drops them there; `overlay` tells whether the drop
    // overlay showed while they were over it.
    void dropFiles(const QList<QUrl>& files, bool* overlay);
    // A REST call with the service key, as another device or the web API would make it.
    TestReply service(const QByteArray& method, const QString& target, const QJsonObject& body = {});
    // The stored rows a REST query with the service key answers.
    QJsonArray stored(const QString& target);
    // Opens the channel of the seeded teammate with this name; its id.
    QString openTeammate(WorkspaceController* workspace, const QString& name);

    QTemporaryDir m_home;
    DevServerProcess m_server;
    TestHttp m_http;
    QNetworkAccessManager m_network;
    AppSettings m_settings;
    std::unique_ptr<shell::NativeCommands> m_commands;
    std::unique_ptr<shell::LinuxDesktopServices> m_desktop;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<shell::NativeDesktopBridge> m_bridge;
    std::unique_ptr<InterfaceEntry> m_entry;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

void TestRootView::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus (run under dbus-run-session)");
    QVERIFY(startTestKeyring(m_home.path()));
    QVERIFY(m_server.start(QStringLiteral("demo")));
    m_commands = std::make_unique<shell::NativeCommands>(m_home.path());
    m_desktop = std::make_unique<shell::LinuxDesktopServices>(m_home.filePath(QStringLiteral("autostart")),
                                                              QStringLiteral("/usr/bin/tolvin-agents"));
    m_settings.backendUrl = m_server.backendUrl();
    m_settings.backendAnonKey = QString::fromLatin1(m_server.anonKey());
    m_settings.webApiUrl = m_server.webUrl();
    m_settings.imageCdnUrl = m_server.cdnUrl();
    m_settings.platform = QStringLiteral("linux");
}

void TestRootView::init()
{
    m_storage = std::make_unique<LocalStorage>(m_home.filePath(QStringLiteral("local-storage.json")));
    shell::NativeDesktopBridge::Parts parts;
    parts.commands = m_commands.get();
    parts.desktop = m_desktop.get();
    parts.network = &m_network;
    m_bridge = std::make_unique<shell::NativeDesktopBridge>(*m_storage, parts);
    // Each case gets its own engine: the QML singletons are made once per engine.
    m_engine = std::make_unique<QQmlEngine>();
    m_entry = std::make_unique<InterfaceEntry>(*m_engine, m_settings,
                                               InterfaceEntry::Parts{m_bridge.get(), m_storage.get(), nullptr,
                                                                     m_home.filePath(QStringLiteral("session.json"))});
    m_entry->root().codeSignIn()->setPollInterval(100);
}

void TestRootView::cleanup()
{
    // A fault switched on by a case never reaches the next one, even when that case failed half-way.
    QCOMPARE(m_server.setChatFault(m_http, QString()), 200);
    m_window.reset();
    if (m_entry->session().status() != QLatin1String("signed_out"))
        awaitTask(m_entry->session().signOut());
    QTRY_VERIFY(m_entry->root().idle());
    QTRY_VERIFY(!m_entry->session().adminCheckPending());
    m_engine.reset();
    m_entry.reset();
    m_bridge.reset();
    m_storage.reset();
    QFile::remove(m_home.filePath(QStringLiteral("local-storage.json")));
    for (const QString& kind : {QStringLiteral("owner"), QStringLiteral("admin")})
        awaitTask(m_commands->credentialDelete(m_server.account(kind).value(QStringLiteral("email")).toString()));
}

// Shows the root view the way the program loads it; call after arranging what is stored.
static std::unique_ptr<QQuickWindow> showRoot(QQmlEngine& engine)
{
    auto window = std::make_unique<QQuickWindow>();
    window->resize(1100, 760);
    QQmlComponent component(&engine, InterfaceEntry::rootViewUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        qWarning() << component.errorString();
        return nullptr;
    }
    root->setParentItem(window->contentItem());
    root->setParent(window.get());
    root->setSize(window->size());
    window->show();
    return window;
}

static QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem* TestRootView::find(const QString& name) const
{
    return m_window ? findItem(m_window->contentItem(), name) : nullptr;
}

// Whether an answer's block is made and has something to show: one far from the view is not drawn.
bool TestRootView::shows(const QString& block) const
{
    const QQuickItem* item = find(block);
    if (!item)
        return false;
    const QVariant shown = item->property("shown");
    return !shown.isValid() || shown.toBool();
}

QString TestRootView::textOf(const QString& name) const
{
    QQuickItem* item = find(name);
    return item ? item->property("text").toString() : QStringLiteral("<%1 missing>").arg(name);
}

void TestRootView::click(const QString& name)
{
    QQuickItem* item = find(name);
    QVERIFY2(item, qPrintable(name));
    QTRY_VERIFY(item->isVisible() && item->isEnabled());
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
}

void TestRootView::reveal(const QString& name, int row)
{
    const auto locate = [this, &name, row] { return row < 0 ? find(name) : findInRow(row, name); };
    QVERIFY2(locate(), qPrintable(name));
    QQuickItem* list = find(QStringLiteral("transcript"));
    auto* content = list->property("contentItem").value<QQuickItem*>();
    // Moved as a reader's scrolling would: the view no longer follows the end.
    list->setProperty("following", false);
    // Rows made around the new place grow as they lay themselves out and move the rest, so the
    // list is scrolled again until the item stays 80 pixels below its top, or as near as the
    // list's ends allow.
    int steady = 0;
    QVERIFY2(QTest::qWaitFor([&] {
                 QQuickItem* item = locate();
                 if (!item)
                     return false;
                 const double top = list->property("originY").toReal();
                 const double bottom = top + qMax(0.0, list->property("contentHeight").toReal() - list->height());
                 const double wanted = qBound(top, item->mapToItem(content, QPointF(0, 0)).y() - 80, bottom);
                 if (qAbs(list->property("contentY").toReal() - wanted) < 1)
                     return ++steady >= 2;
                 steady = 0;
                 list->setProperty("contentY", wanted);
                 return false;
             }),
             qPrintable(name));
}

// The transcript is laid out from its end: the conversation's last row is the list's first.
static int listIndex(QQuickItem* transcript, int row)
{
    return transcript->property("count").toInt() - 1 - row;
}

void TestRootView::showRow(int row)
{
    QQuickItem* transcript = find(QStringLiteral("transcript"));
    auto* content = transcript->property("contentItem").value<QQuickItem*>();
    // The last row is shown as a reader at the end sees it, following it as it grows; any other
    // is scrolled to, which stops the following.
    if (row == transcript->property("count").toInt() - 1) {
        QMetaObject::invokeMethod(transcript, "toEnd");
        return;
    }
    transcript->setProperty("following", false);
    // The row's top at the view's top, which in a list laid out upwards is the view's end. Rows
    // made below it grow as they lay themselves out and push it up, so it is placed again until
    // it holds still in sight.
    int steady = 0;
    QVERIFY2(QTest::qWaitFor([&] {
                 QQuickItem* item = nullptr;
                 const int index = listIndex(transcript, row);
                 QMetaObject::invokeMethod(transcript, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item),
                                           Q_ARG(int, index));
                 const double top = item ? item->mapToItem(content, QPointF(0, 0)).y() : 0;
                 const double shownTop = transcript->property("contentY").toReal();
                 if (item && top >= shownTop - 1 && top < shownTop + transcript->height() / 2)
                     return ++steady >= 2;
                 steady = 0;
                 QMetaObject::invokeMethod(transcript, "positionViewAtIndex", Q_ARG(int, index),
                                           Q_ARG(int, 2 /* ListView.End */));
                 return false;
             }),
             qPrintable(QString::number(row)));
}

// The kind of a block, by the name answers give it.
static QString kindOf(const MessageDocument* blocks, int row)
{
    const int kind = blocks->index(row).data(MessageDocument::KindRole).toInt();
    return QString::fromLatin1(QMetaEnum::fromType<MessageDocument::Kind>().valueToKey(kind)).toLower();
}

// The first row of the conversation whose answer has a block of `kind`, or -1.
static int firstRowWith(ConversationController* conversation, const QString& kind)
{
    for (int row = 0; row < conversation->rowCount(); ++row) {
        auto* blocks = conversation->blocksOf(conversation->index(row).data(ConversationController::IdRole).toString());
        for (int b = 0; blocks && b < blocks->rowCount(); ++b) {
            if (kindOf(blocks, b) == kind)
                return row;
        }
    }
    return -1;
}

QQuickItem* TestRootView::findInRow(int row, const QString& name) const
{
    QQuickItem* delegate = nullptr;
    QQuickItem* transcript = find(QStringLiteral("transcript"));
    QMetaObject::invokeMethod(transcript, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate),
                              Q_ARG(int, listIndex(transcript, row)));
    return delegate ? findItem(delegate, name) : nullptr;
}

int TestRootView::say(WorkspaceController* workspace, const QString& text)
{
    ConversationController* conversation = workspace->conversation();
    typeInto(QStringLiteral("composerInput"), text);
    click(QStringLiteral("sendButton"));
    // Until the stored copies have taken the streamed messages' places: the answer's row is made
    // anew then, and whatever was done in the streamed one is gone.
    if (!QTest::qWaitFor([&] {
            return !conversation->busy() && workspace->idle() && conversation->idle()
                   && conversation->transport().count() == 0;
        }))
        return -1;
    return conversation->rowCount() - 1;
}

void TestRootView::typeInto(const QString& field, const QString& text)
{
    QQuickItem* box = find(field);
    QVERIFY2(box, qPrintable(field));
    auto* input = box->property("input").value<QQuickItem*>();
    QVERIFY(input);
    input->forceActiveFocus();
    QTest::keyClick(m_window.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window.get(), Qt::Key_Backspace);
    // QWindow has no keyClicks; the texts typed here are ASCII.
    for (const QChar c : text)
        QTest::keyClick(m_window.get(), c.toLatin1());
}

void TestRootView::toPasswordView()
{
    QTRY_VERIFY(view() == QLatin1String("landing") || view() == QLatin1String("password"));
    if (view() == QLatin1String("landing")) {
        QTRY_VERIFY(find(QStringLiteral("landingLogin")));
        click(QStringLiteral("landingLogin"));
    }
    QTRY_COMPARE(view(), QStringLiteral("password"));
}

void TestRootView::signInThroughTheView(const QString& email, const QString& password)
{
    toPasswordView();
    QTRY_VERIFY(find(QStringLiteral("emailField")));
    typeInto(QStringLiteral("emailField"), email);
    typeInto(QStringLiteral("passwordField"), password);
    click(QStringLiteral("submitSignIn"));
}

int TestRootView::approveCode(const QString& email)
{
    const QByteArray form = "code=" + QUrl::toPercentEncoding(m_entry->root().codeSignIn()->code())
                            + "&email=" + QUrl::toPercentEncoding(email)
                            + "&password=" + QUrl::toPercentEncoding(DevServerProcess::kDemoPassword);
    const QUrl approve =
        QUrl(m_entry->root().codeSignIn()->approveUrl()).resolved(QUrl(QStringLiteral("/desktop/approve")));
    return m_http.send("POST", approve, {{"Content-Type", "application/x-www-form-urlencoded"}}, form).status;
}

WorkspaceController* TestRootView::openWorkspace()
{
    WelcomeFlag::set(*m_storage);
    m_window = showRoot(*m_engine);
    signInThroughTheView(m_server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString(),
                         DevServerProcess::kDemoPassword);
    if (!QTest::qWaitFor([this] { return view() == QLatin1String("workspace"); }))
        return nullptr;
    return m_entry->root().workspace();
}

WorkspaceController* TestRootView::openFreshGeneral()
{
    WorkspaceController* workspace = openWorkspace();
    // The channel's thread is known only once the roster has loaded; before that there is nothing
    // to archive, and the thread would come back with the roster.
    if (!workspace
        || !QTest::qWaitFor([workspace] { return workspace->conversation() && !workspace->teammates().isEmpty(); }))
        return nullptr;
    workspace->newConversation(QStringLiteral("general"));
    const bool empty = QTest::qWaitFor([this] {
        QQuickItem* state = find(QStringLiteral("emptyState"));
        return state && state->isVisible();
    });
    return empty ? workspace : nullptr;
}

void TestRootView::signedOutMovesBetweenLandingSignInAndSignup()
{
    m_window = showRoot(*m_engine);
    QVERIFY(m_window);
    // Nothing remembered: the first start is the landing.
    QTRY_COMPARE(view(), QStringLiteral("landing"));
    QTRY_VERIFY(find(QStringLiteral("landingView")));
    QCOMPARE(textOf(QStringLiteral("landingHeadline")), QStringLiteral("Convierte tu club en un Superclub."));
    QTRY_VERIFY(find(QStringLiteral("landingStories"))->isVisible());
    QTRY_COMPARE(find(QStringLiteral("story_0"))->opacity(), 1.0);

    click(QStringLiteral("landingLogin"));
    QTRY_COMPARE(view(), QStringLiteral("password"));
    QTRY_VERIFY(find(QStringLiteral("passwordView")));
    QCOMPARE(textOf(QStringLiteral("emailField")), QString());
    QCOMPARE(textOf(QStringLiteral("submitSignIn")), QStringLiteral("Entrar"));
    QVERIFY(!find(QStringLiteral("submitSignIn"))->isEnabled());
    QCOMPARE(find(QStringLiteral("rememberMe"))->property("checked").toBool(), true);
    click(QStringLiteral("backToLanding"));
    QTRY_COMPARE(view(), QStringLiteral("landing"));

    // The sign-up from the landing; back on its first question returns there.
    QTRY_VERIFY(find(QStringLiteral("landingSignup")));
    click(QStringLiteral("landingSignup"));
    QTRY_COMPARE(view(), QStringLiteral("signup"));
    QTRY_VERIFY(find(QStringLiteral("studentsStep")));
    QCOMPARE(find(QStringLiteral("signupProgress"))->childItems().size() - 1, 5);
    QVERIFY(find(QStringLiteral("haveAccount"))->isVisible());
    click(QStringLiteral("signupBack"));
    QTRY_COMPARE(view(), QStringLiteral("landing"));
    QTRY_VERIFY(!m_entry->root().signup());

    // From the password view: "Ya tengo cuenta" leads back to it.
    click(QStringLiteral("landingLogin"));
    QTRY_VERIFY(find(QStringLiteral("startSignup")));
    click(QStringLiteral("startSignup"));
    QTRY_COMPARE(view(), QStringLiteral("signup"));
    QTRY_VERIFY(find(QStringLiteral("size_small")));
    click(QStringLiteral("size_small"));
    QTRY_VERIFY(find(QStringLiteral("sportStep")));
    click(QStringLiteral("haveAccount"));
    QTRY_COMPARE(view(), QStringLiteral("password"));
    QTRY_VERIFY(!m_entry->root().signup());
    // A sign-up started again starts afresh.
    click(QStringLiteral("startSignup"));
    QTRY_VERIFY(find(QStringLiteral("studentsStep")));
}

// A newcomer goes from the landing through every question, makes an account and a school, and the
// general agent answers the first question in the new workspace.
void TestRootView::newSchoolFromTheLandingToItsFirstAnswer()
{
    m_window = showRoot(*m_engine);
    QTRY_VERIFY(find(QStringLiteral("landingSignup")));
    click(QStringLiteral("landingSignup"));
    QTRY_VERIFY(find(QStringLiteral("size_medium")));
    click(QStringLiteral("size_medium"));
    QTRY_VERIFY(find(QStringLiteral("sport_golf")));
    QVERIFY(!find(QStringLiteral("signupContinue"))->isEnabled());
    click(QStringLiteral("sport_golf"));
    click(QStringLiteral("otherSport"));
    QTRY_VERIFY(find(QStringLiteral("sportSearch"))->isVisible());
    typeInto(QStringLiteral("sportSearch"), QStringLiteral("vela"));
    QTRY_VERIFY(find(QStringLiteral("sport_sailing")));
    QVERIFY(!find(QStringLiteral("sport_golf")));
    click(QStringLiteral("sport_sailing"));
    // A chosen chip grows by its check mark and the chips flow again: "Seguir" may move.
    QPointF at;
    int steady = 0;
    QTRY_VERIFY([&] {
        const QPointF now = find(QStringLiteral("signupContinue"))->mapToScene(QPointF());
        steady = now == at ? steady + 1 : 0;
        at = now;
        return steady >= 3;
    }());
    click(QStringLiteral("signupContinue"));
    QTRY_VERIFY(find(QStringLiteral("townField")));
    typeInto(QStringLiteral("townField"), QStringLiteral("Cadiz"));
    click(QStringLiteral("signupContinue"));
    QTRY_VERIFY(find(QStringLiteral("schoolNameField")));
    typeInto(QStringLiteral("schoolNameField"), QStringLiteral("Club Nautico Sur"));
    typeInto(QStringLiteral("phoneField"), QStringLiteral("+34 95"));
    QVERIFY(!find(QStringLiteral("signupContinue"))->isEnabled());
    typeInto(QStringLiteral("phoneField"), QStringLiteral("+34 956 100 200"));
    click(QStringLiteral("signupContinue"));
    QTRY_VERIFY(find(QStringLiteral("accessStep")));
    typeInto(QStringLiteral("signupEmail"), QStringLiteral("nautico@sur.es"));
    typeInto(QStringLiteral("signupPassword"), QStringLiteral("aaaaaaaa"));
    QTRY_COMPARE(find(QStringLiteral("passwordHint"))->property("text").toString(),
                 QStringLiteral("Mínimo 8 caracteres y que no sea de las típicas."));
    click(QStringLiteral("acceptTerms"));
    QVERIFY(!find(QStringLiteral("createAccount"))->isEnabled());
    typeInto(QStringLiteral("signupPassword"), QStringLiteral("Vela-Sur-2026"));
    QTRY_COMPARE(find(QStringLiteral("passwordHint"))->property("text").toString(),
                 QStringLiteral("Mínimo 8 caracteres."));
    click(QStringLiteral("createAccount"));

    QTRY_VERIFY(find(QStringLiteral("revealPage")));
    QTRY_VERIFY(find(QStringLiteral("collectionCard"))->isVisible());
    QCOMPARE(textOf(QStringLiteral("collectionName")), QStringLiteral("Insignias de Club Nautico Sur"));
    QCOMPARE(textOf(QStringLiteral("signupSummary")),
             QStringLiteral("Club Nautico Sur · Golf, Vela · Cadiz · +34 956 100 200"));
    QVERIFY(!find(QStringLiteral("signupBack"))->isVisible());
    QStringList problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    click(QStringLiteral("createSchool"));
    QTRY_VERIFY(find(QStringLiteral("choice_members")));
    click(QStringLiteral("choice_members"));
    // Once the new buttons are laid out one under another.
    QTRY_VERIFY(find(QStringLiteral("choice_paper")) && find(QStringLiteral("choice_paper"))->y() > 0);
    click(QStringLiteral("choice_paper"));

    // No welcome tour: the school was made here. The first question goes out as the workspace opens.
    QTRY_COMPARE(view(), QStringLiteral("workspace"));
    QCOMPARE(m_entry->session().schoolName(), QStringLiteral("Club Nautico Sur"));
    WorkspaceController* workspace = m_entry->root().workspace();
    QTRY_VERIFY(workspace->conversation() && workspace->conversation()->rowCount() >= 2);
    ConversationController* conversation = workspace->conversation();
    QTRY_VERIFY(!conversation->busy());
    const QString asked = conversation->index(0).data(ConversationController::TextRole).toString();
    // The owner's choices, in their words.
    QVERIFY2(asked.contains(QStringLiteral("llevar las fichas de alumnos y familias"))
                 && asked.contains(QStringLiteral("en papel")),
             qPrintable(asked));
    const QString answered =
        conversation->index(conversation->rowCount() - 1).data(ConversationController::TextRole).toString();
    QVERIFY2(answered.contains(QStringLiteral("puesta en marcha")), qPrintable(answered));

    // The new school's set-up from the sidebar: its students come in by the import, and the
    // sidebar counts one basic less.
    QTRY_COMPARE(workspace->setupMissing(), 3);
    QTRY_VERIFY(find(QStringLiteral("setupShortcut")) && find(QStringLiteral("setupShortcut"))->isVisible());
    click(QStringLiteral("setupShortcut"));
    QTRY_COMPARE(textOf(QStringLiteral("setupSubtitle")), QStringLiteral("1 de 4 hechos"));
    QTRY_VERIFY(find(QStringLiteral("setup_students")));
    QTRY_VERIFY(find(QStringLiteral("setup_students"))
                    ->mapToScene(QPointF(find(QStringLiteral("setup_students"))->width(), 0))
                    .x()
                <= m_window->width());
    click(QStringLiteral("setup_students"));
    QTRY_VERIFY(workspace->importer());
    QFile csv(m_home.filePath(QStringLiteral("nautico.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("Nombre,Apellidos\nNora,Vela\nIker,Vela\n");
    csv.close();
    workspace->importer()->chooseFiles({QUrl::fromLocalFile(csv.fileName())});
    QTRY_COMPARE(textOf(QStringLiteral("importCommit")), QStringLiteral("Importar 2 alumnos"));
    click(QStringLiteral("importCommit"));
    QTRY_VERIFY(!find(QStringLiteral("importDialog")));
    QTRY_VERIFY(find(QStringLiteral("importedNote"))->isVisible());
    QCOMPARE(workspace->setup()->importedNote(), QStringLiteral("2 alumnos importados."));
    QTRY_COMPARE(textOf(QStringLiteral("setupSubtitle")), QStringLiteral("2 de 4 hechos"));
    QTRY_COMPARE(workspace->setupMissing(), 2);
}

void TestRootView::wrongPasswordStaysWithTheServersWords()
{
    m_window = showRoot(*m_engine);
    const QString email = m_server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString();
    toPasswordView();
    QTRY_VERIFY(find(QStringLiteral("emailField")));
    const qreal fieldTop = find(QStringLiteral("emailField"))->mapToScene(QPointF()).y();
    signInThroughTheView(email, QStringLiteral("mala"));
    QTRY_COMPARE(textOf(QStringLiteral("signInError")), QStringLiteral("Invalid login credentials"));
    // The error grows the form downwards: nothing above it moves, and it is read out as an alert.
    QTRY_VERIFY(find(QStringLiteral("signInError"))->isVisible());
    // Once laid out: the column measures itself in the next polish.
    QTRY_COMPARE(find(QStringLiteral("emailField"))->mapToScene(QPointF()).y(), fieldTop);
    QCOMPARE(QAccessible::queryAccessibleInterface(find(QStringLiteral("signInError")))->role(),
             QAccessible::AlertMessage);
    QCOMPARE(view(), QStringLiteral("password"));
    QCOMPARE(textOf(QStringLiteral("emailField")), email);
    QCOMPARE(textOf(QStringLiteral("passwordField")), QStringLiteral("mala"));
    QCOMPARE(textOf(QStringLiteral("submitSignIn")), QStringLiteral("Entrar"));
}

// A remembered address and password fill the view; signing in with "Recuérdame" off forgets both,
// and the carousel shows once before the workspace.
void TestRootView::rememberedSignInWithoutRememberingAgain()
{
    const QString email = m_server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString();
    m_storage->setValue(SessionStore::kLastEmailKey, email);
    awaitTask(m_commands->credentialSave(email, DevServerProcess::kDemoPassword));
    // Not signed in yet, but remembered: the start signs in without the view.
    m_window = showRoot(*m_engine);
    QTRY_COMPARE(view(), QStringLiteral("welcome"));
    awaitTask(m_entry->session().signOut());
    QTRY_COMPARE(view(), QStringLiteral("password"));
    QTRY_COMPARE(textOf(QStringLiteral("emailField")), email);
    QTRY_COMPARE(textOf(QStringLiteral("passwordField")), DevServerProcess::kDemoPassword);
    QVERIFY(find(QStringLiteral("submitSignIn"))->isEnabled());

    click(QStringLiteral("rememberMe"));
    QTRY_COMPARE(find(QStringLiteral("rememberMe"))->property("checked").toBool(), false);
    click(QStringLiteral("submitSignIn"));
    QTRY_COMPARE(view(), QStringLiteral("welcome"));
    QCOMPARE(m_storage->value(SessionStore::kLastEmailKey), QString());
    QCOMPARE(awaitTask(m_commands->credentialGet(email)), std::nullopt);

    for (int step = 0; step < 3; ++step)
        click(QStringLiteral("welcomeNext"));
    QTRY_COMPARE(view(), QStringLiteral("workspace"));
    QVERIFY(WelcomeFlag::isSet(*m_storage));
    QTRY_VERIFY(find(QStringLiteral("schoolName")));
    QCOMPARE(textOf(QStringLiteral("schoolName")), m_entry->session().schoolName());

    // Nothing remembered any more: signing out shows the landing.
    click(QStringLiteral("signOutButton"));
    QTRY_COMPARE(view(), QStringLiteral("landing"));
    toPasswordView();
    QTRY_VERIFY(find(QStringLiteral("emailField")));
    QCOMPARE(textOf(QStringLiteral("emailField")), QString());
}

void TestRootView::resetNeedsAnAddress()
{
    m_window = showRoot(*m_engine);
    toPasswordView();
    QTRY_VERIFY(find(QStringLiteral("resetLink")));
    click(QStringLiteral("resetLink"));
    QTRY_COMPARE(textOf(QStringLiteral("resetNotice")), QStringLiteral("Escribe tu email primero"));
    // Typing in the address clears the notice.
    typeInto(QStringLiteral("emailField"), QStringLiteral("a"));
    QTRY_COMPARE(textOf(QStringLiteral("resetNotice")), QString());
}

void TestRootView::codeSignInThroughTheApprovalPage()
{
    WelcomeFlag::set(*m_storage);
    m_window = showRoot(*m_engine);
    toPasswordView();
    QTRY_VERIFY(find(QStringLiteral("connectWithAccount")));
    click(QStringLiteral("connectWithAccount"));
    QTRY_COMPARE(view(), QStringLiteral("code"));
    QTRY_VERIFY(find(QStringLiteral("codeQr")) && find(QStringLiteral("codeQr"))->isVisible());
    const QString code = textOf(QStringLiteral("codeBelow"));
    QCOMPARE(code, m_entry->root().codeSignIn()->code());
    QCOMPARE(textOf(QStringLiteral("codeButton")), QStringLiteral("Conectar en el navegador"));

    QCOMPARE(approveCode(m_server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString()), 200);
    QTRY_COMPARE(view(), QStringLiteral("workspace"));
    QCOMPARE(m_entry->session().schoolId(), kSchool);
    QVERIFY(!m_entry->root().codeSignIn()->polling());
}

void TestRootView::expiredCodeAsksAgain()
{
    m_window = showRoot(*m_engine);
    toPasswordView();
    QTRY_VERIFY(find(QStringLiteral("connectWithAccount")));
    click(QStringLiteral("connectWithAccount"));
    QTRY_VERIFY(m_entry->root().codeSignIn()->hasPairing());
    const QString first = m_entry->root().codeSignIn()->code();
    QCOMPARE(m_server.advanceClock(m_http, 5 * 60 * 1000), 200);
    m_entry->root().codeSignIn()->setPollInterval(50);
    QTRY_COMPARE(textOf(QStringLiteral("codeSquareText")), QStringLiteral("El código ha caducado"));
    QVERIFY(!find(QStringLiteral("codeQr"))->isVisible());
    QCOMPARE(textOf(QStringLiteral("codeButton")), QStringLiteral("Pedir otro código"));

    click(QStringLiteral("codeButton"));
    QTRY_VERIFY(find(QStringLiteral("codeQr"))->isVisible());
    QVERIFY(m_entry->root().codeSignIn()->code() != first);

    // Leaving the view stops polling.
    click(QStringLiteral("codeBack"));
    QTRY_COMPARE(view(), QStringLiteral("password"));
    QTRY_VERIFY(!m_entry->root().codeSignIn()->polling());
}

void TestRootView::administratorActsAsASchool()
{
    WelcomeFlag::set(*m_storage);
    m_window = showRoot(*m_engine);
    signInThroughTheView(m_server.account(QStringLiteral("admin")).value(QStringLiteral("email")).toString(),
                         DevServerProcess::kDemoPassword);
    QTRY_COMPARE(view(), QStringLiteral("support"));
    const QString row = QStringLiteral("schoolRow-") + kSchool;
    QTRY_VERIFY(find(row));
    click(row);
    QTRY_COMPARE(view(), QStringLiteral("workspace"));
    QVERIFY(m_entry->session().isImpersonating());
    QTRY_VERIFY(find(QStringLiteral("schoolPill")) && find(QStringLiteral("schoolPill"))->isVisible());
    QVERIFY(!find(QStringLiteral("schoolName"))->isVisible());

    // The picker over the workspace closes on a click outside its panel.
    click(QStringLiteral("schoolPill"));
    QTRY_VERIFY(find(QStringLiteral("dialogPanel")));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(5, m_window->height() - 5));
    QTRY_VERIFY(!find(QStringLiteral("dialogPanel")));

    // Another school chosen in the picker: the workspace of the first is gone, and a new one works
    // for the second.
    QTRY_VERIFY(m_entry->root().workspace() && m_entry->root().workspace()->idle());
    const QPointer<WorkspaceController> first = m_entry->root().workspace();
    const QStringList firstTeam = namesOf(first->teammates());
    click(QStringLiteral("schoolPill"));
    const QString dojo = QStringLiteral("schoolRow-") + kDojo;
    QTRY_VERIFY(find(dojo));
    click(dojo);
    QTRY_COMPARE(m_entry->session().schoolId(), kDojo);
    QTRY_VERIFY(!first);
    QTRY_VERIFY(m_entry->root().workspace() && m_entry->root().workspace()->idle());
    WorkspaceController* second = m_entry->root().workspace();
    QCOMPARE(second->schoolId(), kDojo);
    QTRY_VERIFY(!second->teammates().isEmpty());
    QVERIFY(namesOf(second->teammates()) != firstTeam);
    QTRY_COMPARE(textOf(QStringLiteral("schoolPillName")), QStringLiteral("Dojo Sakura"));

    click(QStringLiteral("stopImpersonating"));
    QTRY_COMPARE(view(), QStringLiteral("support"));
    click(QStringLiteral("supportSignOut"));
    QTRY_COMPARE(view(), QStringLiteral("password"));
}

// Signed out and in again by code, the administrator works as a school, ends it and turns to the
// code sign-in once more: every view is taken down and made again without a fault.
void TestRootView::administratorAgainByCodeThenAnotherAccount()
{
    WelcomeFlag::set(*m_storage);
    m_window = showRoot(*m_engine);
    const QString admin = m_server.account(QStringLiteral("admin")).value(QStringLiteral("email")).toString();
    signInThroughTheView(admin, DevServerProcess::kDemoPassword);
    QTRY_COMPARE(view(), QStringLiteral("support"));
    QTRY_VERIFY(find(QStringLiteral("supportSignOut")));
    click(QStringLiteral("supportSignOut"));
    QTRY_COMPARE(view(), QStringLiteral("password"));

    QTRY_VERIFY(find(QStringLiteral("connectWithAccount")));
    click(QStringLiteral("connectWithAccount"));
    QTRY_COMPARE(view(), QStringLiteral("code"));
    QTRY_VERIFY(m_entry->root().codeSignIn()->hasPairing());
    QCOMPARE(approveCode(admin), 200);
    QTRY_COMPARE(view(), QStringLiteral("support"));

    const QString row = QStringLiteral("schoolRow-") + kSchool;
    QTRY_VERIFY(find(row));
    click(row);
    QTRY_COMPARE(view(), QStringLiteral("workspace"));
    QTRY_VERIFY(find(QStringLiteral("stopImpersonating")));
    click(QStringLiteral("stopImpersonating"));
    QTRY_COMPARE(view(), QStringLiteral("support"));

    QTRY_VERIFY(find(QStringLiteral("supportSignOut")));
    click(QStringLiteral("supportSignOut"));
    QTRY_COMPARE(view(), QStringLiteral("password"));
    QTRY_VERIFY(find(QStringLiteral("connectWithAccount")));
    click(QStringLiteral("connectWithAccount"));
    QTRY_COMPARE(view(), QStringLiteral("code"));
    QTRY_VERIFY(find(QStringLiteral("codeQr")) && find(QStringLiteral("codeQr"))->isVisible());
}

void TestRootView::accountWithoutSchool()
{
    m_window = showRoot(*m_engine);
    signInThroughTheView(m_server.account(QStringLiteral("no_school")).value(QStringLiteral("email")).toString(),
                         DevServerProcess::kDemoPassword);
    QTRY_COMPARE(view(), QStringLiteral("noSchool"));
    QTRY_VERIFY(find(QStringLiteral("noSchoolView")));
    QCOMPARE(textOf(QStringLiteral("noticeLink")), QStringLiteral("Cambiar de cuenta"));

    // "Crear mi escuela": the sign-up of a signed-in account has four bars and no way to sign in.
    QCOMPARE(textOf(QStringLiteral("noticeButton")), QStringLiteral("Crear mi escuela"));
    click(QStringLiteral("noticeButton"));
    QTRY_COMPARE(view(), QStringLiteral("signup"));
    QTRY_VERIFY(find(QStringLiteral("studentsStep")));
    QCOMPARE(find(QStringLiteral("signupProgress"))->childItems().size() - 1, 4);
    QVERIFY(!find(QStringLiteral("haveAccount"))->isVisible());
    click(QStringLiteral("signupBack"));
    QTRY_COMPARE(view(), QStringLiteral("noSchool"));
    QTRY_VERIFY(find(QStringLiteral("noticeLink")));
    click(QStringLiteral("noticeLink"));
    QTRY_COMPARE(view(), QStringLiteral("password"));
}

// The chosen appearance is drawn from the first view on, and a change repaints what is shown.
void TestRootView::appearanceReachesEveryView()
{
    m_entry->appearance().setThemePreference(QStringLiteral("dark"));
    m_window = showRoot(*m_engine);
    QTRY_VERIFY(find(QStringLiteral("landingView")));
    QVERIFY(find(QStringLiteral("landingView"))->property("color").value<QColor>().lightness() < 60);
    toPasswordView();
    QTRY_VERIFY(find(QStringLiteral("passwordView")));
    const QColor dark = find(QStringLiteral("passwordView"))->property("color").value<QColor>();
    QVERIFY2(dark.lightness() < 60, qPrintable(dark.name()));
    m_entry->appearance().setThemePreference(QStringLiteral("light"));
    QTRY_VERIFY(find(QStringLiteral("passwordView"))->property("color").value<QColor>().lightness() > 200);
    QCOMPARE(m_storage->value(QStringLiteral("tlv-theme")), QStringLiteral("light"));
}

static QPoint centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The sidebar by pointer: select a row, pin from the menu, drag a pin onto another, and deactivate
// in two clicks.
void TestRootView::sidebarSelectsPinsAndDeactivates()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    QTRY_VERIFY(!workspace->teammates().isEmpty());
    const auto idOf = [workspace](const QString& name) {
        for (const Teammate& t : workspace->teammates()) {
            if (t.name == name)
                return t.id;
        }
        return QString();
    };
    const auto pinOf = [workspace](const QString& id) {
        for (const Teammate& t : workspace->teammates()) {
            if (t.id == id)
                return t.pinOrder;
        }
        return std::optional<int>();
    };
    const QString coach = idOf(QStringLiteral("Coach"));
    const QString cobros = idOf(QStringLiteral("Cobros"));
    const QString torneos = idOf(QStringLiteral("Torneos"));

    click(QStringLiteral("team-") + coach);
    QTRY_COMPARE(workspace->activeKey(), coach);
    QTRY_COMPARE(textOf(QStringLiteral("conversationName")), QStringLiteral("Coach"));

    // Pin from the menu: it lands at the end of the strip.
    QTRY_VERIFY(find(QStringLiteral("team-") + torneos));
    QTest::mouseClick(m_window.get(), Qt::RightButton, {}, centreOf(find(QStringLiteral("team-") + torneos)));
    QTRY_VERIFY(find(QStringLiteral("menuPin")));
    QCOMPARE(textOf(QStringLiteral("menuPin")), QStringLiteral("Fijar en favoritos"));
    click(QStringLiteral("menuPin"));
    QTRY_VERIFY(find(QStringLiteral("strip-") + torneos));
    QVERIFY(!find(QStringLiteral("teammateMenu")));
    QCOMPARE(pinOf(cobros), std::optional<int>(0));
    QCOMPARE(pinOf(torneos), std::optional<int>(1));

    // Torneos dragged onto Cobros takes its place.
    const QPoint from = centreOf(find(QStringLiteral("strip-") + torneos));
    const QPoint to = centreOf(find(QStringLiteral("strip-") + cobros));
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(m_window.get(), from + (to - from) * step / 10);
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, to);
    QTRY_COMPARE(pinOf(torneos), std::optional<int>(0));
    QCOMPARE(pinOf(cobros), std::optional<int>(1));

    // The first click only asks.
    const QString marketing = idOf(QStringLiteral("Marketing"));
    QTest::mouseClick(m_window.get(), Qt::RightButton, {}, centreOf(find(QStringLiteral("team-") + marketing)));
    QTRY_VERIFY(find(QStringLiteral("menuDeactivate")));
    // At the pointer, and whole inside the window.
    QQuickItem* menu = find(QStringLiteral("teammateMenu"));
    const QRectF shown = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
    QVERIFY2(QRectF(0, 0, m_window->width(), m_window->height()).contains(shown), qPrintable(QDebug::toString(shown)));
    QVERIFY(shown.contains(centreOf(find(QStringLiteral("team-") + marketing)) + QPointF(1, 1)));
    click(QStringLiteral("menuDeactivate"));
    QTRY_COMPARE(textOf(QStringLiteral("menuDeactivate")), QStringLiteral("¿Seguro? Desactivar"));
    QVERIFY(!idOf(QStringLiteral("Marketing")).isEmpty());
    click(QStringLiteral("menuDeactivate"));
    QTRY_VERIFY(idOf(QStringLiteral("Marketing")).isEmpty());
    QTRY_VERIFY(!find(QStringLiteral("team-") + marketing));
}

// A turn typed in the composer streams in once and stays once its stored copy arrives; a stop keeps
// what arrived and cancels the run.
void TestRootView::conversationStreamsAndStops()
{
    // A fresh thread for the general channel.
    WorkspaceController* workspace = openFreshGeneral();
    QVERIFY(workspace);
    QTRY_VERIFY(!workspace->threadOf(QStringLiteral("general")));

    // The transcript model keeps its rows and signals consistent while the answer streams and the
    // stored copies replace the streamed ones.
    ConversationController* conversation = workspace->conversation();
    QAbstractItemModelTester transcript(conversation, QAbstractItemModelTester::FailureReportingMode::QtTest);
    typeInto(QStringLiteral("composerInput"), QStringLiteral("Hola"));
    click(QStringLiteral("sendButton"));
    QTRY_COMPARE(conversation->rowCount(), 2);
    const QModelIndex answer = conversation->index(1);
    QTRY_COMPARE(answer.data(ConversationController::TextRole).toString(),
                 QStringLiteral("¡Hola! ¿En qué te ayudo hoy con la escuela?"));
    // The settled turn reloads the roster and the history: the stored copies replace the streamed
    // ones, never adding to them.
    QTRY_COMPARE(conversation->history().size(), 2);
    QTRY_VERIFY(workspace->idle());
    QCOMPARE(conversation->rowCount(), 2);
    const QString rated = conversation->index(1).data(ConversationController::FeedbackIdRole).toString();
    QVERIFY(!rated.isEmpty());

    // Thumbs down, then Escape in its note: -1 stored, no note.
    const QString answerId = conversation->index(1).data(ConversationController::IdRole).toString();
    QTRY_VERIFY(find(QStringLiteral("message-") + answerId));
    QTest::mouseMove(m_window.get(), centreOf(find(QStringLiteral("message-") + answerId)));
    QTRY_VERIFY(find(QStringLiteral("thumbsDown-") + rated)
                && find(QStringLiteral("thumbsDown-") + rated)->isVisible());
    click(QStringLiteral("thumbsDown-") + rated);
    QTRY_VERIFY(find(QStringLiteral("feedbackNote-") + rated)->isVisible());
    QTRY_VERIFY(
        find(QStringLiteral("feedbackNote-") + rated)->property("input").value<QQuickItem*>()->hasActiveFocus());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!find(QStringLiteral("feedbackNote-") + rated)->isVisible());
    const auto feedback = [this, &rated] {
        return stored(QStringLiteral("agent_messages?select=feedback,feedback_note&id=eq.") + rated).at(0).toObject();
    };
    QTRY_COMPARE(feedback().value(QStringLiteral("feedback")).toInt(), -1);
    QVERIFY(feedback().value(QStringLiteral("feedback_note")).isNull());
    QCOMPARE(conversation->index(1).data(ConversationController::RatingRole).toInt(), -1);

    // Mentions: "@" after a space lists 5 agents and 3 connectors; letters narrow it regardless of
    // accents and case; Escape takes the "@" and the letters away; Enter picks.
    typeInto(QStringLiteral("composerInput"), QStringLiteral("hola @"));
    QTRY_COMPARE(conversation->composer()->mentionEntries().size(), 8);
    QVERIFY(find(QStringLiteral("mentionList"))->isVisible());
    for (const QChar c : QStringLiteral("RECEP"))
        QTest::keyClick(m_window.get(), c.toLatin1());
    QTRY_COMPARE(conversation->composer()->mentionEntries().size(), 1);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_COMPARE(textOf(QStringLiteral("composerInput")), QStringLiteral("hola "));
    QVERIFY(!find(QStringLiteral("mentionList"))->isVisible());
    QTest::keyClick(m_window.get(), '@');
    QTest::keyClick(m_window.get(), Qt::Key_Down);
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTRY_COMPARE(textOf(QStringLiteral("composerInput")),
                 QStringLiteral("hola @") + workspace->mentionables().at(1).name + QLatin1Char(' '));
    QVERIFY(!conversation->busy());

    // Stopped half-way, the answer stays as far as it got, also once the settled turn has had the
    // roster and the history read again (nothing of a cancelled run is stored).
    QCOMPARE(m_server.setChatFault(m_http, QStringLiteral("slow")), 200);
    const int before = conversation->rowCount();
    typeInto(QStringLiteral("composerInput"), QStringLiteral("Resume la actividad de esta semana"));
    click(QStringLiteral("sendButton"));
    QTRY_VERIFY(conversation->busy());
    QTRY_VERIFY(workspace->runs().runningRunId(QStringLiteral("general")));
    const QString run = *workspace->runs().runningRunId(QStringLiteral("general"));
    QTRY_COMPARE(conversation->rowCount(), before + 2);
    QTRY_VERIFY(!conversation->index(before + 1).data(ConversationController::TextRole).toString().isEmpty());
    QTRY_VERIFY(find(QStringLiteral("stopButton")));
    QSignalSpy reads(conversation, &ConversationController::historyRead);
    click(QStringLiteral("stopButton"));
    QTRY_VERIFY(!conversation->busy());
    const QString partial = conversation->index(before + 1).data(ConversationController::TextRole).toString();
    QVERIFY(!partial.isEmpty());
    QCOMPARE(conversation->transport().status(), TurnTransport::Status::Ready);
    const auto status = [this, &run] {
        return stored(QStringLiteral("agent_runs?select=status&id=eq.") + run)
            .at(0)
            .toObject()
            .value(QStringLiteral("status"))
            .toString();
    };
    QTRY_COMPARE(status(), QStringLiteral("cancelled"));
    QTRY_VERIFY(!reads.isEmpty());
    QTRY_VERIFY(workspace->idle() && conversation->idle() && !conversation->loading());
    QCOMPARE(conversation->rowCount(), before + 2);
    QCOMPARE(conversation->index(before + 1).data(ConversationController::TextRole).toString(), partial);
}

// An answer growing at the end of a long conversation is followed in the frame it grows in: no
// frame shows its newest line below the view.
void TestRootView::longAnswerIsFollowedFrameByFrame()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    QVERIFY(!openTeammate(workspace, QStringLiteral("Alumnos")).isEmpty());
    QTRY_VERIFY(workspace->conversation() && workspace->conversation()->rowCount() >= 200);
    ConversationController* conversation = workspace->conversation();
    QTRY_VERIFY(conversation->idle() && workspace->idle());
    auto* transcript = find(QStringLiteral("transcript"));
    QVERIFY(transcript);
    // Nothing is current until the keys or Tab pick a row.
    QCOMPARE(transcript->property("currentIndex").toInt(), -1);

    QCOMPARE(m_server.setChatFault(m_http, QStringLiteral("long")), 200);
    const auto answerText = [conversation] {
        const QModelIndex last = conversation->index(conversation->rowCount() - 1);
        return last.data(ConversationController::KindRole).toString() == QLatin1String("answer")
                   ? last.data(ConversationController::TextRole).toString()
                   : QString();
    };
    int frames = 0;
    qreal worst = 0;
    QString cutAt;
    const QMetaObject::Connection watch = connect(m_window.get(), &QQuickWindow::afterRendering, this, [&] {
        if (!conversation->busy() || answerText().isEmpty())
            return;
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(transcript, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
        if (!row)
            return;
        ++frames;
        const qreal below =
            row->y() + row->height() - (transcript->property("contentY").toReal() + transcript->height());
        if (below > worst) {
            worst = below;
            cutAt = QStringLiteral("frame %1, %2 px below").arg(frames).arg(below);
        }
    });
    typeInto(QStringLiteral("composerInput"), QStringLiteral("informe completo"));
    click(QStringLiteral("sendButton"));
    QTRY_VERIFY_WITH_TIMEOUT(answerText().size() > 3000, 30000);
    disconnect(watch);
    click(QStringLiteral("stopButton"));
    QTRY_VERIFY(!conversation->busy());
    QVERIFY2(frames > 20, qPrintable(QString::number(frames)));
    QVERIFY2(worst <= 1, qPrintable(cutAt));
}

// A turn the agent could not take leaves the message with "Reintentar", which sends the same
// message once more in its place.
void TestRootView::failedMessageIsSentAgain()
{
    WorkspaceController* workspace = openFreshGeneral();
    QVERIFY(workspace);
    ConversationController* conversation = workspace->conversation();
    QCOMPARE(m_server.setChatFault(m_http, QStringLiteral("503")), 200);
    typeInto(QStringLiteral("composerInput"), QStringLiteral("Quien debe la cuota"));
    click(QStringLiteral("sendButton"));
    QTRY_VERIFY(conversation->canRetry());
    QTRY_VERIFY(workspace->idle() && conversation->idle() && !conversation->loading());
    QCOMPARE(conversation->rowCount(), 1);
    QVERIFY(conversation->index(0).data(ConversationController::FailedRole).toBool());
    QTRY_VERIFY(find(QStringLiteral("retryLink")) && find(QStringLiteral("retryLink"))->isVisible());
    QVERIFY(!conversation->errorText().isEmpty());

    QCOMPARE(m_server.setChatFault(m_http, QString()), 200);
    click(QStringLiteral("retryLink"));
    QTRY_VERIFY(conversation->history().size() == 2 && workspace->idle() && conversation->idle());
    QCOMPARE(conversation->rowCount(), 2);
    QCOMPARE(conversation->index(0).data(ConversationController::TextRole).toString(),
             QStringLiteral("Quien debe la cuota"));
    QVERIFY(!conversation->index(0).data(ConversationController::FailedRole).toBool());
    QVERIFY(conversation->errorText().isEmpty());
    QTRY_VERIFY(!find(QStringLiteral("retryLink")) || !find(QStringLiteral("retryLink"))->isVisible());
    QCOMPARE(stored(QStringLiteral("agent_messages?select=id&role=eq.user&content=eq.")
                    + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Quien debe la cuota"))))
                 .size(),
             1);
}

// A run in progress on a channel just opened, with no turn of this view: the thinking indicator and
// "trabajando…" show, and the transcript is read again while it works.
void TestRootView::runStartedElsewhereShowsThinking()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    QTRY_VERIFY(!workspace->teammates().isEmpty());
    QString coach;
    for (const Teammate& t : workspace->teammates()) {
        if (t.name == QLatin1String("Coach"))
            coach = t.id;
    }
    // Seeded: Coach is working.
    QTRY_VERIFY(workspace->runs().running(coach));
    workspace->selectChannel(coach);
    ConversationController* conversation = workspace->conversation();
    QVERIFY(conversation->working());
    QTRY_VERIFY(conversation->showThinking());
    QTRY_VERIFY(find(QStringLiteral("workingLabel")) && find(QStringLiteral("workingLabel"))->isVisible());
    QTRY_VERIFY(find(QStringLiteral("thinkingIndicator")) && find(QStringLiteral("thinkingIndicator"))->isVisible());
    QCOMPARE(textOf(QStringLiteral("thinkingPhrase")), QStringLiteral("Pensando…"));
    conversation->setPollInterval(100);
    QSignalSpy reads(conversation, &ConversationController::historyRead);
    QVERIFY(reads.wait());
    QVERIFY(reads.wait());
}

void TestRootView::dropFiles(const QList<QUrl>& files, bool* overlay)
{
    QMimeData data;
    data.setUrls(files);
    const QPoint at = centreOf(find(QStringLiteral("transcript")));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_window.get(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_window.get(), &move);
    *overlay = find(QStringLiteral("dropOverlay"))->isVisible();
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_window.get(), &drop);
}

TestReply TestRootView::service(const QByteArray& method, const QString& target, const QJsonObject& body)
{
    return m_server.serviceRest(m_http, method, target, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
}

QJsonArray TestRootView::stored(const QString& target)
{
    return QJsonDocument::fromJson(service("GET", target).body).array();
}

// Files dropped on the view: only images and PDF, five at most, with the overlay while they are
// over it; chips come off one by one; two files and no text send "Te adjunto esto.". The "+" menu
// invokes a connector and keeps the ones still to come disabled.
void TestRootView::attachmentsByDropAndMenu()
{
    WorkspaceController* workspace = openFreshGeneral();
    QVERIFY(workspace);
    ConversationController* conversation = workspace->conversation();

    QTemporaryDir files;
    QList<QUrl> images;
    for (int i = 1; i <= 7; ++i) {
        const QString path = files.filePath(QStringLiteral("foto-%1.png").arg(i));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(path));
        images.append(QUrl::fromLocalFile(path));
    }
    const QString notes = files.filePath(QStringLiteral("notas.txt"));
    QFile text(notes);
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("apuntes\n") > 0);
    text.close();

    // Text is not taken from a drop; a file that cannot be read is left out.
    ComposerController* composer = conversation->composer();
    bool overlay = false;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[attach\\] no se pudo leer falta\\.png")));
    dropFiles({QUrl::fromLocalFile(notes), QUrl::fromLocalFile(files.filePath(QStringLiteral("falta.png")))}, &overlay);
    QVERIFY(overlay);
    QVERIFY(!find(QStringLiteral("dropOverlay"))->isVisible());
    QTRY_VERIFY(!composer->reading());
    QCOMPARE(composer->attachments().size(), 0);
    QVERIFY(!find(QStringLiteral("sendButton"))->isVisible());

    // Files are read off the GUI thread and join the list once read.
    dropFiles(images, &overlay);
    QTRY_COMPARE(composer->attachments().size(), 5);
    QCOMPARE(composer->attachments().at(4).fileName, QStringLiteral("foto-5.png"));
    QCOMPARE(composer->attachments().at(0).mediaType, QStringLiteral("image/png"));
    QVERIFY(!composer->attachments().at(0).bytes.isEmpty());
    QTRY_VERIFY(find(QStringLiteral("attachment-4")));
    for (const QString& chip : {QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2")})
        click(QStringLiteral("removeAttachment-") + chip);
    QTRY_COMPARE(composer->attachments().size(), 2);
    QVERIFY(!find(QStringLiteral("attachment-2")));

    click(QStringLiteral("sendButton"));
    QTRY_VERIFY(workspace->idle() && conversation->history().size() == 2);
    QCOMPARE(composer->attachments().size(), 0);
    QCOMPARE(conversation->index(0).data(ConversationController::TextRole).toString(),
             QStringLiteral("Te adjunto esto.\n📎 foto-1.png, foto-2.png"));
    const QJsonObject user =
        stored(QStringLiteral("agent_messages?select=content,tool_calls&role=eq.user&order=created_at.desc&limit=1"))
            .at(0)
            .toObject();
    QCOMPARE(user.value(QStringLiteral("content")).toString(), QStringLiteral("Te adjunto esto."));
    QCOMPARE(user[QStringLiteral("tool_calls")][QStringLiteral("attachments")].toArray().size(), 2);

    // The "+" menu.
    const QVariantList connectors = composer->connectors();
    QVERIFY(!connectors.isEmpty());
    QString ready, soon;
    for (const QVariant& entry : connectors) {
        const QVariantMap connector = entry.toMap();
        (connector.value(QStringLiteral("enabled")).toBool() ? ready : soon) =
            connector.value(QStringLiteral("name")).toString();
    }
    QVERIFY(!ready.isEmpty() && !soon.isEmpty());
    typeInto(QStringLiteral("composerInput"), QStringLiteral("revisa esto  "));
    click(QStringLiteral("addButton"));
    QTRY_VERIFY(find(QStringLiteral("connector-") + soon));
    QVERIFY(find(QStringLiteral("attachFilesEntry"))->isVisible());
    QVERIFY(!find(QStringLiteral("connector-") + soon)->isEnabled());
    click(QStringLiteral("connector-") + ready);
    QTRY_COMPARE(textOf(QStringLiteral("composerInput")), QStringLiteral("revisa esto @") + ready + QLatin1Char(' '));
    QTRY_VERIFY(!find(QStringLiteral("connector-") + ready)
                || !find(QStringLiteral("connector-") + ready)->isVisible());
    QVERIFY(find(QStringLiteral("composerInput"))->property("input").value<QQuickItem*>()->hasActiveFocus());
}

// A billing question in the general channel: the hand-off streams as a muted line with the
// teammate's avatar, and the teammate's result follows under its name.
void TestRootView::handOffAndTheTeammatesResult()
{
    WorkspaceController* workspace = openFreshGeneral();
    QVERIFY(workspace);
    ConversationController* conversation = workspace->conversation();
    typeInto(QStringLiteral("composerInput"), QStringLiteral("Hay recibos pendientes?"));
    click(QStringLiteral("sendButton"));
    QTRY_VERIFY(workspace->idle() && conversation->history().size() == 3);
    QTRY_COMPARE(conversation->rowCount(), 3);

    const QVariantMap handOff = conversation->index(1).data(ConversationController::DelegateRole).toMap();
    QCOMPARE(handOff.value(QStringLiteral("kind")).toString(), QStringLiteral("handoff"));
    QCOMPARE(handOff.value(QStringLiteral("name")).toString(), QStringLiteral("Cobros"));
    const QString handOffId = conversation->index(1).data(ConversationController::IdRole).toString();
    showRow(1);
    QTRY_VERIFY(find(QStringLiteral("handOff-") + handOffId)
                && find(QStringLiteral("handOff-") + handOffId)->isVisible());
    QVERIFY(!find(QStringLiteral("message-") + handOffId)); // a line, not a bubble
    // The handshake and its space are gone from the line.
    QCOMPARE(conversation->index(1).data(ConversationController::TextRole).toString(),
             QStringLiteral("Le paso esto a Cobros, que lo lleva."));

    const QString resultId = conversation->index(2).data(ConversationController::IdRole).toString();
    QCOMPARE(conversation->index(2).data(ConversationController::DelegateRole).toMap().value(QStringLiteral("kind")),
             QVariant(QStringLiteral("result")));
    QTRY_VERIFY(find(QStringLiteral("delegateResult-") + resultId)
                && find(QStringLiteral("delegateResult-") + resultId)->isVisible());
    QVERIFY(conversation->index(2)
                .data(ConversationController::TextRole)
                .toString()
                .contains(QStringLiteral("recibos vencidos")));

    // The header's avatar button asks for the channel's routines.
    QSignalSpy dialogs(workspace, &WorkspaceController::dialogRequested);
    click(QStringLiteral("channelButton"));
    QTRY_COMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.at(0).at(0).value<WorkspaceController::Dialog>(), WorkspaceController::Dialog::Routines);
}

// The composer has focus after a send and when a turn ends, unless another field is being typed
// in; a summoned window gives it focus regardless.
void TestRootView::composerFocusRules()
{
    WorkspaceController* workspace = openFreshGeneral();
    QVERIFY(workspace);
    ConversationController* conversation = workspace->conversation();
    auto* composer = find(QStringLiteral("composerInput"))->property("input").value<QQuickItem*>();
    typeInto(QStringLiteral("composerInput"), QStringLiteral("Hola"));
    click(QStringLiteral("sendButton"));
    QTRY_VERIFY(workspace->idle() && conversation->history().size() == 2);
    QTRY_VERIFY(composer->hasActiveFocus());

    // The note of a thumbs down keeps its focus through the next turn.
    const QString rated = conversation->index(1).data(ConversationController::FeedbackIdRole).toString();
    const QString answerId = conversation->index(1).data(ConversationController::IdRole).toString();
    QTRY_VERIFY(find(QStringLiteral("message-") + answerId));
    QTest::mouseMove(m_window.get(), centreOf(find(QStringLiteral("message-") + answerId)));
    QTRY_VERIFY(find(QStringLiteral("thumbsDown-") + rated)
                && find(QStringLiteral("thumbsDown-") + rated)->isVisible());
    click(QStringLiteral("thumbsDown-") + rated);
    auto* note = find(QStringLiteral("feedbackNote-") + rated)->property("input").value<QQuickItem*>();
    QTRY_VERIFY(note->hasActiveFocus());
    // The list hands the focus to its current row when it makes that row again; the note gets
    // it back.
    QQuickItem* transcript = find(QStringLiteral("transcript"));
    for (const int row : {1, 0}) {
        transcript->setProperty("currentIndex", row);
        QTRY_VERIFY(note->hasActiveFocus());
    }
    QSignalSpy settled(conversation, &ConversationController::turnSettled);
    workspace->ask(QStringLiteral("Resume la semana"));
    QVERIFY(settled.wait());
    QTRY_VERIFY(!conversation->busy());
    QVERIFY(note->hasActiveFocus());

    // Summoned: the composer, whatever had the focus.
    Q_EMIT m_bridge->summon();
    QTRY_VERIFY(composer->hasActiveFocus());
}

// The sidebar's search box opens the palette, empty and read by a screen reader; what is typed
// filters it, Enter opens the selected item, Escape and the backdrop close it.
void TestRootView::searchPaletteFromTheSidebar()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    click(QStringLiteral("searchButton"));
    QTRY_VERIFY(workspace->search());
    QTRY_VERIFY(find(QStringLiteral("searchPalette")) && find(QStringLiteral("searchPalette"))->isVisible());
    QTRY_VERIFY(!workspace->search()->searching());
    QStringList problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    typeInto(QStringLiteral("searchField"), QStringLiteral("plugins"));
    QTRY_COMPARE(workspace->search()->query(), QStringLiteral("plugins"));
    QTRY_VERIFY(!workspace->search()->searching());
    QCOMPARE(textOf(QStringLiteral("searchEmpty")), QString());
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTRY_VERIFY(!workspace->search());
    QTRY_VERIFY(workspace->settings());
    QCOMPARE(workspace->settings()->section(), QStringLiteral("conectores"));
    workspace->closeSettings();
    QTRY_VERIFY(!find(QStringLiteral("settingsDialog")));

    // Open again: empty, in "Todos"; nothing found says so; Escape closes.
    workspace->requestDialog(WorkspaceController::Dialog::Search);
    QTRY_VERIFY(workspace->search());
    QCOMPARE(workspace->search()->query(), QString());
    QCOMPARE(workspace->search()->scope(), QStringLiteral("todos"));
    QTRY_VERIFY(find(QStringLiteral("searchField")));
    typeInto(QStringLiteral("searchField"), QStringLiteral("qqqqq"));
    QTRY_COMPARE(textOf(QStringLiteral("searchEmpty")), QStringLiteral("Sin resultados para “qqqqq”"));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!workspace->search());

    workspace->requestDialog(WorkspaceController::Dialog::Search);
    QTRY_VERIFY(find(QStringLiteral("searchBackdrop")));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(m_window->width() / 2, 20));
    QTRY_VERIFY(!workspace->search());
}

// The settings open from the footer's gear, the connectors entry and the menu, one at a time; each
// section reads for a screen reader; Escape, "Cerrar" and the backdrop close them, and nothing
// under the backdrop takes the click. An inactive module goes to the general agent as a turn.
void TestRootView::settingsFromEveryEntryPoint()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    QVERIFY(!openTeammate(workspace, QStringLiteral("Alumnos")).isEmpty());
    const QString channel = workspace->activeKey();
    const auto shown = [this](const QString& name) {
        const QQuickItem* item = find(name);
        return item && item->isVisible();
    };
    const auto readable = [this] {
        const QStringList problems = unreadable();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    };

    click(QStringLiteral("settingsButton"));
    QTRY_VERIFY(shown(QStringLiteral("generalPage")));
    QCOMPARE(workspace->settings()->section(), QStringLiteral("general"));
    QTRY_VERIFY(find(QStringLiteral("launchSwitch"))->isEnabled());
    readable();
    // Launch at login that cannot be written flips back.
    QFile blocker(m_home.filePath(QStringLiteral("autostart")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    click(QStringLiteral("launchSwitch"));
    QTRY_VERIFY(find(QStringLiteral("launchSwitch"))->isEnabled());
    QCOMPARE(find(QStringLiteral("launchSwitch"))->property("checked").toBool(), false);
    QVERIFY(blocker.remove());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!workspace->settings());

    click(QStringLiteral("connectorsShortcut"));
    QTRY_VERIFY(workspace->settings());
    QCOMPARE(workspace->settings()->section(), QStringLiteral("conectores"));
    // Asked again while open: the section shown stays.
    workspace->menu(QStringLiteral("settings"));
    QCOMPARE(workspace->settings()->section(), QStringLiteral("conectores"));
    QTRY_VERIFY(workspace->settings()->connectors()->loaded());
    QTRY_COMPARE(findItem(find(QStringLiteral("connector-instagram")), QStringLiteral("connectorState"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Conectado"));
    QCOMPARE(findItem(find(QStringLiteral("connector-facebook")), QStringLiteral("connectorAction"))
                 ->property("text")
                 .toString(),
             QStringLiteral("Conectar"));
    readable();
    for (const QString& section : {QStringLiteral("equipo"), QStringLiteral("modulos"), QStringLiteral("cuenta")}) {
        click(QStringLiteral("settingsSection-") + section);
        QTRY_COMPARE(workspace->settings()->section(), section);
        if (section == QLatin1String("equipo"))
            QTRY_VERIFY(workspace->settings()->team()->loaded());
        else if (section == QLatin1String("modulos"))
            QTRY_VERIFY(workspace->settings()->modules()->loaded());
        else
            QTRY_COMPARE(textOf(QStringLiteral("creditsBalance")), QStringLiteral("143"));
        readable();
    }
    QCOMPARE(textOf(QStringLiteral("accountEmail")), QStringLiteral("direccion@lasencinas.es"));
    click(QStringLiteral("closeSettings"));
    QTRY_VERIFY(!workspace->settings());

    workspace->menu(QStringLiteral("plugins"));
    QTRY_VERIFY(workspace->settings());
    QCOMPARE(workspace->settings()->section(), QStringLiteral("conectores"));
    // The backdrop, over the sidebar: it closes and selects no channel.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(40, m_window->height() / 2));
    QTRY_VERIFY(!workspace->settings());
    QCOMPARE(workspace->activeKey(), channel);

    // "Equipo" with the mouse: a protected area's "Auto" takes no click.
    workspace->requestDialog(WorkspaceController::Dialog::Settings, QStringLiteral("equipo"));
    QTRY_VERIFY(workspace->settings() && workspace->settings()->team());
    QTRY_VERIFY(workspace->settings()->team()->loaded());
    QQuickItem* crm = find(QStringLiteral("domain-crm"));
    QVERIFY(crm);
    QQuickItem* crmOff = findItem(crm, QStringLiteral("level-off"));
    QTRY_VERIFY(crmOff->isEnabled());
    const QPointF at = crmOff->mapToScene(QPointF(crmOff->width() / 2, crmOff->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at.toPoint());
    QTRY_COMPARE(workspace->settings()->team()->levelOf(QStringLiteral("crm")), QStringLiteral("off"));
    QTRY_VERIFY(workspace->settings()->idle());
    QVERIFY(!findItem(find(QStringLiteral("domain-students")), QStringLiteral("level-auto"))->isEnabled());
    workspace->settings()->team()->choose(QStringLiteral("crm"), QStringLiteral("suggest"));
    QTRY_VERIFY(workspace->settings()->idle());

    // An inactive module: the dialog closes and the general agent gets the request.
    workspace->settings()->select(QStringLiteral("modulos"));
    QTRY_VERIFY(workspace->settings()->modules()->loaded());
    QQuickItem* module = find(QStringLiteral("module-golf_championships_enabled"));
    QVERIFY(module);
    QQuickItem* activate = findItem(module, QStringLiteral("activateModule"));
    QTRY_VERIFY(activate && activate->isVisible());
    const QPointF button = activate->mapToScene(QPointF(activate->width() / 2, activate->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, button.toPoint());
    QTRY_VERIFY(!workspace->settings());
    QTRY_COMPARE(workspace->activeKey(), QStringLiteral("general"));
    ConversationController* general = workspace->conversation();
    QSignalSpy settled(general, &ConversationController::turnSettled);
    QVERIFY(settled.wait());
    QTRY_VERIFY(!general->busy());
    const QString asked = QStringLiteral("Quiero activar el módulo «Campeonatos de golf» (Golf). Actívalo y guíame con "
                                         "su configuración inicial.");
    bool found = false;
    for (int row = 0; row < general->rowCount() && !found; ++row)
        found = general->data(general->index(row), ConversationController::TextRole).toString() == asked;
    QVERIFY(found);

    // "Cerrar sesión" ends the session, and the dialog goes with the workspace.
    workspace->requestDialog(WorkspaceController::Dialog::Settings, QStringLiteral("cuenta"));
    click(QStringLiteral("settingsSignOut"));
    QTRY_COMPARE(view(), QStringLiteral("password"));
    QVERIFY(!find(QStringLiteral("settingsDialog")));
}

QString TestRootView::openTeammate(WorkspaceController* workspace, const QString& name)
{
    if (!QTest::qWaitFor([workspace] { return !workspace->teammates().isEmpty(); }))
        return {};
    for (const Teammate& t : workspace->teammates()) {
        if (t.name == name) {
            workspace->selectChannel(t.id);
            return t.id;
        }
    }
    return {};
}

// The agent creator opens from the sidebar and the menu, the editor from a row's gear, its menu and
// the conversation header; Escape, the close buttons and the dimming layer close them unsaved.
void TestRootView::teamEditorFromEveryEntry()
{
    WelcomeFlag::set(*m_storage);
    m_window = showRoot(*m_engine);
    signInThroughTheView(m_server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString(),
                         DevServerProcess::kDemoPassword);
    QTRY_COMPARE(view(), QStringLiteral("workspace"));
    WorkspaceController* workspace = m_entry->root().workspace();
    QVERIFY(workspace);
    const auto shown = [this](const char* name) {
        const QQuickItem* item = find(QString::fromLatin1(name));
        return item && item->isVisible();
    };

    click(QStringLiteral("newTeammate"));
    QTRY_VERIFY(shown("agentCreator"));
    QTRY_VERIFY(find(QStringLiteral("template-cobros")));
    QStringList problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!shown("agentCreator"));
    workspace->menu(QStringLiteral("new-teammate"));
    QTRY_VERIFY(shown("agentCreator"));
    click(QStringLiteral("creatorClose"));
    QTRY_VERIFY(!shown("agentCreator"));

    const QString id = openTeammate(workspace, QStringLiteral("Torneos"));
    QVERIFY(!id.isEmpty());
    // The row's gear shows under the pointer.
    QQuickItem* row = find(QStringLiteral("team-") + id);
    QVERIFY(row);
    QTest::mouseMove(m_window.get(), row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    click(QStringLiteral("teamGear-") + id);
    QTRY_VERIFY(shown("agentEditor"));
    QCOMPARE(workspace->editor()->seed(), id);
    problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    click(QStringLiteral("editorClose"));
    QTRY_VERIFY(!shown("agentEditor"));

    QTest::mouseClick(m_window.get(), Qt::RightButton, {},
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    click(QStringLiteral("menuEdit"));
    QTRY_VERIFY(shown("agentEditor"));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!shown("agentEditor"));

    click(QStringLiteral("editTeammateButton"));
    QTRY_VERIFY(shown("agentEditor"));
    // The layer left of the panel.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(20, m_window->height() / 2));
    QTRY_VERIFY(!shown("agentEditor"));

    // A save shows in the channel on screen at once.
    const QString wanted = workspace->conversation()->channelColor() == QLatin1String("orange")
                               ? QStringLiteral("teal")
                               : QStringLiteral("orange");
    click(QStringLiteral("editTeammateButton"));
    QTRY_VERIFY(shown("agentEditor"));
    click(QStringLiteral("swatch-") + wanted);
    click(QStringLiteral("saveButton"));
    QTRY_VERIFY(!shown("agentEditor"));
    QTRY_COMPARE(workspace->conversation()->channelColor(), wanted);
}

// The routines panel of the channel on screen opens from the header's button and title and from
// a link; a card opens the routine, and Escape goes back to the list and then closes the panel.
void TestRootView::routinesFromTheHeaderAndLinks()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    const QString cobros = openTeammate(workspace, QStringLiteral("Cobros"));
    QVERIFY(!cobros.isEmpty());
    const auto shown = [this](const char* name) {
        const QQuickItem* item = find(QString::fromLatin1(name));
        return item && item->isVisible();
    };

    click(QStringLiteral("routinesButton"));
    QTRY_VERIFY(shown("routinesPanel"));
    QCOMPARE(workspace->routines()->agent().teammateId, std::optional(cobros));
    QCOMPARE(workspace->routines()->title(), QStringLiteral("Rutinas de Cobros"));
    QTRY_VERIFY(find(QStringLiteral("routine-Remesa mensual")));
    QTRY_VERIFY(find(QStringLiteral("routine-Revisión de impagos")));
    QStringList problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // The create form, with the interval's fields.
    QVERIFY(shown("newRoutineButton"));
    workspace->routines()->openForm();
    QTRY_VERIFY(shown("routineForm"));
    workspace->routines()->formSchedule()->setKind(QStringLiteral("interval"));
    QTRY_VERIFY(shown("scheduleWindowStart"));
    problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    click(QStringLiteral("cancelRoutineButton"));
    QTRY_VERIFY(!shown("routineForm"));

    click(QStringLiteral("routine-Remesa mensual"));
    QTRY_VERIFY(shown("routineDetail"));
    QTRY_VERIFY(workspace->routines()->detail()->historyLoaded());
    problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!shown("routineDetail"));
    QVERIFY(shown("routinesPanel"));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!shown("routinesPanel"));

    // The title is a way in too; the general channel's panel holds the routines of no one.
    workspace->selectChannel(QStringLiteral("general"));
    QTRY_COMPARE(workspace->activeKey(), QStringLiteral("general"));
    click(QStringLiteral("channelButton"));
    QTRY_VERIFY(shown("routinesPanel"));
    QCOMPARE(workspace->routines()->agent().teammateId, std::nullopt);
    QTRY_VERIFY(find(QStringLiteral("routine-Resumen diario")));
    click(QStringLiteral("routinesClose"));
    QTRY_VERIFY(!shown("routinesPanel"));

    workspace->conversation()->actions()->followLink(QStringLiteral("tolvin-app://routines"));
    QTRY_VERIFY(shown("routinesPanel"));
    // The layer left of the panel closes it.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(20, m_window->height() / 2));
    QTRY_VERIFY(!shown("routinesPanel"));
}

// The seeded billing answer: a table, a chart with its legend, a form, quick replies, notices
// and a listing's card. The form sends the text built from what was filled in.
void TestRootView::richAnswerAndItsForm()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    QVERIFY(!openTeammate(workspace, QStringLiteral("Cobros")).isEmpty());
    ConversationController* conversation = workspace->conversation();
    QTRY_VERIFY(shows(QStringLiteral("formBlock")));
    for (const QString& block :
         {QStringLiteral("tableBlock"), QStringLiteral("chartBlock"), QStringLiteral("optionsBlock"),
          QStringLiteral("webNotice"), QStringLiteral("listingBlock")})
        QVERIFY2(shows(block), qPrintable(block));
    QQuickItem* chart = find(QStringLiteral("chartItem"));
    QCOMPARE(chart->property("chart").toMap().value("rows").toList().size(), 4);
    QCOMPARE(chart->property("legend").toList().size(), 2);
    QCOMPARE(find(QStringLiteral("tableBlock"))->property("rows").toList().size(), 3);
    QCOMPARE(textOf(QStringLiteral("listingRows")), QStringLiteral("3 filas"));

    // The listing goes to the downloads as a workbook.
    reveal(QStringLiteral("downloadExcel"));
    click(QStringLiteral("downloadExcel"));
    QTRY_VERIFY(find(QStringLiteral("listingSaved")) && find(QStringLiteral("listingSaved"))->isVisible());
    QFile workbook(m_home.filePath(QStringLiteral("recibos-pendientes.xlsx")));
    QVERIFY(workbook.open(QIODevice::ReadOnly));
    QVERIFY(workbook.read(2) == "PK");
    QVERIFY(find(QStringLiteral("revealListing"))->isVisible());
    QVERIFY(!find(QStringLiteral("listingError"))->isVisible());

    // The required pupil is missing: the form cannot be sent.
    QQuickItem* submit = find(QStringLiteral("formSubmit"));
    QVERIFY(!submit->isEnabled());
    reveal(QStringLiteral("field-alumno"));
    QQuickItem* pupil = find(QStringLiteral("field-alumno"));
    pupil->forceActiveFocus();
    QTest::keyClick(m_window.get(), Qt::Key_Down);
    QTest::keyClick(m_window.get(), Qt::Key_Down);
    QTRY_VERIFY(submit->isEnabled());
    // What the user has said in this conversation, as shown.
    const auto said = [conversation] {
        QStringList texts;
        for (int row = 0; row < conversation->rowCount(); ++row) {
            if (conversation->index(row).data(ConversationController::RoleRole).toString() == QLatin1String("user"))
                texts.append(conversation->index(row).data(ConversationController::TextRole).toString());
        }
        return texts;
    };
    const int formRow = firstRowWith(conversation, QStringLiteral("form"));
    QVERIFY(formRow >= 0);
    reveal(QStringLiteral("formSubmit"));
    click(QStringLiteral("formSubmit"));
    QTRY_VERIFY(said().contains(QStringLiteral("Recordatorio de pago — Alumno: Sara Gómez")));
    QTRY_VERIFY(workspace->idle() && conversation->idle());
    // Sent it stays, also once the transcript has followed the answer and come back to the form.
    showRow(formRow);
    QTRY_VERIFY(findInRow(formRow, QStringLiteral("formSubmit")));
    submit = findInRow(formRow, QStringLiteral("formSubmit"));
    QCOMPARE(submit->property("text").toString(), QStringLiteral("Enviado"));
    QVERIFY(!submit->isEnabled());
    // Cobros answered with its own rich blocks, streamed and then stored.
    const int last = conversation->rowCount() - 1;
    auto* answer = conversation->blocksOf(conversation->index(last).data(ConversationController::IdRole).toString());
    QVERIFY(answer);
    QStringList kinds;
    for (int row = 0; row < answer->rowCount(); ++row)
        kinds.append(kindOf(answer, row));
    QCOMPARE(kinds, (QStringList{"text", "chart", "table", "debt", "text", "options"}));
    QCOMPARE(answer->index(1).data(MessageDocument::StateRole).toString(), QStringLiteral("ok"));

    // A quick reply is said as it reads.
    QTRY_VERIFY(find(QStringLiteral("option-Ver impagos antiguos")));
    reveal(QStringLiteral("option-Ver impagos antiguos"));
    click(QStringLiteral("option-Ver impagos antiguos"));
    QTRY_VERIFY(said().contains(QStringLiteral("Ver impagos antiguos")));
    QTRY_VERIFY(workspace->idle() && conversation->idle());
}

// Links in answers: places in the program go to the workspace; an agent only while it exists.
void TestRootView::linksLeadIntoTheProgram()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    QTRY_VERIFY(workspace->conversation());
    const QString cobros = openTeammate(workspace, QStringLiteral("Cobros"));
    QVERIFY(!cobros.isEmpty());
    workspace->selectChannel(QStringLiteral("general"));
    workspace->conversation()->actions()->followLink(
        QStringLiteral("tolvin-app://agent/00000000-0000-4000-8000-00000000dead"));
    QCOMPARE(workspace->activeKey(), QStringLiteral("general"));
    workspace->conversation()->actions()->followLink(QStringLiteral("tolvin-app://agent/") + cobros);
    QCOMPARE(workspace->activeKey(), cobros);
    QSignalSpy dialogs(workspace, &WorkspaceController::dialogRequested);
    workspace->conversation()->actions()->followLink(QStringLiteral("/es/dashboard/integrations/"));
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.at(0).at(0).value<WorkspaceController::Dialog>(), WorkspaceController::Dialog::Settings);
    QCOMPARE(dialogs.at(0).at(1).toString(), QStringLiteral("conectores"));
    workspace->conversation()->actions()->followLink(m_settings.webApiUrl.toString() + QStringLiteral("/fr/welcome"));
    QCOMPARE(dialogs.size(), 2);
    QCOMPARE(dialogs.at(1).at(0).value<WorkspaceController::Dialog>(), WorkspaceController::Dialog::Setup);
}

// The pending proposals of the conversation on display, and those tied to none: three cards and
// the rest behind "Ver 2 más"; approving and rejecting answer in the banner; a new thread has none.
// The set-up checklist from a link: its rows, a row asked of the general agent, and the student
// import with a file read into its preview; the backdrop and Escape close them.
void TestRootView::setupChecklistAndTheImport()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    QTRY_VERIFY(workspace->conversation());
    workspace->conversation()->actions()->followLink(QStringLiteral("tolvin-app://setup"));
    QTRY_VERIFY(find(QStringLiteral("setupPanel")));
    QTRY_VERIFY(textOf(QStringLiteral("setupSubtitle")).endsWith(QStringLiteral(" de 4 hechos")));
    QStringList problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // While it is open the sidebar takes no clicks.
    QVERIFY(!find(QStringLiteral("agentSidebar"))->isEnabled());

    // Once it has slid in.
    const auto settled = [this](const QString& row) {
        QQuickItem* item = find(row);
        return item && item->mapToScene(QPointF(item->width(), 0)).x() <= m_window->width();
    };
    QTRY_VERIFY(settled(QStringLiteral("setup_schedules")));
    click(QStringLiteral("setup_schedules"));
    QTRY_VERIFY(!find(QStringLiteral("setupPanel")));
    QCOMPARE(workspace->activeKey(), QStringLiteral("general"));
    const QString asked =
        QStringLiteral("Ayúdame a montar la agenda de clases de mi escuela: pregúntame los grupos, días y horas.");
    const auto sent = [workspace, &asked] {
        ConversationController* conversation = workspace->conversation();
        for (int row = 0; conversation && row < conversation->rowCount(); ++row) {
            if (conversation->index(row).data(ConversationController::TextRole).toString() == asked)
                return true;
        }
        return false;
    };
    QTRY_VERIFY(sent());
    QTRY_VERIFY(!workspace->conversation()->busy());

    workspace->requestDialog(WorkspaceController::Dialog::Setup);
    QTRY_VERIFY(settled(QStringLiteral("setup_students")));
    click(QStringLiteral("setup_students"));
    QTRY_VERIFY(find(QStringLiteral("importDialog")));
    QTRY_VERIFY(find(QStringLiteral("dropZone")) && find(QStringLiteral("dropZone"))->isVisible());
    QFile csv(m_home.filePath(QStringLiteral("alumnos.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("Nombre,Apellidos,Email\nAna,Ruiz,ana@correo.es\n");
    csv.close();
    workspace->importer()->chooseFiles({QUrl::fromLocalFile(csv.fileName())});
    QTRY_VERIFY(find(QStringLiteral("importCommit")) && find(QStringLiteral("importCommit"))->isVisible());
    QCOMPARE(textOf(QStringLiteral("importCommit")), QStringLiteral("Importar 1 alumno"));
    QCOMPARE(textOf(QStringLiteral("importFileName")), QStringLiteral("alumnos.csv"));
    QVERIFY(!find(QStringLiteral("dropZone"))->isVisible());
    problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    click(QStringLiteral("changeFile"));
    QTRY_VERIFY(find(QStringLiteral("dropZone"))->isVisible());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!find(QStringLiteral("importDialog")));
    // The checklist stays under the import; a click beside it closes it.
    QVERIFY(find(QStringLiteral("setupPanel")));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(40, m_window->height() / 2));
    QTRY_VERIFY(!find(QStringLiteral("setupPanel")));
    QVERIFY(find(QStringLiteral("agentSidebar"))->isEnabled());
}

void TestRootView::proposalsOfTheConversation()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    // The Alumnos thread: no test leaves proposals there.
    QVERIFY(!openTeammate(workspace, QStringLiteral("Alumnos")).isEmpty());
    ConversationController* conversation = workspace->conversation();
    QTRY_VERIFY(conversation->conversationId());
    const QString thread = *conversation->conversationId();
    const TestReply made = service("POST", QStringLiteral("agent_actions"),
                                   QJsonObject{{"school_id", kSchool},
                                               {"conversation_id", thread},
                                               {"title", "Recordatorio: cuota de diciembre"},
                                               {"status", "proposed"},
                                               {"domain", "billing"},
                                               {"risk", "low"}});
    QCOMPARE(made.status / 100, 2);
    ProposalsController* proposals = conversation->proposals();
    proposals->reload();
    QTRY_COMPARE(proposals->count(), 5);
    QCOMPARE(proposals->cards().size(), 3);
    QTRY_VERIFY(find(QStringLiteral("proposalCount")) && find(QStringLiteral("proposalCount"))->isVisible());
    QCOMPARE(textOf(QStringLiteral("proposalCount")), QStringLiteral("5 propuestas esperando tu aprobación"));
    QCOMPARE(textOf(QStringLiteral("showMoreProposals")), QStringLiteral("Ver 2 más"));
    click(QStringLiteral("showMoreProposals"));
    QTRY_COMPARE(proposals->cards().size(), 5);

    // The cards keep to about a third of the conversation and scroll inside it; the count line folds
    // them away and back.
    QQuickItem* cards = find(QStringLiteral("proposalCards"));
    QVERIFY(cards);
    QTRY_VERIFY(cards->property("contentHeight").toReal() > cards->height());
    QVERIFY(cards->height() <= find(QStringLiteral("conversationView"))->height() / 3);
    click(QStringLiteral("foldProposals"));
    QTRY_VERIFY(!cards->isVisible());
    QTRY_VERIFY(find(QStringLiteral("proposalsPanel"))->height() < 40);
    click(QStringLiteral("foldProposals"));
    QTRY_VERIFY(cards->isVisible());
    // The panel lays its cards out again before they stand where a click finds them.
    QTRY_VERIFY(find(QStringLiteral("proposalsPanel"))->height() > cards->height());
    // A card below the fold is scrolled to, as the wheel would.
    const auto showCard = [this, cards](const QString& id) {
        QQuickItem* card = nullptr;
        QTRY_VERIFY((card = find(QStringLiteral("proposal-") + id)));
        const qreal room = cards->property("contentHeight").toReal() - cards->height();
        cards->setProperty("contentY", std::clamp(card->y(), 0.0, std::max(0.0, room)));
    };

    // Approving: the card goes at once, the summary shows, the action is approved.
    QString billing, risky;
    for (const AgentAction& action : proposals->actions()) {
        if (action.title.startsWith(QLatin1String("Enviar aviso")))
            billing = action.id;
        if (action.title.startsWith(QLatin1String("Dar de baja")))
            risky = action.id;
    }
    QVERIFY(!billing.isEmpty() && !risky.isEmpty());
    showCard(billing);
    click(QStringLiteral("approve-") + billing);
    QTRY_VERIFY(proposals->bannerShown());
    QVERIFY(proposals->bannerOk());
    QCOMPARE(proposals->bannerText(), QStringLiteral("Hecho: he enviado el recordatorio a las familias."));
    QCOMPARE(proposals->count(), 4);
    QTRY_VERIFY(find(QStringLiteral("proposalBanner"))->isVisible());
    QCOMPARE(
        stored(QStringLiteral("agent_actions?select=status&id=eq.") + billing)[0][QStringLiteral("status")].toString(),
        QStringLiteral("approved"));

    // A failed approval: rose, and the card returns with the next read.
    showCard(risky);
    click(QStringLiteral("approve-") + risky);
    QTRY_VERIFY(proposals->bannerShown() && !proposals->bannerOk());
    QVERIFY(proposals->bannerText().startsWith(QStringLiteral("No he podido hacerlo")));
    QCOMPARE(proposals->count(), 3);
    proposals->reload();
    QTRY_COMPARE(proposals->count(), 4);

    // Rejecting reads as done even when the web API refuses: here the action was decided elsewhere.
    service("PATCH", QStringLiteral("agent_actions?id=eq.") + risky, QJsonObject{{"status", "approved"}});
    QTRY_VERIFY(find(QStringLiteral("reject-") + risky));
    showCard(risky);
    // A short banner, read as soon as the decision is told rather than by polling.
    proposals->setBannerDuration(300);
    QSignalSpy decided(proposals, &ProposalsController::decided);
    click(QStringLiteral("reject-") + risky);
    QVERIFY(decided.wait());
    QCOMPARE(proposals->bannerText(), QStringLiteral("Propuesta rechazada."));
    QVERIFY(proposals->bannerOk());
    QTRY_VERIFY(!proposals->bannerShown());

    // Down to one: no count line. Each press waits for the banner to go, as it moves the cards.
    while (proposals->count() > 1) {
        QTRY_VERIFY(!proposals->bannerShown());
        const QString id = proposals->actions().first().id;
        const int before = proposals->count();
        showCard(id);
        click(QStringLiteral("approve-") + id);
        QTRY_COMPARE(proposals->count(), before - 1);
    }
    QTRY_VERIFY(!find(QStringLiteral("proposalCount"))->isVisible());
    QVERIFY(find(QStringLiteral("proposalsPanel"))->isVisible());

    // A new thread shows none, not even those tied to no conversation.
    workspace->newConversation(workspace->activeKey());
    QTRY_VERIFY(!workspace->conversation()->conversationId());
    QTRY_COMPARE(workspace->conversation()->proposals()->count(), 0);
    // The view of the previous thread may take a moment to go.
    QTRY_VERIFY(!find(QStringLiteral("proposalsPanel")) || !find(QStringLiteral("proposalsPanel"))->isVisible());
}

// A generated picture streams as a tool output and as a block in the text: it shows once. An image
// block draws a card whose download lands in the downloads with the toast; the viewer opens large.
void TestRootView::picturesShowOnceAndDownload()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    QVERIFY(!openTeammate(workspace, QStringLiteral("Cobros")).isEmpty());
    ConversationController* conversation = workspace->conversation();
    QTRY_VERIFY(conversation->conversationId());
    typeInto(QStringLiteral("composerInput"), QStringLiteral("Hazme un cartel del torneo"));
    click(QStringLiteral("sendButton"));
    QTRY_VERIFY(!conversation->busy() && workspace->idle() && conversation->idle());
    const int answer = conversation->rowCount() - 1;
    QTRY_COMPARE(conversation->index(answer).data(ConversationController::ImagesRole).toStringList().size(), 1);
    auto* document =
        conversation->blocksOf(conversation->index(answer).data(ConversationController::IdRole).toString());
    for (int row = 0; row < document->rowCount(); ++row)
        QVERIFY(kindOf(document, row) != QLatin1String("image"));

    // The seeded billing answer carries a poster block of its own; other cases may have talked
    // in this thread since, so it is looked for.
    const int poster = firstRowWith(conversation, QStringLiteral("image"));
    QVERIFY(poster >= 0);
    showRow(poster);
    reveal(QStringLiteral("imageCard"), poster);
    QTRY_VERIFY(findInRow(poster, QStringLiteral("imageCard"))
                && findInRow(poster, QStringLiteral("imageCard"))->isVisible());
    QTRY_COMPARE(findInRow(poster, QStringLiteral("imagePicture"))->property("status").toInt(), 1 /* Image.Ready */);
    // The buttons show on hover, which this offscreen window does not always deliver over a list
    // that is still settling; the button is pressed as its accessible action would.
    QQuickItem* download = findInRow(poster, QStringLiteral("downloadImage"));
    QVERIFY(download);
    QMetaObject::invokeMethod(download, "clicked");
    QTRY_VERIFY(find(QStringLiteral("downloadToast"))->isVisible());
    QCOMPARE(textOf(QStringLiteral("toastFile")), QStringLiteral("tolvin-cartel-del-torneo-de-navidad.png"));
    QVERIFY(find(QStringLiteral("toastReveal"))->isVisible());
    QFile saved(m_home.filePath(QStringLiteral("tolvin-cartel-del-torneo-de-navidad.png")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.read(4), QByteArray("\x89PNG"));
    QTRY_VERIFY(findInRow(poster, QStringLiteral("imageInDownloads"))
                && findInRow(poster, QStringLiteral("imageInDownloads"))->isVisible());

    // Opened large, and closed with Escape.
    QMetaObject::invokeMethod(findInRow(poster, QStringLiteral("enlargeImage")), "clicked");
    QTRY_VERIFY(find(QStringLiteral("imageViewer"))->isVisible());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!find(QStringLiteral("imageViewer"))->isVisible());
}

// A gallery opens on its first page; the arrows step through it and hide at its ends. A gallery
// of one post has neither arrows nor dots.
void TestRootView::galleryPagesAndItsArrows()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    // A teammate no other case talks to, with no thread yet.
    QVERIFY(!openTeammate(workspace, QStringLiteral("Insignias")).isEmpty());
    QTRY_VERIFY(workspace->conversation());
    ConversationController* conversation = workspace->conversation();
    const int answer = say(workspace, QStringLiteral("Ensename las publicaciones de la semana"));
    QVERIFY(answer >= 0);
    showRow(answer);
    QTRY_VERIFY(findInRow(answer, QStringLiteral("galleryBlock")));
    const auto inGallery = [&](const char* name) { return findInRow(answer, QString::fromLatin1(name)); };
    // The row shows the page the counter names.
    const auto shownPage = [&] {
        QQuickItem* pages = inGallery("galleryPages");
        return pages && pages->width() > 0 ? pages->property("contentX").toReal() / pages->width() : -1.0;
    };
    QTRY_COMPARE(inGallery("galleryPosition")->property("text").toString(), QStringLiteral("1/3"));
    // The answer's width is settled by its column before the frame is drawn.
    QTRY_COMPARE(shownPage(), 0.0);
    QVERIFY(!inGallery("galleryPrevious")->isVisible());
    QVERIFY(inGallery("galleryNext")->isVisible());
    QVERIFY(inGallery("galleryDots")->isVisible());
    QMetaObject::invokeMethod(inGallery("galleryNext"), "clicked");
    QTRY_COMPARE(inGallery("galleryPosition")->property("text").toString(), QStringLiteral("2/3"));
    QTRY_COMPARE(shownPage(), 1.0);
    QTRY_VERIFY(inGallery("galleryPrevious")->isVisible());
    QMetaObject::invokeMethod(inGallery("galleryNext"), "clicked");
    QTRY_COMPARE(inGallery("galleryPosition")->property("text").toString(), QStringLiteral("3/3"));
    QTRY_COMPARE(shownPage(), 2.0);
    QTRY_VERIFY(!inGallery("galleryNext")->isVisible());
    QMetaObject::invokeMethod(inGallery("galleryPrevious"), "clicked");
    QTRY_COMPARE(inGallery("galleryPosition")->property("text").toString(), QStringLiteral("2/3"));
    QTRY_COMPARE(shownPage(), 1.0);

    // One post, stored as another device would store it, and read when the thread opens again.
    const QString thread = *conversation->conversationId();
    const QString single = QStringLiteral("Una sola:\n\n```tolvin-gallery\n"
                                          R"({"items":[{"url":"%1/galeria/solo.png","status":"draft"}]})"
                                          "\n```")
                               .arg(m_server.cdnUrl().toString());
    const TestReply stored = service(
        "POST", QStringLiteral("agent_messages"),
        QJsonObject{{"school_id", kSchool}, {"conversation_id", thread}, {"role", "assistant"}, {"content", single}});
    QCOMPARE(stored.status / 100, 2);
    QVERIFY(!openTeammate(workspace, QStringLiteral("Alumnos")).isEmpty());
    QTRY_VERIFY(workspace->conversation()->conversationId() != thread);
    QVERIFY(!openTeammate(workspace, QStringLiteral("Insignias")).isEmpty());
    conversation = workspace->conversation();
    QTRY_VERIFY(conversation->conversationId() == thread);
    QTRY_COMPARE(conversation->rowCount(), answer + 2);
    showRow(answer + 1);
    QTRY_VERIFY(findInRow(answer + 1, QStringLiteral("galleryBlock")));
    const auto inSingle = [&](const char* name) { return findInRow(answer + 1, QString::fromLatin1(name)); };
    QTRY_COMPARE(inSingle("galleryPosition")->property("text").toString(), QStringLiteral("1/1"));
    QVERIFY(!inSingle("galleryPrevious")->isVisible());
    QVERIFY(!inSingle("galleryNext")->isVisible());
    QVERIFY(!inSingle("galleryDots")->isVisible());
}

// A video and a recording from the CDN play in the conversation: their length is known before
// they play, and the video's poster stands until it starts.
void TestRootView::videoAndAudioPlayInline()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    // A teammate only the media cases talk to.
    QVERIFY(!openTeammate(workspace, QStringLiteral("Insignias")).isEmpty());
    QTRY_VERIFY(workspace->conversation());

    const int video = say(workspace, QStringLiteral("Hazme un video de la jugada"));
    QVERIFY(video >= 0);
    // The newest answer is kept in view by the transcript itself, which follows its end after a
    // send. Looked up each time: the row is drawn anew when the stored answer replaces the
    // streamed one.
    const auto media = [&](int row, const char* block, const char* player) -> QObject* {
        QQuickItem* item = findInRow(row, QString::fromLatin1(block));
        return item ? item->findChild<QObject*>(QString::fromLatin1(player)) : nullptr;
    };
    const auto videoPlayer = [&] { return media(video, "videoBlock", "videoPlayer"); };
    QTRY_VERIFY(videoPlayer() && videoPlayer()->property("duration").toLongLong() == 2000);
    QCOMPARE(findInRow(video, QStringLiteral("mediaTime"))->property("text").toString(), QStringLiteral("0:00 / 0:02"));
    QCOMPARE(findInRow(video, QStringLiteral("videoCaption"))->property("text").toString(),
             QStringLiteral("La jugada del día"));
    const auto poster = [&] { return findInRow(video, QStringLiteral("videoPoster")); };
    QTRY_VERIFY(poster() && poster()->property("status").toInt() == 1 /* Image.Ready */);
    QVERIFY(poster()->isVisible());
    QMetaObject::invokeMethod(findInRow(video, QStringLiteral("playMedia")), "clicked");
    QTRY_VERIFY(videoPlayer() && videoPlayer()->property("playbackState").toInt() == 1 /* PlayingState */);
    QVERIFY(!poster()->isVisible());
    // Two seconds later it has played to its end.
    QTRY_VERIFY_WITH_TIMEOUT(videoPlayer() && videoPlayer()->property("mediaStatus").toInt() == 6 /* EndOfMedia */,
                             15000);

    const int audio = say(workspace, QStringLiteral("Grabame un audio para las familias"));
    QVERIFY(audio >= 0);
    QTRY_VERIFY(findInRow(audio, QStringLiteral("audioBlock")));
    QCOMPARE(findInRow(audio, QStringLiteral("audioTitle"))->property("text").toString(),
             QStringLiteral("Aviso: cambio de horario"));
    QTRY_VERIFY(media(audio, "audioBlock", "audioPlayer")
                && media(audio, "audioBlock", "audioPlayer")->property("duration").toLongLong() == 1000);
    QCOMPARE(findInRow(audio, QStringLiteral("mediaTime"))->property("text").toString(), QStringLiteral("0:00 / 0:01"));
}

static void walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit)
{
    if (!node || node->state().invisible)
        return;
    visit(node);
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), visit);
}

static QString describe(QAccessibleInterface* node)
{
    const QObject* object = node->object();
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role())),
             object ? object->objectName() + QLatin1Char('/') + QString::fromLatin1(object->metaObject()->className())
                    : QStringLiteral("?"),
             node->text(QAccessible::Name));
}

QStringList TestRootView::unreadable() const
{
    static const QSet<QAccessible::Role> controls{
        QAccessible::Button,   QAccessible::CheckBox,    QAccessible::RadioButton, QAccessible::Link,
        QAccessible::ComboBox, QAccessible::Slider,      QAccessible::SpinBox,     QAccessible::PageTab,
        QAccessible::MenuItem, QAccessible::EditableText};
    QStringList problems;
    walk(QAccessible::queryAccessibleInterface(m_window.get()), [&problems](QAccessibleInterface* node) {
        if (controls.contains(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()
            && node->text(QAccessible::Description).trimmed().isEmpty())
            problems.append(QStringLiteral("unnamed control: ") + describe(node));
    });
    // Every message shown: its author, and its words in a text a reader reaches.
    const QList<QQuickItem*> items = m_window->contentItem()->findChildren<QQuickItem*>();
    for (QQuickItem* item : items) {
        if (!item->objectName().startsWith(QLatin1String("message-")) || !item->isVisible())
            continue;
        QStringList texts;
        for (QQuickItem* inner : item->findChildren<QQuickItem*>()) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(inner);
            if (inner->isVisible() && node && node->role() == QAccessible::StaticText
                && !node->text(QAccessible::Name).trimmed().isEmpty())
                texts.append(node->text(QAccessible::Name));
        }
        QAccessibleInterface* own = QAccessible::queryAccessibleInterface(item);
        const QString author =
            own && own->role() == QAccessible::Grouping ? own->text(QAccessible::Name) : texts.value(0);
        if (texts.isEmpty())
            problems.append(QStringLiteral("message without readable words: ") + item->objectName());
        else if (!author.startsWith(QLatin1String("Respuesta de ")) && !author.startsWith(QLatin1String("Tú: ")))
            problems.append(QStringLiteral("message without its author: ") + item->objectName() + QLatin1Char(' ')
                            + author);
    }
    return problems;
}

// Every control has a name and every message reads out with its author: signed out, and in the
// workspace with a rich answer and with proposals.
void TestRootView::screenReadersReadEveryView()
{
    WelcomeFlag::set(*m_storage);
    m_window = showRoot(*m_engine);
    QVERIFY(m_window);
    // The landing, the password view and a question of the sign-up.
    QTRY_COMPARE(view(), QStringLiteral("landing"));
    QTRY_VERIFY(find(QStringLiteral("landingView")));
    QStringList problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    click(QStringLiteral("landingSignup"));
    QTRY_VERIFY(find(QStringLiteral("studentsStep")));
    problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    click(QStringLiteral("haveAccount"));
    QTRY_VERIFY(find(QStringLiteral("passwordView")));
    problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    signInThroughTheView(m_server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString(),
                         DevServerProcess::kDemoPassword);
    QTRY_COMPARE(view(), QStringLiteral("workspace"));
    WorkspaceController* workspace = m_entry->root().workspace();
    QVERIFY(workspace);
    QVERIFY(!openTeammate(workspace, QStringLiteral("Cobros")).isEmpty());
    // The seeded answers with a form and a chart, wherever earlier talk in the thread left them.
    QTRY_VERIFY(workspace->conversation()->conversationId() && !workspace->conversation()->loading()
                && workspace->conversation()->rowCount() > 0);
    const int formRow = firstRowWith(workspace->conversation(), QStringLiteral("form"));
    QVERIFY(formRow >= 0);
    showRow(formRow);
    QTRY_VERIFY(shows(QStringLiteral("formBlock")));
    QTRY_VERIFY(find(QStringLiteral("chartItem")));
    problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // The chart reads as its title and values; the table by its cells.
    const QString chart =
        QAccessible::queryAccessibleInterface(find(QStringLiteral("chartItem")))->text(QAccessible::Name);
    QVERIFY2(chart.startsWith(QStringLiteral("Gráfico de ")) && chart.count(QLatin1Char(':')) >= 2, qPrintable(chart));
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(find(QStringLiteral("tableBlock")));
    QCOMPARE(table->role(), QAccessible::Table);
    // Read once the view has settled at the end: a table still out of sight is not drawn.
    QStringList cells;
    const auto readCells = [this, &cells] {
        cells.clear();
        walk(QAccessible::queryAccessibleInterface(find(QStringLiteral("tableBlock"))),
             [&cells](QAccessibleInterface* node) {
                 if (node->role() == QAccessible::Cell)
                     cells.append(node->text(QAccessible::Name));
             });
        return cells.size() >= 3 && !cells.first().isEmpty();
    };
    QTRY_VERIFY2(readCells(), qPrintable(cells.join(QLatin1Char('|'))));

    // A proposal in the same conversation.
    QTRY_VERIFY(workspace->conversation()->conversationId());
    const TestReply made = service("POST", QStringLiteral("agent_actions"),
                                   QJsonObject{{"school_id", kSchool},
                                               {"conversation_id", *workspace->conversation()->conversationId()},
                                               {"title", "Alta de Marta Ruiz en el grupo de los martes"},
                                               {"status", "proposed"},
                                               {"domain", "students"},
                                               {"risk", "low"}});
    QCOMPARE(made.status / 100, 2);
    workspace->conversation()->proposals()->reload();
    QTRY_VERIFY(workspace->conversation()->proposals()->count() > 0);
    QTRY_VERIFY(find(QStringLiteral("proposalCount")) && find(QStringLiteral("proposalCount"))->isVisible());
    problems = unreadable();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// The part of the workspace an item belongs to, by its nearest named ancestor.
static QString regionOf(const QQuickItem* item)
{
    for (; item; item = item->parentItem()) {
        const QString name = item->objectName();
        if (name == QLatin1String("agentSidebar"))
            return QStringLiteral("sidebar");
        if (name == QLatin1String("transcript"))
            return QStringLiteral("transcript");
        if (name == QLatin1String("composerInput"))
            return QStringLiteral("composer");
    }
    return {};
}

// Whether no clipping ancestor hides the item altogether: what has the focus is in sight.
static bool unclipped(const QQuickItem* item)
{
    const QRectF box(0, 0, item->width(), item->height());
    for (const QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip() && !item->mapRectToItem(above, box).intersects(QRectF(0, 0, above->width(), above->height())))
            return false;
    }
    return true;
}

// Tab goes through the sidebar's rows, then the conversation, then reaches the composer, never
// back. In the conversation it lands on a row in sight, goes on to that row's rating buttons, and
// the arrows pick another row and bring it into sight.
void TestRootView::tabWalksSidebarThenTranscriptThenComposer()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    QVERIFY(!openTeammate(workspace, QStringLiteral("Alumnos")).isEmpty());
    // Whatever earlier cases left in the thread: an answer to rate, and a proposal to decide.
    QVERIFY(say(workspace, QStringLiteral("hola")) > 0);
    ConversationController* conversation = workspace->conversation();
    QTRY_VERIFY(conversation->conversationId());
    const TestReply made = service("POST", QStringLiteral("agent_actions"),
                                   QJsonObject{{"school_id", kSchool},
                                               {"conversation_id", *conversation->conversationId()},
                                               {"title", "Recordatorio de pago"},
                                               {"status", "proposed"},
                                               {"domain", "billing"},
                                               {"risk", "low"}});
    QCOMPARE(made.status / 100, 2);
    conversation->proposals()->reload();
    QTRY_VERIFY(conversation->proposals()->count() > 0);
    QTRY_VERIFY(workspace->idle() && conversation->idle() && !conversation->loading());
    QQuickItem* row = find(QStringLiteral("team-") + workspace->activeKey());
    QVERIFY(row);
    row->forceActiveFocus(Qt::TabFocusReason);
    auto* transcript = qobject_cast<QQuickItem*>(find(QStringLiteral("transcript")));
    QVERIFY(transcript);
    const auto inSight = [transcript](QQuickItem* item) {
        const QRectF box = item->mapRectToItem(transcript, QRectF(0, 0, item->width(), item->height()));
        return box.bottom() > 0 && box.top() < transcript->height();
    };
    QStringList regions{QStringLiteral("sidebar")};
    QStringList rated;
    QStringList said;
    for (int step = 0; step < 120 && regions.last() != QLatin1String("composer"); ++step) {
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QQuickItem* focused = m_window->activeFocusItem();
        if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(focused))
            said.append(node->text(QAccessible::Name));
        QVERIFY2(unclipped(focused), qPrintable(said.constLast()));
        const QString region = regionOf(focused);
        if (region == QLatin1String("transcript")) {
            QVERIFY2(focused != transcript && inSight(focused),
                     qPrintable(focused->objectName() + u' ' + transcript->property("currentIndex").toString() + u'/'
                                + transcript->property("count").toString()));
            if (focused->objectName().startsWith(QLatin1String("thumbs")))
                rated.append(focused->objectName().section(QLatin1Char('-'), 0, 0));
        }
        if (!region.isEmpty() && region != regions.last())
            regions.append(region);
    }
    QVERIFY2(regions == (QStringList{"sidebar", "transcript", "composer"}), qPrintable(said.join(u", ")));
    // Only the row in sight offers its buttons on the way.
    QVERIFY2(rated == (QStringList{"thumbsUp", "thumbsDown"}), qPrintable(said.join(u", ")));
    // The proposals' buttons are on the way too.
    QVERIFY2(!said.filter(QRegularExpression(QStringLiteral("^Aprobar."))).isEmpty(), qPrintable(said.join(u", ")));

    // Back from the composer, past the controls under the conversation, to the row in sight.
    for (int step = 0; step < 12 && regionOf(m_window->activeFocusItem()) != QLatin1String("transcript"); ++step)
        QTest::keyClick(m_window.get(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(m_window->activeFocusItem(), transcript->property("currentItem").value<QQuickItem*>());
    // The list runs from the newest row up: the message above is the next row.
    const int current = transcript->property("currentIndex").toInt();
    QVERIFY(current < transcript->property("count").toInt() - 1);
    QTest::keyClick(m_window.get(), Qt::Key_Up);
    QTRY_COMPARE(transcript->property("currentIndex").toInt(), current + 1);
    QQuickItem* focused = m_window->activeFocusItem();
    QCOMPARE(regionOf(focused), QStringLiteral("transcript"));
    QTRY_VERIFY(inSight(focused));
}

// A run the server makes for a routine is followed as any other: working, then done.
void TestRootView::routineRunsAreFollowed()
{
    WorkspaceController* workspace = openWorkspace();
    QVERIFY(workspace);
    const QString cobros = openTeammate(workspace, QStringLiteral("Cobros"));
    QVERIFY(!cobros.isEmpty());
    const QString remesa = stored(QStringLiteral("agent_routines?select=id&name=eq.Remesa%20mensual"))
                               .first()
                               .toObject()
                               .value(QStringLiteral("id"))
                               .toString();
    qRegisterMetaType<AgentRun>();
    QSignalSpy runs(&workspace->runs(), &RunTracker::runUpdated);
    const TestReply ran = m_http.send("POST", QUrl(m_server.webUrl().toString() + QStringLiteral("/dev/routines")),
                                      {{"Content-Type", "application/json"}},
                                      QJsonDocument(QJsonObject{{QStringLiteral("id"), remesa}}).toJson());
    QCOMPARE(ran.status, 200);
    const auto seen = [&runs, &cobros](const char* status) {
        return std::any_of(runs.cbegin(), runs.cend(), [&](const QList<QVariant>& args) {
            const auto run = args.first().value<AgentRun>();
            return run.teammateId == cobros && run.status == QLatin1String(status);
        });
    };
    QTRY_VERIFY(seen("running"));
    QTRY_VERIFY(seen("done"));
}

QTEST_MAIN(TestRootView)
#include "tst_rootview.moc"
