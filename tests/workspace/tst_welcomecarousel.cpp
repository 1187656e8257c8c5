/*
 * Loads the WelcomeCarousel QML component once into a 900 by 700 window and drives it with mouse
 * clicks, reading the outcome from its step property, from items looked up by object name and from
 * a spy on its finished signal. The engine, window and carousel are shared state, so the click
 * case relies on the carousel still being at step 0. The data-driven case needs no window: it
 * checks how WelcomeFlag reads and writes a LocalStorage file in a temporary directory.
 */
#include "localstorage.h"
#include "welcomeflag.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using tolvin::LocalStorage;
using tolvin::WelcomeFlag;

// The welcome carousel driven by clicks in a real window, and the flag that keeps it from
// showing twice.
class TestWelcomeCarousel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void stepsForwardAndBack();
    void flagReadsOnlyOne_data();
    void flagReadsOnlyOne();

private:
    void click(QQuickItem* item);
    [[nodiscard]] QQuickItem* find(const char* name) const;

    // Declared before the window so that it is destroyed after it: the carousel, a child of the
    // window, must go before its engine.
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem* m_carousel = nullptr;
};

void TestWelcomeCarousel::initTestCase()
{
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(900, 700);
    QQmlComponent component(&m_engine);
    // The QML is given inline, so the URL serves only as the document's base address and as the
    // name in error messages.
    component.setData("import QtQuick\nimport Tolvin.Session\nWelcomeCarousel { anchors.fill: parent }",
                      QUrl(QStringLiteral("qrc:/tests/welcome.qml")));
    m_carousel = qobject_cast<QQuickItem*>(component.create());
    QVERIFY2(m_carousel, qPrintable(component.errorString()));
    // The visual parent puts the carousel in the window's scene and is what anchors.fill resolves
    // to. It does not give ownership, which the QObject parent set next does.
    m_carousel->setParentItem(m_window->contentItem());
    m_carousel->setParent(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// By the visual tree: a Repeater's delegates are not QObject children of anything.
static QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    // Depth first; the first match wins, so object names must be unique below the root.
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem* TestWelcomeCarousel::find(const char* name) const
{
    return findItem(m_carousel, QString::fromLatin1(name));
}

void TestWelcomeCarousel::click(QQuickItem* item)
{
    QVERIFY(item);
    // For an 80 by 40 item whose corner is at (100, 600) in the scene, the click lands at (140,
    // 620).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
}

void TestWelcomeCarousel::stepsForwardAndBack()
{
    // The signal is declared in QML, so there is no C++ member to point to and the string form is
    // needed.
    QSignalSpy finished(m_carousel, SIGNAL(finished()));
    QQuickItem* next = find("welcomeNext");
    QQuickItem* back = find("welcomeBack");
    QVERIFY(next && back);
    QCOMPARE(m_carousel->property("step").toInt(), 0);
    QVERIFY(find("welcomeStep0")->isVisible());
    // Opacity alone does not stop a Qt Quick item from taking mouse input, so the invisible button
    // still has to be clicked to show that it does nothing.
    QCOMPARE(back->opacity(), 0.0);

    // "Atrás" is inert on the first step.
    click(back);
    QCOMPARE(m_carousel->property("step").toInt(), 0);

    click(next);
    QTRY_COMPARE(m_carousel->property("step").toInt(), 1);
    QVERIFY(find("welcomeStep1")->isVisible());
    QVERIFY(!find("welcomeStep0")->isVisible());
    QVERIFY(find("welcomeDot0") && find("welcomeDot1"));
    QVERIFY(find("welcomeDot1")->width() > find("welcomeDot0")->width());

    click(back);
    QTRY_COMPARE(m_carousel->property("step").toInt(), 0);
    // Two clicks with no wait between them must both count: 0 to 1 to 2.
    click(next);
    click(next);
    QTRY_COMPARE(m_carousel->property("step").toInt(), 2);
    QVERIFY(find("welcomeStep2")->isVisible());
    QCOMPARE(finished.size(), 0);

    // On the last step the same button ends the carousel instead of stepping further.
    click(next); // "Empezar"
    QTRY_COMPARE(finished.size(), 1);
}

void TestWelcomeCarousel::flagReadsOnlyOne_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("set");
    // The null string means "store nothing", which is different from storing an empty text.
    QTest::newRow("missing") << QString() << false;
    QTest::newRow("one") << "1" << true;
    // Only the exact text "1" counts as set; another text that looks true does not.
    QTest::newRow("other text") << "true" << false;
}

void TestWelcomeCarousel::flagReadsOnlyOne()
{
    QFETCH(QString, stored);
    QFETCH(bool, set);
    QTemporaryDir dir;
    LocalStorage storage(dir.filePath(QStringLiteral("local-storage.json")));
    if (!stored.isNull())
        storage.setValue(WelcomeFlag::kKey, stored);
    QCOMPARE(WelcomeFlag::isSet(storage), set);
    WelcomeFlag::set(storage);
    // A second LocalStorage on the same path has to find the flag in the file, not in the first
    // object's memory.
    QVERIFY(WelcomeFlag::isSet(LocalStorage(storage.filePath())));
}

QTEST_MAIN(TestWelcomeCarousel)
#include "tst_welcomecarousel.moc"
