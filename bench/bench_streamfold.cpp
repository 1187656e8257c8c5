// The answer stream's reading and folding, with the same code path as tolvin-streamfold: a generated
// answer of 20,000 text deltas plus tool calls and data parts, fed in network-sized pieces; then
// 1 MB of each kind of chunk alone, whose cost must grow with the size and no faster.

#include "ssereader.h"
#include "streamfolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

#include <functional>

using namespace tolvin;

namespace {

// Times generated answer streams on their way through SseReader and StreamFolder. Each stream is
// built whole in memory first, so the clock in fold covers reading and folding but not generating.
// main folds the mixed stream of answer() several times and keeps the best time, then gives every
// entry of one table of chunk kinds a 1 MB run and a 4 MB against 8 MB run through oneKind. Every
// fold makes its own reader and folder, so no run inherits state from the one before.
constexpr int kDeltas = 20000;
constexpr int kRounds = 5;

// Writes 20,106 events: two to open, five for each of the 20 tool calls, the text's start, 20,000
// deltas and its end, then finish and [DONE]. The text comes after the tools because fold reports
// the size of the last part only.
QByteArray answer()
{
    QByteArray out;
    // The blank line is what ends an event in an SSE stream, so both newlines are needed.
    const auto event = [&out](const QByteArray& json) { out += "data: " + json + "\n\n"; };
    event(R"({"type":"start","messageId":"bench","messageMetadata":{"conversationId":"c"}})");
    event(R"({"type":"start-step"})");
    for (int call = 0; call < 20; ++call) {
        const QByteArray id = "call-" + QByteArray::number(call);
        event(R"({"type":"tool-input-start","toolCallId":")" + id + R"(","toolName":"buscar_alumnos"})");
        // The tool's input is cut in the middle of a word: neither delta is valid JSON alone, and
        // only joined do they read {"grupo": "iniciación"}.
        event(R"({"type":"tool-input-delta","toolCallId":")" + id + R"(","inputTextDelta":"{\"grupo\": \"inic"})");
        event(R"({"type":"tool-input-delta","toolCallId":")" + id + R"(","inputTextDelta":"iación\"}"})");
        event(R"({"type":"tool-output-available","toolCallId":")" + id
              + R"(","output":{"total":12,"url":"https://cdn/x.png"}})");
        event(R"({"type":"data-progreso","id":"p","data":{"hecho":)" + QByteArray::number(call) + "}}");
    }
    event(R"({"type":"text-start","id":"t"})");
    // The accent and the flag take several bytes in UTF-8, so a piece boundary in fold can fall
    // inside a character as well as inside a line.
    for (int i = 0; i < kDeltas; ++i)
        event(R"({"type":"text-delta","id":"t","delta":"Lucía ha mejorado el putt ⛳ )" + QByteArray::number(i)
              + R"( "})");
    event(R"({"type":"text-end","id":"t"})");
    event(R"({"type":"finish","messageMetadata":{"dbMessageId":"d"}})");
    event("[DONE]");
    return out;
}

// A stream of about `megabytes` MB: the opening events, then `chunk(i)` until the size is reached.
QByteArray oneKind(const QList<QByteArray>& opening, const std::function<QByteArray(int)>& chunk, int& count,
                   int megabytes = 1)
{
    QByteArray out;
    const auto event = [&out](const QByteArray& json) { out += "data: " + json + "\n\n"; };
    event(R"({"type":"start","messageId":"bench"})");
    for (const QByteArray& json : opening)
        event(json);
    // Counts calls of `chunk` only; the start event, the opening and [DONE] are left out.
    count = 0;
    // The size is checked before each append, so the loop passes the target by less than one
    // call's output. A 4-character text delta takes 53 bytes with its framing, which gives about
    // 19,800 of them in 1 MB.
    while (out.size() < megabytes * 1024 * 1024)
        event(chunk(count++));
    event("[DONE]");
    return out;
}

// Returns seconds, and overwrites `chunks` with the events the reader delivered and `textSize`
// with the length of the last part's text. Building the reader and the folder is timed; destroying
// them is not, as the clock is read before they go out of scope.
double fold(const QByteArray& bytes, qsizetype& chunks, qsizetype& textSize)
{
    QElapsedTimer timer;
    timer.start();
    StreamFolder folder(QStringLiteral("x"));
    SseReader reader;
    chunks = 0;
    const auto apply = [&](const SseReader::Event& event) {
        folder.apply(event.data);
        ++chunks;
    };
    // Pieces are cut without regard to events, so the reader has to join what a boundary splits.
    // The last one is shortened because sliced() must stay within the view: 40,000 bytes go in as
    // 16,384, 16,384 and 7,232.
    for (qsizetype at = 0; at < bytes.size(); at += 16 * 1024)
        reader.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(16 * 1024, bytes.size() - at)), apply);
    // Takes the same callback as feed, so an event handed over only at the end is folded and
    // counted too.
    reader.finish(apply);
    // What a view reads at the end: the message with every part brought up to date.
    const UiMessage& message = folder.message();
    // Read before the clock, so any work the folder puts off until message() is asked for is part
    // of the result. A message without parts gives 0.
    textSize = message.parts.isEmpty() ? 0 : message.parts.last().text.size();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QByteArray bytes = answer();
    // Larger than any real time, so the first round replaces it. The minimum is kept because other
    // work on the machine can only make a round slower.
    double best = 1e18;
    qsizetype chunks = 0;
    qsizetype textSize = 0;
    for (int round = 0; round < kRounds; ++round)
        best = std::min(best, fold(bytes, chunks, textSize));
    rusage usage{};
    // Taken before the single-kind runs: the resident peak never goes down, and their streams of
    // up to 8 MB would count in it. Linux gives it in KiB, hence the division by 1024. It includes
    // the generated stream itself.
    getrusage(RUSAGE_SELF, &usage);
    out << "stream: " << bytes.size() / 1024 << " KiB, " << chunks << " chunks, final text " << textSize
        << " characters" << Qt::endl;
    out << "read and fold (best of " << kRounds << "): " << best * 1000 << " ms, " << (bytes.size() / 1048576.0) / best
        << " MB/s, " << chunks / best << " chunks/s" << Qt::endl;
    out << "peak memory (resident): " << usage.ru_maxrss / 1024 << " MiB" << Qt::endl;

    // `opening` is sent once, for chunks that need a part started before them; `chunk` gets a
    // running index from 0, which some kinds use to make each id or key new.
    struct Kind {
        const char* name;
        QList<QByteArray> opening;
        std::function<QByteArray(int)> chunk;
    };
    // Some kinds come in pairs, with distinct ids or keys and with a single one, so that a cost
    // rising with the number of entries held shows in the first and not in the second.
    const QList<Kind> kinds{
        {"text-delta (4 characters)",
         {R"({"type":"text-start","id":"t"})"},
         [](int) { return QByteArray(R"({"type":"text-delta","id":"t","delta":"golf"})"); }},
        {"reasoning-delta (4 characters)",
         {R"({"type":"reasoning-start","id":"r"})"},
         [](int) { return QByteArray(R"({"type":"reasoning-delta","id":"r","delta":"pens"})"); }},
        {"tool-input-delta (1 character)",
         {R"({"type":"tool-input-start","toolCallId":"c","toolName":"buscar"})",
          R"({"type":"tool-input-delta","toolCallId":"c","inputTextDelta":"{\"q\": \""})"},
         [](int) { return QByteArray(R"({"type":"tool-input-delta","toolCallId":"c","inputTextDelta":"a"})"); }},
        {"data-* with distinct ids",
         {},
         [](int i) {
             return R"({"type":"data-progreso","id":"p)" + QByteArray::number(i) + R"(","data":{"hecho":1}})";
         }},
        {"data-* with one id",
         {},
         [](int i) { return R"({"type":"data-progreso","id":"p","data":{"hecho":)" + QByteArray::number(i) + "}}"; }},
        {"message-metadata with new keys",
         {},
         [](int i) {
             return R"({"type":"message-metadata","messageMetadata":{"k)" + QByteArray::number(i) + R"(":1}})";
         }},
        {"message-metadata with one key",
         {},
         [](int i) { return R"({"type":"message-metadata","messageMetadata":{"k":)" + QByteArray::number(i) + "}}"; }},
        {"tool calls, each with its output",
         {},
         [](int i) {
             const QByteArray id = QByteArray::number(i);
             // The blank line and the "data: " inside the raw string are content: one call yields
             // two complete events, the call and its output. `count` therefore counts pairs here,
             // and the printed time for each covers both events.
             return R"({"type":"tool-input-available","toolCallId":"c)" + id + R"(","toolName":"buscar","input":{}}

data: {"type":"tool-output-available","toolCallId":"c)"
                    + id + R"(","output":{"n":1}})";
         }},
        {"source-url",
         {},
         [](int i) {
             return R"({"type":"source-url","sourceId":"s)" + QByteArray::number(i)
                    + R"(","url":"https://lasencinas.es/"})";
         }},
    };
    out << "1 MB of one kind of chunk:" << Qt::endl;
    for (const Kind& kind : kinds) {
        int count = 0;
        const QByteArray stream = oneKind(kind.opening, kind.chunk, count);
        qsizetype n = 0;
        qsizetype size = 0;
        // `n` and `size` are filled because fold demands them; the time for each chunk is divided
        // by `count`, which leaves out the opening events.
        const double seconds = fold(stream, n, size);
        out << "  " << kind.name << ": " << count << " chunks in " << QString::number(seconds * 1000, 'f', 1) << " ms ("
            << QString::number(seconds * 1e9 / count, 'f', 0) << " ns each)" << Qt::endl;
    }
    // Linear means 8 MB costs about twice 4 MB, for every kind.
    out << "8 MB against 4 MB of one kind of chunk:" << Qt::endl;
    for (const Kind& kind : kinds) {
        double seconds[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            int count = 0;
            // 4 << i gives 4 MB, then 8 MB.
            const QByteArray stream = oneKind(kind.opening, kind.chunk, count, 4 << i);
            qsizetype n = 0;
            qsizetype size = 0;
            seconds[i] = fold(stream, n, size);
        }
        // The ratio is what to read: 40 ms against 80 ms prints 2.00, while a cost growing with
        // the square would come out near 4.
        out << "  " << kind.name << ": " << QString::number(seconds[0] * 1000, 'f', 0) << " ms, "
            << QString::number(seconds[1] * 1000, 'f', 0) << " ms (" << QString::number(seconds[1] / seconds[0], 'f', 2)
            << " ×)" << Qt::endl;
    }
    return 0;
}
