#pragma once

#include "speechrecognizer.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tolvin {

// Dictation into the composer over the platform's recognizer: Spanish, one utterance, interim
// results written after what was already typed. Made only where a recognizer exists.
class DictationController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the conversation")
    Q_PROPERTY(bool listening READ listening NOTIFY listeningChanged)

public:
    explicit DictationController(std::unique_ptr<SpeechRecognizer> recognizer, QObject* parent = nullptr);
    ~DictationController() override;

    [[nodiscard]] bool listening() const { return m_listening; }

    // Stops when listening; otherwise starts after `text`.
    Q_INVOKABLE void toggle(const QString& text);
    Q_INVOKABLE void stop();

    // The composer text for a prefix taken from `typed` and the transcripts heard so far.
    [[nodiscard]] static QString prefixFor(const QString& typed);
    [[nodiscard]] static QString composed(const QString& prefix, const QStringList& transcripts);

Q_SIGNALS:
    void listeningChanged();
    // The composer's new text.
    void textChanged(const QString& text);

private:
    void setListening(bool listening);

    std::unique_ptr<SpeechRecognizer> m_recognizer;
    QString m_prefix;
    bool m_listening = false;
};

} // namespace tolvin
