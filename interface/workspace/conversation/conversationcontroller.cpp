/*
 * Shows one conversation as a single list of rows, merging its stored history with the turns the
 * transport streams. Stored messages come in through `loadHistory` and streamed ones through the
 * transport's signals; `rebuild` then works out the rows and tells the views only what changed,
 * while `drawChanged` refreshes streaming rows between rebuilds. A row holds only a place in
 * `m_history` or in the transport's list, so a rebuild must follow any change of those lists
 * before rows are read again. `m_generation` ties each read to the reload it belongs to, and a
 * late answer is dropped.
 */
#include "conversationcontroller.h"

#include "agentpalette.h"
#include "backendclient.h"
#include "conversationrules.h"
#include "desktopbridge.h"
#include "dictationcontroller.h"
#include "markdownblocks.h"
#include "tablesclient.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tolvin {

// The transport gets callbacks, not values, because the conversation id changes later, with
// `setThread` and with a finished turn. The proposals must exist before `reloadHistory` runs:
// without a thread it rebuilds at once, and `rebuild` reaches them through `syncProposals`.
ConversationController::ConversationController(Parts parts, Inputs inputs, QObject* parent)
    : QAbstractListModel(parent)
    , m_parts(parts)
    , m_inputs(std::move(inputs))
    , m_transport(*parts.network, parts.webApiUrl,
                  TurnTransport::Providers{[this] { return m_conversationId; },
                                           [this] {
                                               return m_inputs.teammate ? std::optional<QString>(m_inputs.teammate->id)
                                                                        : std::nullopt;
                                           },
                                           [this] { return std::exchange(m_newThread, false); },
                                           [backend = parts.backend] { return backend->effectiveAccessToken(); }})
{
    m_conversationId = m_inputs.thread ? std::optional<QString>(m_inputs.thread->conversationId) : std::nullopt;
    // The transport's callback takes this flag with `std::exchange`: true for the first request
    // that asks, false afterwards, until `setThread` sets it again.
    m_newThread = !m_inputs.thread;
    m_actions = new MessageActions(MessageActions::Parts{.bridge = parts.bridge,
                                                         .network = parts.network,
                                                         .webSiteUrl = parts.webSiteUrl,
                                                         .webApiUrl = parts.webApiUrl,
                                                         .send = [this](const QString& text) { return send(text); }},
                                   this);
    connect(m_actions, &MessageActions::navigateRequested, this, &ConversationController::navigateRequested);
    m_poll.setInterval(kPollMs);
    // A poll carries the current generation without raising it, so a reload that starts meanwhile
    // voids the poll's answer, and a poll never voids a reload.
    connect(&m_poll, &QTimer::timeout, this, [this] { m_tasks.add(loadHistory(m_generation, true)); });

    connect(&m_transport, &TurnTransport::messageAdded, this, [this] { rebuild(); });
    m_drawSoon.setSingleShot(true);
    m_drawSoon.setInterval(kDrawEveryMs);
    // Qt's default coarse timers may be off by 5 percent; redraws of a stream need the even pace.
    m_drawSoon.setTimerType(Qt::PreciseTimer);
    connect(&m_drawSoon, &QTimer::timeout, this, &ConversationController::drawChanged);
    connect(&m_transport, &TurnTransport::messageChanged, this, [this](int row) {
        if (!m_changedLive.contains(row))
            m_changedLive.append(row);
        // The first change starts the wait and later ones join it. Starting the timer again for
        // each would let a steady stream put off the redraw indefinitely.
        if (!m_drawSoon.isActive())
            m_drawSoon.start();
    });
    connect(&m_transport, &TurnTransport::statusChanged, this, [this] {
        updatePolling();
        rebuild();
    });
    connect(&m_transport, &TurnTransport::failed, this, [this](const TurnError& error) {
        // Text still waiting for its redraw is shown before the error is.
        drawChanged();
        m_error = error.kind;
        Q_EMIT stateChanged();
        // With no rows, `index(-1)` would be an invalid end for the range below. All rows are told
        // because `FailedRole` depends on `m_error`, not only on the message.
        if (!rowCount())
            return;
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {FailedRole});
    });
    connect(&m_transport, &TurnTransport::finished, this, [this](const UiMessage& answer) {
        drawChanged();
        // A new conversation learns its id from the answer, so the next request continues it; an
        // answer without an id leaves the known one.
        if (answer.metadata.conversationId)
            m_conversationId = answer.metadata.conversationId;
        updatePolling();
        Q_EMIT turnSettled();
#ifdef __GLIBC__
        // What the stream and its redraws allocated is free by now; the allocator keeps freed
        // memory for itself unless told to give it back.
        QTimer::singleShot(1000, this, [] { malloc_trim(0); });
#endif
    });
    m_proposals =
        new ProposalsController({parts.tables, parts.operations}, m_inputs.school, channelName(), channelHex(), this);
    connect(m_proposals, &ProposalsController::decided, this, &ConversationController::turnSettled);
    m_composer = new ComposerController(this);
    m_composer->setMentionables(m_inputs.mentionables);
    if (parts.bridge) {
        if (std::unique_ptr<SpeechRecognizer> recognizer = parts.bridge->createSpeechRecognizer())
            m_dictation = new DictationController(std::move(recognizer), this);
    }
    reloadHistory();
    // A channel opened while its agent works is read again until it is done.
    updatePolling();
    // With a thread, `rebuild` comes only once the read answers; this gives the proposals their
    // conversation without that wait.
    syncProposals();
}

ConversationController::~ConversationController()
{
    // A `QPointer` clears only in the `QObject` destructor, after this class's members are gone.
    // Raising the generation earlier also turns away a read that resumes in between.
    ++m_generation;
}

QString ConversationController::channelName() const
{
    return m_inputs.teammate ? m_inputs.teammate->name : QStringLiteral("Zazur Avede");
}

// Three outcomes: "neutral" without a teammate, the teammate's colour, or an empty string when it
// has none, which `channelHex` replaces by the id's colour.
QString ConversationController::channelColor() const
{
    return m_inputs.teammate ? m_inputs.teammate->color.value_or(QString()) : QStringLiteral("neutral");
}

QString ConversationController::avatarId() const
{
    return m_inputs.teammate ? m_inputs.teammate->id : QStringLiteral("tolvin-general");
}

// Without a teammate this is empty. A teammate with "sky" gets that colour; one with no colour, or
// a name outside the palette, gets the one picked from its id, so it stays the same each time.
QString ConversationController::channelHex() const
{
    const QString color = channelColor();
    if (color == QLatin1String("neutral"))
        return {};
    return AgentPalette::colorOf(AgentPalette::isPaletteName(color) ? color : AgentPalette::colorForId(avatarId()))
        .name();
}

void ConversationController::syncProposals()
{
    if (!m_parts.operations)
        return; // no web API to decide with, as in some tests
    m_proposals->setConversation(displayConversationId());
    m_proposals->setRunning(m_inputs.running || showThinking());
}

QString ConversationController::errorText() const
{
    return m_error ? TurnError::textFor(*m_error) : QString();
}

// An authentication error offers no retry, nor does a failure for which the transport names no
// message.
bool ConversationController::canRetry() const
{
    return m_error && *m_error != TurnError::Kind::Auth && m_transport.failedMessageId().has_value();
}

QVariantList ConversationController::suggestions() const
{
    QVariantList out;
    for (const Suggestion& s : m_inputs.suggestions.mid(0, 4))
        out.append(QVariantMap{{QStringLiteral("label"), s.label}, {QStringLiteral("prompt"), s.prompt}});
    return out;
}

QStringList ConversationController::thinkingPhrases() const
{
    return conversation::thinkingPhrases();
}

// While busy, the indicator stays until the last message is an assistant's with visible text: an
// answer holding only spaces or line breaks still counts as thinking. When not busy, it shows only
// if the roster says the agent runs and this view has no turns of its own.
bool ConversationController::showThinking() const
{
    if (busy()) {
        // The streaming answer carries its own small avatar once it has text.
        const int count = m_transport.count();
        const bool streaming = count > 0 && m_transport.at(count - 1).role == QLatin1String("assistant")
                               && !conversation::displayText(m_transport.at(count - 1)).trimmed().isEmpty();
        return !streaming;
    }
    return m_inputs.running && m_transport.count() == 0;
}

void ConversationController::setThread(const std::optional<ThreadSummary>& thread)
{
    // Every roster load hands the thread in again; only another conversation, or none, is a change.
    // A thread list that lags behind a finished turn so keeps that turn's conversation id.
    const bool changed = (thread ? thread->conversationId : QString())
                         != (m_inputs.thread ? m_inputs.thread->conversationId : QString());
    m_inputs.thread = thread;
    if (changed) {
        m_conversationId = thread ? std::optional<QString>(thread->conversationId) : std::nullopt;
        m_newThread = !thread;
        // The banner stays until the conversation on display really changes.
        if (m_error) {
            m_error.reset();
            Q_EMIT stateChanged();
        }
    }
    // The history is read even for the same thread, since it may have new stored messages; only
    // the flag says whether this view's turns may be cleared.
    reloadHistory(changed);
}

void ConversationController::setRunning(bool running, const std::optional<QString>& runningRunId)
{
    // Stored before the early return: the run can change while the agent stays running, and `stop`
    // needs the latest id.
    m_inputs.runningRunId = runningRunId;
    if (running == m_inputs.running)
        return;
    m_inputs.running = running;
    syncProposals();
    // Read at both switches. When the work ends, polling stops, and this read brings in what was
    // stored since the last poll.
    reloadHistory();
    updatePolling();
    Q_EMIT stateChanged();
}

void ConversationController::setRoster(const QList<Mentionable>& mentionables, const QList<Suggestion>& suggestions)
{
    m_inputs.mentionables = mentionables;
    m_composer->setMentionables(mentionables);
    if (suggestions != m_inputs.suggestions) {
        m_inputs.suggestions = suggestions;
        Q_EMIT stateChanged();
    }
}

// The thread's id comes first. Without a thread, the newest streamed message that carries an id
// decides, which lets a conversation begun in this view be polled before the roster lists it.
std::optional<QString> ConversationController::displayConversationId() const
{
    if (m_inputs.thread)
        return m_inputs.thread->conversationId;
    for (int i = m_transport.count() - 1; i >= 0; --i) {
        if (m_transport.at(i).metadata.conversationId)
            return m_transport.at(i).metadata.conversationId;
    }
    return std::nullopt;
}

void ConversationController::updatePolling()
{
    const bool wanted = displayConversationId().has_value() && working();
    // An active timer is left alone: starting it again would restart its interval, and frequent
    // status changes could keep the poll from firing.
    if (wanted && !m_poll.isActive())
        m_poll.start();
    else if (!wanted)
        m_poll.stop();
}

void ConversationController::reloadHistory(bool threadChanged)
{
    // Voids every read still out, polls included, whichever branch follows.
    ++m_generation;
    if (!m_inputs.thread) {
        // A read of the thread that was still out will not be shown: nothing is loading any more.
        m_loading = false;
        if (busy()) {
            Q_EMIT stateChanged();
            return;
        }
        m_history.clear();
        // The turns of this view stay until the conversation changes: nothing stored replaces them.
        if (threadChanged)
            m_transport.clearChat();
        rebuild();
        return;
    }
    m_loading = true;
    Q_EMIT stateChanged();
    m_tasks.add(loadHistory(m_generation, false));
}

// Reads the stored messages, either in full for a reload or as a poll that redraws only on a
// difference. A full read dereferences the thread, so the caller must have checked that there is
// one, as `reloadHistory` does.
QCoro::Task<> ConversationController::loadHistory(quint64 generation, bool poll)
{
    // The controller may be destroyed during the wait, so after it this pointer is tested before
    // any member is touched. The id is a copy for the same reason.
    QPointer self(this);
    const std::optional<QString> conversationId =
        poll ? displayConversationId() : std::optional<QString>(m_inputs.thread->conversationId);
    if (!conversationId)
        co_return;
    Q_EMIT historyRead();
    QList<UiMessage> stored;
    bool ok = true;
    try {
        stored = co_await m_parts.tables->loadConversationMessages(m_inputs.school, *conversationId);
    } catch (const std::exception&) {
        ok = false;
    }
    // `m_loading` can stay as it is here: the reload that raised the generation has already set it
    // for itself.
    if (!self || generation != m_generation)
        co_return;
    if (poll) {
        // Compares the size and the last id: 12 messages ending in the same id change nothing, a
        // 13th replaces the list. With equal sizes and a non-empty answer, `m_history` is not
        // empty either, so its `last()` is valid. A failed poll keeps what is shown.
        const bool different =
            stored.size() != m_history.size() || (!stored.isEmpty() && stored.last().id != m_history.last().id);
        if (ok && different) {
            m_history = std::move(stored);
            rebuild(true);
        }
        co_return;
    }
    if (ok) {
        m_history = std::move(stored);
        // Streamed messages give way to their stored copies; a stopped or failed answer, never
        // stored, stays on screen.
        QList<UiMessage> chat;
        for (int i = 0; i < m_transport.count(); ++i)
            chat.append(m_transport.at(i));
        // Counted against the new history, so `m_history` must be replaced first.
        m_transport.dropChat(conversation::storedChatCount(m_history, chat));
    }
    m_loading = false;
    // A failed read also ends the loading state; the earlier history stays on display.
    rebuild(ok);
}

// Valid only while the lists are those the row was made from, as `at` needs an index in range.
const UiMessage& ConversationController::messageOf(const Row& row) const
{
    return row.live ? m_transport.at(row.index) : m_history.at(row.index);
}

void ConversationController::drawChanged()
{
    // The timer may still be waiting, since errors, finished turns and rebuilds call this
    // directly.
    m_drawSoon.stop();
    bool lost = false;
    // The list is emptied before the work: `rebuild`, called at the end, comes back here while it
    // holds anything, and the two would call each other without end.
    for (const int row : std::exchange(m_changedLive, {})) {
        // The message may have left the transport since its change was noted.
        if (row >= m_transport.count())
            continue;
        // A message without a row, or whose kind is no longer the row's, cannot be refreshed in
        // place and asks for a full rebuild.
        const auto shown = std::find_if(m_rows.cbegin(), m_rows.cend(), [this, row](const Row& r) {
            return r.live && r.index == row && r.kind == conversation::entryKind(m_transport.at(row));
        });
        if (shown == m_rows.cend()) {
            lost = true;
            continue;
        }
        const int i = int(shown - m_rows.cbegin());
        if (MessageDocument* document = m_documents.value(shown->id))
            document->setMarkdown(renderedText(m_transport.at(row)));
        // A streamed answer's pictures and hand-off rarely change: told only when they do, so that
        // what shows them is not made again at every frame.
        QList<int> roles{TextRole, StreamingRole, CutRole};
        LiveExtras& told = m_liveExtras[shown->id];
        for (auto [role, last] :
             {std::pair{int(ImagesRole), &told.images}, std::pair{int(DelegateRole), &told.delegate}}) {
            QVariant now = data(index(i), role);
            if (now != *last) {
                *last = std::move(now);
                roles.append(role);
            }
        }
        Q_EMIT dataChanged(index(i), index(i), roles);
    }
    if (lost)
        rebuild();
}

// `reread` says the stored messages were just replaced: stored rows are then told as changed even
// when their place is the same, because their content may differ.
void ConversationController::rebuild(bool reread)
{
    // What streamed since the last frame first, so that no row misses its last change.
    if (!m_changedLive.isEmpty())
        drawChanged();
    // The displayed list by the merge rule; rows point at the history or at the transport.
    QList<UiMessage> chat;
    for (int i = 0; i < m_transport.count(); ++i)
        chat.append(m_transport.at(i));
    const QList<Row> rows = conversation::transcriptRows(m_history, chat, QDateTime::currentDateTime());

    // Rows of the oldest messages, gone as newer ones came, leave first; then the messages shown
    // before and still shown first keep their rows, and the rest is replaced.
    if (const qsizetype dropped = conversation::droppedRows(m_rows, rows); dropped > 0) {
        // With a, b, c shown and b, c, d wanted, a leaves here, b and c are kept (`common` is 2)
        // and d is inserted at 2. Qt's last row is inclusive, hence the -1.
        beginRemoveRows({}, 0, int(dropped) - 1);
        m_rows.remove(0, dropped);
        endRemoveRows();
    }
    const qsizetype common = conversation::keptRows(m_rows, rows);
    // Every row is brought up to date before any change is told: a row's data reads the rows after
    // it (whether it is the last one to rate), which must not still point into the old lists.
    QList<int> changed;
    for (qsizetype i = 0; i < common; ++i) {
        // A kept row can point elsewhere now, for instance when a streamed answer is read from the
        // history instead of the transport.
        const bool moved = m_rows.at(i) != rows.at(i);
        m_rows[i] = rows.at(i);
        if (moved || (reread && !rows.at(i).live))
            changed.append(int(i));
    }
    if (common < m_rows.size()) {
        beginRemoveRows({}, int(common), int(m_rows.size()) - 1);
        m_rows.resize(common);
        endRemoveRows();
    }
    if (common < rows.size()) {
        beginInsertRows({}, int(common), int(rows.size()) - 1);
        m_rows.append(rows.mid(common));
        endInsertRows();
    }
    for (const int row : std::as_const(changed))
        Q_EMIT dataChanged(index(row), index(row));
    // What a live row's delegate was last told, for the rows still live.
    m_liveExtras.removeIf([this](const auto& entry) {
        return std::none_of(m_rows.cbegin(), m_rows.cend(),
                            [&entry](const Row& row) { return row.live && row.id == entry.key(); });
    });
    // Documents follow their messages; those no longer shown go.
    QSet<QString> shownIds;
    for (const Row& row : std::as_const(m_rows)) {
        shownIds.insert(row.id);
        if (MessageDocument* document = m_documents.value(row.id))
            document->setMarkdown(renderedText(messageOf(row)));
    }
    for (auto it = m_documents.begin(); it != m_documents.end();) {
        if (shownIds.contains(it.key())) {
            ++it;
        } else {
            // Deleted later, as a delegate may still be using the document during this call.
            it.value()->deleteLater();
            it = m_documents.erase(it);
        }
    }
    // Which answer streams and which one is the last to rate depend on the whole list.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {StreamingRole, LastRateableRole});
    // After the rows are settled, since the conversation id and the thinking state can depend on
    // the messages that just came or went.
    syncProposals();
    Q_EMIT stateChanged();
}

int ConversationController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConversationController::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    const UiMessage& message = messageOf(row);
    switch (role) {
    case IdRole:
        return message.id;
    case RoleRole:
        return message.role;
    case Qt::DisplayRole:
    case TextRole: {
        const QString text = conversation::displayText(message);
        const std::optional<MessageDelegate>& delegate = message.metadata.delegate;
        return delegate && !delegate->result ? conversation::handOffText(text) : text;
    }
    case KindRole:
        return row.kind;
    case DelegateRole: {
        const std::optional<MessageDelegate>& delegate = message.metadata.delegate;
        // An empty map, not an invalid value, so that QML can read its fields either way.
        if (!delegate || message.role != QLatin1String("assistant"))
            return QVariantMap{};
        return QVariantMap{
            {QStringLiteral("kind"), delegate->result ? QStringLiteral("result") : QStringLiteral("handoff")},
            {QStringLiteral("id"), delegate->id},
            {QStringLiteral("name"), delegate->name},
            {QStringLiteral("color"), delegate->color.value_or(QString())}};
    }
    case ImagesRole: {
        // Pictures come from the image CDN only; nothing is fetched from anywhere else.
        QStringList urls = conversation::imageUrls(message);
        urls.removeIf([this](const QString& url) { return !markdown::isOnCdn(url, m_parts.imageCdnUrl); });
        return urls;
    }
    case SeparatorRole:
        return row.separator;
    case FeedbackIdRole:
        return conversation::feedbackId(message).value_or(QString());
    case RatingRole: {
        const std::optional<QString> id = conversation::feedbackId(message);
        // A rating held in this view wins over the stored one, which may be older; 0 stands for no
        // rating.
        if (id && m_ratings.contains(*id))
            return m_ratings.value(*id);
        return message.metadata.feedback.value_or(0);
    }
    case LastRateableRole: {
        const std::optional<QString> id = conversation::feedbackId(message);
        if (!id)
            return false;
        // Any later message with a feedback id that is not the user's takes the place. With
        // answers in rows 1 and 3 and the user in row 4, row 3 is the last to rate and row 1 is
        // not.
        for (int i = int(m_rows.size()) - 1; i > index.row(); --i) {
            if (conversation::feedbackId(messageOf(m_rows.at(i)))
                && messageOf(m_rows.at(i)).role != QLatin1String("user"))
                return false;
        }
        return message.role == QLatin1String("assistant");
    }
    case NoteOpenRole: {
        const std::optional<QString> id = conversation::feedbackId(message);
        // The id is tested first, so a message without one never shows an open note.
        return id && *id == m_noteOpen;
    }
    case FailedRole:
        return row.live && canRetry() && m_transport.failedMessageId() == message.id;
    case CutRole:
        // Strictly more: an answer of exactly `kShownChars` is shown whole.
        return message.role == QLatin1String("assistant") && conversation::displayLength(message) > kShownChars;
    case StreamingRole:
        return row.live && busy() && row.index == m_transport.count() - 1 && message.role == QLatin1String("assistant");
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationController::roleNames() const
{
    return {{IdRole, "messageId"},
            {RoleRole, "author"},
            {TextRole, "text"},
            {ImagesRole, "images"},
            {SeparatorRole, "separator"},
            {FeedbackIdRole, "feedbackId"},
            {RatingRole, "rating"},
            {StreamingRole, "streaming"},
            {LastRateableRole, "lastRateable"},
            {NoteOpenRole, "noteOpen"},
            {DelegateRole, "handedTo"},
            {KindRole, "kind"},
            {FailedRole, "failed"},
            {CutRole, "cut"}};
}

bool ConversationController::send(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Refused before `takeAttachments`, so a send that cannot go keeps its files in the composer.
    // Files alone are enough to send.
    if ((trimmed.isEmpty() && m_composer->attachments().isEmpty()) || busy())
        return false;
    if (m_dictation)
        m_dictation->stop();
    return send(trimmed, m_composer->takeAttachments());
}

bool ConversationController::send(const QString& text, const QList<Attachment>& files)
{
    if ((text.isEmpty() && files.isEmpty()) || busy())
        return false;
    // Cleared before the transport is called, so that a failure reported during the send is not
    // wiped out.
    if (m_error) {
        m_error.reset();
        Q_EMIT stateChanged();
    }
    const bool sent = m_transport.send(text, files);
    updatePolling();
    return sent;
}

bool ConversationController::retry()
{
    // Must come before the reset, because `canRetry` needs `m_error`.
    if (!canRetry() || busy())
        return false;
    m_error.reset();
    const bool sent = m_transport.retry();
    rebuild();
    updatePolling();
    Q_EMIT stateChanged();
    return sent;
}

// Ends the stream here, and asks for the run itself to be cancelled when both its id and the user
// are known; otherwise only the stream stops.
void ConversationController::stop()
{
    if (!busy())
        return;
    m_transport.stop();
    if (m_inputs.runningRunId && !m_inputs.user.isEmpty())
        m_tasks.add(m_parts.tables->cancelRun(m_inputs.school, m_inputs.user, *m_inputs.runningRunId));
}

} // namespace tolvin
