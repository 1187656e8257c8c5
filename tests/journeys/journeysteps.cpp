#include "journeysteps.h"

#include "devserverprocess.h"

namespace journeys {

void signIn(Person& person, const QString& email)
{
    STEP(person.click(QStringLiteral("Entrar con mi cuenta"), QStringLiteral("link")));
    STEP(person.fill(QStringLiteral("Email"), email));
    STEP(person.fill(QStringLiteral("Contraseña"), DevServerProcess::kDemoPassword));
    AccessibleTree::Node remember;
    STEP(person.see(QStringLiteral("Recuérdame"), QStringLiteral("check box"), &remember));
    QVERIFY2(remember.checked, "\"Recuérdame\" starts on");
    STEP(person.press({QStringLiteral("Return")}));
}

void passWelcome(Person& person)
{
    STEP(person.click(QStringLiteral("Siguiente")));
    STEP(person.see(QStringLiteral("Cada agente, un trabajo"), QStringLiteral("heading")));
    STEP(person.click(QStringLiteral("Siguiente")));
    STEP(person.click(QStringLiteral("Empezar")));
}

void send(Person& person, const QString& composer, const QString& question)
{
    STEP(person.fill(composer, question));
    STEP(person.press({QStringLiteral("Return")}));
}

void ask(Person& person, const QString& composer, const QString& question)
{
    STEPS(send(person, composer, question));
    answered(person, question);
}

void answered(Person& person, const QString& question)
{
    // While the turn runs the send button is the stop button; a quick turn may end between two
    // looks, and then its question is still in sight (a long answer pushes it out of sight, but
    // takes long enough to be seen running).
    bool sawRunning = false;
    STEP(person.waitUntil(
        [&] {
            const QList<AccessibleTree::Node> all = person.tree().nodes();
            bool running = false;
            bool asked = false;
            for (const AccessibleTree::Node& node : all) {
                running =
                    running || (node.name == QLatin1String("Detener") && node.role == QLatin1String("push button"));
                asked = asked || node.name.startsWith(QStringLiteral("Tú: ") + question);
            }
            sawRunning = sawRunning || running;
            return !running && (sawRunning || asked);
        },
        QStringLiteral("the turn of \"%1\" did not end").arg(question)));
}

} // namespace journeys
