// The answer stream's reading and folding, with the same code path as tolvin-streamfold: a generated
// answer of 20,000 text deltas plus tool calls and data parts, fed in network-sized pieces.

#include "ssereader.h"
#include "streamfolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

using namespace tolvin;

namespace {

constexpr int kDeltas = 20000;
constexpr int kRounds = 5;

QByteArray answer()
{
    QByteArray out;
    const auto event = [&out](const QByteArray& json) { out += "data: " + json + "\n\n"; };
    event(R"({"type":"start","messageId":"bench","messageMetadata":{"conversationId":"c"}})");
    event(R"({"type":"start-step"})");
    for (int call = 0; call < 20; ++call) {
        const QByteArray id = "call-" + QByteArray::number(call);
        event(R"({"type":"tool-input-start","toolCallId":")" + id + R"(","toolName":"buscar_alumnos"})");
        event(R"({"type":"tool-input-delta","toolCallId":")" + id + R"(","inputTextDelta":"{\"grupo\": \"inic"})");
        event(R"({"type":"tool-input-delta","toolCallId":")" + id + R"(","inputTextDelta":"iación\"}"})");
        event(R"({"type":"tool-output-available","toolCallId":")" + id
              + R"(","output":{"total":12,"url":"https://cdn/x.png"}})");
        event(R"({"type":"data-progreso","id":"p","data":{"hecho":)" + QByteArray::number(call) + "}}");
    }
    event(R"({"type":"text-start","id":"t"})");
    for (int i = 0; i < kDeltas; ++i)
        event(R"({"type":"text-delta","id":"t","delta":"Lucía ha mejorado el putt ⛳ )" + QByteArray::number(i)
              + R"( "})");
    event(R"({"type":"text-end","id":"t"})");
    event(R"({"type":"finish","messageMetadata":{"dbMessageId":"d"}})");
    event("[DONE]");
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QByteArray bytes = answer();
    double best = 1e18;
    qsizetype chunks = 0;
    qsizetype textSize = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        StreamFolder folder(QStringLiteral("x"));
        SseReader reader;
        chunks = 0;
        const auto apply = [&](const SseReader::Event& event) {
            folder.apply(event.data);
            ++chunks;
        };
        for (qsizetype at = 0; at < bytes.size(); at += 16 * 1024)
            reader.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(16 * 1024, bytes.size() - at)), apply);
        reader.finish(apply);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
        textSize = folder.message().parts.last().text.size();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out << "stream: " << bytes.size() / 1024 << " KiB, " << chunks << " chunks, final text " << textSize
        << " characters" << Qt::endl;
    out << "read and fold (best of " << kRounds << "): " << best * 1000 << " ms, " << (bytes.size() / 1048576.0) / best
        << " MB/s, " << chunks / best << " chunks/s" << Qt::endl;
    out << "peak memory (resident): " << usage.ru_maxrss / 1024 << " MiB" << Qt::endl;
    return 0;
}
