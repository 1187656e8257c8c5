/*
 * Holds the state of one sign-up and shows it to QML as properties that share a single change
 * signal. The current step is not stored but worked out from the answers, the phase and whether
 * there is an account. QML calls the invokable methods, which hand longer work to private
 * coroutines kept in m_running.
 */
#pragma once

#include "badgemodel.h"
#include "choicemodel.h"
#include "runningtasks.h"
#include "signuprules.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tolvin {

// Declared only, since the header needs no more than pointers to them.
class BackendClient;
class DesktopBridge;
class LocalStorage;
class SessionStore;
class TablesClient;
class WebApiOperations;

// The school sign-up: the questionnaire with its history, the account step when the flow starts
// signed out, the first badge collection designed once the questions are answered, the school's
// creation, the two goal questions and the way into the new school. One flow per visit; it starts
// at the first question.
class SignupFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the root controller")
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(bool startedSignedIn READ startedSignedIn CONSTANT)
    Q_PROPERTY(QStringList progressSteps READ progressSteps CONSTANT)
    Q_PROPERTY(int totalSteps READ totalSteps CONSTANT)
    Q_PROPERTY(int stepPosition READ stepPosition NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(tolvin::ChoiceModel* sizes READ sizes CONSTANT)
    Q_PROPERTY(tolvin::ChoiceModel* sportChoices READ sportChoices CONSTANT)
    Q_PROPERTY(bool otherSports READ otherSports NOTIFY changed)
    Q_PROPERTY(QString sportFilter READ sportFilter WRITE setSportFilter NOTIFY changed)
    Q_PROPERTY(bool sportsChosen READ sportsChosen NOTIFY changed)
    Q_PROPERTY(QString town READ town NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString telephone READ telephone NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool passwordVisible MEMBER m_passwordVisible NOTIFY changed)
    Q_PROPERTY(bool termsAccepted READ termsAccepted WRITE setTermsAccepted NOTIFY changed)
    Q_PROPERTY(bool passwordWeak READ passwordWeak NOTIFY changed)
    Q_PROPERTY(bool canCreateAccount READ canCreateAccount NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasCollection READ hasCollection NOTIFY changed)
    Q_PROPERTY(QString collectionName READ collectionName NOTIFY changed)
    Q_PROPERTY(tolvin::BadgeModel* badges READ badges CONSTANT)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString goal READ goal NOTIFY changed)
    Q_PROPERTY(tolvin::ChoiceModel* goals READ goals CONSTANT)
    Q_PROPERTY(tolvin::ChoiceModel* sources READ sources CONSTANT)

public:
    // The services the flow borrows. It does not delete them and uses the pointers without a null
    // check, so they must be set and must stay valid as long as the flow and its tasks.
    struct Parts {
        SessionStore* session = nullptr;
        BackendClient* backend = nullptr;
        TablesClient* tables = nullptr;
        WebApiOperations* webApi = nullptr;
        DesktopBridge* bridge = nullptr;
        LocalStorage* storage = nullptr;
        // The base that open() extends; a slash at its end makes no difference.
        QUrl webSiteUrl;
    };

    // Signed in: the account step is left out.
    SignupFlow(Parts parts, bool signedIn, QObject* parent = nullptr);

    [[nodiscard]] const QString& phase() const { return m_phase; }
    [[nodiscard]] QString step() const;
    [[nodiscard]] bool startedSignedIn() const { return m_startedSignedIn; }
    // Built from how the flow began, so the list stays the same when an account is made midway, as
    // a CONSTANT property requires.
    [[nodiscard]] QStringList progressSteps() const { return signup::progressSteps(m_startedSignedIn); }
    [[nodiscard]] static int totalSteps() { return int(signup::kSteps.size()); }
    // Where the current step stands among all steps; past the last when none is left.
    [[nodiscard]] int stepPosition() const;
    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] ChoiceModel* sizes() const { return m_sizes; }
    [[nodiscard]] ChoiceModel* sportChoices() const { return m_sportChoices; }
    [[nodiscard]] bool otherSports() const { return m_otherSports; }
    [[nodiscard]] const QString& sportFilter() const { return m_sportFilter; }
    void setSportFilter(const QString& text);
    [[nodiscard]] bool sportsChosen() const { return !m_chosenSports.isEmpty(); }
    [[nodiscard]] const QString& town() const { return m_answers.town; }
    [[nodiscard]] const QString& name() const { return m_answers.name; }
    [[nodiscard]] const QString& telephone() const { return m_answers.telephone; }
    [[nodiscard]] const QString& email() const { return m_email; }
    void setEmail(const QString& email);
    [[nodiscard]] const QString& password() const { return m_password; }
    void setPassword(const QString& password);
    [[nodiscard]] bool termsAccepted() const { return m_termsAccepted; }
    void setTermsAccepted(bool accepted);
    // Something is typed and it is weak: the hint turns amber.
    [[nodiscard]] bool passwordWeak() const { return !m_password.isEmpty() && signup::isWeakPassword(m_password); }
    [[nodiscard]] bool canCreateAccount() const;
    [[nodiscard]] bool busy() const { return m_busy; }
    // False both before the design has ended and when it brought nothing; only the phase tells
    // these apart.
    [[nodiscard]] bool hasCollection() const { return m_collection.has_value(); }
    [[nodiscard]] QString collectionName() const;
    [[nodiscard]] BadgeModel* badges() const { return m_badges; }
    [[nodiscard]] QString summary() const { return signup::summary(m_answers); }
    [[nodiscard]] const QString& goal() const { return m_goal; }
    [[nodiscard]] ChoiceModel* goals() const { return m_goals; }
    [[nodiscard]] ChoiceModel* sources() const { return m_sources; }
    [[nodiscard]] const signup::SignupAnswers& answers() const { return m_answers; }
    // Done when everything started here has ended.
    [[nodiscard]] bool idle() const { return m_running.idle(); }

    // The answer methods act only while their own step is current. toggleSport and showOtherSports
    // just prepare the sport answer and do not check the step.
    Q_INVOKABLE void answerStudents(const QString& size);
    Q_INVOKABLE void toggleSport(const QString& sport);
    Q_INVOKABLE void showOtherSports();
    Q_INVOKABLE void answerSports();
    Q_INVOKABLE void answerCity(const QString& town);
    Q_INVOKABLE void answerClub(const QString& name, const QString& telephone);
    Q_INVOKABLE void createAccount();
    Q_INVOKABLE void back();
    Q_INVOKABLE void haveAccount();
    Q_INVOKABLE void createSchool();
    Q_INVOKABLE void chooseGoal(const QString& goal);
    Q_INVOKABLE void chooseSource(const QString& source);
    Q_INVOKABLE void openTerms();
    // Whether "Seguir" is on for what the fields hold now.
    Q_INVOKABLE static bool townReady(const QString& town) { return signup::townReady(town); }
    // The same rule answerClub applies, so the button and the call agree.
    Q_INVOKABLE static bool clubReady(const QString& name, const QString& telephone)
    {
        return signup::clubReady(name, telephone);
    }
    Q_INVOKABLE void openPrivacy();

Q_SIGNALS:
    // One signal for every property that can change: each emission makes QML read all its bindings
    // on this object again.
    void changed();
    // Back on the first question: the root view returns to where the user came from.
    void cancelled();
    // "Ya tengo cuenta".
    void signInRequested();

private:
    // Runs merge before it returns, which is why callers may capture their locals by reference.
    void answered(const std::function<void(signup::SignupAnswers&)>& merge);
    void designWhenReady();
    void refreshSports();
    void setPhase(const QString& phase);
    void open(const QString& path);
    // These four run at once up to their first wait and set the phase or the busy flag before it.
    // The methods that start them check that state, which keeps a task from being started twice.
    QCoro::Task<> design();
    QCoro::Task<> signUp(QString email, QString password);
    QCoro::Task<> create();
    QCoro::Task<> finish(QString goal, QString source);

    Parts m_parts;
    // Fixed for the life of the flow, whereas m_hasAccount starts equal to it and turns true once
    // the account step succeeds.
    bool m_startedSignedIn;
    bool m_hasAccount;
    // One of questions, designing, reveal, creating, goal or finishing. The methods compare these
    // strings exactly, so a new phase needs its checks there.
    QString m_phase = QStringLiteral("questions");
    signup::SignupAnswers m_answers;
    // Oldest first; back() takes from the end.
    QStringList m_history;
    // Empty when there is nothing to report. The next answer, a step back or a new try clears it.
    QString m_error;
    bool m_designStarted = false;
    // None until the design ends, and still none if it failed; it goes into the school's creation
    // either way.
    std::optional<QJsonObject> m_collection;
    // A list and not a set, to keep the order of choosing. It reaches m_answers only through
    // answerSports, so toggling alone does not count as an answer.
    QStringList m_chosenSports;
    bool m_otherSports = false;
    QString m_sportFilter;
    QString m_email;
    // Emptied when the account step leads on to the next one, and kept after a failure so the user
    // can correct it.
    QString m_password;
    // A MEMBER property without a setter: QML writes it directly and Qt emits changed when the
    // value differs.
    bool m_passwordVisible = false;
    bool m_termsAccepted = false;
    // True only while signUp is out; it blocks back() and another createAccount. The other long
    // calls are guarded by the phase.
    bool m_busy = false;
    // Empty until the goal question is answered, then fixed for the rest of the flow.
    QString m_goal;
    // The models are made once with the flow as parent, so Qt deletes them with it and the
    // CONSTANT pointers hold. Only their contents change.
    ChoiceModel* m_sizes;
    ChoiceModel* m_sportChoices;
    ChoiceModel* m_goals;
    ChoiceModel* m_sources;
    BadgeModel* m_badges;
    // Also holds the opening of web pages, so idle() stays false until those have ended too.
    RunningTasks m_running;
};

} // namespace tolvin
