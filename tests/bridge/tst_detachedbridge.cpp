/*
 * Pins down how the bridge behaves with no desktop shell behind it: requests get neutral answers,
 * some actions just log a warning, and notification preferences still persist. init() gives each
 * test function and data row its own storage file, so no preference leaks from one to the next.
 * The preference tests put raw text into the storage, read it through the bridge, change it
 * through the bridge and compare the raw text again. Coroutine calls are run to completion with
 * QCoro::waitFor.
 */
#include "detacheddesktopbridge.h"
#include "localstorage.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;

class TestDetachedBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this by name before each test function and each data row. A slot ending in
    // _data supplies the rows for the test it is named after.
    void init();
    void neutralAnswers();
    void revealFileAndRelaunchOnlyLog();
    void notificationsSwitch_data();
    void notificationsSwitch();
    void mutedChannels_data();
    void mutedChannels();

private:
    // Declared before the storage so that it is destroyed after it: the folder outlives the object
    // whose file lies inside.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalStorage> m_storage;
};

void TestDetachedBridge::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_storage = std::make_unique<LocalStorage>(m_dir->filePath(QStringLiteral("local-storage.json")));
}

void TestDetachedBridge::neutralAnswers()
{
    DetachedDesktopBridge bridge(*m_storage);
    QVERIFY(!bridge.isDesktopShell());

    // The spy must exist before the call, since it records just what is emitted after its
    // construction.
    QSignalSpy opened(&bridge, &DetachedDesktopBridge::externalOpenRequested);
    QCoro::waitFor(bridge.openExternal(QUrl(QStringLiteral("https://tolvin.example/es"))));
    QCOMPARE(opened.count(), 1);

    QList<UpdateStatus> reports;
    QCoro::waitFor(bridge.runUpdateCheck([&reports](const UpdateStatus& s) { reports.append(s); }));
    // One report, with no "checking" before it, is the whole sequence here.
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().status, QStringLiteral("none"));

    QCOMPARE(QCoro::waitFor(bridge.appVersionText()), QStringLiteral("dev"));
    // No value means the setting cannot be told, which is distinct from a plain false. The setter,
    // asked for true, answers false.
    QCOMPARE(QCoro::waitFor(bridge.readLaunchAtLogin()), std::nullopt);
    QCOMPARE(QCoro::waitFor(bridge.setLaunchAtLogin(true)), false);
    QCOMPARE(QCoro::waitFor(bridge.readCredential(QStringLiteral("ana@club.es"))), std::nullopt);
    QCOMPARE(QCoro::waitFor(bridge.saveFile(QStringLiteral("informe.pdf"), QByteArray("%PDF"))), std::nullopt);

    bool called = false;
    const auto stop = bridge.onNativeMenu([&called](const QString&) { called = true; });
    // Emitted while the subscription still stands, so this proves that the callback is not
    // connected at all, rather than that stop() disconnects it. The returned stop() must still be
    // callable.
    Q_EMIT bridge.menu(QStringLiteral("settings"));
    stop();
    QVERIFY(!called);

    // These do nothing and log nothing outside the shell.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // These calls come last because failOnWarning() holds until the test function ends; the
    // earlier calls are not held to it.
    QCoro::waitFor(bridge.notifyTurnFinished(QStringLiteral("Zazur Avede"), true));
    QCoro::waitFor(bridge.setDockBadge(3));
    QCoro::waitFor(bridge.saveCredential(QStringLiteral("ana@club.es"), QStringLiteral("secreto")));
    QCoro::waitFor(bridge.deleteCredential(QStringLiteral("ana@club.es")));
}

void TestDetachedBridge::revealFileAndRelaunchOnlyLog()
{
    DetachedDesktopBridge bridge(*m_storage);
    // ignoreMessage() also fails the test if the message does not arrive, so it both silences and
    // requires the warning. It must precede the call, and the pattern leaves the text after the
    // colon open.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^\\[save-file\\] no pude enseñar el fichero: ")));
    QCoro::waitFor(bridge.revealFile(QStringLiteral("/tmp/informe.pdf")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[updater\\] no pude relanzar: ")));
    QCoro::waitFor(bridge.relaunchApp());
}

void TestDetachedBridge::notificationsSwitch_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("enabled");
    // A null string stands for a key that was not stored. Notifications are on unless the value is
    // exactly "off" in lower case, so "OFF" and "no" count as on.
    QTest::newRow("missing") << QString() << true;
    QTest::newRow("on") << QStringLiteral("on") << true;
    QTest::newRow("off") << QStringLiteral("off") << false;
    QTest::newRow("OFF in capitals") << QStringLiteral("OFF") << true;
    QTest::newRow("anything else") << QStringLiteral("no") << true;
}

void TestDetachedBridge::notificationsSwitch()
{
    QFETCH(QString, stored);
    QFETCH(bool, enabled);
    if (!stored.isNull())
        m_storage->setValue(QStringLiteral("tlv-notifs"), stored);
    DetachedDesktopBridge bridge(*m_storage);
    QCOMPARE(bridge.notificationsEnabled(), enabled);
    // No channel is muted in this test, so the answer for a channel follows the general switch.
    QCOMPARE(bridge.mayNotify(QStringLiteral("general")), enabled);

    // Flipping the switch shows what gets written: the "anything else" row starts from "no", reads
    // as on, is set to off and must leave "off" in the storage.
    bridge.setNotificationsEnabled(!enabled);
    QCOMPARE(m_storage->value(QStringLiteral("tlv-notifs")), enabled ? QStringLiteral("off") : QStringLiteral("on"));
    QCOMPARE(bridge.notificationsEnabled(), !enabled);
}

void TestDetachedBridge::mutedChannels_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("notifying");
    QTest::addColumn<bool>("setTo");
    // Compared as exact text, so the order of the entries and the compact JSON form are part of
    // what is checked.
    QTest::addColumn<QString>("storedAfter");

    QTest::newRow("nothing stored, mute one") << QString() << "general" << true << false << R"(["general"])";
    QTest::newRow("not JSON reads as empty") << "{oops"
                                             << "t-1" << true << false << R"(["t-1"])";
    QTest::newRow("JSON object reads as empty") << R"({"a":1})"
                                                << "t-1" << true << false << R"(["t-1"])";
    // Unmuting takes out the one entry and leaves the others as they were.
    QTest::newRow("muted channel, unmute") << R"(["t-1","general"])"
                                           << "t-1" << false << true << R"(["general"])";
    // The channel is already muted and is muted again; the list must not grow to two equal
    // entries.
    QTest::newRow("muting twice keeps one entry") << R"(["t-1"])"
                                                  << "t-1" << false << false << R"(["t-1"])";
    // A newly muted channel goes to the end: "t-2" stays first and "t-1" follows.
    QTest::newRow("other channel muted") << R"(["t-2"])"
                                         << "t-1" << true << false << R"(["t-2","t-1"])";
}

void TestDetachedBridge::mutedChannels()
{
    QFETCH(QString, stored);
    QFETCH(QString, channel);
    QFETCH(bool, notifying);
    QFETCH(bool, setTo);
    QFETCH(QString, storedAfter);

    if (!stored.isNull())
        m_storage->setValue(QStringLiteral("tlv-notifs-muted"), stored);
    DetachedDesktopBridge bridge(*m_storage);
    QCOMPARE(bridge.channelNotifies(channel), notifying);
    // The general switch has no stored value here and so is on, which leaves the muted list alone
    // to decide.
    QCOMPARE(bridge.mayNotify(channel), notifying);

    bridge.setChannelNotifying(channel, setTo);
    // For the "{oops" row, muting "t-1" replaces the unreadable text with a list of that one
    // channel.
    QCOMPARE(m_storage->value(QStringLiteral("tlv-notifs-muted")), storedAfter);
    QCOMPARE(bridge.channelNotifies(channel), setTo);
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestDetachedBridge)
#include "tst_detachedbridge.moc"
