#pragma once

#include "agentcreatorcontroller.h"
#include "agenteditorcontroller.h"
#include "conversationcontroller.h"
#include "favouritesmodel.h"
#include "realtimesubscriptions.h"
#include "records.h"
#include "routinespanelcontroller.h"
#include "runningtasks.h"
#include "runtracker.h"
#include "searchpalettemodel.h"
#include "settingscontroller.h"
#include "setupchecklist.h"
#include "studentimport.h"
#include "teamlistmodel.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace tolvin {

class BackendClient;
class ConversationController;
class DesktopBridge;
class SessionStore;
class TablesClient;
class WebApiClient;
class WebApiOperations;

// The workspace of a ready school: its active teammates, the current thread of each channel, the
// selected channel, the live runs, the open dialogs and the pending ask. Loads it all when started
// and keeps it fresh from the realtime feeds, window focus, the native menu and settled turns.
// Lives on the GUI thread from the moment the session is ready until it leaves "ready"; nothing
// of it is stored locally.
class WorkspaceController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the composition root")
    Q_PROPERTY(QString activeKey READ activeKey WRITE selectChannel NOTIFY activeKeyChanged)
    Q_PROPERTY(QString activeName READ activeName NOTIFY activeKeyChanged)
    Q_PROPERTY(QString activeColor READ activeColor NOTIFY activeKeyChanged)
    Q_PROPERTY(QString schoolName READ schoolName NOTIFY sessionChanged)
    Q_PROPERTY(bool impersonating READ impersonating NOTIFY sessionChanged)
    Q_PROPERTY(bool hasCredits READ hasCredits NOTIFY creditsChanged)
    Q_PROPERTY(QString creditsText READ creditsText NOTIFY creditsChanged)
    Q_PROPERTY(QString creditsTooltip READ creditsTooltip NOTIFY creditsChanged)
    Q_PROPERTY(int setupMissing READ setupMissing NOTIFY setupChanged)
    Q_PROPERTY(QString pendingAskText READ pendingAskText NOTIFY pendingAskChanged)
    Q_PROPERTY(int pendingAskNonce READ pendingAskNonce NOTIFY pendingAskChanged)
    Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY updateChanged)
    Q_PROPERTY(bool updateBySystem READ updateBySystem NOTIFY updateChanged)
    Q_PROPERTY(QString updateNotice READ updateNotice NOTIFY updateChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    Q_PROPERTY(bool windowActive READ windowActive WRITE setWindowActive NOTIFY windowActiveChanged)
    Q_PROPERTY(tolvin::ConversationController* conversation READ conversation NOTIFY conversationChanged)
    Q_PROPERTY(tolvin::TeamListModel* teamList READ teamList CONSTANT)
    Q_PROPERTY(tolvin::FavouritesModel* favourites READ favourites CONSTANT)
    Q_PROPERTY(tolvin::AgentCreatorController* creator READ creator NOTIFY teamEditorChanged)
    Q_PROPERTY(tolvin::AgentEditorController* editor READ editor NOTIFY teamEditorChanged)
    Q_PROPERTY(tolvin::RoutinesPanelController* routines READ routines NOTIFY routinesChanged)
    Q_PROPERTY(tolvin::SettingsController* settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(tolvin::SearchPaletteModel* search READ search NOTIFY searchChanged)
    Q_PROPERTY(tolvin::SetupChecklist* setup READ setup NOTIFY setupPanelChanged)
    Q_PROPERTY(tolvin::StudentImport* importer READ importer NOTIFY importerChanged)

public:
    static constexpr int kRereadDebounceMs = 250;
    static constexpr int kFirstUpdateCheckMs = 5000;
    static constexpr int kUpdateCheckEveryMs = 4 * 60 * 60 * 1000;
    // While the backend does not answer, it is asked again this often.
    static constexpr int kProbeMs = 5000;
    static inline const QString kGeneral = kGeneralChannel;
    static inline const QString kCreatedGreeting =
        QStringLiteral("Hola, te acabo de crear. Preséntate y configúrate conmigo.");

    // The dialogs over the workspace. Each keeps its own state; the workspace only asks for one.
    enum class Dialog { Creator, Editor, Routines, Search, Setup, Picker, Settings };
    Q_ENUM(Dialog)

    struct Parts {
        SessionStore* session = nullptr;
        TablesClient* tables = nullptr;
        WebApiClient* webApi = nullptr;
        RealtimeSubscriptions* realtime = nullptr;
        DesktopBridge* bridge = nullptr;
        BackendClient* backend = nullptr;
        QNetworkAccessManager* network = nullptr;
        QUrl webApiUrl;
        QUrl webSiteUrl;
        QUrl imageCdnUrl;
        WebApiOperations* operations = nullptr;
        AppearanceController* appearance = nullptr;
    };

    explicit WorkspaceController(Parts parts, QObject* parent = nullptr);
    ~WorkspaceController() override;

    // The start-up activities, in order, none waiting for another.
    void start();

    // State.
    [[nodiscard]] QString activeKey() const { return m_activeKey; }
    [[nodiscard]] const QList<Teammate>& teammates() const { return m_teammates; }
    [[nodiscard]] const QList<ThreadSummary>& threads() const { return m_threads; }
    [[nodiscard]] std::optional<Teammate> activeTeammate() const;
    // The open channel's name ("Zazur Avede" for the general one) and palette colour.
    [[nodiscard]] QString activeName() const;
    [[nodiscard]] QString activeColor() const;
    [[nodiscard]] std::optional<ThreadSummary> threadOf(const QString& channelKey) const;
    [[nodiscard]] QString schoolId() const { return m_school; }
    [[nodiscard]] QString userId() const { return m_user; }
    [[nodiscard]] QString schoolName() const;
    [[nodiscard]] bool impersonating() const;
    [[nodiscard]] QString timezone() const { return m_timezone; }
    [[nodiscard]] const std::optional<CreditBalance>& credits() const { return m_credits; }
    [[nodiscard]] bool hasCredits() const { return m_credits.has_value(); }
    [[nodiscard]] QString creditsText() const;
    [[nodiscard]] QString creditsTooltip() const;
    [[nodiscard]] const std::optional<SetupCounts>& setupCounts() const { return m_setup; }
    [[nodiscard]] int setupMissing() const;
    [[nodiscard]] QString pendingAskText() const { return m_pendingAsk ? m_pendingAsk->first : QString(); }
    [[nodiscard]] int pendingAskNonce() const { return m_askNonce; }
    [[nodiscard]] bool hasPendingAsk() const { return m_pendingAsk.has_value(); }
    [[nodiscard]] QString updateVersion() const { return m_updateVersion; }
    // The newer version is the system's software updates' to install (a package install).
    [[nodiscard]] bool updateBySystem() const { return m_updateBySystem; }
    // What the update notice says; empty while there is none.
    [[nodiscard]] QString updateNotice() const;
    [[nodiscard]] RunTracker& runs() { return m_runs; }
    [[nodiscard]] TeamListModel* teamList() const { return m_teamList; }
    // The open channel's conversation; a fresh one for every channel selected.
    [[nodiscard]] ConversationController* conversation() const { return m_conversation; }
    [[nodiscard]] FavouritesModel* favourites() const { return m_favourites; }
    [[nodiscard]] const QHash<QString, QList<Suggestion>>& suggestionsByRole() const { return m_suggestions; }
    [[nodiscard]] QList<Suggestion> suggestionsFor(const QString& channelKey) const;
    [[nodiscard]] QList<Mentionable> mentionables() const;
    [[nodiscard]] int dockBadge() const { return m_badge; }
    [[nodiscard]] bool windowActive() const { return m_windowActive; }
    // The backend left a request unanswered and has not answered one since; what is shown stays.
    [[nodiscard]] bool offline() const;

    // Asks for a dialog: the editor with the teammate's id, settings with its section ("general"
    // when none).
    Q_INVOKABLE void requestDialog(tolvin::WorkspaceController::Dialog dialog, const QString& argument = {});
    // The creator and the editor, while open; closing drops what they held.
    [[nodiscard]] AgentCreatorController* creator() const { return m_creator; }
    [[nodiscard]] AgentEditorController* editor() const { return m_editor; }
    Q_INVOKABLE void closeCreator();
    Q_INVOKABLE void closeEditor();
    // The routines panel of the selected agent, while open.
    [[nodiscard]] RoutinesPanelController* routines() const { return m_routines; }
    Q_INVOKABLE void closeRoutines();
    // The settings dialog, while open.
    [[nodiscard]] SettingsController* settings() const { return m_settings; }
    Q_INVOKABLE void closeSettings();
    // The search palette, while open; it opens empty every time.
    [[nodiscard]] SearchPaletteModel* search() const { return m_search; }
    Q_INVOKABLE void closeSearch();
    // The set-up checklist, while open; it reads the school's counts each time it opens.
    [[nodiscard]] SetupChecklist* setup() const { return m_setupPanel; }
    Q_INVOKABLE void closeSetup();
    // The student import, while open; it opens without a file.
    [[nodiscard]] StudentImport* importer() const { return m_importer; }
    Q_INVOKABLE void closeImport();

    // Channels and conversations.
    Q_INVOKABLE void selectChannel(const QString& key);
    Q_INVOKABLE void newConversation(const QString& channelKey);
    Q_INVOKABLE void navigate(const QString& kind, const QString& value = {});
    Q_INVOKABLE void ask(const QString& text);
    // The conversation on screen took the pending ask; it is no longer pending.
    Q_INVOKABLE void consumePendingAsk();
    Q_INVOKABLE void turnSettled();
    // The creator made a teammate: select it after the reload, greeting it unless it came from a
    // template.
    void teammateCreated(const Teammate& teammate);

    // Sidebar operations.
    Q_INVOKABLE void togglePin(const QString& teammateId);
    Q_INVOKABLE void dropPin(const QString& teammateId, int position);
    Q_INVOKABLE void reorderPin(const QString& teammateId, int position);
    Q_INVOKABLE void unpin(const QString& teammateId);
    Q_INVOKABLE void duplicate(const QString& teammateId);
    Q_INVOKABLE void deactivate(const QString& teammateId);

    // A drag value ("list:" or "strip:" + id) dropped on a strip target at `position` (-1: not a
    // target), or on the team list.
    Q_INVOKABLE void dropOnStrip(const QString& dragValue, int position);
    Q_INVOKABLE void dropOnList(const QString& dragValue);

    // The session.
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void stopImpersonating();

    // The window gained or lost focus; gaining it reloads.
    void setWindowActive(bool active);
    // A native menu item.
    Q_INVOKABLE void menu(const QString& id);
    Q_INVOKABLE void relaunch();
    // The notice of a version the system installs has been read.
    Q_INVOKABLE void dismissUpdate();

    // Done when nothing started here is still running.
    [[nodiscard]] bool idle() const;
    // Quicker timers for tests.
    // When the self-update check first runs and how often after; a negative first delay: never.
    void setUpdateSchedule(int firstMs, int everyMs)
    {
        m_firstUpdateMs = firstMs;
        m_updateEveryMs = everyMs;
    }
    void setProbeInterval(int ms) { m_probe.setInterval(ms); }

Q_SIGNALS:
    void windowActiveChanged();
    void activeKeyChanged();
    void rosterChanged();
    void sessionChanged();
    void creditsChanged();
    void setupChanged();
    void pendingAskChanged();
    void updateChanged();
    void offlineChanged();
    void dialogRequested(tolvin::WorkspaceController::Dialog dialog, const QString& argument);
    void teamEditorChanged();
    void routinesChanged();
    void settingsChanged();
    void searchChanged();
    void setupPanelChanged();
    void importerChanged();
    void suggestionsChanged();
    void conversationChanged();
    // For tests: a teammate re-read went out, and a roster load ended (applied or not).
    void rereadSent();
    void rosterLoaded(bool applied);
    void noticeSent(const QString& title, bool ok);

private:
    QCoro::Task<> loadRoster(std::function<void()> then = {});
    QCoro::Task<> rereadTeammates();
    QCoro::Task<> loadCredits();
    QCoro::Task<> loadTimezone();
    QCoro::Task<> loadTemplates();
    QCoro::Task<> loadSetup();
    struct PinChange {
        int pending = 0;
        bool failed = false;
    };
    void writePins(const QList<Teammate>& wanted);
    QCoro::Task<> writePin(std::shared_ptr<PinChange> change, QString teammateId, int position);
    QCoro::Task<> unpinTask(QString teammateId);
    QCoro::Task<> duplicateTask(QString teammateId);
    void openCreator();
    void openEditor(const QString& teammateId);
    void openRoutines();
    void openSettings(const QString& section);
    void openSearch();
    void openSetup();
    void openImport();
    [[nodiscard]] RoutinesPanelController::Agent routinesAgent() const;
    QCoro::Task<> deactivateTask(QString teammateId);
    QCoro::Task<> archiveTask(QString conversationId);
    QCoro::Task<> markSeen(QStringList ids);
    QCoro::Task<> checkForUpdate();
    void onTeammateChange(const TeammateChange& change);
    void openConversation();
    void deliverPendingAsk();
    void onRunUpdated(const AgentRun& run);
    void applyMarkSeen();
    void updateBadge();
    void focusReloads();
    void takeFirstAsk();
    void setActiveKey(const QString& key);
    [[nodiscard]] bool setupApplies() const;
    [[nodiscard]] bool hasTeammate(const QString& id) const;

    Parts m_parts;
    QString m_school;
    QString m_user;
    bool m_started = false;
    // Every read of the teammates or the threads is numbered as it starts; what it read is shown
    // only if no later read's is, whatever order the answers come in.
    quint64 m_readSequence = 0;
    quint64 m_teammatesShown = 0;
    quint64 m_threadsShown = 0;
    // What roster loads were asked to do once loaded, by the load's number: the load, or a later
    // one that supersedes it, does it once its roster is shown.
    std::vector<std::pair<quint64, std::function<void()>>> m_afterRoster;
    QString m_activeKey = kGeneral;
    QList<Teammate> m_teammates;
    QList<ThreadSummary> m_threads;
    QHash<QString, QList<Suggestion>> m_suggestions;
    std::optional<CreditBalance> m_credits;
    QString m_timezone = QStringLiteral("Europe/Madrid");
    std::optional<SetupCounts> m_setup;
    std::optional<std::pair<QString, int>> m_pendingAsk;
    int m_askNonce = 0;
    bool m_windowActive = false;
    int m_badge = -1;
    QString m_updateVersion;
    bool m_updateBySystem = false;
    QString m_dismissedUpdate;

    RunTracker m_runs;
    TeamListModel* m_teamList = nullptr;
    ConversationController* m_conversation = nullptr;
    FavouritesModel* m_favourites = nullptr;
    AgentCreatorController* m_creator = nullptr;
    AgentEditorController* m_editor = nullptr;
    RoutinesPanelController* m_routines = nullptr;
    SettingsController* m_settings = nullptr;
    SearchPaletteModel* m_search = nullptr;
    SetupChecklist* m_setupPanel = nullptr;
    StudentImport* m_importer = nullptr;
    RealtimeSubscriptions::Subscription m_teammateFeed;
    std::function<void()> m_menuListener;
    QTimer m_reread;
    QSet<QString> m_markingSeen;
    QTimer m_updateTimer;
    QTimer m_probe;
    int m_firstUpdateMs = kFirstUpdateCheckMs;
    int m_updateEveryMs = kUpdateCheckEveryMs;
    RunningTasks m_tasks;
};

} // namespace tolvin
