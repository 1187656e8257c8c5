/*
 * Drives the real interface against a local demo server and checks that the message list keeps
 * ending its frames, holds few rows and keeps the reader's place. One server, keyring and watchdog
 * serve the whole run, while the storage, bridge, engine, entry and window are built and torn down
 * around each case. A case signs in through openWorkspace(), writes messages straight into the
 * server with storeConversation(), then shows them with openAndSettle(), which counts frames and
 * list items. The watchdog thread is armed only between openWorkspace() and cleanup(), so start-up
 * and tear-down are not timed.
 */
#include "awaittask.h"
#include "devserverprocess.h"
#include "interfaceentry.h"
#include "linuxdesktopservices.h"
#include "localstorage.h"
#include "nativecommands.h"
#include "nativedesktopbridge.h"
#include "proposalscontroller.h"
#include "rootcontroller.h"
#include "sessionstore.h"
#include "testhttp.h"
#include "testkeyring.h"
#include "welcomeflag.h"
#include "workspacecontroller.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace tolvin;

// The school_id on each row these tests insert: conversations, messages and proposals.
static const QString kSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");

// The resident memory of this process, in MiB.
static double residentMiB()
{
    // Read in one go because files under /proc report a size of zero, so a loop that trusts
    // atEnd() would stop before the first line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // mid(6) drops the label and the first word left is a count in KiB: "VmRSS:   204800 kB"
        // gives 204800 / 1024 = 200.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Ends the process when the GUI thread stops answering for too long: a layout pass that never
// returns would otherwise hang the test until its time-out, with nothing said of where.
class Watchdog : public QThread
{
public:
    // The limit is fixed before the thread exists, so run() can read it without a lock.
    explicit Watchdog(int limitMs)
        : m_limitMs(limitMs)
    {}
    ~Watchdog() override
    {
        // The flag comes before the wait: run() looks at it after each 100 ms sleep, so the join
        // takes about that long at most. Destroying a QThread that still runs would abort the
        // program.
        m_stop = true;
        wait();
    }
    // Called on the GUI thread; it stamps the time at which that thread was last seen alive, on
    // the clock run() compares with.
    void beat() { m_last.store(m_clock.elapsed()); }
    void arm()
    {
        // The clock and a first stamp must be in place before the thread starts, since run() reads
        // both. This starts the thread only; nothing is enforced until m_armed is set.
        m_clock.start();
        beat();
        start();
    }

protected:
    void run() override
    {
        while (!m_stop) {
            QThread::msleep(100);
            // The age of the last beat is compared with the limit: a beat at 5000 and a clock at
            // 25100 make 20100 ms, over a limit of 20000. qFatal aborts from this thread, which
            // works even though the GUI thread is stuck.
            if (m_armed.load() && m_clock.elapsed() - m_last.load() > m_limitMs)
                qFatal("The GUI thread did not answer for %d ms: a layout that never ends", m_limitMs);
        }
    }

public:
    // Beats go on while this is false, so the stamp is already fresh when a case sets it and old
    // silence is not held against the case.
    std::atomic<bool> m_armed{false};

private:
    const int m_limitMs;
    QElapsedTimer m_clock;
    // Milliseconds on m_clock, written by the GUI thread and read by the watchdog thread, hence
    // atomic.
    std::atomic<qint64> m_last{0};
    std::atomic<bool> m_stop{false};
};

// The real transcript under stress: conversations whose rows have random heights, opened at several
// window sizes while proposals come and go and an answer streams. Every frame must end, the rows the
// list makes stay bounded, and memory stays bounded.
class TestTranscript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test function and
    // each of its data rows. So "small" and "large" of one test do not share an engine or a
    // window.
    void initTestCase();
    void init();
    void cleanup();
    void longAnswerThenShortMessage_data();
    void longAnswerThenShortMessage();
    void randomConversationsAtRandomSizes();
    void readerScrolledUpStaysWhileAnswerGrows_data();
    void readerScrolledUpStaysWhileAnswerGrows();
    void hugeAnswerIsCutAndSavedWhole();

private:
    [[nodiscard]] QQuickItem* find(const QString& name) const;
    TestReply service(const QByteArray& method, const QString& target, const QJsonObject& body = {});
    WorkspaceController* openWorkspace(QSize size);
    QString teammateId(WorkspaceController* workspace, const QString& name) const;
    // A new conversation of the owner with the teammate, holding these messages (role, content).
    QString storeConversation(const QString& teammate, const QList<std::pair<QString, QString>>& messages);
    // Shows the teammate's channel on that conversation until the list has settled; the most
    // delegates the list held at once and the frames drawn meanwhile.
    struct Settled {
        // The peak over all frames watched, not the final count: a list that makes many rows and
        // then drops them still shows here.
        int mostDelegates = 0;
        int frames = 0;
        bool ok = false;
    };
    Settled openAndSettle(WorkspaceController* workspace, const QString& teammate, const QString& thread, int rows);
    // Waits until the window has drawn this many more frames.
    bool waitFrames(int frames);

    // Members are destroyed in reverse order, so the directory outlives the things that keep files
    // in it, and the storage and commands outlive the bridge that holds pointers to them. Keep
    // that order when adding a member.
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
    std::unique_ptr<Watchdog> m_watchdog;
    // The signed-in account's id, set by openWorkspace(); storeConversation() writes it as
    // user_id, so it must run after that.
    QString m_owner;
};

void TestTranscript::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus (run under dbus-run-session)");
    // A failed check here ends the run before any case starts, as Qt Test skips the test functions
    // when initTestCase() fails.
    QVERIFY(startTestKeyring(m_home.path()));
    QVERIFY(m_server.start(QStringLiteral("demo")));
    m_commands = std::make_unique<shell::NativeCommands>(m_home.path());
    m_desktop = std::make_unique<shell::LinuxDesktopServices>(m_home.filePath(QStringLiteral("autostart")),
                                                              QStringLiteral("/usr/bin/tolvin-agents"));
    // The addresses come from the running server, so they are filled in after start(); init() then
    // hands the same settings to each new entry.
    m_settings.backendUrl = m_server.backendUrl();
    m_settings.backendAnonKey = QString::fromLatin1(m_server.anonKey());
    m_settings.webApiUrl = m_server.webUrl();
    m_settings.imageCdnUrl = m_server.cdnUrl();
    m_settings.platform = QStringLiteral("linux");
    m_watchdog = std::make_unique<Watchdog>(20000);
    m_watchdog->arm();
    // Beats from the GUI thread's event loop, which a layout that never ends stops.
    auto* beats = new QTimer(this);
    // With a beat each 100 ms and a limit of 20 s, some two hundred beats in a row must be missed
    // before the watchdog fires, so a merely slow frame does not trip it.
    connect(beats, &QTimer::timeout, this, [this] { m_watchdog->beat(); });
    beats->start(100);
}

void TestTranscript::init()
{
    // Built from the bottom up: the bridge takes the storage, and the entry takes the engine, the
    // bridge and the storage. cleanup() undoes this in the opposite direction.
    m_storage = std::make_unique<LocalStorage>(m_home.filePath(QStringLiteral("local-storage.json")));
    shell::NativeDesktopBridge::Parts parts;
    parts.commands = m_commands.get();
    parts.desktop = m_desktop.get();
    parts.network = &m_network;
    m_bridge = std::make_unique<shell::NativeDesktopBridge>(*m_storage, parts);
    m_engine = std::make_unique<QQmlEngine>();
    m_entry = std::make_unique<InterfaceEntry>(*m_engine, m_settings,
                                               InterfaceEntry::Parts{m_bridge.get(), m_storage.get(), nullptr,
                                                                     m_home.filePath(QStringLiteral("session.json"))});
}

void TestTranscript::cleanup()
{
    // Disarmed first: signing out and destroying the scene may hold the GUI thread for reasons
    // that are not a layout.
    m_watchdog->m_armed = false;
    QCOMPARE(m_server.setChatFault(m_http, QString()), 200);
    // The root view is a child of the window and goes with it, while the engine and the
    // controllers its bindings use still exist.
    m_window.reset();
    // A case that failed before signing in has no session to end.
    if (m_entry->session().status() != QLatin1String("signed_out"))
        awaitTask(m_entry->session().signOut());
    // Work still in flight is left to finish before the objects it would report to are destroyed.
    QTRY_VERIFY(m_entry->root().idle());
    QTRY_VERIFY(!m_entry->session().adminCheckPending());
    // Users go before what they use: the engine, then the entry, then the bridge, which was built
    // on the storage, and the storage last.
    m_engine.reset();
    m_entry.reset();
    m_bridge.reset();
    m_storage.reset();
    // Removed once the object that was given this path is gone, so the next case starts without
    // what this one stored, the welcome flag included.
    QFile::remove(m_home.filePath(QStringLiteral("local-storage.json")));
}

// Depth first, the root itself included, and the first match wins. It walks childItems(), the
// visual tree, because list delegates and reparented items are not always found through QObject
// children.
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

QQuickItem* TestTranscript::find(const QString& name) const
{
    // Null before openWorkspace() has made a window, and also when no item has that name at this
    // moment. Delegates come and go, so callers look again rather than keep the pointer for long.
    return m_window ? findItem(m_window->contentItem(), name) : nullptr;
}

TestReply TestTranscript::service(const QByteArray& method, const QString& target, const QJsonObject& body)
{
    // An empty object is sent as no body at all rather than as "{}".
    return m_server.serviceRest(m_http, method, target, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
}

// Returns null as soon as one step fails, so callers check the result before anything else. On
// success the window is exposed, the owner is signed in, the teammates are loaded and the watchdog
// is armed.
WorkspaceController* TestTranscript::openWorkspace(QSize size)
{
    // Set before the root view is created, so the view finds the flag when it first looks.
    WelcomeFlag::set(*m_storage);
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(size);
    QQmlComponent component(m_engine.get(), InterfaceEntry::rootViewUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // Two different parents: the visual one puts the view in the scene, the QObject one makes the
    // window delete it. With only the first, window.reset() would leave the view alive after its
    // engine.
    root->setParentItem(m_window->contentItem());
    root->setParent(m_window.get());
    // The root follows the window, as the program's window makes it.
    const auto follow = [window = m_window.get(), root] { root->setSize(window->size()); };
    // The root is the context object, so these connections end with it and the lambda cannot run
    // on a deleted item.
    connect(m_window.get(), &QWindow::widthChanged, root, follow);
    connect(m_window.get(), &QWindow::heightChanged, root, follow);
    // Called once by hand because the window got its size before the connections were made.
    follow();
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    const QJsonObject owner = m_server.account(QStringLiteral("owner"));
    m_owner = owner.value(QStringLiteral("id")).toString();
    // A result that tests true is taken as a failed sign-in.
    if (awaitTask(m_entry->session().signIn(owner.value(QStringLiteral("email")).toString(),
                                            DevServerProcess::kDemoPassword)))
        return nullptr;
    if (!QTest::qWaitFor([this] { return m_entry->root().view() == RootController::View::Workspace; }))
        return nullptr;
    WorkspaceController* workspace = m_entry->root().workspace();
    // The workspace view can be up before its data is: the roster must have arrived, or
    // teammateId() would find nobody.
    if (!QTest::qWaitFor([workspace] { return !workspace->teammates().isEmpty() && workspace->idle(); }))
        return nullptr;
    if (m_owner.isEmpty())
        m_owner = m_entry->session().userId();
    // Armed last, so the limit covers the case's own layouts and not loading the interface and
    // signing in.
    m_watchdog->m_armed = true;
    return workspace;
}

QString TestTranscript::teammateId(WorkspaceController* workspace, const QString& name) const
{
    for (const Teammate& t : workspace->teammates()) {
        if (t.name == name)
            return t.id;
    }
    return {};
}

QString TestTranscript::storeConversation(const QString& teammate, const QList<std::pair<QString, QString>>& messages)
{
    // Whatever conversation the channel had goes: the new one is the channel's latest.
    const TestReply conversation = service(
        "POST", QStringLiteral("agent_conversations"),
        QJsonObject{{"school_id", kSchool}, {"user_id", m_owner}, {"teammate_id", teammate}, {"title", "Prueba"}});
    // Integer division keeps the class of the status: 200 and 201 both give 2, 404 gives 4.
    if (conversation.status / 100 != 2)
        return {};
    const QString id = conversation.json().array().at(0).toObject().value(QStringLiteral("id")).toString();
    // Messages start an hour back and are 5 seconds apart, so each has its own created_at and
    // their order is certain. Even 120 of them span only ten minutes, which leaves them all older
    // than what a case sends later.
    QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QJsonArray rows;
    for (const auto& [role, content] : messages) {
        at = at.addSecs(5);
        rows.append(QJsonObject{{"school_id", kSchool},
                                {"conversation_id", id},
                                {"role", role},
                                {"content", content},
                                {"created_at", at.toString(Qt::ISODateWithMs)}});
    }
    // Sent as one array in one request; service() takes a single object, so it is bypassed here.
    const TestReply written =
        m_server.serviceRest(m_http, "POST", QStringLiteral("agent_messages"), QJsonDocument(rows).toJson());
    // An empty id tells the caller that the messages were not stored.
    return written.status / 100 == 2 ? id : QString();
}

TestTranscript::Settled TestTranscript::openAndSettle(WorkspaceController* workspace, const QString& teammate,
                                                      const QString& thread, int rows)
{
    Settled settled;
    // The roster read again knows the channel's new conversation.
    workspace->turnSettled();
    // Selecting the channel before the roster is read could open the conversation known earlier,
    // and the wait on the thread id below would not be met.
    if (!QTest::qWaitFor([workspace] { return workspace->idle(); }))
        return settled;
    QQuickItem* transcript = nullptr;
    int delegates = 0;
    // Connected before the channel is selected, so the first frames, where a runaway list would
    // show, are counted too.
    const QMetaObject::Connection watch = connect(m_window.get(), &QQuickWindow::afterAnimating, this, [&] {
        ++settled.frames;
        // Looked up again at each frame, since a change of channel may replace the list.
        transcript = find(QStringLiteral("transcript"));
        if (!transcript)
            return;
        auto* content = transcript->property("contentItem").value<QQuickItem*>();
        // Counts all children of the list's content item, so anything there besides delegates is
        // included; the limits in the tests leave room for that.
        delegates = content ? int(content->childItems().size()) : 0;
        settled.mostDelegates = std::max(settled.mostDelegates, delegates);
    });
    workspace->selectChannel(teammate);
    // The thread id and row count matter as much as the teammate: the channel may first show an
    // earlier conversation or a partly loaded one. Requiring the transcript also means at least
    // one frame has been drawn with the list in it.
    settled.ok = QTest::qWaitFor(
        [&] {
            ConversationController* conversation = workspace->conversation();
            return conversation && conversation->teammateId() == teammate && conversation->conversationId() == thread
                   && conversation->rowCount() == rows && conversation->idle() && transcript;
        },
        20000);
    // A few frames more, in which nothing may run away.
    settled.ok = settled.ok && waitFrames(5);
    // The lambda holds references to locals of this function, so it must be gone before returning.
    // The earlier return happens before the connection is made.
    disconnect(watch);
    return settled;
}

bool TestTranscript::waitFrames(int frames)
{
    int drawn = 0;
    // frameSwapped can be emitted on the render thread; with this as context the lambda runs on
    // the GUI thread, so the plain int needs no lock.
    const QMetaObject::Connection counting =
        connect(m_window.get(), &QQuickWindow::frameSwapped, this, [&drawn] { ++drawn; });
    // A still scene draws nothing by itself, so frames are asked for here and again at each poll
    // until enough have come. If they do not come within qWaitFor's default time, the result is
    // false.
    m_window->update();
    const bool ok = QTest::qWaitFor([&] {
        if (drawn < frames)
            m_window->update();
        return drawn >= frames;
    });
    disconnect(counting);
    return ok;
}

void TestTranscript::longAnswerThenShortMessage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("default") << QSize(1224, 765);
    QTest::newRow("small") << QSize(900, 600);
    QTest::newRow("large") << QSize(1440, 900);
}

// A long answer followed by a short message once made the list make rows for ever in one layout.
void TestTranscript::longAnswerThenShortMessage()
{
    QFETCH(QSize, size);
    WorkspaceController* workspace = openWorkspace(size);
    QVERIFY(workspace);
    const QString cobros = teammateId(workspace, QStringLiteral("Cobros"));
    QVERIFY(!cobros.isEmpty());
    // The sentence is 42 characters, so five copies make 210 and left() trims them to exactly 200.
    const QString filler = QStringLiteral("Texto de relleno para alargar el mensaje. ").repeated(5).left(200);
    const QString thread =
        storeConversation(cobros, {{"assistant", filler
                                                     + QStringLiteral("palabraclaveveinte20 y aquí sigue el "
                                                                      "texto de la respuesta con más palabras "
                                                                      "para que haya final.")},
                                   {"user", QStringLiteral("Descuento del 50% para hermanos")}});
    QVERIFY(!thread.isEmpty());
    // Taken after the window is up and the messages are stored, so the difference covers opening
    // the conversation and little else.
    const double before = residentMiB();
    const Settled settled = openAndSettle(workspace, cobros, thread, 2);
    QVERIFY(settled.ok);
    // The conversation has two rows; a list that keeps making rows passes ten at once.
    QVERIFY2(settled.mostDelegates <= 10, qPrintable(QString::number(settled.mostDelegates)));
    QVERIFY2(residentMiB() - before < 150, qPrintable(QString::number(residentMiB() - before)));
}

// How much of the answer at the conversation's end has arrived; 0 while it has not begun.
static qsizetype streamedLength(ConversationController* conversation)
{
    // With no rows this asks for index -1, which is invalid; its data is an empty QVariant, the
    // kind does not match and the length is 0. The length is in UTF-16 units, as QString counts.
    const QModelIndex last = conversation->index(conversation->rowCount() - 1);
    return last.data(ConversationController::KindRole).toString() == QLatin1String("answer")
               ? last.data(ConversationController::TextRole).toString().size()
               : 0;
}

// Markdown of a random height: a line, paragraphs, a table, a picture, a form.
static QString randomAnswer(QRandomGenerator& random, const QUrl& cdn)
{
    // bounded(6) gives 0 to 5, so the default case stands for 5 only.
    switch (random.bounded(6)) {
    case 0:
        return QStringLiteral("Vale.");
    case 1:
        return QStringLiteral("Un párrafo algo más largo para que ocupe varias líneas en la burbuja. ")
            .repeated(1 + random.bounded(40));
    case 2: {
        QString table = QStringLiteral("| Alumno | Grupo | Deuda |\n|---|---|---:|\n");
        // The row count, 1 to 30, is drawn once in the loop's first clause; in the condition it
        // would be drawn again at each turn. Row 5 reads "Alumno 5", "Grupo 1", "35 €".
        for (int i = 0, n = 1 + int(random.bounded(30)); i < n; ++i)
            table += QStringLiteral("| Alumno %1 | Grupo %2 | %3 € |\n").arg(i).arg(i % 4).arg(i * 7);
        return QStringLiteral("Aquí tienes la tabla:\n\n") + table;
    }
    case 3:
        return QStringLiteral("Mira esto:\n\n![Cartel](%1/galeria/solo.png)\n\nY sigue el texto.").arg(cdn.toString());
    case 4:
        return QStringLiteral("Rellena esto:\n\n```tolvin-form\n"
                              R"({"title":"Alta","fields":[{"name":"nombre","label":"Nombre","type":"text"},)"
                              R"({"name":"notas","label":"Notas","type":"textarea"}]})"
                              "\n```");
    default:
        return QStringLiteral("- uno\n- dos\n- tres\n\n> una cita\n\n```\ncódigo\n```\n");
    }
}

// Conversations of random rows opened at random sizes, with the proposals panel coming and going
// and an answer streaming: every frame ends and the list holds a bounded number of rows.
void TestTranscript::randomConversationsAtRandomSizes()
{
    WorkspaceController* workspace = openWorkspace(QSize(1224, 765));
    QVERIFY(workspace);
    // A fixed seed repeats the same heights and sizes on each run, so the round named in a failure
    // can be played again.
    QRandomGenerator random(20270104);
    const QStringList names{QStringLiteral("Cobros"), QStringLiteral("Alumnos"), QStringLiteral("Coach")};
    const QList<QSize> sizes{{900, 600}, {1224, 765}, {1440, 900}, {1100, 700}};
    const double before = residentMiB();
    int worstDelegates = 0;
    for (int round = 0; round < 8; ++round) {
        // Eight rounds over three names: Cobros gets rounds 0, 3 and 6, Alumnos 1, 4 and 7, Coach
        // 2 and 5. So channels are also reopened with a newer conversation than the one they
        // showed.
        const QString teammate = teammateId(workspace, names.at(round % names.size()));
        QVERIFY(!teammate.isEmpty());
        QList<std::pair<QString, QString>> messages;
        // 2 to 41 messages, questions at even positions and answers at odd ones; with the short
        // message added below, a conversation has at most 42 rows.
        const int count = 2 + int(random.bounded(40));
        for (int i = 0; i < count; ++i) {
            messages.append(i % 2 == 0
                                ? std::pair{QStringLiteral("user"), QStringLiteral("Pregunta %1").arg(i)}
                                : std::pair{QStringLiteral("assistant"), randomAnswer(random, m_server.cdnUrl())});
        }
        // A short message after a long one, the case that ran away.
        messages.append({QStringLiteral("user"), QStringLiteral("Descuento del 50% para hermanos")});
        const QString thread = storeConversation(teammate, messages);
        QVERIFY(!thread.isEmpty());
        // Proposals of the conversation make the panel below the list appear.
        const bool proposals = round % 2 == 1;
        if (proposals) {
            for (int p = 0; p < 3; ++p) {
                QCOMPARE(service("POST", QStringLiteral("agent_actions"),
                                 QJsonObject{{"school_id", kSchool},
                                             {"conversation_id", thread},
                                             {"teammate_id", teammate},
                                             {"title", QStringLiteral("Propuesta %1").arg(p)},
                                             {"status", "proposed"},
                                             {"domain", "finance"},
                                             {"risk", "low"}})
                                 .status
                             / 100,
                         2);
            }
        }
        // Resized before the channel opens, so the first layout happens at the new size; the
        // resize at the round's end changes it with the rows already made.
        m_window->resize(sizes.at(random.bounded(int(sizes.size()))));
        const Settled settled = openAndSettle(workspace, teammate, thread, int(messages.size()));
        QVERIFY2(settled.ok, qPrintable(QStringLiteral("round %1").arg(round)));
        worstDelegates = std::max(worstDelegates, settled.mostDelegates);
        // The panel grows and shrinks under the list while it is on screen.
        if (proposals) {
            ProposalsController* panel = workspace->conversation()->proposals();
            // The proposals load apart from the messages, so the panel may fill after
            // openAndSettle() has returned.
            QTRY_VERIFY(panel->count() >= 3);
            for (int turn = 0; turn < 4; ++turn) {
                // Open on turns 0 and 2, closed on 1 and 3, with three frames each time for the
                // list to take its new height.
                panel->setExpanded(turn % 2 == 0);
                QVERIFY(waitFrames(3));
            }
        }
        m_window->resize(sizes.at(random.bounded(int(sizes.size()))));
    }
    // An answer streams in the last conversation while the window changes size under it.
    QCOMPARE(m_server.setChatFault(m_http, QStringLiteral("long")), 200);
    ConversationController* conversation = workspace->conversation();
    QVERIFY(conversation->send(QStringLiteral("informe completo")));
    const auto streamed = [conversation] { return streamedLength(conversation); };
    int resized = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The predicate runs at each poll, so the window steps through the four sizes again
            // and again while text arrives, until more than 4000 characters are in.
            m_window->resize(sizes.at(resized++ % sizes.size()));
            return streamed() > 4000;
        },
        30000));
    // The answer is not awaited to its end; the wait for idle that follows keeps its last work out
    // of cleanup().
    conversation->stop();
    QTRY_VERIFY(conversation->idle() && workspace->idle());
    QVERIFY2(worstDelegates <= 60, qPrintable(QString::number(worstDelegates)));
    QVERIFY2(residentMiB() - before < 250, qPrintable(QString::number(residentMiB() - before)));
}

// A reader scrolled up keeps their place while an answer streams below; "Ir al final" takes them
// to it, and from then on the growing answer's end stays in view.
void TestTranscript::readerScrolledUpStaysWhileAnswerGrows_data()
{
    // How far up the reader goes, in heights of the list.
    QTest::addColumn<qreal>("views");
    // The answer's row still made just below the view (but out of sight), and far from it.
    QTest::newRow("near") << 1.2;
    QTest::newRow("far") << 3.0;
}

void TestTranscript::readerScrolledUpStaysWhileAnswerGrows()
{
    QFETCH(qreal, views);
    WorkspaceController* workspace = openWorkspace(QSize(1224, 765));
    QVERIFY(workspace);
    // A long conversation of its own, whatever other cases stored.
    const QString teammate = teammateId(workspace, QStringLiteral("Alumnos"));
    QRandomGenerator random(4);
    QList<std::pair<QString, QString>> messages;
    for (int i = 0; i < 120; ++i) {
        messages.append(i % 2 == 0 ? std::pair{QStringLiteral("user"), QStringLiteral("Pregunta %1").arg(i)}
                                   : std::pair{QStringLiteral("assistant"), randomAnswer(random, m_server.cdnUrl())});
    }
    const QString thread = storeConversation(teammate, messages);
    QVERIFY(!thread.isEmpty());
    QVERIFY(openAndSettle(workspace, teammate, thread, int(messages.size())).ok);
    ConversationController* conversation = workspace->conversation();
    QTRY_VERIFY(conversation->idle() && workspace->idle());
    auto* transcript = find(QStringLiteral("transcript"));
    QQuickItem* toEnd = find(QStringLiteral("toEndButton"));
    QVERIFY(transcript && toEnd);
    QVERIFY(waitFrames(2));
    QVERIFY(!toEnd->isVisible());

    // Up, with a flick as a reader's finger or wheel gives, then held where it came to rest.
    const qreal target = transcript->property("contentY").toReal() - views * transcript->height();
    QMetaObject::invokeMethod(transcript, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, 1500));
    QTRY_VERIFY(!transcript->property("moving").toBool());
    QMetaObject::invokeMethod(transcript, "cancelFlick");
    // Checked before contentY is set by hand, so it is the flick, as a reader would make it, that
    // has to end the following.
    QVERIFY(!transcript->property("following").toBool());
    transcript->setProperty("contentY", target);
    QVERIFY(waitFrames(3));
    QTRY_VERIFY(toEnd->isVisible());
    QQuickItem* read = nullptr;
    // itemAt takes content coordinates, hence contentY plus a quarter of the height: the row a
    // reader would have near the top of the view.
    QMetaObject::invokeMethod(transcript, "itemAt", Q_RETURN_ARG(QQuickItem*, read),
                              Q_ARG(qreal, transcript->width() / 2),
                              Q_ARG(qreal, transcript->property("contentY").toReal() + transcript->height() / 4));
    QVERIFY(read);
    // Turns null if the list destroys the delegate, so the later check proves that the same row is
    // still there, not one remade in its place.
    const QPointer<QQuickItem> kept(read);
    // Measured in the list's own coordinates, so it is the place on screen; contentY may change as
    // the answer grows without this moving.
    const qreal at = read->mapToItem(transcript, QPointF()).y();

    QCOMPARE(m_server.setChatFault(m_http, QStringLiteral("long")), 200);
    QVERIFY(conversation->send(QStringLiteral("informe completo")));
    const auto streamed = [conversation] { return streamedLength(conversation); };
    QTRY_VERIFY_WITH_TIMEOUT(streamed() > 1500, 30000);
    QVERIFY(waitFrames(2));
    QVERIFY(kept);
    QVERIFY2(qAbs(kept->mapToItem(transcript, QPointF()).y() - at) <= 1,
             qPrintable(QStringLiteral("%1 → %2").arg(at).arg(kept->mapToItem(transcript, QPointF()).y())));

    // Back to the end: the answer's bottom is in view at every frame that follows.
    QMetaObject::invokeMethod(toEnd, "clicked");
    QTRY_VERIFY(!toEnd->isVisible());
    qreal worst = 0;
    const QMetaObject::Connection watch = connect(m_window.get(), &QQuickWindow::afterRendering, this, [&] {
        QQuickItem* row = nullptr;
        // Row 0 of the view is the newest message, whereas the controller keeps it last, as
        // streamedLength() reads it.
        QMetaObject::invokeMethod(transcript, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
        if (row)
            worst = std::max(worst, row->mapToItem(transcript, QPointF(0, row->height())).y() - transcript->height());
    });
    // Only growth from here on counts, so the end is watched while at least 1500 more characters
    // arrive.
    const qsizetype from = streamed();
    QTRY_VERIFY_WITH_TIMEOUT(streamed() > from + 1500, 30000);
    disconnect(watch);
    conversation->stop();
    QTRY_VERIFY(conversation->idle() && workspace->idle());
    QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
}

// An answer of megabytes is drawn up to its limit, says it was cut, and is saved whole on request.
void TestTranscript::hugeAnswerIsCutAndSavedWhole()
{
    WorkspaceController* workspace = openWorkspace(QSize(1224, 765));
    QVERIFY(workspace);
    const QString coach = teammateId(workspace, QStringLiteral("Coach"));
    QString huge;
    // Three times the shown limit, so the cut is certain. The accents and the symbol take several
    // bytes in UTF-8, so the comparison of the saved file also covers its encoding.
    for (int line = 0; huge.size() < 3 * ConversationController::kShownChars; ++line)
        huge += QStringLiteral("Línea %1 del informe larguísimo de la temporada ⛳\n").arg(line);
    const QString thread =
        storeConversation(coach, {{"user", QStringLiteral("El informe entero")}, {"assistant", huge}});
    QVERIFY(!thread.isEmpty());
    QVERIFY(openAndSettle(workspace, coach, thread, 2).ok);
    ConversationController* conversation = workspace->conversation();
    const QModelIndex answer = conversation->index(1);
    QVERIFY(answer.data(ConversationController::CutRole).toBool());
    QVERIFY(!conversation->index(0).data(ConversationController::CutRole).toBool());
    const QString id = answer.data(ConversationController::IdRole).toString();
    MessageDocument* document = conversation->blocksOf(id);
    QVERIFY(document);
    QVERIFY(document->markdown().size() <= ConversationController::kShownChars);
    // The cut may fall somewhat short of the limit, but by less than a fifth of it; together with
    // the next check, what is shown is a long, unaltered beginning of the answer.
    QVERIFY(document->markdown().size() > ConversationController::kShownChars * 4 / 5);
    QVERIFY(huge.startsWith(document->markdown()));

    QTRY_VERIFY(find(QStringLiteral("cutNotice-") + id) && find(QStringLiteral("cutNotice-") + id)->isVisible());
    // The spy exists before the click, so a signal sent at once is not missed.
    QSignalSpy saved(conversation, &ConversationController::wholeSaved);
    QMetaObject::invokeMethod(find(QStringLiteral("saveWhole-") + id), "clicked");
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(saved.at(0).at(2).toString(), QString());
    const QString path = saved.at(0).at(1).toString();
    QFile file(path.isEmpty() ? QString() : path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    // As stored, which ends without the last line break.
    QCOMPARE(QString::fromUtf8(file.readAll()), huge.trimmed());
    // The label is looked up by the message's id, as the notice and the button were, and is waited
    // for because the view may update after the signal.
    QTRY_COMPARE(find(QStringLiteral("savedWhole-") + id)->property("text").toString(),
                 QStringLiteral("Guardada en Descargas"));
    file.remove();
}

QTEST_MAIN(TestTranscript)
#include "tst_transcript.moc"
