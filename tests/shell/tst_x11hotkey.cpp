/*
 * Checks that Alt+Space reports one press and one release, however long it is held and whatever
 * the lock keys say. Each test registers the hotkey, has xdotool send real key events to the X
 * server and watches the activated signal, whose argument is true for a press and false for a
 * release. The signals arrive through the event loop after xdotool has ended, so the tests wait
 * for them.
 */
#include "x11hotkey.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace tolvin::shell;

// Alt+Space taken on the test's X server and pressed through XTEST, as a keyboard would.
class TestX11Hotkey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heldKeyPressesOnce();
    void locksDoNotMatter();

private:
    static bool xdotool(const QStringList& arguments);
};

bool TestX11Hotkey::xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

void TestX11Hotkey::heldKeyPressesOnce()
{
    X11Hotkey hotkey;
    QString error;
    QVERIFY2(hotkey.registerAltSpace(&error), qPrintable(error));
    QSignalSpy spy(&hotkey, &GlobalHotkey::activated);
    // Held past the server's auto-repeat delay, which then repeats the press.
    QVERIFY(
        xdotool({QStringLiteral("keydown"), QStringLiteral("alt+space"), QStringLiteral("sleep"), QStringLiteral("1.5"),
                 QStringLiteral("keyup"), QStringLiteral("space"), QStringLiteral("keyup"), QStringLiteral("alt")}));
    // Waits for the release, which ends the sequence. Repeats that got through would push the
    // count past two.
    QTRY_VERIFY(!spy.isEmpty() && !spy.last().first().toBool());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.first().first().toBool(), true);
    // Space alone is not the shortcut.
    spy.clear();
    QVERIFY(
        xdotool({QStringLiteral("key"), QStringLiteral("space"), QStringLiteral("key"), QStringLiteral("alt+space")}));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.first().first().toBool(), true);
}

void TestX11Hotkey::locksDoNotMatter()
{
    X11Hotkey hotkey;
    QString error;
    QVERIFY2(hotkey.registerAltSpace(&error), qPrintable(error));
    QSignalSpy spy(&hotkey, &GlobalHotkey::activated);
    // X counts the lock keys as modifiers, so a grab for Alt alone would not match while they are
    // on. The second pair of strokes puts them back as they were.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock"),
                     QStringLiteral("alt+space"), QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.first().first().toBool(), true);
}

QTEST_MAIN(TestX11Hotkey)
#include "tst_x11hotkey.moc"
