/*
 * Runs chat turns through TurnTransport against a development server process started once for the
 * class, and checks both what the transport signals and keeps and what rows the server stored.
 * Three fields (conversation, teammate, new-thread flag) feed the transport through callbacks, so
 * a test steers its next request by setting them before it sends. They are reset before each test
 * function and data row, and the server's chat fault is cleared afterwards. Counts over a whole
 * table are compared with one taken earlier in the same test, because the tests share one server.
 */
#include "devserverprocess.h"
#include "outputpayloads.h"
#include "testhttp.h"
#include "turntransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

using namespace tolvin;

static const QString kSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");

// Turns against the development server's demo agent.
class TestTurnTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void requestBodies();
    void attachmentsWithoutText();
    void twoTurnsShareTheConversation();
    void stopKeepsWhatArrived();
    void channelShapesTheAnswer();
    void listingsFromTheSchool_data();
    void listingsFromTheSchool();
    void otherSchoolsAreRefused_data();
    void otherSchoolsAreRefused();
    void refusedSessionIsAnAuthFailure();
    void faults_data();
    void faults();
    void faultSwitchCanBeLeftOut();

private:
    [[nodiscard]] std::unique_ptr<TurnTransport> transport(const QString& token);
    QJsonArray service(const QString& target);

    DevServerProcess m_server;
    TestHttp m_http;
    QNetworkAccessManager m_network;
    QString m_token;
    // Empty sends a null conversationId. A test that wants a second turn in the same conversation
    // has to copy the id here from the first answer.
    std::optional<QString> m_conversation;
    std::optional<QString> m_teammate;
    // Used up by the first read: the provider hands out true once and leaves false for the turns
    // that follow.
    bool m_newThread = true;
};

void TestTurnTransport::initTestCase()
{
    // The delay paces the streamed answer. stopKeepsWhatArrived() has to catch a turn while it is
    // still streaming, so removing the pause could make that test miss its moment.
    QVERIFY(m_server.start(QStringLiteral("demo"), {QStringLiteral("--stream-delay-ms"), QStringLiteral("5")}));
    m_token = QString::fromUtf8(m_server.accessToken(
        m_http, m_server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString()));
    // A failure in initTestCase() makes Qt Test skip the test functions, so they can count on a
    // running server and a non-empty token.
    QVERIFY(!m_token.isEmpty());
}

std::unique_ptr<TurnTransport> TestTurnTransport::transport(const QString& token)
{
    TurnTransport::Providers providers;
    // The providers capture this and read the fields when they are called, not when the transport
    // is built. That is why a test may change m_conversation or m_teammate between two sends on
    // the same transport.
    providers.conversationId = [this] { return m_conversation; };
    providers.teammateId = [this] { return m_teammate; };
    // std::exchange returns the old value and stores false in one step: with m_newThread true, the
    // first call yields true and the second false.
    providers.takeNewThread = [this] { return std::exchange(m_newThread, false); };
    // Captured by value, so a test can pass a bad token without touching m_token. The capture
    // lives in the closure and not in the coroutine frame, so adding a suspension before the
    // co_return would require the stored provider to outlive it.
    providers.token = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
    return std::make_unique<TurnTransport>(m_network, m_server.webUrl(), providers);
}

QJsonArray TestTurnTransport::service(const QString& target)
{
    return m_server.serviceRows(m_http, "GET", target);
}

// Each test starts a new conversation with the Zazur Avede.
void TestTurnTransport::init()
{
    // Qt Test calls init() before each data row as well, so the teammate picked by one row of
    // listingsFromTheSchool() does not carry into the next.
    m_conversation.reset();
    m_teammate.reset();
    m_newThread = true;
}

// A fault switched on by a test never reaches the next one, even when that test failed half-way.
void TestTurnTransport::cleanup()
{
    QCOMPARE(m_server.setChatFault(m_http, QString()), 200);
}

void TestTurnTransport::requestBodies()
{
    const UiMessage user = TurnTransport::userMessage(QStringLiteral("Hola"), {});
    QCOMPARE(user.id.size(), 16);
    QCOMPARE(user.role, QStringLiteral("user"));
    const QJsonObject first = TurnTransport::requestBody(user, std::nullopt, std::nullopt, true);
    // QJsonObject::keys() is sorted, so the expected list must be alphabetical. Comparing the
    // whole list also fails on an extra field, not just on a missing one.
    QCOMPARE(first.keys(), (QStringList{"conversationId", "message", "newThread", "teammateId"}));
    // isNull() is false for a missing key, so this demands an explicit JSON null when there is no
    // conversation yet.
    QVERIFY(first.value(QStringLiteral("conversationId")).isNull());
    QCOMPARE(first.value(QStringLiteral("newThread")).toBool(), true);
    QCOMPARE(first.value(QStringLiteral("message")).toObject().keys(), (QStringList{"id", "parts", "role"}));
    const QJsonObject next = TurnTransport::requestBody(user, QStringLiteral("c1"), QStringLiteral("t1"), false);
    // When the flag is false, newThread is left out of the body altogether instead of being sent
    // as false.
    QCOMPARE(next.keys(), (QStringList{"conversationId", "message", "teammateId"}));
    QCOMPARE(next.value(QStringLiteral("conversationId")).toString(), QStringLiteral("c1"));
    QCOMPARE(next.value(QStringLiteral("teammateId")).toString(), QStringLiteral("t1"));
}

void TestTurnTransport::attachmentsWithoutText()
{
    const UiMessage user = TurnTransport::userMessage(
        QString(), {{QStringLiteral("cartel.png"), QStringLiteral("image/png"), QByteArray("\x89PNG")},
                    {QStringLiteral("notas.pdf"), QStringLiteral("application/pdf"), QByteArray("%PDF-1.4")}});
    // Two files plus one text part. The files come first in the order given, and the text part
    // closes the message; with no words from the user it holds a fixed sentence, checked below.
    QCOMPARE(user.parts.size(), 3);
    QCOMPARE(user.parts.at(0).type, QStringLiteral("file"));
    QCOMPARE(user.parts.at(0).extra.value("filename").toString(), QStringLiteral("cartel.png"));
    // The file travels inside the message as a data URL. The four bytes 89 50 4E 47 become
    // "data:image/png;base64,iVBORw==".
    QCOMPARE(user.parts.at(0).extra.value("url").toString(),
             QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("\x89PNG").toBase64()));
    QCOMPARE(user.parts.at(1).extra.value("mediaType").toString(), QStringLiteral("application/pdf"));
    QCOMPARE(user.parts.at(2).type, QStringLiteral("text"));
    QCOMPARE(user.parts.at(2).text, QStringLiteral("Te adjunto esto."));
}

void TestTurnTransport::twoTurnsShareTheConversation()
{
    const int before = int(service(QStringLiteral("agent_conversations?select=id")).size());
    auto turns = transport(m_token);
    QSignalSpy finished(turns.get(), &TurnTransport::finished);
    QSignalSpy statuses(turns.get(), &TurnTransport::statusChanged);
    QList<TurnTransport::Status> seen;
    // The status is read inside the slot, at the moment of each change. Submitted and Streaming
    // are already past by the time finished.wait() returns, so reading it afterwards would show
    // only the last one.
    connect(turns.get(), &TurnTransport::statusChanged, this, [&] { seen.append(turns->status()); });
    QVERIFY(turns->send(QStringLiteral("Hola")));
    QVERIFY(!turns->send(QStringLiteral("otra vez"))); // one turn at a time
    QVERIFY(finished.wait());
    using Status = TurnTransport::Status;
    // An exact list: a repeated notification or a skipped state fails too. The count of 2 below
    // also shows that the rejected second send left no message behind.
    QCOMPARE(seen, (QList<Status>{Status::Submitted, Status::Streaming, Status::Ready}));
    QCOMPARE(turns->count(), 2);
    const UiMessage answer = finished.first().first().value<UiMessage>();
    QCOMPARE(answer.parts.last().text, QStringLiteral("¡Hola! ¿En qué te ayudo hoy con la escuela?"));
    QVERIFY(answer.metadata.conversationId);
    QVERIFY(answer.metadata.dbMessageId);
    // The transport asks for the conversation instead of remembering it for the caller. Without
    // this assignment the provider would still return an empty value for the second turn, and the
    // checks for a shared conversation could not hold.
    m_conversation = answer.metadata.conversationId;

    QVERIFY(turns->send(QStringLiteral("¿Qué tal la semana?")));
    QVERIFY(finished.wait());
    QCOMPARE(turns->count(), 4);
    // Messages alternate, so index 3 is the second answer: 0 and 2 are the user's, 1 and 3 the
    // assistant's.
    QCOMPARE(turns->at(3).metadata.conversationId, m_conversation);
    // One new conversation for both turns, holding all four messages.
    QCOMPARE(int(service(QStringLiteral("agent_conversations?select=id")).size()), before + 1);
    QCOMPARE(service(QStringLiteral("agent_messages?select=id&conversation_id=eq.") + *m_conversation).size(), 4);
    const QJsonArray runs = service(QStringLiteral("agent_runs?select=status&conversation_id=eq.") + *m_conversation);
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs.at(1).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("done"));
}

void TestTurnTransport::stopKeepsWhatArrived()
{
    auto turns = transport(m_token);
    QSignalSpy finished(turns.get(), &TurnTransport::finished);
    QSignalSpy failed(turns.get(), &TurnTransport::failed);
    QVERIFY(turns->send(QStringLiteral("Resume la semana")));
    // QTRY_COMPARE polls while it runs the event loop. An answer that ended between two looks
    // would leave the status at Ready and this would time out.
    QTRY_COMPARE(turns->status(), TurnTransport::Status::Streaming);
    turns->stop();
    // No wait separates stop() from these checks, so it must set Ready and emit finished before it
    // returns. A stopped turn counts as finished, with no failed signal, and its partial answer
    // stays as the second message.
    QCOMPARE(turns->status(), TurnTransport::Status::Ready);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(failed.size(), 0);
    const UiMessage partial = finished.first().first().value<UiMessage>();
    QVERIFY(!partial.parts.isEmpty());
    QCOMPARE(turns->count(), 2);
    // A new turn runs after the stop.
    QVERIFY(turns->send(QStringLiteral("Hola")));
    // QSignalSpy::wait() waits for a further emission, so the one recorded by stop() does not
    // satisfy it.
    QVERIFY(finished.wait());
    QCOMPARE(turns->status(), TurnTransport::Status::Ready);
}

// A teammate's channel answers in its own voice; the general channel hands what a teammate looks
// after to that teammate, whose result is stored after the hand-off.
void TestTurnTransport::channelShapesTheAnswer()
{
    QString cobros;
    for (const QJsonValue& row : service(QStringLiteral("agent_teammates?select=id,name"))) {
        if (row[QStringLiteral("name")].toString() == QLatin1String("Cobros"))
            cobros = row[QStringLiteral("id")].toString();
    }
    QVERIFY(!cobros.isEmpty());
    // The same transport serves both halves of this test: first in the teammate's channel, then
    // with the teammate cleared in the general one.
    m_teammate = cobros;
    auto turns = transport(m_token);
    QSignalSpy finished(turns.get(), &TurnTransport::finished);
    QVERIFY(turns->send(QStringLiteral("Hola")));
    QVERIFY(finished.wait());
    QCOMPARE(finished.last().first().value<UiMessage>().parts.last().text,
             QStringLiteral("¡Hola! Soy Cobros (cobros y recibos). ¿En qué te ayudo hoy?"));

    m_conversation.reset();
    // The first send used up the flag, so it has to be raised again for the second question to
    // open its own thread.
    m_newThread = true;
    m_teammate.reset();
    QVERIFY(turns->send(QStringLiteral("¿Hay recibos pendientes?")));
    QVERIFY(finished.wait());
    // The spy keeps emissions from both sends, so last() is needed here; first() would still be
    // the greeting.
    const UiMessage handOff = finished.last().first().value<UiMessage>();
    QVERIFY(handOff.metadata.delegate);
    QCOMPARE(handOff.metadata.delegate->id, cobros);
    QCOMPARE(handOff.metadata.delegate->name, QStringLiteral("Cobros"));
    QCOMPARE(handOff.metadata.delegate->result, false);
    QVERIFY(handOff.parts.last().text.startsWith(QStringLiteral("🤝")));
    const QString conversation = *handOff.metadata.conversationId;
    const QJsonArray stored =
        service(QStringLiteral("agent_messages?select=id,role,content,tool_calls&order=created_at."
                               "asc&conversation_id=eq.")
                + conversation);
    // Sorted by creation time, the rows are 0 the user's question, 1 the hand-off and 2 the
    // teammate's result. The message the transport delivered is row 1, as the id check below
    // confirms.
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored[1][QStringLiteral("id")].toString(), *handOff.metadata.dbMessageId);
    QCOMPARE(stored[1][QStringLiteral("tool_calls")][QStringLiteral("delegate")][QStringLiteral("id")].toString(),
             cobros);
    QVERIFY(stored[2][QStringLiteral("content")].toString().contains(QStringLiteral("recibos vencidos")));
    QCOMPARE(stored[2][QStringLiteral("tool_calls")][QStringLiteral("delegated_result")].toBool(), true);
    const QJsonArray runs =
        service(QStringLiteral("agent_runs?select=status,assistant_message_id&conversation_id=eq.") + conversation);
    // The run points at the teammate's result in row 2, not at the hand-off in row 1.
    QCOMPARE(runs[0][QStringLiteral("assistant_message_id")].toString(), stored[2][QStringLiteral("id")].toString());
}

// The demo agent's listings come from the school's students, ready for a workbook: money and
// dates carry their number formats, and dates are day numbers that the format shows as dates.
void TestTurnTransport::listingsFromTheSchool_data()
{
    QTest::addColumn<QString>("ask");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("formats"); // by column, empty for none
    QTest::addColumn<int>("rows");

    const QString money = QStringLiteral("#,##0.00 \"€\"");
    const QString day = QStringLiteral("dd/mm/yyyy");
    // Positions in the format list match the columns. Here two plain columns are followed by a
    // date and an amount, so each of the 10 rows must have exactly four cells.
    QTest::newRow("students") << "Exporta el listado de alumnos"
                              << "Alumnos y cuotas" << QStringList{{}, {}, day, money} << 10;
    QTest::newRow("debts") << "Listado de deudas"
                           << "Deudas pendientes" << QStringList{{}, {}, money, day} << 4;
    QTest::newRow("attendance") << "Listado de asistencia del mes"
                                << "Asistencia del mes" << QStringList{{}, {}, {}, QStringLiteral("0%"), day} << 10;
}

void TestTurnTransport::listingsFromTheSchool()
{
    QFETCH(QString, ask);
    QFETCH(QString, title);
    QFETCH(QStringList, formats);
    QFETCH(int, rows);
    for (const QJsonValue& row : service(QStringLiteral("agent_teammates?select=id,name"))) {
        if (row[QStringLiteral("name")].toString() == QLatin1String("Alumnos"))
            m_teammate = row[QStringLiteral("id")].toString();
    }
    // init() left m_teammate empty, so this fails if no row carried the name.
    QVERIFY(m_teammate);
    auto turns = transport(m_token);
    QSignalSpy finished(turns.get(), &TurnTransport::finished);
    QVERIFY(turns->send(ask));
    QVERIFY(finished.wait());
    // The dot has to match line breaks because the payload may span several lines. Group 1 is the
    // text between the fences, which is what the parser receives. Being static, the pattern is
    // built once for all data rows.
    static const QRegularExpression block(QStringLiteral("```tolvin-student-list\n(.*)\n```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = block.match(finished.last().first().value<UiMessage>().parts.last().text);
    QVERIFY(match.hasMatch());
    const payloads::Parsed listing = payloads::parse(markdown::BlockKind::Listing, match.captured(1));
    QCOMPARE(listing.state, payloads::State::Ok);
    QCOMPARE(listing.data.value(QStringLiteral("title")).toString(), title);
    QStringList found;
    for (const QVariant& column : listing.data.value(QStringLiteral("columns")).toList())
        found.append(column.toMap().value(QStringLiteral("numFmt")).toString());
    // A column without numFmt yields a null string, which compares equal to the empty entries in
    // the expected list.
    QCOMPARE(found, formats);
    const QVariantList cells = listing.data.value(QStringLiteral("rows")).toList();
    QCOMPARE(cells.size(), rows);
    for (const QVariant& row : cells) {
        const QVariantList values = row.toList();
        QCOMPARE(values.size(), formats.size());
        for (int i = 0; i < formats.size(); ++i) {
            // JSON numbers turn into LongLong or Double variants depending on whether they are
            // whole, so both are accepted. A date written as text such as "01/09/2025" would
            // arrive as a QString and fail, since a number format cannot act on it.
            const int type = values.at(i).typeId();
            if (!formats.at(i).isEmpty())
                QVERIFY2(type == QMetaType::Double || type == QMetaType::LongLong, qPrintable(values.at(i).toString()));
        }
    }
}

// A teammate or a conversation of another school is refused before anything is stored.
void TestTurnTransport::otherSchoolsAreRefused_data()
{
    QTest::addColumn<bool>("teammate"); // else the conversation is the other school's
    QTest::newRow("teammate") << true;
    QTest::newRow("conversation") << false;
}

void TestTurnTransport::otherSchoolsAreRefused()
{
    QFETCH(bool, teammate);
    // The dojo's owner runs the other seeded school.
    const QString other = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000004");
    // The conversation row is written through the service call, not with the owner's token, so the
    // lookup below has one to find. The same id fills both school_id and user_id.
    if (!teammate) {
        const TestReply made = m_server.serviceRest(
            m_http, "POST", QStringLiteral("agent_conversations"),
            QJsonDocument(QJsonObject{{"school_id", other}, {"user_id", other}, {"title", "Dojo"}}).toJson());
        QCOMPARE(made.status / 100, 2);
    }
    const QString table = teammate ? QStringLiteral("agent_teammates") : QStringLiteral("agent_conversations");
    const QJsonArray theirs = service(table + QStringLiteral("?select=id&school_id=eq.") + other);
    QVERIFY(!theirs.isEmpty());
    const QString id = theirs[0][QStringLiteral("id")].toString();
    // Only one foreign id is set per row, the other staying empty, so a refusal can be traced to
    // that id. The teammate case opens a new thread; the conversation case continues an existing
    // one.
    m_teammate = teammate ? std::optional<QString>(id) : std::nullopt;
    m_conversation = teammate ? std::nullopt : std::optional<QString>(id);
    m_newThread = teammate;
    // Counts messages across the whole table, so even the user's own "Hola" being stored before
    // the refusal would show up.
    const int before = int(service(QStringLiteral("agent_messages?select=id")).size());
    auto turns = transport(m_token);
    QSignalSpy failed(turns.get(), &TurnTransport::failed);
    QVERIFY(turns->send(QStringLiteral("Hola")));
    QVERIFY(failed.wait());
    QCOMPARE(failed.first().first().value<TurnError>().kind, TurnError::Kind::Generic);
    QCOMPARE(int(service(QStringLiteral("agent_messages?select=id")).size()), before);
}

void TestTurnTransport::refusedSessionIsAnAuthFailure()
{
    auto turns = transport(QStringLiteral("not-a-token"));
    QSignalSpy finished(turns.get(), &TurnTransport::finished);
    QSignalSpy failed(turns.get(), &TurnTransport::failed);
    // send() returning true means only that the turn was started; the refusal arrives later
    // through the signals.
    QVERIFY(turns->send(QStringLiteral("Hola")));
    // finished is emitted for a failed turn as well, and failed must have been recorded by the
    // time this wait returns.
    QVERIFY(finished.wait());
    QCOMPARE(turns->status(), TurnTransport::Status::Error);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().value<TurnError>().kind, TurnError::Kind::Auth);
    QCOMPARE(turns->count(), 1); // the user's message stays
}

void TestTurnTransport::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<TurnError::Kind>("kind");
    QTest::addColumn<QString>("message"); // empty: not checked
    QTest::addColumn<bool>("partial");    // some of the answer arrived before the failure

    QTest::newRow("402") << "402" << TurnError::Kind::NoCredits << "" << false;
    QTest::newRow("401") << "401" << TurnError::Kind::Auth << "" << false;
    QTest::newRow("503") << "503" << TurnError::Kind::Unavailable << "" << false;
    QTest::newRow("500 without JSON") << "500" << TurnError::Kind::Generic << "HTTP 500" << false;
    // This failure arrives inside the stream, after part of the answer, yet it must be classed
    // like the plain 503 row and keep the text of the chunk as its message.
    QTest::newRow("error chunk naming 503")
        << "error-chunk" << TurnError::Kind::Unavailable << "Upstream model returned 503" << true;
    QTest::newRow("malformed chunk") << "malformed" << TurnError::Kind::Generic << "" << true;
    QTest::newRow("cut in the middle") << "cut" << TurnError::Kind::Generic << "" << true;
}

void TestTurnTransport::faults()
{
    QFETCH(QString, fault);
    QFETCH(TurnError::Kind, kind);
    QFETCH(QString, message);
    QFETCH(bool, partial);
    QCOMPARE(m_server.setChatFault(m_http, fault), 200);
    auto turns = transport(m_token);
    QSignalSpy finished(turns.get(), &TurnTransport::finished);
    QSignalSpy failed(turns.get(), &TurnTransport::failed);
    const QList<Attachment> files{{QStringLiteral("notas.pdf"), QStringLiteral("application/pdf"), "%PDF-1.4"}};
    QVERIFY(turns->send(QStringLiteral("Hola"), files));
    QVERIFY(finished.wait());
    QCOMPARE(turns->status(), TurnTransport::Status::Error);
    QCOMPARE(failed.size(), 1);
    const TurnError error = failed.first().first().value<TurnError>();
    QCOMPARE(error.kind, kind);
    if (!message.isEmpty())
        QCOMPARE(error.message, message);
    // Two messages mean the user's plus a partial answer; one means the user's alone. For "402"
    // the count is 1, so the comparison gives false, as that row expects; for "cut" it is 2 and
    // gives true.
    QCOMPARE(turns->count() == 2, partial);

    // Sent again: the same words and file, in place of the failed message and what came of it.
    const std::optional<QString> failedId = turns->failedMessageId();
    // The failed id names the user's message at index 0, even when a partial answer follows it.
    QCOMPARE(failedId, std::optional<QString>(turns->at(0).id));
    // The fault has held since it was set above, so it must be off before the retry or the second
    // attempt would meet it again.
    QCOMPARE(m_server.setChatFault(m_http, QString()), 200);
    QVERIFY(turns->retry());
    // The first retry is already under way, so a second is turned down, and the failed id is gone
    // at once without waiting for the result.
    QVERIFY(!turns->retry());
    QVERIFY(!turns->failedMessageId());
    QVERIFY(finished.wait());
    QCOMPARE(turns->status(), TurnTransport::Status::Ready);
    // The retry replaces instead of appending. After "cut" the list held two messages; both give
    // way to a fresh question and a full answer, leaving 2 and not 4.
    QCOMPARE(turns->count(), 2);
    const UiMessage user = turns->at(0);
    QCOMPARE(user.role, QStringLiteral("user"));
    QVERIFY(user.id != *failedId);
    QCOMPARE(user.parts.size(), 2);
    QCOMPARE(user.parts.at(0).extra.value("filename").toString(), QStringLiteral("notas.pdf"));
    QCOMPARE(user.parts.at(1).text, QStringLiteral("Hola"));
    QCOMPARE(turns->at(1).role, QStringLiteral("assistant"));
    QVERIFY(!turns->retry()); // nothing failed
}

void TestTurnTransport::faultSwitchCanBeLeftOut()
{
    // A second process with its own address, as the switch is given at start. The shared server
    // keeps its fault endpoint, which cleanup() still needs after this test.
    DevServerProcess plain;
    QVERIFY(plain.start(QStringLiteral("demo"), {QStringLiteral("--no-dev-endpoints")}));
    const TestReply reply = m_http.send("POST", QUrl(plain.webUrl().toString() + QStringLiteral("/dev/faults")),
                                        {{"Content-Type", "application/json"}}, R"({"chat": "500"})");
    QCOMPARE(reply.status, 404);
}

// Network replies and signal waits need an event loop but no GUI, so the guiless main is enough.
// The moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTurnTransport)
#include "tst_turntransport.moc"
