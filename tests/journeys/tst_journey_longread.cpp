#include "journeydesktop.h"
#include "journeysteps.h"
#include "person.h"

#include <QTest>

// A reader in a long conversation of the real program: they scroll up to read, come back to the end
// with "Ir al final" by pointer and by keyboard, at 900 × 600 and maximized, light and dark.
class TestJourneyLongRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readUpAndBack();

private:
    // Up from the end of Alumnos' conversation and back, by pointer and by keys; `shot` names the
    // pictures taken on the way.
    void readAndReturn(Person& person, const QString& shot);

    JourneyDesktop m_desktop;
};

void TestJourneyLongRead::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
}

// The node with the keyboard focus, as a screen reader announces it.
static std::optional<AccessibleTree::Node> focusedNode(Person& person)
{
    for (const AccessibleTree::Node& node : person.tree().nodes()) {
        if (node.focused)
            return node;
    }
    return std::nullopt;
}

void TestJourneyLongRead::readAndReturn(Person& person, const QString& shot)
{
    STEP(person.click(QStringLiteral("Alumnos"), QStringLiteral("push button")));
    STEP(person.see(QStringLiteral("Escribir a Alumnos")));
    STEP(person.settle());
    // At the end there is nothing to go back to.
    STEP(person.seeGone(QStringLiteral("Ir al final")));
    m_desktop.screenshot(shot + QStringLiteral("-end"));

    // Up with the wheel over a message.
    const auto message = [&person] {
        for (const AccessibleTree::Node& node : person.tree().nodes()) {
            if (node.role == QLatin1String("list item") && node.extents.height() > 20)
                return std::optional(node);
        }
        return std::optional<AccessibleTree::Node>();
    };
    std::optional<AccessibleTree::Node> over = message();
    QVERIFY2(over, qPrintable(person.tree().dump()));
    STEP(person.scrollTo(QStringLiteral("Ir al final"), *over));
    m_desktop.screenshot(shot + QStringLiteral("-up"));
    STEP(person.click(QStringLiteral("Ir al final")));
    STEP(person.seeGone(QStringLiteral("Ir al final")));

    // Again, and back with the keys alone: from the composer, Shift+Tab reaches the button.
    over = message();
    QVERIFY2(over, qPrintable(person.tree().dump()));
    STEP(person.scrollTo(QStringLiteral("Ir al final"), *over));
    STEP(person.click(QStringLiteral("Escribir a Alumnos")));
    QStringList heard;
    bool reached = false;
    for (int step = 0; step < 40 && !reached; ++step) {
        STEP(person.press({QStringLiteral("shift+Tab")}));
        STEP(person.settle());
        const std::optional<AccessibleTree::Node> focused = focusedNode(person);
        heard.append(focused ? focused->name : QStringLiteral("<nada>"));
        reached = focused && focused->name == QLatin1String("Ir al final") && focused->role == "push button";
    }
    QVERIFY2(reached, qPrintable(heard.join(QStringLiteral(", "))));
    m_desktop.screenshot(shot + QStringLiteral("-focus"));
    STEP(person.press({QStringLiteral("space")}));
    STEP(person.seeGone(QStringLiteral("Ir al final")));
}

void TestJourneyLongRead::readUpAndBack()
{
    Person person;
    person.follow(m_desktop.launch()->processId());
    STEPS(journeys::signIn(person, DevServerProcess::demoPeople().value(QStringLiteral("owner"))));
    STEPS(journeys::passWelcome(person));
    STEP(person.see(QStringLiteral("Buscar"), QStringLiteral("push button")));
    X11Windows::Window window;
    QVERIFY(m_desktop.x11().waitForWindow(m_desktop.program()->processId(), QStringLiteral("Tolvin Agents"), true,
                                          &window, 30000));
    m_desktop.x11().setGeometry(window.id, QRect(20, 20, 900, 600));
    STEP(person.settle());
    STEPS(readAndReturn(person, QStringLiteral("900x600-claro")));

    // Dark, from the settings, and closed with Escape.
    STEP(person.click(QStringLiteral("Ajustes"), QStringLiteral("push button")));
    STEP(person.click(QStringLiteral("Oscuro"), QStringLiteral("radio button")));
    STEP(person.press({QStringLiteral("Escape")}));
    STEP(person.seeGone(QStringLiteral("Ajustes"), QStringLiteral("dialog")));
    STEPS(readAndReturn(person, QStringLiteral("900x600-oscuro")));

    m_desktop.x11().maximize(window.id);
    QTRY_VERIFY_WITH_TIMEOUT(m_desktop.x11().maximized(window.id), 30000);
    STEP(person.settle());
    STEPS(readAndReturn(person, QStringLiteral("max-oscuro")));
    STEP(person.click(QStringLiteral("Ajustes"), QStringLiteral("push button")));
    STEP(person.click(QStringLiteral("Claro"), QStringLiteral("radio button")));
    STEP(person.press({QStringLiteral("Escape")}));
    STEP(person.seeGone(QStringLiteral("Ajustes"), QStringLiteral("dialog")));
    STEPS(readAndReturn(person, QStringLiteral("max-claro")));

    QString why;
    QVERIFY2(m_desktop.quit(&why), qPrintable(why));
}

QTEST_GUILESS_MAIN(TestJourneyLongRead)
#include "tst_journey_longread.moc"
