#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace tolvin {

// A platform's speech recognition service, one utterance at a time. The bridge hands one out only
// where the platform has such a service.
class SpeechRecognizer : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QString language;
        bool continuous = false;
        bool interimResults = false;
    };

    using QObject::QObject;

    // False when recognition cannot start (no microphone, permission refused).
    virtual bool start(const Options& options) = 0;
    virtual void abort() = 0;

Q_SIGNALS:
    // The best transcript of every result so far, oldest first; interim ones included.
    void results(const QStringList& transcripts);
    void ended();
    void failed(const QString& error);
};

} // namespace tolvin
