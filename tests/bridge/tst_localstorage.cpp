/*
 * Exercises LocalStorage both through its own calls and through the JSON file it leaves on disk.
 * Each test puts its file in a fresh QTemporaryDir, so no state passes from one test to another.
 * Values are written through one object and then checked through a second object or by parsing the
 * file, which separates what was saved from what is merely held in memory. The remaining cases
 * start from damaged content, from two threads writing at once, and from a path that cannot be
 * created.
 */
#include "localstorage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using tolvin::LocalStorage;

class TestLocalStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    void corruptFile_data();
    void corruptFile();
    void concurrentWritersKeepEveryWrite();
    void unwritableFolderKeepsValueInMemory();
};

// Quotes, escapes and a non-ASCII letter survive the JSON file.
static const QString kTricky = QStringLiteral("[\"general\",\"ñ \\\"x\\\"\"]");

// The local QFile closes when the helper returns, so the bytes are on disk before the caller opens
// a LocalStorage on the path. QVERIFY returns from this function alone: a failed open marks the
// test as failed, but the caller still runs on.
static void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void TestLocalStorage::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/folder/local-storage.json"));
    {
        // The inner scope destroys this object before the file is opened again, so the later
        // checks can't be answered from its memory. The parent folders don't exist yet, so saving
        // has to create them.
        LocalStorage storage(path);
        QVERIFY(storage.value(QStringLiteral("tlv-theme")).isNull());
        QVERIFY(storage.setValue(QStringLiteral("tlv-theme"), QStringLiteral("dark")));
        QVERIFY(storage.setValue(QStringLiteral("tlv-last-email"), QStringLiteral("ana@club.es")));
        // A stored empty string and a missing key are hard to tell apart through value(), so the
        // check after reopening uses contains().
        QVERIFY(storage.setValue(QStringLiteral("tlv-empty"), QString()));
        QVERIFY(storage.setValue(QStringLiteral("tlv-notifs-muted"), kTricky));
        QVERIFY(storage.remove(QStringLiteral("tlv-last-email")));
        QCOMPARE(storage.value(QStringLiteral("tlv-theme")), QStringLiteral("dark"));
    }
    LocalStorage reopened(path);
    // The expected order is alphabetical, not the order of writing, in which tlv-theme came first.
    QCOMPARE(reopened.keys(), QStringList({QStringLiteral("tlv-empty"), QStringLiteral("tlv-notifs-muted"),
                                           QStringLiteral("tlv-theme")}));
    QCOMPARE(reopened.value(QStringLiteral("tlv-theme")), QStringLiteral("dark"));
    QCOMPARE(reopened.value(QStringLiteral("tlv-notifs-muted")), kTricky);
    QVERIFY(reopened.contains(QStringLiteral("tlv-empty")));
    QVERIFY(!reopened.contains(QStringLiteral("tlv-last-email")));
    QVERIFY(!QFile::exists(path + QStringLiteral(".lock")));
}

void TestLocalStorage::corruptFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("truncated") << QByteArray(R"({"tlv-theme": "da)");
    // The explicit length is needed because the data begins with a NUL, where a length-less
    // constructor would stop. It counts 3 escaped bytes, 8 characters and the literal's closing
    // NUL.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
    // This row is valid JSON, but its top level is not an object.
    QTest::newRow("array") << QByteArray(R"(["tlv-theme"])");
    QTest::newRow("empty") << QByteArray();
}

void TestLocalStorage::corruptFile()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("local-storage.json"));
    writeRaw(path, content);

    LocalStorage storage(path);
    QVERIFY(storage.keys().isEmpty());
    QVERIFY(storage.setValue(QStringLiteral("tlv-theme"), QStringLiteral("light")));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    // Comparing the whole object also shows that nothing of the damaged content survived the
    // write.
    QCOMPARE(stored, QJsonObject({{QStringLiteral("tlv-theme"), QStringLiteral("light")}}));
}

void TestLocalStorage::concurrentWritersKeepEveryWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("local-storage.json"));
    constexpr int kWrites = 150;

    // Each thread builds its own LocalStorage, so the two share the file and not an object.
    // Results of setValue are not checked here; the count after the joins is what detects a lost
    // write.
    auto writer = [&path](const QString& prefix) {
        LocalStorage storage(path);
        for (int i = 0; i < kWrites; ++i)
            storage.setValue(prefix + QString::number(i), QString::number(i));
    };
    std::thread first(writer, QStringLiteral("a-"));
    std::thread second(writer, QStringLiteral("b-"));
    first.join();
    second.join();

    LocalStorage after(path);
    // The prefixes keep the two key sets apart, so 150 writes from each thread must leave 300
    // keys. One writer saving over the other's additions would leave fewer.
    QCOMPARE(after.keys().size(), 2 * kWrites);
    QCOMPARE(after.value(QStringLiteral("a-149")), QStringLiteral("149"));
    QCOMPARE(after.value(QStringLiteral("b-0")), QStringLiteral("0"));
}

void TestLocalStorage::unwritableFolderKeepsValueInMemory()
{
    QTemporaryDir dir;
    // A file where the folder should be: nothing can be written below it.
    writeRaw(dir.filePath(QStringLiteral("blocked")), "x");
    LocalStorage storage(dir.filePath(QStringLiteral("blocked/local-storage.json")));
    // False reports that the save failed, yet the value must stay readable from the same object.
    QVERIFY(!storage.setValue(QStringLiteral("tlv-theme"), QStringLiteral("dark")));
    QCOMPARE(storage.value(QStringLiteral("tlv-theme")), QStringLiteral("dark"));
}

QTEST_GUILESS_MAIN(TestLocalStorage)
#include "tst_localstorage.moc"
