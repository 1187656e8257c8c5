/*
 * Drives a DictationController through a scripted recognizer and checks the text it composes, when
 * it listens and when it aborts. Each scenario moves the recognizer into the controller, toggles
 * dictation, and reads the outcome from signal spies or the abort count. Where results, an end or
 * a failure are needed, the test emits the recognizer's signals itself through a raw pointer kept
 * from before the move.
 */
#include "dictationcontroller.h"

#include <QSignalSpy>
#include <QTest>

using namespace tolvin;

// No speech service runs on this machine, so the recognizer here is a stand-in that reports what
// the test tells it to; the controller around it is the real one.
class ScriptedRecognizer : public SpeechRecognizer
{
public:
    bool start(const Options& options) override
    {
        started.append(options);
        return startable;
    }
    void abort() override { ++*aborts; }

    QList<Options> started;
    // The count is shared so that a test can still read it after the controller has destroyed the
    // recognizer, as leavingAborts does.
    std::shared_ptr<int> aborts = std::make_shared<int>(0);
    bool startable = true;
};

class TestDictation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void composedText_data();
    void composedText();
    void listensOnceAndStops();
    void cannotStart();
    void leavingAborts();
};

void TestDictation::composedText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing typed") << "" << QStringList{" hola", " qué tal"} << "hola qué tal";
    QTest::newRow("after typed text") << "Recuerda" << QStringList{" llamar"} << "Recuerda llamar";
    // Three trailing spaces give the prefix "Recuerda " with one, so the first heard piece needs
    // no space of its own.
    QTest::newRow("trailing spaces become one") << "Recuerda   " << QStringList{"llamar"} << "Recuerda llamar";
    QTest::newRow("blank typed text") << "   " << QStringList{"  vale"} << "vale";
    // With no pieces the prefix comes out alone, joining space included.
    QTest::newRow("nothing heard yet") << "Hola" << QStringList{} << "Hola ";
}

void TestDictation::composedText()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, heard);
    QFETCH(QString, text);
    QCOMPARE(DictationController::composed(DictationController::prefixFor(typed), heard), text);
}

void TestDictation::listensOnceAndStops()
{
    auto owned = std::make_unique<ScriptedRecognizer>();
    // Taken before the move empties the unique_ptr; it stays usable only while the controller
    // keeps the recognizer alive.
    ScriptedRecognizer* recognizer = owned.get();
    DictationController dictation(std::move(owned));
    QSignalSpy texts(&dictation, &DictationController::textChanged);

    dictation.toggle(QStringLiteral("Apunta"));
    QVERIFY(dictation.listening());
    QCOMPARE(recognizer->started.size(), 1);
    QCOMPARE(recognizer->started.first().language, QStringLiteral("es-ES"));
    QCOMPARE(recognizer->started.first().continuous, false);
    QCOMPARE(recognizer->started.first().interimResults, true);

    // Interim results replace each other; the prefix stays.
    Q_EMIT recognizer->results({QStringLiteral(" a Sara")});
    Q_EMIT recognizer->results({QStringLiteral(" a Sara"), QStringLiteral(" el martes")});
    // One change for each set of results and none from toggle, which takes the typed text without
    // announcing it.
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.last().first().toString(), QStringLiteral("Apunta a Sara el martes"));

    // The recognizer's end stops listening; a second toggle starts again, a third stops.
    Q_EMIT recognizer->ended();
    QVERIFY(!dictation.listening());
    dictation.toggle(QStringLiteral("Apunta a Sara el martes"));
    QVERIFY(dictation.listening());
    dictation.toggle(QString());
    QVERIFY(!dictation.listening());
    // Only the third toggle aborted: the recognizer's own end needs no abort, so the count is 1
    // and not 2.
    QCOMPARE(*recognizer->aborts, 1);
    // Late results after a stop change nothing.
    Q_EMIT recognizer->results({QStringLiteral("tarde")});
    QCOMPARE(texts.size(), 2);

    dictation.toggle(QString());
    // A failure ends listening just as the recognizer's end does.
    Q_EMIT recognizer->failed(QStringLiteral("no-speech"));
    QVERIFY(!dictation.listening());
}

void TestDictation::cannotStart()
{
    auto owned = std::make_unique<ScriptedRecognizer>();
    // Must be set before toggle, since start reads it to decide its answer.
    owned->startable = false;
    DictationController dictation(std::move(owned));
    QSignalSpy changes(&dictation, &DictationController::listeningChanged);
    dictation.toggle(QStringLiteral("Hola"));
    QVERIFY(!dictation.listening());
    QCOMPARE(changes.size(), 2); // on, and at once off
}

void TestDictation::leavingAborts()
{
    auto owned = std::make_unique<ScriptedRecognizer>();
    // Copied before the move, because the recognizer is gone by the time the count is checked.
    const std::shared_ptr<int> aborts = owned->aborts;
    {
        // The inner scope destroys the controller while it is still listening, with no toggle to
        // stop it first.
        DictationController dictation(std::move(owned));
        dictation.toggle(QString());
    }
    QCOMPARE(*aborts, 1);
}

QTEST_GUILESS_MAIN(TestDictation)
#include "tst_dictation.moc"
