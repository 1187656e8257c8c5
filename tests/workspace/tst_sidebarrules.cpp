/*
 * Checks the sidebar's ordering, pinning, drop and label rules as plain functions: values go in,
 * values come out, and no window is needed. Teammates are written as short specs that team()
 * expands, and a resulting list is read back through ids() as a string of one-letter ids, so
 * "bcad" states a whole order. Most tests come in pairs, where the _data method declares columns
 * and rows and its partner fetches them by column name, once per row. pinningInARow() instead
 * feeds each result into the next call, to show that the rules hold over a series of changes.
 */
#include "sidebarrules.h"

#include <QTest>

using namespace tolvin;
using namespace tolvin::sidebar;

// The sidebar's pure decisions, as tables.
class TestSidebarRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void teamOrder_data();
    void teamOrder();
    void pinningInARow();
    void pinChanges_data();
    void pinChanges();
    void drops_data();
    void drops();
    void timeLabels_data();
    void timeLabels();
    void badgeCountsOnlyCurrentChannels();
};

// "a", "b*" (direct channel), "c3" (pinned at 3) …
static QList<Teammate> team(const QStringList& specs)
{
    QList<Teammate> list;
    for (const QString& spec : specs) {
        Teammate t;
        // Ids are one character long, so ids() can join them without a separator and an index in
        // that string is a position in the list.
        t.id = spec.left(1);
        t.name = t.id.toUpper();
        t.directChannel = spec.contains(QLatin1Char('*'));
        // What remains after the letter and the star is the pin position: "a0" leaves "0", while
        // "b*" leaves nothing and pinOrder keeps its default.
        const QString digits = spec.mid(1).remove(QLatin1Char('*'));
        if (!digits.isEmpty())
            t.pinOrder = digits.toInt();
        list.append(t);
    }
    return list;
}

static QString ids(const QList<Teammate>& list)
{
    QString out;
    for (const Teammate& t : list)
        out += t.id;
    return out;
}

static ThreadSummary threadOf(const QString& teammate, const QString& updatedAt)
{
    ThreadSummary t;
    t.conversationId = QStringLiteral("c-") + teammate;
    t.teammateId = teammate;
    t.updatedAt = updatedAt;
    return t;
}

void TestSidebarRules::teamOrder_data()
{
    QTest::addColumn<QStringList>("teammates");
    QTest::addColumn<QList<ThreadSummary>>("threads");
    QTest::addColumn<QString>("order");

    const QStringList abcd{"a", "b", "c", "d"};
    QTest::newRow("no threads: stored order") << abcd << QList<ThreadSummary>{} << "abcd";
    // b's thread is a day newer than c's, so b leads, and a and d follow as stored. One time has
    // milliseconds and the other has none, so both forms must be readable.
    QTest::newRow("newest thread first, the rest after in stored order")
        << abcd
        << QList<ThreadSummary>{threadOf("c", "2026-03-01T10:00:00Z"), threadOf("b", "2026-03-02T10:00:00.123Z")}
        << "bcad";
    QTest::newRow("an unreadable time counts as no thread")
        << abcd << QList<ThreadSummary>{threadOf("a", "ayer"), threadOf("d", "2026-03-01T10:00:00Z")} << "dabc";
    QTest::newRow("direct channels first, without threads")
        << QStringList{"a", "b", "c*", "d*"} << QList<ThreadSummary>{} << "cdab";
    // d has a thread and b has none, hence "db". Only then come a and c, newest first, although
    // a's thread is the newest of all.
    QTest::newRow("direct channels first, with threads")
        << QStringList{"a", "b*", "c", "d*"}
        << QList<ThreadSummary>{threadOf("a", "2026-03-03T10:00:00Z"), threadOf("d", "2026-03-01T10:00:00Z"),
                                threadOf("c", "2026-03-02T10:00:00Z")}
        << "dbac";
}

void TestSidebarRules::teamOrder()
{
    QFETCH(QStringList, teammates);
    QFETCH(QList<ThreadSummary>, threads);
    QFETCH(QString, order);
    QCOMPARE(ids(teamListOrder(team(teammates), threads)), order);
}

// Pinning one after another from the menu: each is dropped at the end.
void TestSidebarRules::pinningInARow()
{
    QList<Teammate> teammates = team({"a", "b", "c", "d", "e"});
    // Walks a second copy of the team, because the body changes teammates. The drop position is
    // the number of pins so far, one past the last: 0 for a, 4 for e.
    for (const Teammate& next : team({"a", "b", "c", "d", "e"})) {
        const auto wanted = droppedPins(teammates, next.id, int(pinnedTeammates(teammates).size()));
        QVERIFY(wanted);
        const QList<PinWrite> writes = pinWrites(*wanted);
        // A drop at the end leaves the earlier pins where they are, so only the new one is
        // written. This also guarantees that first() below has an element.
        QCOMPARE(writes.size(), 1);
        // Stores the write by hand, so that the next round starts from the changed pins.
        for (Teammate& t : teammates) {
            if (t.id == writes.first().teammateId)
                t.pinOrder = writes.first().position;
        }
    }
    QCOMPARE(ids(pinnedTeammates(teammates)), QStringLiteral("abcde"));
    for (int i = 0; i < teammates.size(); ++i)
        QCOMPARE(teammates.at(i).pinOrder, std::optional<int>(i));
}

void TestSidebarRules::pinChanges_data()
{
    QTest::addColumn<QStringList>("teammates");
    QTest::addColumn<bool>("reorder");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("wanted"); // "-" for no change at all
    // The ids that pinWrites() returns, in its order: only teammates whose position changes.
    QTest::addColumn<QString>("written");

    const QStringList abcd{"a0", "b1", "c2", "d3", "e"};
    // a goes from 0 to 2, so b, c and a take 0, 1 and 2; d keeps 3 and isn't written.
    QTest::newRow("first onto the third") << abcd << true << "a" << 2 << "bcad"
                                          << "bca";
    QTest::newRow("last onto the first") << abcd << true << "d" << 0 << "dabc"
                                         << "dabc";
    // Position 9 is brought back to the last place: c, d and b take 1, 2 and 3.
    QTest::newRow("past the end goes last") << abcd << true << "b" << 9 << "acdb"
                                            << "cdb";
    // The call succeeds with an unchanged order, which differs from the refusal that "-" stands
    // for.
    QTest::newRow("onto its own place writes nothing") << abcd << true << "c" << 2 << "abcd"
                                                       << "";
    QTest::newRow("reorder of an unpinned one") << abcd << true << "e" << 0 << "-"
                                                << "";
    // a keeps 0, and e, b, c and d take 1 to 4.
    QTest::newRow("drop in the middle") << abcd << false << "e" << 1 << "aebcd"
                                        << "ebcd";
    QTest::newRow("drop at the end") << abcd << false << "e" << 4 << "abcde"
                                     << "e";
    QTest::newRow("drop of a pinned one") << abcd << false << "a" << 3 << "-"
                                          << "";
    QTest::newRow("drop of an unknown id") << abcd << false << "z" << 0 << "-"
                                           << "";
    // Pins at 0, 4 and 7 become 0, 1 and 2, with d new at 3. a already has its place, so it isn't
    // written.
    QTest::newRow("gaps close on the next change") << QStringList{"a0", "b4", "c7", "d"} << false << "d" << 3 << "abcd"
                                                   << "bcd";
}

void TestSidebarRules::pinChanges()
{
    QFETCH(QStringList, teammates);
    QFETCH(bool, reorder);
    QFETCH(QString, id);
    QFETCH(int, position);
    QFETCH(QString, wanted);
    QFETCH(QString, written);

    const QList<Teammate> list = team(teammates);
    const auto result = reorder ? reorderedPins(list, id, position) : droppedPins(list, id, position);
    // A refusal is an empty optional, so the test must leave before the result is dereferenced
    // below.
    if (wanted == QLatin1String("-")) {
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QCOMPARE(ids(*result), wanted);
    QString writtenIds;
    for (const PinWrite& write : pinWrites(*result)) {
        writtenIds += write.teammateId;
        QCOMPARE(ids(*result).indexOf(write.teammateId), write.position);
    }
    QCOMPARE(writtenIds, written);
}

void TestSidebarRules::drops_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    // The id that listDropUnpins() gives for the same value; that call doesn't take the target.
    QTest::addColumn<QString>("unpins");

    const int nothing = int(StripDrop::Kind::Nothing);
    QTest::newRow("list row onto a pin") << "list:t1" << 2 << int(StripDrop::Kind::Drop) << "t1"
                                         << "";
    QTest::newRow("pin onto a pin") << "strip:t1" << 0 << int(StripDrop::Kind::Reorder) << "t1"
                                    << "t1";
    QTest::newRow("onto a direct channel") << "list:t1" << -1 << nothing << ""
                                           << "";
    // The strip refuses the drop, yet the value still names a pin, so a drop on the list would
    // unpin t1.
    QTest::newRow("onto the Zazur Avede entry") << "strip:t1" << -1 << nothing << ""
                                                << "t1";
    QTest::newRow("no id") << "list:" << 1 << nothing << ""
                           << "";
    QTest::newRow("no origin") << "t1" << 1 << nothing << ""
                               << "";
    // Only the first colon separates origin from id.
    QTest::newRow("an id with a colon") << "list:a:b" << 1 << int(StripDrop::Kind::Drop) << "a:b"
                                        << "";
}

void TestSidebarRules::drops()
{
    QFETCH(QString, value);
    QFETCH(int, target);
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(QString, unpins);
    const StripDrop drop = stripDrop(value, target);
    QCOMPARE(int(drop.kind), kind);
    QCOMPARE(drop.id, id);
    // With Nothing, the table makes no promise about the position.
    if (drop.kind != StripDrop::Kind::Nothing)
        QCOMPARE(drop.position, target);
    QCOMPARE(listDropUnpins(value), unpins);
}

void TestSidebarRules::timeLabels_data()
{
    QTest::addColumn<QString>("instant");
    QTest::addColumn<QString>("label");

    const QDateTime now(QDate(2026, 3, 10), QTime(18, 30));
    // Takes a local time and gives UTC text, so the expected label is the local hour in whatever
    // zone the test runs.
    const auto at = [](QDate date, QTime time) { return QDateTime(date, time).toUTC().toString(Qt::ISODateWithMs); };
    QTest::newRow("today") << at(QDate(2026, 3, 10), QTime(9, 5)) << "09:05";
    QTest::newRow("today, just after midnight") << at(QDate(2026, 3, 10), QTime(0, 1)) << "00:01";
    // Less than 19 hours before the fixed present, yet it gets a date: the calendar day decides,
    // not the time elapsed.
    QTest::newRow("yesterday") << at(QDate(2026, 3, 9), QTime(23, 59)) << "9 mar";
    QTest::newRow("another month") << at(QDate(2026, 1, 3), QTime(12, 0)) << "3 ene";
    QTest::newRow("last year") << at(QDate(2025, 12, 24), QTime(12, 0)) << "24 dic";
    QTest::newRow("no time") << QString() << QString();
    QTest::newRow("unreadable") << "mañana" << QString();
}

void TestSidebarRules::timeLabels()
{
    QFETCH(QString, instant);
    QFETCH(QString, label);
    QCOMPARE(timeLabel(instant, QDateTime(QDate(2026, 3, 10), QTime(18, 30))), label);
}

void TestSidebarRules::badgeCountsOnlyCurrentChannels()
{
    // 2 + 1 + 3 = 6: "gone" isn't in the team and c has no entry. "general" counts even with an
    // empty team.
    const QHash<QString, int> unseen{{"general", 2}, {"a", 1}, {"b", 3}, {"gone", 5}};
    QCOMPARE(dockBadge(unseen, team({"a", "b", "c"})), 6);
    QCOMPARE(dockBadge(unseen, {}), 2);
    QCOMPARE(dockBadge({}, team({"a"})), 0);
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration.
QTEST_GUILESS_MAIN(TestSidebarRules)
#include "tst_sidebarrules.moc"
