/*
 * Checks the agent avatar in two ways: the palette functions directly, with fixed ids and their
 * expected colour and delay, and the QML item by building it from a snippet and reading its
 * properties. The avatar() helper puts each item in one shared window, which initTestCase()
 * creates and shows first. The theme's switches live in the shared engine and carry over from row
 * to row, so the motion test sets them back to false at its end.
 */
#include "agentpalette.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using tolvin::AgentPalette;

class TestAgentAvatar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void colours_data();
    void colours();
    void fills_data();
    void fills();
    void popsUnlessMotionIsReduced_data();
    void popsUnlessMotionIsReduced();
    void blinksInSteps();

private:
    QQuickItem* avatar(const QString& properties);

    // Declared before the window, so the window and the items it owns are destroyed while the
    // engine still exists.
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

void TestAgentAvatar::initTestCase()
{
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(200, 200);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

QQuickItem* TestAgentAvatar::avatar(const QString& properties)
{
    QQmlComponent component(&m_engine);
    // The properties are pasted between the braces, so several of them need semicolons in between.
    component.setData(QStringLiteral("import QtQuick\nimport Tolvin.Ui\nAgentAvatar { %1 }").arg(properties).toUtf8(),
                      QUrl(QStringLiteral("qrc:/tests/avatar.qml")));
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // The visual parent puts the item in the scene. The QObject parent makes the window its owner,
    // so an item left behind by a failed check is still deleted.
    item->setParentItem(m_window->contentItem());
    item->setParent(m_window.get());
    return item;
}

void TestAgentAvatar::colours_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("delay");
    QTest::newRow("empty") << ""
                           << "violet" << 0;
    QTest::newRow("tolvin") << "tolvin"
                            << "sky" << 2538;
    QTest::newRow("onboarding seed") << "onb-cobros"
                                     << "sky" << 2922;
    QTest::newRow("a school id") << "0a1b2c3d-0000-4000-8000-000000000001"
                                 << "emerald" << 1097;
    QTest::newRow("outside the BMP counts its first unit") << "Ñandú 🏌️"
                                                           << "indigo" << 543;
}

void TestAgentAvatar::colours()
{
    QFETCH(QString, id);
    QFETCH(QString, colour);
    QFETCH(int, delay);
    QCOMPARE(AgentPalette::colorForId(id), colour);
    QCOMPARE(AgentPalette::blinkDelayMs(id), delay);
    // The same id, the same answers.
    QCOMPARE(AgentPalette::colorForId(QString(id)), colour);
}

void TestAgentAvatar::fills_data()
{
    QTest::addColumn<QString>("properties");
    QTest::addColumn<QColor>("fill");
    QTest::newRow("palette colour") << "color: \"rose\"; seed: \"x\"" << QColor(QStringLiteral("#f43f5e"));
    // colours_data() gives "tolvin" the colour sky, so this row and the next expect the same fill,
    // once with no colour and once with an unknown one.
    QTest::newRow("no colour: the id's") << "seed: \"tolvin\"" << QColor(QStringLiteral("#0ea5e9"));
    QTest::newRow("unknown colour: the id's")
        << "color: \"lime\"; seed: \"tolvin\"" << QColor(QStringLiteral("#0ea5e9"));
    QTest::newRow("gold ignores the colour") << "color: \"rose\"; golden: true" << QColor(QStringLiteral("#c8871a"));
}

void TestAgentAvatar::fills()
{
    QFETCH(QString, properties);
    QFETCH(QColor, fill);
    QQuickItem* item = avatar(properties);
    QVERIFY(item);
    QObject* body = item->findChild<QObject*>(QStringLiteral("avatarBody"));
    QVERIFY(body);
    QCOMPARE(body->property("fillColor").value<QColor>(), fill);
    QCOMPARE(item->width(), 28.0);
    delete item;
}

void TestAgentAvatar::popsUnlessMotionIsReduced_data()
{
    // The theme's switch that stills the decorations, if any.
    QTest::addColumn<QByteArray>("still");
    QTest::newRow("motion") << QByteArray();
    QTest::newRow("reduced motion") << QByteArray("reducedMotion");
    QTest::newRow("window away") << QByteArray("windowAway");
}

void TestAgentAvatar::popsUnlessMotionIsReduced()
{
    QFETCH(QByteArray, still);
    const bool reduced = !still.isEmpty();
    QQmlComponent lookup(&m_engine);
    // Theme is reached through a small QML object made by the same engine, so the avatar sees the
    // switches set on it.
    lookup.setData("import QtQml\nimport Tolvin.Ui\nQtObject { readonly property QtObject theme: Theme }",
                   QUrl(QStringLiteral("qrc:/tests/theme.qml")));
    std::unique_ptr<QObject> holder(lookup.create());
    QVERIFY2(holder, qPrintable(lookup.errorString()));
    QObject* theme = holder->property("theme").value<QObject*>();
    QVERIFY(theme);
    // Set before the avatar is created, because its opacity is checked right afterwards with no
    // wait.
    if (reduced)
        theme->setProperty(still.constData(), true);
    QQuickItem* item = avatar(QStringLiteral("pop: true; seed: \"a\""));
    QVERIFY(item);
    if (reduced) {
        QCOMPARE(item->opacity(), 1.0);
        QCOMPARE(item->scale(), 1.0);
    } else {
        // The event loop has not run since the item was created, so the pop is still at its start;
        // QTRY_COMPARE then lets it play.
        QCOMPARE(item->opacity(), 0.0);
        QTRY_COMPARE(item->opacity(), 1.0);
        QTRY_COMPARE(item->scale(), 1.0);
    }
    delete item;

    // The gold shine and the thinking bob stop too.
    item = avatar(QStringLiteral("golden: true; bobbing: true; seed: \"a\""));
    QVERIFY(item);
    for (const char* name : {"shineMotion", "bobMotion"}) {
        QObject* motion = item->findChild<QObject*>(QString::fromLatin1(name));
        QVERIFY2(motion, name);
        QCOMPARE(motion->property("running").toBool(), !reduced);
    }
    // Waits until the shine has left its resting place at -26, or the next check would pass
    // without anything having stopped.
    if (!reduced)
        QTRY_VERIFY(item->property("shineX").toReal() > -26);
    // In the motion row this turns reducedMotion on while the shine runs, and shineX must be back
    // at -26 at once. In the other rows the switch is already on.
    theme->setProperty(reduced ? still.constData() : "reducedMotion", true);
    QCOMPARE(item->property("shineX").toReal(), -26.0);
    // The theme outlives this row, and later tests need its motion back.
    theme->setProperty(reduced ? still.constData() : "reducedMotion", false);
    delete item;
}

// A blink shuts the eyes and opens them again in two steps, on a timer: nothing is animated between
// blinks, which would have the window draw every frame.
void TestAgentAvatar::blinksInSteps()
{
    QQuickItem* item = avatar(QStringLiteral("seed: \"a\""));
    QVERIFY(item);
    QObject* eye = item->findChild<QObject*>(QStringLiteral("avatarEye"));
    QVERIFY(eye);
    // The long wait covers the time until the first blink, the short one the time the eyes stay
    // shut.
    QTRY_VERIFY_WITH_TIMEOUT(eye->property("shut").toBool(), 12000);
    QTRY_VERIFY_WITH_TIMEOUT(!eye->property("shut").toBool(), 1000);
    delete item;
}

QTEST_MAIN(TestAgentAvatar)
#include "tst_agentavatar.moc"
