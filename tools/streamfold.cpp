// tolvin-streamfold: reads an agent's answer stream (the server-sent events body) on standard input,
// folds it exactly as the program does, and prints the final message as JSON, or
// {"error": true, "message": …} when the stream fails the turn.

#include "ssereader.h"
#include "streamfolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

using namespace tolvin;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (!arguments.isEmpty()) {
        const bool help = arguments == QStringList{QStringLiteral("--help")};
        QTextStream(help ? stdout : stderr) << "usage: tolvin-streamfold < answer-stream\n"
                                               "Folds an answer stream read on standard input into its final "
                                               "message and prints it as JSON.\n";
        return help ? 0 : 2;
    }

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        QTextStream(stderr) << "tolvin-streamfold: cannot read standard input\n";
        return 2;
    }
    StreamFolder folder(StreamFolder::newMessageId());
    SseReader reader;
    QJsonObject result;
    try {
        const auto apply = [&folder](const SseReader::Event& event) { folder.apply(event.data); };
        while (true) {
            const QByteArray bytes = input.read(64 * 1024);
            if (bytes.isEmpty())
                break;
            reader.feed(bytes, apply);
        }
        reader.finish(apply);
        result = StreamFolder::toJson(folder.message());
    } catch (const TurnFailure& failure) {
        result = QJsonObject{{QStringLiteral("error"), true}, {QStringLiteral("message"), failure.message()}};
    }
    const QByteArray json = QJsonDocument(result).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}
