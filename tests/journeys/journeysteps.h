#pragma once

#include "person.h"

#include <QString>
#include <QTest>

// A step of a journey: it went, or the test fails with what was on screen.
#define STEP(done) QVERIFY2((done), qPrintable(person.why()))
// Steps of their own, and the journey ends where they failed.
#define STEPS(steps)                                                                                                   \
    do {                                                                                                               \
        steps;                                                                                                         \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// Steps more than one journey takes. Each fails the running test when it does not go; the caller
// asks `QTest::currentTestFailed()`.
namespace journeys {

// From the landing: "Entrar con mi cuenta", the address and the demo password with "Recuérdame"
// left on.
void signIn(Person& person, const QString& email);
// The welcome's three steps, shown once on a computer.
void passWelcome(Person& person);

// Writes into the field so named and sends it with Return.
void send(Person& person, const QString& composer, const QString& question);
// Writes into the field so named, sends it with Return, and waits for the whole answer.
void ask(Person& person, const QString& composer, const QString& question);
// Waits until the turn of that question has ended.
void answered(Person& person, const QString& question);

} // namespace journeys
