/*
 * Turns speech results into composer text by putting what is heard after the text typed before
 * dictation began. toggle saves that text as a prefix and starts the recognizer; each result is
 * then composed afresh from the prefix, so interim guesses replace one another and do not pile up.
 * Ending, failing and stopping all go through setListening, which signals only real changes.
 */
#include "dictationcontroller.h"

#include "conversationrules.h"

namespace tolvin {

DictationController::DictationController(std::unique_ptr<SpeechRecognizer> recognizer, QObject* parent)
    : QObject(parent)
    , m_recognizer(std::move(recognizer))
{
    connect(m_recognizer.get(), &SpeechRecognizer::results, this, [this](const QStringList& transcripts) {
        // Results arriving after a stop are ignored.
        if (m_listening)
            Q_EMIT textChanged(composed(m_prefix, transcripts));
    });
    connect(m_recognizer.get(), &SpeechRecognizer::ended, this, [this] { setListening(false); });
    connect(m_recognizer.get(), &SpeechRecognizer::failed, this, [this] { setListening(false); });
}

// Aborts directly, as stop() would also emit listeningChanged during destruction.
DictationController::~DictationController()
{
    // Leaving the view leaves nothing listening.
    if (m_listening)
        m_recognizer->abort();
}

QString DictationController::prefixFor(const QString& typed)
{
    const QString head = conversation::withoutTrailingSpace(typed);
    return head.isEmpty() ? QString() : head + QLatin1Char(' ');
}

// Leading space is dropped because the prefix already ends in one: "Hola " with " que" and " tal"
// gives "Hola que tal".
QString DictationController::composed(const QString& prefix, const QStringList& transcripts)
{
    const QString heard = transcripts.join(QString());
    qsizetype start = 0;
    while (start < heard.size() && heard.at(start).isSpace())
        ++start;
    return prefix + heard.mid(start);
}

void DictationController::toggle(const QString& text)
{
    if (m_listening) {
        stop();
        return;
    }
    m_prefix = prefixFor(text);
    // Set before start(), so a result or failure signalled during that call meets the right state.
    setListening(true);
    if (!m_recognizer->start({QStringLiteral("es-ES"), false, true}))
        setListening(false);
}

void DictationController::stop()
{
    if (!m_listening)
        return;
    m_recognizer->abort();
    setListening(false);
}

void DictationController::setListening(bool listening)
{
    if (listening == m_listening)
        return;
    m_listening = listening;
    Q_EMIT listeningChanged();
}

} // namespace tolvin
