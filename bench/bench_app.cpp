// The real program on an X server with a window manager, signed in to the development server from
// the session an earlier launch kept, its 200-message conversation open at start: how soon its first frame and the
// conversation's end are on screen, how much memory it holds, how much CPU it spends while it sits
// there, and how long its frames take while the conversation is scrolled from its end to its start.
// Then, with every answer a 20 KB report streamed in about 3,000 deltas (counted from the answer): the CPU a delta
// costs, how far the screen lags behind the stream, and how memory grows over several answers. Run it through
// scripts/bench, which provides the X server and the session bus.
//
// bench_app [--answers N]   (default 10; 0 leaves the streaming out)

#include "appsession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kSettleMs = 8000;
constexpr int kIdleMs = 20000;
constexpr int kScrollMs = 12000;
constexpr int kAnswerTimeoutMs = 180000;
const QString kLongConversation = QStringLiteral("Asistencia del trimestre");

QString ms(double seconds)
{
    return QString::number(seconds * 1000, 'f', 0) + QStringLiteral(" ms");
}

// Launch → first frame and → the conversation painted as it stays: the screen is sampled from the
// launch on, and after it has settled the earliest sample from which on the window looks as it ends.
struct StartFigures {
    double firstFrame = -1;
    double painted = -1;
};

StartFigures measureStart(AppSession& session, QTextStream& out, const QStringList& environment)
{
    const X11Windows& x11 = session.x11();
    const QImage before = screen::sample(x11);
    QList<std::pair<double, QImage>> samples;
    QElapsedTimer clock;
    clock.start();
    if (!session.launch(environment)) {
        out << "the program did not start" << Qt::endl;
        return {};
    }
    while (clock.elapsed() < kSettleMs) {
        samples.append({double(clock.nsecsElapsed()) / 1e9, screen::sample(x11)});
        // A sample a frame: sampling flat out would take a core from the program it measures.
        settle(14);
    }
    uint32_t window = 0;
    if (!session.waitForWindow(&window)) {
        out << "the program did not show its window" << Qt::endl;
        return {};
    }
    const QRect area = x11.screenArea(window);
    const QImage last = screen::sample(x11);
    StartFigures figures;
    for (const auto& [at, image] : samples) {
        if (screen::difference(before, image, area) > 0.3 && screen::shades(image, area) >= 3) {
            figures.firstFrame = at;
            break;
        }
    }
    for (qsizetype i = samples.size() - 1; i >= 0; --i) {
        // A caret's blink or a breathing dot is a few samples; a message out of place is thousands.
        if (screen::difference(samples.at(i).second, last, area) > 0.003)
            break;
        figures.painted = samples.at(i).first;
    }
    out << "samples of the screen: " << samples.size() << " in " << kSettleMs / 1000 << " s" << Qt::endl;
    return figures;
}

// The times, in milliseconds, of the frames Qt's render loop logged (the software one logs them).
QList<int> frameTimes(const QByteArray& log)
{
    static const QRegularExpression frameLine(QStringLiteral("renderloop in (\\d+)ms"));
    QList<int> frames;
    for (QRegularExpressionMatchIterator it = frameLine.globalMatch(QString::fromUtf8(log)); it.hasNext();)
        frames.append(it.next().captured(1).toInt());
    return frames;
}

// Frame times of the software renderer while the wheel turns over the transcript, end to start.
void measureScroll(AppSession& session, QTextStream& out)
{
    uint32_t window = 0;
    if (!session.waitForWindow(&window))
        return;
    const X11Windows& x11 = session.x11();
    const QRect area = x11.screenArea(window);
    // The transcript: right of the sidebar, above the composer.
    const QPoint over(area.x() + area.width() * 2 / 3, area.y() + area.height() / 2);
    xdotool({QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y())});
    settle(500);
    (void)session.takeErrors();
    QElapsedTimer clock;
    clock.start();
    QImage previous = screen::sample(x11);
    int still = 0;
    while (clock.elapsed() < kScrollMs && still < 20) {
        xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("10"), QStringLiteral("--delay"),
                 QStringLiteral("16"), QStringLiteral("4")});
        const QImage now = screen::sample(x11);
        still = screen::difference(previous, now, area) < 0.001 ? still + 1 : 0;
        previous = now;
    }
    const double took = double(clock.elapsed()) / 1000;
    settle(300);
    QList<int> frames = frameTimes(session.takeErrors());
    if (frames.isEmpty()) {
        out << "scroll: no frame times (the renderer is not the software one)" << Qt::endl;
        return;
    }
    std::sort(frames.begin(), frames.end());
    const auto under = std::count_if(frames.begin(), frames.end(), [](int f) { return f < 17; });
    out << "scroll, end to start: " << (still >= 20 ? "reached the start" : "did not reach the start") << " in "
        << QString::number(took, 'f', 1) << " s, " << frames.size() << " frames, "
        << QString::number(100.0 * double(under) / double(frames.size()), 'f', 1) << " % under 16.7 ms, median "
        << frames.at(frames.size() / 2) << " ms, 99th percentile " << frames.at(frames.size() * 99 / 100)
        << " ms, longest " << frames.last() << " ms" << Qt::endl;
}

int storedMessages(AppSession& session, const QString& conversation)
{
    return int(session.server()
                   .serviceRows(session.http(), "GET",
                                QStringLiteral("agent_messages?select=id&conversation_id=eq.") + conversation)
                   .size());
}

// The text deltas the newest answer of the conversation came in: the server sends one a word with
// its space.
qsizetype answerDeltas(AppSession& session, const QString& conversation)
{
    const QJsonArray rows = session.server().serviceRows(
        session.http(), "GET",
        QStringLiteral(
            "agent_messages?select=content&role=eq.assistant&order=created_at.desc&limit=1&conversation_id=eq.")
            + conversation);
    const QString text = rows.isEmpty() ? QString() : rows.at(0).toObject().value(QStringLiteral("content")).toString();
    return text.isEmpty() ? 0 : text.count(QLatin1Char(' ')) + (text.endsWith(QLatin1Char(' ')) ? 0 : 1);
}

// One 20 KB answer: CPU per delta and frames drawn while it streams, and how long the program goes
// on working once the server has sent its last delta.
void measureAnswers(AppSession& session, const QString& conversation, int answers, QTextStream& out)
{
    const qint64 pid = session.pid();
    const double first = pssMiB(pid);
    double pssAfterFirst = -1;
    for (int n = 1; n <= answers; ++n) {
        const int stored = storedMessages(session, conversation);
        (void)session.takeErrors();
        const double cpuBefore = cpuSeconds(pid);
        QElapsedTimer clock;
        clock.start();
        xdotool({QStringLiteral("type"), QStringLiteral("informe completo")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        // The user's message is stored at once, the answer once its last delta is sent.
        while (storedMessages(session, conversation) < stored + 2 && clock.elapsed() < kAnswerTimeoutMs)
            settle(20);
        const double streamed = double(clock.elapsed()) / 1000;
        const double cpuStream = cpuSeconds(pid) - cpuBefore;
        const qsizetype framesStreaming = frameTimes(session.takeErrors()).size();
        // Working on after the stream has ended is lag: wait for a 100 ms stretch with almost no CPU.
        QElapsedTimer after;
        after.start();
        double lag = -1;
        double mark = cpuSeconds(pid);
        qint64 markAt = 0;
        while (after.elapsed() < 30000) {
            settle(10);
            const double now = cpuSeconds(pid);
            if (after.elapsed() - markAt >= 100) {
                if (now - mark < 0.005) {
                    lag = double(markAt) / 1000;
                    break;
                }
                mark = now;
                markAt = after.elapsed();
            }
        }
        settle(2000);
        const double pss = pssMiB(pid);
        if (n == 1)
            pssAfterFirst = pss;
        const qsizetype deltas = std::max<qsizetype>(1, answerDeltas(session, conversation));
        out << "answer " << n << ": streamed in " << QString::number(streamed, 'f', 1) << " s, CPU "
            << QString::number(cpuStream, 'f', 2) << " s ("
            << QString::number(cpuStream / double(deltas) * 1000, 'f', 2) << " ms a delta over " << deltas
            << " deltas, " << QString::number(double(framesStreaming) / streamed, 'f', 1)
            << " frames a second), working on " << (lag < 0 ? QStringLiteral("over 30 s") : ms(lag))
            << " after the last delta, PSS " << QString::number(pss, 'f', 1) << " MiB" << Qt::endl;
    }
    if (answers > 1)
        out << "PSS growth over " << answers << " answers: " << QString::number(pssMiB(pid) - pssAfterFirst, 'f', 1)
            << " MiB after the first (" << QString::number(first, 'f', 1) << " MiB before any)" << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        out << "needs an X server and a session bus: run it through scripts/bench" << Qt::endl;
        return 1;
    }
    const QStringList arguments = app.arguments();
    const qsizetype answersAt = arguments.indexOf(QStringLiteral("--answers"));
    const int answers = answersAt > 0 ? arguments.value(answersAt + 1).toInt() : 10;

    AppSession session;
    QString error;
    if (!session.prepare({QStringLiteral("--stream-delay-ms"), QStringLiteral("15")}, &error)) {
        out << error << Qt::endl;
        return 1;
    }
    // The long conversation becomes the general channel's newest, which the workspace opens at start.
    const QJsonArray moved = session.server().serviceRows(
        session.http(), "PATCH",
        QStringLiteral("agent_conversations?title=eq.") + QString::fromUtf8(QUrl::toPercentEncoding(kLongConversation)),
        QJsonDocument(
            QJsonObject{{QStringLiteral("teammate_id"), QJsonValue()},
                        {QStringLiteral("updated_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}})
            .toJson());
    if (moved.size() != 1) {
        out << "the long conversation is not in the demo" << Qt::endl;
        return 1;
    }
    const QString conversation = moved.first().toObject().value(QStringLiteral("id")).toString();
    // Nothing at work, so that nothing on screen has a reason to change while the program idles.
    (void)session.server().serviceRows(
        session.http(), "PATCH", QStringLiteral("agent_runs?status=eq.running"),
        QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("done")}}).toJson());

    // A first launch signs in with the remembered password and keeps the session, as a user's first
    // start after signing in does; the start measured is the next one, from the kept session.
    if (!session.launch()) {
        out << "the program did not start" << Qt::endl;
        return 1;
    }
    if (uint32_t window = 0; !session.waitForWindow(&window)) {
        out << "the program did not show its window" << Qt::endl;
        return 1;
    }
    settle(kSettleMs / 2);
    session.quit();

    // Qt's render loop logs each frame it draws, with its time; the program reads nothing of it.
    const QString frameLog = QStringLiteral("QT_LOGGING_RULES=qt.scenegraph.time.renderloop.debug=true");
    const StartFigures start = measureStart(session, out, {frameLog});
    const qint64 pid = session.pid();
    out << "launch → first frame: " << ms(start.firstFrame) << Qt::endl;
    out << "launch → the 200-message conversation painted at its end: " << ms(start.painted) << Qt::endl;

    const double pss = pssMiB(pid);
    (void)session.takeErrors();
    const double before = cpuSeconds(pid);
    settle(kIdleMs);
    const double idle = (cpuSeconds(pid) - before) / (kIdleMs / 1000.0);
    const QList<int> idleFrames = frameTimes(session.takeErrors());
    out << "PSS with the conversation on screen: " << QString::number(pss, 'f', 1) << " MiB" << Qt::endl;
    out << "idle CPU over " << kIdleMs / 1000 << " s, no agent at work: " << QString::number(idle * 100, 'f', 2)
        << " % of one core, " << idleFrames.size() << " frames drawn" << Qt::endl;

    session.quit();
    if (!session.launch({frameLog})) {
        out << "the program did not start again" << Qt::endl;
        return 1;
    }
    settle(kSettleMs);
    measureScroll(session, out);

    if (answers > 0) {
        session.quit();
        const int status = session.server().setChatFault(session.http(), QStringLiteral("long"));
        if (status != 200 || !session.launch({frameLog})) {
            out << "no long answers (" << status << ")" << Qt::endl;
            return 1;
        }
        settle(kSettleMs);
        measureAnswers(session, conversation, answers, out);
    }
    return 0;
}
