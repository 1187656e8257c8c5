/*
 * Checks the pure functions behind a chat transcript and its text box: time separators, merging
 * stored history with streamed messages, which rows survive a change, feedback ids, mentions,
 * attachments and text shortening. Most cases are tables: a data slot fills named columns, and its
 * partner fetches one row, builds messages or rows from it and compares the function's result with
 * the expected column. Messages come from one small helper, and the tests adjust the returned
 * value where they need metadata or more parts. Dates are fixed and the current time is passed in,
 * so results don't depend on the day of the run. The tests share no state, so their order doesn't
 * matter.
 */
#include "conversationrules.h"

#include <QTest>

using namespace tolvin;
using namespace tolvin::conversation;

// What the conversation view shows and how its composer edits text, as tables.
class TestConversationRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds a data slot by name: it runs the slot ending in _data first, then the one
    // without the suffix once per row. Renaming only one of the two breaks the pair. Slots without
    // a partner run once.
    void separatorsByGap_data();
    void separatorsByGap();
    void separatorTexts_data();
    void separatorTexts();
    void streamedAndStoredShowOnce();
    void storedChatGivesWay_data();
    void storedChatGivesWay();
    void transcriptRowsPointIntoTheirLists_data();
    void transcriptRowsPointIntoTheirLists();
    void rowsKeptAcrossChanges_data();
    void rowsKeptAcrossChanges();
    void feedbackIds_data();
    void feedbackIds();
    void mentionQueries_data();
    void mentionQueries();
    void mentionMatching();
    void mentionEditing();
    void attachments();
    void handOffTexts_data();
    void handOffTexts();
    void shownPartOfALongText_data();
    void shownPartOfALongText();
    void limitedDisplayText();
};

// Builds a message with exactly one text part, even when the text is empty or blank. Leaving out
// createdAt means the message has no time, not an empty one.
static UiMessage message(const QString& id, const QString& role, const QString& text,
                         const std::optional<QString>& createdAt = std::nullopt)
{
    UiMessage m;
    m.id = id;
    m.role = role;
    MessagePart part;
    part.type = QStringLiteral("text");
    part.text = text;
    m.parts.append(part);
    m.metadata.createdAt = createdAt;
    return m;
}

// The limit is exclusive: a gap of exactly 15 minutes still shares the first separator, and 16
// minutes starts another.
void TestConversationRules::separatorsByGap_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("second");
    QTest::newRow("14 minutes share one") << 14 << false;
    QTest::newRow("exactly 15 share one") << 15 << false;
    QTest::newRow("16 minutes get two") << 16 << true;
}

void TestConversationRules::separatorsByGap()
{
    // QFETCH looks up the column by the variable's name and type, so both must match the addColumn
    // call.
    QFETCH(int, minutes);
    QFETCH(bool, second);
    // Built in local time, but stored below as UTC text, so the expected "09:00" also checks the
    // way back. On a machine one hour ahead of UTC the message holds 08:00Z and must still show
    // 09:00.
    const QDateTime first(QDate(2026, 3, 10), QTime(9, 0));
    const QList<UiMessage> list{
        message(QStringLiteral("a"), QStringLiteral("user"), QStringLiteral("hola"),
                first.toUTC().toString(Qt::ISODate)),
        message(QStringLiteral("x"), QStringLiteral("assistant"), QStringLiteral("  ")), // not drawn, not counted
        message(QStringLiteral("b"), QStringLiteral("assistant"), QStringLiteral("qué tal"),
                first.addSecs(minutes * 60).toUTC().toString(Qt::ISODate)),
    };
    // The result runs parallel to the list, one string per message, empty where no separator is
    // drawn. The blank message therefore keeps its place at index 1, and the third message is
    // still measured against the first.
    const QStringList shown = separators(list, QDateTime(QDate(2026, 3, 10), QTime(18, 0)));
    QCOMPARE(shown.at(0), QStringLiteral("Hoy 09:00"));
    QCOMPARE(shown.at(1), QString());
    QCOMPARE(shown.at(2).isEmpty(), !second);
}

// All rows are read against 10 March 2026 at 20:00.
void TestConversationRules::separatorTexts_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("today") << QDateTime(QDate(2026, 3, 10), QTime(9, 5)) << "Hoy 09:05";
    // Yesterday goes by calendar day, not by 24 hours: this time is only 20 hours and 1 minute
    // before the reference time.
    QTest::newRow("yesterday") << QDateTime(QDate(2026, 3, 9), QTime(23, 59)) << "Ayer 23:59";
    QTest::newRow("earlier") << QDateTime(QDate(2026, 3, 3), QTime(18, 30)) << "mar 3 mar · 18:30";
    // The year is not written, even when it differs from the current one.
    QTest::newRow("a Sunday in another year") << QDateTime(QDate(2025, 12, 28), QTime(7, 0)) << "dom 28 dic · 07:00";
}

void TestConversationRules::separatorTexts()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(separatorText(time, QDateTime(QDate(2026, 3, 10), QTime(20, 0))), text);
}

// Three of the four streamed messages have a stored copy, each recognised in another way. The
// question has a different id and matches by its trimmed text, the answer matches through
// dbMessageId, and the last matches by its own id although its text differs. Two stored messages
// and one new one leave three.
void TestConversationRules::streamedAndStoredShowOnce()
{
    const QString stored = QStringLiteral("6f1c2a34-1111-4222-8333-444455556666");
    const QList<UiMessage> history{
        message(QStringLiteral("u-stored"), QStringLiteral("user"), QStringLiteral(" Hola ")),
        message(stored, QStringLiteral("assistant"), QStringLiteral("¡Hola!"))};
    UiMessage streamed =
        message(QStringLiteral("local16chars0000"), QStringLiteral("assistant"), QStringLiteral("¡Hola!"));
    // The streamed answer keeps its local id; this field alone names the stored row it became.
    streamed.metadata.dbMessageId = stored;
    const QList<UiMessage> chat{
        message(QStringLiteral("localuser0000000"), QStringLiteral("user"), QStringLiteral("Hola")), streamed,
        message(QStringLiteral("new-user"), QStringLiteral("user"), QStringLiteral("Otra")),
        message(stored, QStringLiteral("assistant"), QStringLiteral("copy by id"))};
    const QList<UiMessage> shown = displayedList(history, chat);
    QCOMPARE(shown.size(), 3);
    // Index 2 comes right after the two history messages, so what is only streamed follows what is
    // stored.
    QCOMPARE(shown.at(2).id, QStringLiteral("new-user"));
}

// The dropped column counts messages from the front of the chat list, not matches.
void TestConversationRules::storedChatGivesWay_data()
{
    QTest::addColumn<QStringList>("history"); // role:text
    QTest::addColumn<QStringList>("chat");    // role:text
    QTest::addColumn<int>("dropped");
    QTest::newRow("nothing stored yet") << QStringList{} << QStringList{"user:Hola", "assistant:¡Ho"} << 0;
    QTest::newRow("all stored") << QStringList{"user:Hola", "assistant:¡Hola!"}
                                << QStringList{"user:Hola", "assistant:¡Hola!"} << 2;
    // The partial answer has no stored copy, so the count ends after the question.
    QTest::newRow("stopped answer after its stored question")
        << QStringList{"user:Hola"} << QStringList{"user:Hola", "assistant:¡Ho"} << 1;
    // The count runs to the last match, not to the first gap: "Vale" at index 3 is stored, so all
    // four go, including the stopped answer at index 1 that matches nothing.
    QTest::newRow("a later stored turn passes the stopped answer")
        << QStringList{"user:Hola", "user:Otra", "assistant:Vale"}
        << QStringList{"user:Hola", "assistant:¡Ho", "user:Otra", "assistant:Vale"} << 4;
}

// A fresh history drops the streamed messages up to the last it holds; what follows has no stored
// copy (a stopped or failed answer) and stays.
void TestConversationRules::storedChatGivesWay()
{
    QFETCH(QStringList, history);
    QFETCH(QStringList, chat);
    QFETCH(int, dropped);
    // Turns "role:text" entries into messages. The prefix gives the same question different ids on
    // each side, so questions can match only by text. An answer's id is its whole entry, so
    // "assistant:¡Ho" doesn't match "assistant:¡Hola!".
    const auto messages = [](const QStringList& list, const QString& prefix) {
        QList<UiMessage> out;
        for (const QString& entry : list) {
            // Splits at the first colon, so a text may contain more of them. Each entry needs one:
            // with no colon the index is -1, and both role and text would become the whole entry.
            const qsizetype colon = entry.indexOf(QLatin1Char(':'));
            // Stored and streamed answers share their id here, as a stored copy's dbMessageId would.
            const QString id = entry.startsWith(QLatin1String("assistant")) ? entry : prefix + entry;
            out.append(message(id, entry.left(colon), entry.mid(colon + 1)));
        }
        return out;
    };
    QCOMPARE(storedChatCount(messages(history, QStringLiteral("s-")), messages(chat, QStringLiteral("c-"))),
             qsizetype(dropped));
}

// Which list each shown row reads, and where: history rows by their index there, streamed rows by
// their index among the streamed ones (not among the shown ones); empty messages are not shown.
void TestConversationRules::transcriptRowsPointIntoTheirLists_data()
{
    QTest::addColumn<QList<UiMessage>>("history");
    QTest::addColumn<QList<UiMessage>>("chat");
    QTest::addColumn<QStringList>("rows"); // "h<index>" or "c<index>" per row, then its kind

    const UiMessage hello = message(QStringLiteral("u1"), QStringLiteral("user"), QStringLiteral("Hola"));
    const UiMessage answer = message(QStringLiteral("a1"), QStringLiteral("assistant"), QStringLiteral("¡Hola!"));
    const UiMessage empty = message(QStringLiteral("a0"), QStringLiteral("assistant"), QString());
    // The row for this message must get the kind "handoff" rather than "answer"; a delegate with
    // default fields is enough for that.
    UiMessage handOff = message(QStringLiteral("a2"), QStringLiteral("assistant"), QStringLiteral("🤝 Cobros"));
    handOff.metadata.delegate = MessageDelegate{};
    const UiMessage again = message(QStringLiteral("u2"), QStringLiteral("user"), QStringLiteral("Otra"));

    QTest::newRow("history only") << QList<UiMessage>{hello, answer} << QList<UiMessage>{}
                                  << QStringList{"h0 user", "h1 answer"};
    QTest::newRow("a streamed turn after it") << QList<UiMessage>{hello, answer} << QList<UiMessage>{again, handOff}
                                              << QStringList{"h0 user", "h1 answer", "c0 user", "c1 handoff"};
    // Skipped messages still count in the indexes: the answer stays h2 and the streamed question
    // c1, although they are the second and third rows shown.
    QTest::newRow("an empty answer takes no row, and no index")
        << QList<UiMessage>{hello, empty, answer} << QList<UiMessage>{empty, again}
        << QStringList{"h0 user", "h2 answer", "c1 user"};
    // The streamed question matches the stored one once trimmed and disappears, yet the answer
    // after it stays c1, its place in the streamed list.
    QTest::newRow("the stored copy of a streamed message shows once")
        << QList<UiMessage>{hello}
        << QList<UiMessage>{message(QStringLiteral("local"), QStringLiteral("user"), QStringLiteral(" Hola ")), answer}
        << QStringList{"h0 user", "c1 answer"};
}

void TestConversationRules::transcriptRowsPointIntoTheirLists()
{
    QFETCH(QList<UiMessage>, history);
    QFETCH(QList<UiMessage>, chat);
    QFETCH(QStringList, rows);
    QStringList got;
    for (const TranscriptRow& row : transcriptRows(history, chat, QDateTime(QDate(2026, 3, 10), QTime(18, 0)))) {
        // The live flag picks the list that the index belongs to. Comparing ids next catches an
        // index that is in range but points to the wrong message, which the text form of the rows
        // alone would not explain.
        const UiMessage& shown = row.live ? chat.at(row.index) : history.at(row.index);
        QCOMPARE(shown.id, row.id);
        got.append(QStringLiteral("%1%2 %3").arg(row.live ? 'c' : 'h').arg(row.index).arg(row.kind));
    }
    QCOMPARE(got, rows);
}

// Rows keep their delegates (a selection, a note being typed) while the same message stays at the
// same place drawn by the same kind of delegate; from the first difference on they are replaced.
void TestConversationRules::rowsKeptAcrossChanges_data()
{
    QTest::addColumn<QStringList>("before"); // "<id>:<kind>"
    QTest::addColumn<QStringList>("after");
    // Rows that leave from the start first, then rows kept of those left.
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("kept");

    QTest::newRow("a row added at the end")
        << QStringList{"a:user", "b:answer"} << QStringList{"a:user", "b:answer", "c:user"} << 0 << 2;
    // The id changed at the second place, so only the first row is kept.
    QTest::newRow("the streamed copy replaced by the stored one")
        << QStringList{"a:user", "local:answer"} << QStringList{"a:user", "stored:answer"} << 0 << 1;
    QTest::newRow("an answer that turned out to be a hand-off")
        << QStringList{"a:user", "b:answer"} << QStringList{"a:user", "b:handoff"} << 0 << 1;
    // Only an unbroken run from the front counts. After "a", the old "b" meets "c", and the count
    // stops at 1 although "c" is still present further on.
    QTest::newRow("a row gone from the middle")
        << QStringList{"a:user", "b:answer", "c:user"} << QStringList{"a:user", "c:user"} << 0 << 1;
    // With no new rows there is nothing to line up with, so the dropped count is 0 and not 1.
    QTest::newRow("everything gone") << QStringList{"a:user"} << QStringList{} << 0 << 0;
    QTest::newRow("nothing before") << QStringList{} << QStringList{"a:user"} << 0 << 0;
    // The new list begins with "b", which was at index 1, so one row is dropped. Then "b" and "c"
    // line up and two are kept; "d" is new.
    QTest::newRow("the oldest leaves as a new one comes")
        << QStringList{"a:user", "b:answer", "c:user"} << QStringList{"b:answer", "c:user", "d:answer"} << 1 << 2;
    // The new list begins with "c", at index 2 before, so two rows are dropped. Of what is left
    // "c" is kept, and "local" against "stored" ends the run at 1.
    QTest::newRow("two leave, the streamed copy is replaced")
        << QStringList{"a:user", "b:answer", "c:user", "local:answer"}
        << QStringList{"c:user", "stored:answer", "e:user"} << 2 << 1;
    // The new first row was not there before, so nothing lines up: no row counts as dropped from
    // the start and none as kept.
    QTest::newRow("an older one comes in front")
        << QStringList{"a:user", "b:answer"} << QStringList{"x:answer", "a:user", "b:answer"} << 0 << 0;
    // The id alone is not enough to line rows up. "b" is found in both lists but with another
    // kind, so the dropped count stays 0.
    QTest::newRow("the first left is drawn otherwise")
        << QStringList{"a:user", "b:answer"} << QStringList{"b:handoff"} << 0 << 0;
}

void TestConversationRules::rowsKeptAcrossChanges()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, dropped);
    QFETCH(int, kept);
    // Sets only the id and the kind, the two fields these comparisons depend on here.
    const auto rows = [](const QStringList& entries) {
        QList<TranscriptRow> out;
        for (const QString& entry : entries) {
            TranscriptRow row;
            row.id = entry.section(QLatin1Char(':'), 0, 0);
            row.kind = entry.section(QLatin1Char(':'), 1);
            out.append(row);
        }
        return out;
    };
    QCOMPARE(droppedRows(rows(before), rows(after)), qsizetype(dropped));
    // keptRows compares from the first row of both lists, so the dropped rows must be cut off
    // beforehand. Using the expected number is sound because the comparison above ends the test if
    // the real one differs.
    QCOMPARE(keptRows(rows(before).mid(dropped), rows(after)), qsizetype(kept));
}

void TestConversationRules::feedbackIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("dbMessageId");
    QTest::addColumn<QString>("rated"); // empty: no feedback row
    // Written with capitals on purpose: the id must come back as it was given, not in lower case.
    const QString uuid = QStringLiteral("6F1C2A34-1111-4222-8333-444455556666");
    QTest::newRow("stored id wins") << "local" << uuid << uuid;
    QTest::newRow("own id when a UUID") << uuid << "" << uuid;
    // A stored id that is not a UUID is passed over, and the message's own id is used if that is
    // one.
    QTest::newRow("stored id not a UUID") << uuid << "db-7" << uuid;
    QTest::newRow("neither") << "local"
                             << "db-7"
                             << "";
}

void TestConversationRules::feedbackIds()
{
    QFETCH(QString, id);
    QFETCH(QString, dbMessageId);
    QFETCH(QString, rated);
    UiMessage m = message(id, QStringLiteral("assistant"), QStringLiteral("x"));
    // An empty column stands for a message without a stored id, so the optional is left unset
    // instead of holding an empty string.
    if (!dbMessageId.isEmpty())
        m.metadata.dbMessageId = dbMessageId;
    // No id becomes a null QString, which compares equal to the empty string in the table.
    QCOMPARE(feedbackId(m).value_or(QString()), rated);
}

// An "@" counts only at the start or after a space. A bare "@" gives an empty query, which is not
// the same as no query, so the table needs "-" for the latter.
void TestConversationRules::mentionQueries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query"); // "-" for none
    QTest::newRow("at the start") << "@co"
                                  << "co";
    QTest::newRow("after a space") << "hola @"
                                   << "";
    QTest::newRow("inside a word") << "mail@tolvin"
                                   << "-";
    QTest::newRow("the last one counts") << "@a y @cob"
                                         << "cob";
    QTest::newRow("no at") << "hola"
                           << "-";
}

void TestConversationRules::mentionQueries()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QCOMPARE(mentionQuery(text).value_or(QStringLiteral("-")), query);
}

void TestConversationRules::mentionMatching()
{
    QList<Mentionable> all;
    // Names with accents are UTF-8 in these literals, so they must be read with fromUtf8; reading
    // them as Latin-1 would garble "Recepción".
    for (const char* name : {"Zazur Avede", "Cobros", "Coach", "Recepción", "Insignias", "Marketing", "Torneos"})
        all.append({QStringLiteral("agent"), QString::fromUtf8(name), {}, {}, QString::fromUtf8(name), {}});
    for (const char* name : {"Instagram", "Facebook", "Google Calendar", "WhatsApp"})
        all.append({QStringLiteral("connector"), QString::fromUtf8(name), {}, {}, {}, {}});
    // A blank query lists the first entries of each kind, at most five agents and three
    // connectors. Of the seven agents and four connectors here, eight remain.
    const QList<Mentionable> empty = mentionMatches(all, QStringLiteral(" "));
    QCOMPARE(empty.size(), 8);
    // Index 4 is the last agent let through and index 5 the first connector, so agents come first
    // and each kind keeps its order. "WhatsApp", the fourth connector, is cut.
    QCOMPARE(empty.at(4).name, QStringLiteral("Insignias"));
    QCOMPARE(empty.at(5).name, QStringLiteral("Instagram"));
    QCOMPARE(empty.at(7).name, QStringLiteral("Google Calendar"));
    // Both sides are folded before comparing: "RECEPCIO" becomes "recepcio", which is found in
    // "recepcion".
    const QList<Mentionable> accents = mentionMatches(all, QStringLiteral("RECEPCIO"));
    QCOMPARE(accents.size(), 1);
    QCOMPARE(accents.first().name, QStringLiteral("Recepción"));
    QCOMPARE(mentionMatches(all, QStringLiteral("co")).size(), 2); // Cobros, Coach
    QCOMPARE(foldForSearch(QStringLiteral("Ñandú Árbol")), QStringLiteral("nandu arbol"));
}

// Picking replaces everything from the "@" with the full name and a space, ready for more typing.
// Dropping removes the "@" and its letters but leaves the space before them. Invoking a connector
// appends to the text, first reducing trailing blanks to one space, or to none when the text is
// only blanks.
void TestConversationRules::mentionEditing()
{
    QCOMPARE(pickMention(QStringLiteral("hola @cob"), QStringLiteral("Cobros")), QStringLiteral("hola @Cobros "));
    QCOMPARE(pickMention(QStringLiteral("@"), QStringLiteral("Coach")), QStringLiteral("@Coach "));
    QCOMPARE(dropMention(QStringLiteral("hola @cob")), QStringLiteral("hola "));
    QCOMPARE(invokeConnector(QStringLiteral("publica esto  "), QStringLiteral("Instagram")),
             QStringLiteral("publica esto @Instagram "));
    QCOMPARE(invokeConnector(QStringLiteral("  "), QStringLiteral("Gmail")), QStringLiteral("@Gmail "));
}

void TestConversationRules::attachments()
{
    QList<Attachment> images;
    for (int i = 0; i < 7; ++i)
        images.append({QStringLiteral("foto%1.png").arg(i), QStringLiteral("image/png"), QByteArray("x")});
    // The last argument turns the type filter on. Seven images pass it, and the first five, foto0
    // to foto4, are kept.
    const auto kept = addAttachments({}, images, true);
    QCOMPARE(kept.size(), 5);
    QCOMPARE(kept.last().fileName, QStringLiteral("foto4.png"));
    const Attachment text{QStringLiteral("notas.txt"), QStringLiteral("text/plain"), QByteArray("x")};
    QCOMPARE(addAttachments({}, {text}, true).size(), 0);
    // Files from the picker are not filtered again.
    QCOMPARE(addAttachments({}, {text}, false).size(), 1);
    const Attachment pdf{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), QByteArray("x")};
    // The limit applies to the joined list: four held and two offered would make six, and the
    // result must still be five. PDF files pass the filter.
    QCOMPARE(addAttachments(kept.mid(0, 4), {pdf, pdf}, true).size(), 5);
}

// Only a handshake at the very start is removed, with the spaces after it. The rest is reduced
// from Markdown to plain text: emphasis marks go, a link leaves its label, and a single line break
// becomes a space. A star with spaces around it is ordinary text and stays.
void TestConversationRules::handOffTexts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("handshake and spaces") << "🤝  Le paso esto a Cobros."
                                          << "Le paso esto a Cobros.";
    QTest::newRow("handshake alone") << "🤝Hecho."
                                     << "Hecho.";
    QTest::newRow("no handshake") << "Le paso esto a Cobros."
                                  << "Le paso esto a Cobros.";
    QTest::newRow("handshake later stays") << "Hecho 🤝"
                                           << "Hecho 🤝";
    QTest::newRow("emphasis") << "🤝 Tienes **tres** cosas, *ya*."
                              << "Tienes tres cosas, ya.";
    QTest::newRow("a link and a soft break") << "🤝 Mira [el panel](/es/dashboard)\ny sigue."
                                             << "Mira el panel y sigue.";
    QTest::newRow("a star that is not emphasis") << "🤝 5 * 3 = 15"
                                                 << "5 * 3 = 15";
}

void TestConversationRules::handOffTexts()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(handOffText(stored), shown);
}

// Limits count UTF-16 units, not visible characters. In the last row the nine letters and the
// flag, itself a single unit, take 10; the next symbol fills units 10 and 11, so a limit of 11
// would split it and the cut moves back to 10.
void TestConversationRules::shownPartOfALongText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short enough") << QStringLiteral("hola") << 10 << QStringLiteral("hola");
    QTest::newRow("exactly the limit") << QStringLiteral("0123456789") << 10 << QStringLiteral("0123456789");
    // The first 15 units reach one letter past the line break at index 13. The cut moves back to
    // the break, and the break itself is left out.
    QTest::newRow("at the last line break near the end")
        << QStringLiteral("0123456789abc\nxyz") << 15 << QStringLiteral("0123456789abc");
    // The only break is at index 1, which would throw away nearly everything, so the text is cut
    // at exactly 10 units and the break stays inside it.
    QTest::newRow("a line break too far back is not used")
        << QStringLiteral("a\nbcdefghijklmnopq") << 10 << QStringLiteral("a\nbcdefghi");
    // An emoji is two UTF-16 units: the cut goes before it, not between them.
    QTest::newRow("never inside a surrogate pair") << (QStringLiteral("abcdefghi") + QString::fromUtf8("⛳🏌️"))
                                                   << 11 << (QStringLiteral("abcdefghi") + QString::fromUtf8("⛳"));
}

void TestConversationRules::shownPartOfALongText()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, shown);
    QCOMPARE(conversation::shownPart(text, limit), shown);
}

// A limited read joins no more than it keeps, and agrees with the whole one and its length.
void TestConversationRules::limitedDisplayText()
{
    UiMessage m = message(QStringLiteral("a"), QStringLiteral("assistant"), QStringLiteral("primera"));
    // A part that isn't text, placed between two that are: it must add neither words nor a second
    // line break to the joined text.
    MessagePart tool;
    tool.type = QStringLiteral("tool-buscar");
    m.parts.append(tool);
    MessagePart second;
    second.type = QStringLiteral("text");
    second.text = QStringLiteral("segunda parte");
    m.parts.append(second);
    const QString whole = conversation::displayText(m);
    QCOMPARE(whole, QStringLiteral("primera\nsegunda parte"));
    // The length must count the joining line break too: 7 for "primera", 1 for the break and 13
    // for "segunda parte" make 21.
    QCOMPARE(conversation::displayLength(m), whole.size());
    // Tries every limit from 0 to two past the end, so cuts fall inside each part, right before
    // the line break at 7 and right after it at 8. A limit beyond the length must return the whole
    // text.
    for (qsizetype limit = 0; limit <= whole.size() + 2; ++limit)
        QCOMPARE(conversation::displayText(m, limit), whole.left(limit));
    QCOMPARE(conversation::displayLength(UiMessage{}), 0);
}

// These tests need no window, so the guiless main creates only a QCoreApplication and they run
// without a display.
QTEST_GUILESS_MAIN(TestConversationRules)
#include "tst_conversationrules.moc"
