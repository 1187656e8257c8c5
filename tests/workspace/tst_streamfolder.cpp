/*
 * Tests the way from the raw bytes of an event stream to a chat message. SseReader cuts bytes into
 * events and hands each finished one to a callback, StreamFolder applies the event's data to the
 * message it is building, and a TurnFailure ends the fold when a chunk can't be accepted. Most
 * rows go through fold(), which turns the result or the failure into one string to compare. Other
 * tests look at one stage alone: the reader's fields, the effect each chunk reports, the reading
 * of unfinished JSON and the sorting of errors into kinds. The last one runs the command-line tool
 * as a separate process.
 */
#include "ssereader.h"
#include "streamfolder.h"
#include "turnerror.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using namespace tolvin;

// Answer streams folded into messages, as tables of event-stream text → message (or failure).
class TestStreamFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folds_data();
    void folds();
    void sameResultWhateverTheSplit();
    void sameEventsWhateverTheCut_data();
    void sameEventsWhateverTheCut();
    void eventStreamFields_data();
    void eventStreamFields();
    void effects();
    void lenientToolInput_data();
    void lenientToolInput();
    void classification_data();
    void classification();
    void developerTool();
};

// "data: <chunk>\n\n" for each chunk.
static QByteArray stream(std::initializer_list<const char*> chunks)
{
    QByteArray out;
    // Each chunk has to be a single line, since only its first line would carry the "data: "
    // prefix.
    for (const char* chunk : chunks)
        out += QByteArray("data: ") + chunk + "\n\n";
    return out;
}

// The folded message as compact JSON (parts and metadata only, ids vary), or "error: <message>".
static QString fold(const QByteArray& bytes, const QList<qsizetype>& cuts = {})
{
    // The id the message keeps as long as no start chunk names another.
    StreamFolder folder(QStringLiteral("local"));
    SseReader reader;
    // A failure thrown by apply() leaves through feed() or finish() and ends the whole fold; the
    // parts built before it are not returned.
    try {
        const auto apply = [&folder](const SseReader::Event& event) { folder.apply(event.data); };
        qsizetype from = 0;
        // Cuts are ascending offsets into the bytes. With {3, 5} the pieces are bytes 0 to 2, 3 to
        // 4, and the rest from 5, which is fed after the loop.
        for (const qsizetype cut : cuts) {
            reader.feed(QByteArrayView(bytes).sliced(from, cut - from), apply);
            from = cut;
        }
        reader.feed(QByteArrayView(bytes).sliced(from), apply);
        // Comes after the last piece, to tell the reader that no more bytes will follow.
        reader.finish(apply);
    } catch (const TurnFailure& failure) {
        return QStringLiteral("error: ") + failure.message();
    }
    QJsonObject json = StreamFolder::toJson(folder.message());
    json.remove(QStringLiteral("role"));
    // Only the local id is dropped, so a row whose stream names its message still shows that id.
    if (json.value(QStringLiteral("id")).toString() == QLatin1String("local"))
        json.remove(QStringLiteral("id"));
    // QJsonObject keeps its keys sorted, so the expected texts must list theirs in alphabetical
    // order, whatever order the chunks had.
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

void TestStreamFolder::folds_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected"); // a prefix for failures

    // Both deltas join into one text, and text-end turns its state to done. The closing [DONE]
    // isn't JSON and must be passed over rather than refused.
    QTest::newRow("text") << stream(
        {R"({"type":"start","messageId":"m1"})", R"({"type":"text-start","id":"t"})",
         R"({"type":"text-delta","id":"t","delta":"Hola, "})", R"({"type":"text-delta","id":"t","delta":"Lucía"})",
         R"({"type":"text-end","id":"t"})", R"({"type":"finish","finishReason":"stop"})", "[DONE]"})
                          << R"({"id":"m1","parts":[{"state":"done","text":"Hola, Lucía","type":"text"}]})";
    // No text-end arrives, so the text stays streaming. The reasoning part keeps its id in the
    // result, while the text part doesn't.
    QTest::newRow("reasoning then text") << stream(
        {R"({"type":"reasoning-start","id":"r"})", R"({"type":"reasoning-delta","id":"r","delta":"Pienso"})",
         R"({"type":"reasoning-end","id":"r"})", R"({"type":"text-start","id":"t"})",
         R"({"type":"text-delta","id":"t","delta":"Listo"})"})
                                         << R"({"parts":[{"id":"r","state":"done","text":"Pienso","type":"reasoning"},)"
                                            R"({"state":"streaming","text":"Listo","type":"text"}]})";
    // The complete input replaces what was read from the delta, "ini", and the raw text goes with
    // it. The tool's name ends up in the part's type.
    QTest::newRow("tool call from input to output")
        << stream(
               {R"({"type":"tool-input-start","toolCallId":"c1","toolName":"buscar_alumnos"})",
                R"({"type":"tool-input-delta","toolCallId":"c1","inputTextDelta":"{\"nivel\": \"ini"})",
                R"({"type":"tool-input-available","toolCallId":"c1","toolName":"buscar_alumnos","input":{"nivel":"iniciación"}})",
                R"({"type":"tool-output-available","toolCallId":"c1","output":{"url":"https://cdn/x.png"}})"})
        << R"({"parts":[{"input":{"nivel":"iniciación"},"output":{"url":"https://cdn/x.png"},)"
           R"("state":"output-available","toolCallId":"c1","type":"tool-buscar_alumnos"}]})";
    // A dynamic tool has a fixed part type and carries its name in toolName instead.
    QTest::newRow("dynamic tool and its error")
        << stream({R"({"type":"tool-input-available","toolCallId":"c2","toolName":"mcp","input":{},"dynamic":true})",
                   R"({"type":"tool-output-error","toolCallId":"c2","errorText":"sin permiso"})"})
        << R"({"parts":[{"errorText":"sin permiso","input":{},"state":"output-error","toolCallId":"c2",)"
           R"("toolName":"mcp","type":"dynamic-tool"}]})";
    // Both steps use the call id "c". The denial must reach the later call, tool-b, and leave
    // tool-a at input-available.
    QTest::newRow("output goes to the call of the last step")
        << stream({R"({"type":"start-step"})",
                   R"({"type":"tool-input-available","toolCallId":"c","toolName":"a","input":1})",
                   R"({"type":"finish-step"})", R"({"type":"start-step"})",
                   R"({"type":"tool-input-available","toolCallId":"c","toolName":"b","input":2})",
                   R"({"type":"tool-output-denied","toolCallId":"c"})"})
        << R"({"parts":[{"type":"step-start"},{"input":1,"state":"input-available","toolCallId":"c","type":"tool-a"},)"
           R"({"type":"step-start"},{"input":2,"state":"output-denied","toolCallId":"c","type":"tool-b"}]})";
    // The answer gives only the approval id, so the call has to be found through the approval
    // stored in it.
    QTest::newRow("approval asked and answered")
        << stream({R"({"type":"tool-input-available","toolCallId":"c","toolName":"cobrar","input":null})",
                   R"({"type":"tool-approval-request","approvalId":"a1","toolCallId":"c"})",
                   R"({"type":"tool-approval-response","approvalId":"a1","approved":false,"reason":"no"})"})
        << R"({"parts":[{"approval":{"approved":false,"id":"a1","reason":"no"},"input":null,)"
           R"("state":"approval-responded","toolCallId":"c","type":"tool-cobrar"}]})";
    // The second "progreso" has the same id and replaces the first in its old place, ahead of
    // "nota". A part without an id is simply added.
    QTest::newRow("data parts: replaced by id, transient ones not kept")
        << stream({R"({"type":"data-progreso","id":"p","data":1})", R"({"type":"data-nota","data":"x"})",
                   R"({"type":"data-progreso","id":"p","data":2})",
                   R"({"type":"data-aviso","data":"y","transient":true})"})
        << R"({"parts":[{"data":2,"id":"p","type":"data-progreso"},{"data":"x","type":"data-nota"}]})";
    QTest::newRow("sources, files and custom parts")
        << stream({R"({"type":"source-url","sourceId":"s","url":"https://a.es","title":"A"})",
                   R"({"type":"source-document","sourceId":"d","mediaType":"application/pdf","title":"T"})",
                   R"({"type":"file","url":"data:,x","mediaType":"text/plain"})", R"({"type":"custom","kind":"k"})"})
        << R"({"parts":[{"sourceId":"s","title":"A","type":"source-url","url":"https://a.es"},)"
           R"({"mediaType":"application/pdf","sourceId":"d","title":"T","type":"source-document"},)"
           R"({"mediaType":"text/plain","type":"file","url":"data:,x"},{"kind":"k","type":"custom"}]})";
    // The second step loses its text but keeps its step-start. In the first, finish-step alone
    // marks the open text as done, without a text-end.
    QTest::newRow("reset of a step drops what it wrote")
        << stream({R"({"type":"start-step"})", R"({"type":"text-start","id":"a"})", R"({"type":"finish-step"})",
                   R"({"type":"start-step"})", R"({"type":"text-start","id":"b"})",
                   R"({"type":"text-delta","id":"b","delta":"x"})", R"({"type":"reset-step"})"})
        << R"({"parts":[{"type":"step-start"},{"state":"done","text":"","type":"text"},{"type":"step-start"}]})";
    // After the reset, b must be added as a new part, because its old place no longer exists. a
    // belongs to the earlier step, so it is still known and goes from 1 to 4 in place.
    QTest::newRow("reset of a step forgets its data parts, not the earlier ones")
        << stream({R"({"type":"start-step"})", R"({"type":"data-x","id":"a","data":1})", R"({"type":"start-step"})",
                   R"({"type":"data-x","id":"b","data":2})", R"({"type":"reset-step"})",
                   R"({"type":"data-x","id":"b","data":3})", R"({"type":"data-x","id":"a","data":4})"})
        << R"({"parts":[{"type":"step-start"},{"data":4,"id":"a","type":"data-x"},{"type":"step-start"},)"
           R"({"data":3,"id":"b","type":"data-x"}]})";
    // The half-read input belongs to a part that the reset removes, so nothing of the call may
    // remain.
    QTest::newRow("tool input read while it streams, then a reset") << stream(
        {R"({"type":"start-step"})", R"({"type":"tool-input-start","toolCallId":"c","toolName":"t"})",
         R"({"type":"tool-input-delta","toolCallId":"c","inputTextDelta":"{\"a\": 1"})", R"({"type":"reset-step"})"})
                                                                    << R"({"parts":[{"type":"step-start"}]})";
    // Objects are merged key by key: a.y goes from 2 to 3 while a.x stays. A null is a value too
    // and replaces the array in b.
    QTest::newRow("metadata from two chunks, merged")
        << stream({R"({"type":"start","messageMetadata":{"a":{"x":1,"y":2},"b":[1]}})",
                   R"({"type":"message-metadata","messageMetadata":{"conversationId":"c1","a":{"y":3},"b":null}})",
                   R"({"type":"finish","messageMetadata":{"dbMessageId":"d1"}})"})
        << R"({"metadata":{"a":{"x":1,"y":3},"b":null,"conversationId":"c1","dbMessageId":"d1"},"parts":[]})";
    QTest::newRow("metadata chunk without metadata writes nothing")
        << stream({R"({"type":"message-metadata"})"}) << R"({"parts":[]})";
    // Later metadata replaces earlier metadata of the same part: p.a goes from 1 to 2 and k from 1
    // to 2. What later chunks don't mention stays, such as the tool's title and its provider
    // metadata.
    QTest::newRow("provider and tool metadata kept by their parts")
        << stream({R"({"type":"text-start","id":"t","providerMetadata":{"p":{"a":1}}})",
                   R"({"type":"text-delta","id":"t","delta":"x"})",
                   R"({"type":"text-end","id":"t","providerMetadata":{"p":{"a":2}}})",
                   R"({"type":"tool-input-start","toolCallId":"c","toolName":"buscar","title":"Buscar",)"
                   R"("toolMetadata":{"k":1},"providerMetadata":{"p":{"b":1}}})",
                   R"({"type":"tool-input-available","toolCallId":"c","toolName":"buscar","input":{}})",
                   R"({"type":"tool-output-available","toolCallId":"c","output":1,"toolMetadata":{"k":2}})",
                   R"({"type":"file","url":"data:,x","mediaType":"text/plain","providerMetadata":{"p":{}}})"})
        << R"({"parts":[{"providerMetadata":{"p":{"a":2}},"state":"done","text":"x","type":"text"},)"
           R"({"input":{},"output":1,"providerMetadata":{"p":{"b":1}},"state":"output-available","title":"Buscar",)"
           R"("toolCallId":"c","toolMetadata":{"k":2},"type":"tool-buscar"},)"
           R"({"mediaType":"text/plain","providerMetadata":{"p":{}},"type":"file","url":"data:,x"}]})";
    // The final output replaces "1/2", and no trace of the preliminary flag is left in the part.
    QTest::newRow("a final output after preliminary ones is final")
        << stream({R"({"type":"tool-input-available","toolCallId":"c","toolName":"informe","input":{}})",
                   R"({"type":"tool-output-available","toolCallId":"c","output":"1/2","preliminary":true})",
                   R"({"type":"tool-output-available","toolCallId":"c","output":"hecho"})"})
        << R"({"parts":[{"input":{},"output":"hecho","state":"output-available","toolCallId":"c","type":"tool-informe"}]})";
    // While input streams, the part has both the text received so far and the value readable from
    // it; here the open string and object are closed to give "ini".
    QTest::newRow("streaming input carries its raw text")
        << stream({R"({"type":"tool-input-start","toolCallId":"c","toolName":"buscar"})",
                   R"({"type":"tool-input-delta","toolCallId":"c","inputTextDelta":"{\"nivel\": \"ini"})"})
        << R"({"parts":[{"input":{"nivel":"ini"},"rawInput":"{\"nivel\": \"ini","state":"input-streaming",)"
           R"("toolCallId":"c","type":"tool-buscar"}]})";
    QTest::newRow("abort and finish without metadata change nothing")
        << stream({R"({"type":"abort","reason":"stop"})", R"({"type":"finish"})"}) << R"({"parts":[]})";

    // finish-step closes the open text, so its id no longer accepts deltas.
    QTest::newRow("delta after finish-step")
        << stream({R"({"type":"text-start","id":"t"})", R"({"type":"finish-step"})",
                   R"({"type":"text-delta","id":"t","delta":"x"})"})
        << "error: ";
    QTest::newRow("delta for an id never started")
        << stream({R"({"type":"text-delta","id":"t","delta":"x"})"}) << "error: ";
    QTest::newRow("unknown type") << stream({R"({"type":"tool-telepathy","toolCallId":"c"})"}) << "error: ";
    QTest::newRow("another unknown type") << stream({R"({"type":"sparkle"})"}) << "error: ";
    // A number isn't converted to text: the chunk is refused.
    QTest::newRow("wrong member type") << stream({R"({"type":"text-start","id":7})"}) << "error: ";
    // Optional members may be absent, but when present their type is checked.
    QTest::newRow("wrong optional member type")
        << stream({R"({"type":"tool-input-start","toolCallId":"c","toolName":"a","dynamic":"yes"})"}) << "error: ";
    // Each provider's entry must itself be an object; the 1 under "x" is not.
    QTest::newRow("providerMetadata member not an object")
        << stream({R"({"type":"text-start","id":"t","providerMetadata":{"x":1}})"}) << "error: ";
    QTest::newRow("finish with an unknown reason")
        << stream({R"({"type":"finish","finishReason":"tired"})"}) << "error: ";
    QTest::newRow("not JSON") << stream({"{type: start}"}) << "error: ";
    QTest::newRow("output for an unknown call")
        << stream({R"({"type":"tool-output-available","toolCallId":"zz","output":1})"}) << "error: ";
    QTest::newRow("input delta without its start")
        << stream({R"({"type":"tool-input-delta","toolCallId":"zz","inputTextDelta":"{"})"}) << "error: ";
    QTest::newRow("answer to an unknown approval")
        << stream({R"({"type":"tool-approval-response","approvalId":"nope","approved":true})"}) << "error: ";
    // The chunk's own text becomes the failure's message, so this row gives it in full instead of
    // the bare prefix.
    QTest::newRow("an error chunk, in its words")
        << stream({R"({"type":"text-start","id":"t"})", R"({"type":"error","errorText":"Upstream 503"})"})
        << "error: Upstream 503";
}

void TestStreamFolder::folds()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    const QString folded = fold(input);
    // Failures are matched by prefix: a bare "error: " accepts every wording, while folded
    // messages must match exactly.
    if (expected.startsWith(QLatin1String("error: ")))
        QVERIFY2(folded.startsWith(expected), qPrintable(folded));
    else
        QCOMPARE(folded, expected);
}

// The same stream cut at every byte (inside UTF-8 sequences and CRLF pairs too) folds the same.
void TestStreamFolder::sameResultWhateverTheSplit()
{
    // Mixes CRLF, CR and LF line ends with a comment, other fields and characters of several
    // bytes. The second event spreads its JSON over two data lines; they are joined by a line
    // feed, which JSON allows between members.
    const QByteArray input = QByteArray("\xEF\xBB\xBF") // a byte order mark first
                             + "data: {\"type\":\"text-start\",\"id\":\"t\"}\r\n\r\n"
                               ": a comment\r\n"
                               "data: {\"type\":\"text-delta\",\"id\":\"t\",\r\n"
                               "data: \"delta\":\"Pádel ⚽ 10€\"}\r\r"
                               "event: message\nid: 4\n"
                               "data: {\"type\":\"text-delta\",\"id\":\"t\",\"delta\":\" — ñ\"}\n\n"
                               "data: {\"type\":\"text-end\",\"id\":\"t\"}\n\n";
    const QString whole = fold(input);
    // Checks the uncut result against a fixed text first, so the comparisons below can't all agree
    // on a wrong one.
    QCOMPARE(whole, QStringLiteral(R"({"parts":[{"state":"done","text":"Pádel ⚽ 10€ — ñ","type":"text"}]})"));
    // Cuts run from 1 to size - 1, so neither piece is empty. On failure the message gives the
    // offset of the cut.
    for (qsizetype cut = 1; cut < input.size(); ++cut)
        QVERIFY2(fold(input, {cut}) == whole, qPrintable(QString::number(cut)));
    // And byte by byte.
    QList<qsizetype> everyByte;
    // One cut before each byte except the first, which gives as many pieces as there are bytes.
    for (qsizetype cut = 1; cut < input.size(); ++cut)
        everyByte.append(cut);
    QCOMPARE(fold(input, everyByte), whole);
}

void TestStreamFolder::sameEventsWhateverTheCut_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("text"); // the first event's data without its replacement characters
    // The letters between the invalid bytes must all survive, and the last broken sequence must
    // not swallow the line end. How many replacement characters appear isn't fixed here, only that
    // every cut gives the same.
    QTest::newRow("bad bytes") << QByteArray("data: \xB0x\x8C\xDD\xC5\xD6s\xE0\x80y\xF4\x90z\xED\xA0w\xF0\x9F\x98\n\n")
                               << QStringLiteral("xsyzw");
    // The first mark is dropped, the second is kept as U+FEFF. The literals are split because the
    // letters d and b are hex digits and would be read as part of the escape before them.
    QTest::newRow("byte order mark inside the stream") << QByteArray("\xEF\xBB\xBF"
                                                                     "data: a\xEF\xBB\xBF"
                                                                     "b\n\n")
                                                       << QStringLiteral("a\uFEFFb");
    // The bad byte must not take the quote after it along, or the JSON would lose its closing
    // quote.
    QTest::newRow("a lone lead byte before a quote")
        << QByteArray("data: {\"type\":\"text-delta\",\"id\":\"t\",\"delta\":\"a\xC3\"}\n\n")
        << QStringLiteral(R"({"type":"text-delta","id":"t","delta":"a"})");
    // The second line begins with a space, so it isn't a data field. Its bad byte must leave the
    // line feed alone, or the blank line would no longer end the event.
    QTest::newRow("a lone lead byte before the blank line") << QByteArray("data\n \xDD\n\n") << QString();
}

// Bad bytes and byte order marks read the same wherever the stream is cut: only the stream's first
// three bytes may be a mark.
void TestStreamFolder::sameEventsWhateverTheCut()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, text);
    // A fresh reader for each run, so no bytes or state carry over from one way of cutting to the
    // next.
    const auto read = [&input](const QList<qsizetype>& cuts) {
        SseReader reader;
        QStringList seen;
        const auto sink = [&seen](const SseReader::Event& e) { seen.append(e.data); };
        qsizetype from = 0;
        for (qsizetype cut : cuts) {
            reader.feed(QByteArrayView(input).sliced(from, cut - from), sink);
            from = cut;
        }
        reader.feed(QByteArrayView(input).sliced(from), sink);
        reader.finish(sink);
        return seen;
    };
    const QStringList whole = read({});
    // value(0) gives an empty string when there are no events, where at(0) would be out of range.
    QCOMPARE(QString(whole.value(0)).remove(QChar(0xFFFD)), text);
    QList<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < input.size(); ++cut) {
        QVERIFY2(read({cut}) == whole, qPrintable(QString::number(cut)));
        everyByte.append(cut);
    }
    QCOMPARE(read(everyByte), whole);
}

void TestStreamFolder::eventStreamFields_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("events"); // type|data|last id
    QTest::addColumn<int>("retry");          // -1: none

    QTest::newRow("defaults") << QByteArray("data: a\n\n") << QStringList{"message|a|"} << -1;
    // The space after the colon is optional, and "data" without a colon adds an empty line, hence
    // the line feed at the end.
    QTest::newRow("lines joined by a line feed")
        << QByteArray("data: a\ndata:b\ndata\n\n") << QStringList{"message|a\nb\n|"} << -1;
    QTest::newRow("only the first space goes") << QByteArray("data:  a\n\n") << QStringList{"message| a|"} << -1;
    // The id stays in force for the second event, while the type goes back to "message".
    QTest::newRow("event and id") << QByteArray("event: ping\nid: 7\ndata: x\n\ndata: y\n\n")
                                  << QStringList{"ping|x|7", "message|y|7"} << -1;
    // The id line here opens a new event that has no data either, so the sink is never called.
    QTest::newRow("no data: nothing dispatched") << QByteArray("event: ping\n\nid: 3\n\n") << QStringList{} << -1;
    // "2x" isn't all digits, so it is ignored and 1500 stays.
    QTest::newRow("retry digits only") << QByteArray("retry: 1500\nretry: 2x\ndata: z\n\n") << QStringList{"message|z|"}
                                       << 1500;
    QTest::newRow("unknown fields and comments ignored")
        << QByteArray(": hi\nfoo: bar\ndata: q\n\n") << QStringList{"message|q|"} << -1;
    // Without a blank line after it, b is still unfinished when finish() is called, and it is
    // dropped.
    QTest::newRow("unfinished last event dropped")
        << QByteArray("data: a\n\ndata: b") << QStringList{"message|a|"} << -1;
    // A lone CR ends a line, so two in a row are a line end and a blank line.
    QTest::newRow("CR line ends") << QByteArray("data: a\r\rdata: b\r\r") << QStringList{"message|a|", "message|b|"}
                                  << -1;
}

void TestStreamFolder::eventStreamFields()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, events);
    QFETCH(int, retry);
    SseReader reader;
    QStringList seen;
    const auto sink = [&seen](const SseReader::Event& e) {
        seen.append(e.type + QLatin1Char('|') + e.data + QLatin1Char('|') + e.lastEventId);
    };
    reader.feed(input, sink);
    reader.finish(sink);
    QCOMPARE(seen, events);
    // An unset retry becomes -1, the table's mark for none.
    QCOMPARE(reader.retryMs().value_or(-1), retry);
}

// What each chunk asks of the message list.
void TestStreamFolder::effects()
{
    using E = StreamFolder::Effect;
    // One folder takes all the chunks in order, so each expectation depends on the chunks before
    // it.
    StreamFolder folder(QStringLiteral("x"));
    QCOMPARE(folder.apply(u"{\"type\":\"start\"}"), E::Written);
    QCOMPARE(folder.apply(u"{\"type\":\"start-step\"}"), E::Changed);
    QCOMPARE(folder.apply(u"{\"type\":\"text-start\",\"id\":\"t\"}"), E::WrittenStreams);
    // The step-start is part 0, so the text is part 1, and the delta below touches the same one.
    QCOMPARE(folder.touchedPart(), 1);
    QCOMPARE(folder.apply(u"{\"type\":\"text-delta\",\"id\":\"t\",\"delta\":\"a\"}"), E::WrittenStreams);
    QCOMPARE(folder.touchedPart(), 1);
    // The open text changes its state here, so the message differs although no part is added.
    QCOMPARE(folder.apply(u"{\"type\":\"finish-step\"}"), E::Changed);
    // A transient part isn't kept, so there is nothing to show or store in the message.
    QCOMPARE(folder.apply(u"{\"type\":\"data-x\",\"data\":1,\"transient\":true}"), E::None);
    QCOMPARE(folder.apply(u"{\"type\":\"abort\"}"), E::None);
    QCOMPARE(folder.apply(u"{\"type\":\"finish\"}"), E::None);
    // The same chunk type as above has an effect once it carries metadata.
    QCOMPARE(folder.apply(u"{\"type\":\"finish\",\"messageMetadata\":{\"dbMessageId\":\"d\"}}"), E::WrittenStreams);
    QCOMPARE(folder.message().metadata.dbMessageId, std::optional<QString>(QStringLiteral("d")));
    QCOMPARE(folder.apply(u"[DONE]"), E::None);
}

void TestStreamFolder::lenientToolInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("json"); // empty: nothing readable
    QTest::newRow("complete") << R"({"a":1})"
                              << R"({"a":1})";
    // The last parenthesis and quote close the raw literal; the text itself stops after "he". The
    // other cut rows are to be read the same way.
    QTest::newRow("open string") << R"({"a":"he)"
                                 << R"({"a":"he"})";
    QTest::newRow("open array") << R"({"a":[1,2)"
                                << R"({"a":[1,2]})";
    QTest::newRow("trailing comma") << R"({"a":1,)"
                                    << R"({"a":1})";
    // A key whose value hasn't arrived is left out, not given a null.
    QTest::newRow("key without value") << R"({"a":1,"b":)"
                                       << R"({"a":1})";
    QTest::newRow("half a key") << R"({"a":1,"b)"
                                << R"({"a":1})";
    // The text stops after the backslash. Half an escape can't be read, so it is dropped before
    // the string is closed.
    QTest::newRow("escape cut") << R"({"a":"x\)"
                                << R"({"a":"x"})";
    // The open string, objects and array have to be closed in the reverse order of their opening.
    QTest::newRow("nested") << R"({"a":{"b":[{"c":"d)"
                            << R"({"a":{"b":[{"c":"d"}]}})";
    QTest::newRow("just a brace") << "{"
                                  << "{}";
    QTest::newRow("nothing") << ""
                             << "";
}

void TestStreamFolder::lenientToolInput()
{
    QFETCH(QString, text);
    QFETCH(QString, json);
    const QJsonValue value = StreamFolder::lenientJson(text);
    // Empty text gives undefined, not an empty object; a single brace is enough to give one.
    if (json.isEmpty()) {
        QVERIFY(value.isUndefined());
        return;
    }
    QCOMPARE(value, QJsonDocument::fromJson(json.toUtf8()).object());
}

void TestStreamFolder::classification_data()
{
    QTest::addColumn<int>("status"); // 0: not an HTTP answer
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<TurnError::Kind>("kind");

    // The status alone decides; neither the code nor the message points to credits.
    QTest::newRow("402 whatever the body") << 402 << ""
                                           << "HTTP 402" << TurnError::Kind::NoCredits;
    // Status 400 says little by itself, so here the code gives the kind.
    QTest::newRow("400 out of credits") << 400 << "out_of_credits"
                                        << "sin créditos" << TurnError::Kind::NoCredits;
    QTest::newRow("503") << 503 << ""
                         << "busy" << TurnError::Kind::Unavailable;
    QTest::newRow("401") << 401 << ""
                         << "x" << TurnError::Kind::Auth;
    QTest::newRow("403") << 403 << "forbidden"
                         << "x" << TurnError::Kind::Auth;
    QTest::newRow("500 without JSON") << 500 << ""
                                      << "HTTP 500" << TurnError::Kind::Generic;
    // With no HTTP status, the kind has to be found in the message's own words.
    QTest::newRow("error chunk naming 503") << 0 << ""
                                            << "Upstream returned 503" << TurnError::Kind::Unavailable;
    QTest::newRow("out_of_credits in any case") << 0 << ""
                                                << "OUT_OF_CREDITS" << TurnError::Kind::NoCredits;
    QTest::newRow("402 as a word") << 0 << ""
                                   << "status 402 from billing" << TurnError::Kind::NoCredits;
    // A number counts only as a whole word, so the 402 inside 4020 must not match.
    QTest::newRow("4020 is not 402") << 0 << ""
                                     << "code 4020" << TurnError::Kind::Generic;
    QTest::newRow("401 in words") << 0 << ""
                                  << "got 401" << TurnError::Kind::Auth;
    QTest::newRow("network") << 0 << ""
                             << "Connection refused" << TurnError::Kind::Generic;
}

void TestStreamFolder::classification()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(TurnError::Kind, kind);
    // Status 0 selects the path for plain messages, which takes no code.
    const TurnError error = status ? TurnError::fromHttp(status, code, message) : TurnError::fromMessage(message);
    QCOMPARE(error.kind, kind);
    // Every kind in the table must have some text for the user; the wording is left open.
    QVERIFY(!TurnError::textFor(kind).isEmpty());
}

void TestStreamFolder::developerTool()
{
    // The text is never ended and no finish follows: the tool has to print the message as it
    // stands when its input stops.
    const QByteArray input = stream({R"({"type":"start","messageId":"m9"})", R"({"type":"text-start","id":"t"})",
                                     R"({"type":"text-delta","id":"t","delta":"Hola"})"});
    QProcess tool;
    // The macro must expand to a string literal with the tool's path, because QStringLiteral
    // accepts nothing else.
    tool.start(QStringLiteral(TOLVIN_STREAMFOLD), {});
    QVERIFY(tool.waitForStarted());
    tool.write(input);
    // Marks the end of the tool's input. A tool that reads to the end would otherwise wait for
    // more until waitForFinished() gives up.
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitCode(), 0);
    const QJsonObject printed = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    QCOMPARE(printed.value(QStringLiteral("id")).toString(), QStringLiteral("m9"));
    QCOMPARE(printed.value(QStringLiteral("role")).toString(), QStringLiteral("assistant"));
    QCOMPARE(printed.value(QStringLiteral("parts")).toArray().first().toObject().value("text").toString(),
             QStringLiteral("Hola"));

    // The process object can be started again because the first run has finished.
    tool.start(QStringLiteral(TOLVIN_STREAMFOLD), {});
    QVERIFY(tool.waitForStarted());
    tool.write(stream({R"({"type":"nope"})"}));
    tool.closeWriteChannel();
    QVERIFY(tool.waitForFinished());
    // A failed fold is still a proper answer: the exit code stays 0, and the JSON carries the
    // error flag and its message.
    QCOMPARE(tool.exitCode(), 0);
    const QJsonObject failed = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    QCOMPARE(failed.value(QStringLiteral("error")).toBool(), true);
    QVERIFY(!failed.value(QStringLiteral("message")).toString().isEmpty());

    // A wrong option is refused with exit code 2, before any input is given, unlike a stream that
    // fails.
    tool.start(QStringLiteral(TOLVIN_STREAMFOLD), {QStringLiteral("--bogus")});
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitCode(), 2);
}

QTEST_GUILESS_MAIN(TestStreamFolder)
#include "tst_streamfolder.moc"
