// Drawing answers as blocks: building the block models of a 200-message conversation of rich
// answers, and the cost of one more delta on a 20 KB answer while it streams.

#include "messagedocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <memory>
#include <vector>

using namespace tolvin;

namespace {

constexpr int kMessages = 200;
constexpr int kDeltaRounds = 200;

// One rich answer, about 1.6 KB: headings, emphasis, a list, a table, a chart, options and a link.
QString richAnswer(int n)
{
    return QStringLiteral(
               "## Resumen %1\n\nEste mes has cobrado **4.860 €** de 5.320 € previstos; quedan *seis* recibos.\n\n"
               "- Remesa conciliada\n- Avisos enviados a [las familias](tolvin-app://routines)\n\n"
               "| Alumno | Grupo | Importe |\n|---|---|---:|\n| Lucas | Golf | 65 € |\n| Sara | Pádel | 80 € |\n"
               "| Hugo | Tenis | 55 € |\n\n```tolvin-chart\n{\"type\":\"bar\",\"xKey\":\"s\",\"series\":[{\"key\":"
               "\"c\"},{\"key\":\"p\"}],\"data\":[{\"s\":\"S1\",\"c\":1450,\"p\":1500},{\"s\":\"S2\",\"c\":1210,"
               "\"p\":1300},{\"s\":\"S3\",\"c\":1300,\"p\":1320}]}\n```\n\n```tolvin-options\n{\"options\":[{\"label\":"
               "\"Enviar\"},{\"label\":\"Esperar\"}]}\n```\n\nMás en https://lasencinas.es/cuotas y en `la ficha`.\n")
        .arg(n);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    // A conversation's worth of answers, each parsed into its blocks.
    std::vector<std::unique_ptr<MessageDocument>> documents;
    qint64 bytes = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kMessages; ++i) {
        const QString text = richAnswer(i);
        bytes += text.toUtf8().size();
        documents.push_back(std::make_unique<MessageDocument>());
        documents.back()->setMarkdown(text);
    }
    const double build = double(timer.nsecsElapsed()) / 1e6;
    out << "conversation: " << kMessages << " rich answers (" << bytes / 1024 << " KiB) into blocks in "
        << QString::number(build, 'f', 1) << " ms (" << QString::number(build * 1000 / kMessages, 'f', 0)
        << " µs each)\n";

    // A 20 KB answer growing by one delta: what one more delta costs while it streams.
    QString streaming;
    while (streaming.toUtf8().size() < 20 * 1024)
        streaming += richAnswer(int(streaming.size()));
    MessageDocument document;
    document.setMarkdown(streaming);
    timer.restart();
    for (int i = 0; i < kDeltaRounds; ++i) {
        streaming += QStringLiteral("palabra ");
        document.setMarkdown(streaming);
    }
    const double perDelta = double(timer.nsecsElapsed()) / 1e3 / kDeltaRounds;
    out << "streaming: one more delta on a " << streaming.toUtf8().size() / 1024 << " KiB answer ("
        << document.rowCount() << " blocks) costs " << QString::number(perDelta, 'f', 0) << " µs\n";

    // A 40,000-character answer streamed whole in 4-character deltas: the parsing must grow with
    // the answer, not with its square.
    QString long40;
    while (long40.size() < 40000)
        long40 += richAnswer(int(long40.size()));
    long40.truncate(40000);
    MessageDocument growing;
    timer.restart();
    for (qsizetype length = 4; length <= long40.size(); length += 4)
        growing.setMarkdown(long40.left(length));
    const double whole = double(timer.nsecsElapsed()) / 1e6;
    out << "streaming: 40,000 characters in 4-character deltas (" << growing.rowCount() << " blocks) in "
        << QString::number(whole, 'f', 0) << " ms (" << QString::number(whole * 1000 / 10000, 'f', 1)
        << " µs a delta)\n";
    return 0;
}
