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

void ask(Person& person, const QString& composer, const QString& question)
{
    STEP(person.fill(composer, question));
    STEP(person.press({QStringLiteral("Return")}));
}

} // namespace journeys
