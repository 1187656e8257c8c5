/*
 * Drives a sign-up from its first question to the entry into the new school. An answer goes
 * through answered(), which notes the step, merges the value and, once no step is left, starts
 * design(). From there the phase runs through designing, reveal, creating, goal and finishing,
 * with a failed creation going back to reveal. The coroutines here hold a QPointer to the flow and
 * check it after a wait before they touch members again.
 */
#include "signupflow.h"

#include "backendclient.h"
#include "backenderror.h"
#include "desktopbridge.h"
#include "sessionstore.h"
#include "tablesclient.h"
#include "webapioperations.h"
#include "welcomeflag.h"

#include <QJsonArray>
#include <QPointer>

#include <exception>

namespace tolvin {

namespace {

const QString kWeakText = QStringLiteral("Esa contraseña es demasiado común. Elige otra.");
const QString kFailedText = QStringLiteral("No hemos podido crear la cuenta. Revisa el email e inténtalo otra vez.");
const QString kConfirmText =
    QStringLiteral("Cuenta creada. Confirma el enlace que te hemos enviado por email y vuelve a entrar.");
const QString kExistsText =
    QStringLiteral("Ya hay una cuenta con ese email. Entra con tu contraseña desde la pantalla de inicio.");

QList<signup::Choice> sizeChoices()
{
    QList<signup::Choice> choices;
    for (const signup::StudentSize& size : signup::studentSizes())
        choices.append({size.value, size.label, {}});
    return choices;
}

} // namespace

SignupFlow::SignupFlow(Parts parts, bool signedIn, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_startedSignedIn(signedIn)
    , m_hasAccount(signedIn)
    , m_sizes(new ChoiceModel(this))
    , m_sportChoices(new ChoiceModel(this))
    , m_goals(new ChoiceModel(this))
    , m_sources(new ChoiceModel(this))
    , m_badges(new BadgeModel(this))
{
    m_sizes->setChoices(sizeChoices());
    m_goals->setChoices(signup::goals());
    m_sources->setChoices(signup::dataSources());
    refreshSports();
}

// Empty has two meanings: the phase is no longer the questions, or no question is left. Code that
// needs the second must check the phase as well.
QString SignupFlow::step() const
{
    return m_phase == QLatin1String("questions") ? signup::currentStep(m_answers, m_hasAccount) : QString();
}

int SignupFlow::stepPosition() const
{
    const QString current = step();
    return current.isEmpty() ? totalSteps() : int(signup::kSteps.indexOf(current));
}

void SignupFlow::setPhase(const QString& phase)
{
    m_phase = phase;
    Q_EMIT changed();
}

void SignupFlow::answered(const std::function<void(signup::SignupAnswers&)>& merge)
{
    // Noted before merge runs: step() is worked out from the answers, so afterwards it could name
    // the next question and back() would forget the wrong one.
    m_history.append(step());
    m_error.clear();
    merge(m_answers);
    Q_EMIT changed();
    designWhenReady();
}

void SignupFlow::designWhenReady()
{
    // The phase is checked because step() is also empty outside the questions. The flag is not
    // reset, so a flow designs one collection at most.
    if (m_phase != QLatin1String("questions") || !step().isEmpty() || m_designStarted)
        return;
    m_designStarted = true;
    m_running.add(design());
}

QCoro::Task<> SignupFlow::design()
{
    const QPointer<SignupFlow> self(this);
    setPhase(QStringLiteral("designing"));
    // Failures come back as none: the school is then created without a collection.
    const std::optional<QJsonObject> collection =
        co_await m_parts.webApi->fetchSignupCollection(m_answers.name, m_answers.sports, m_answers.numStudents);
    if (!self)
        co_return;
    m_collection = collection;
    // Without a collection the model is emptied and the reveal follows all the same.
    m_badges->setBadges(collection ? collection->value(QStringLiteral("badges")).toArray() : QJsonArray());
    setPhase(QStringLiteral("reveal"));
}

QString SignupFlow::collectionName() const
{
    return m_collection ? m_collection->value(QStringLiteral("collectionName")).toString() : QString();
}

// Stores the size together with its estimate, the number later sent to design the collection and
// to create the school. An unknown size changes nothing, not even the history.
void SignupFlow::answerStudents(const QString& size)
{
    // A second click that comes after the step has moved on is dropped, so it cannot enter the
    // history twice.
    if (step() != QLatin1String("students"))
        return;
    for (const signup::StudentSize& known : signup::studentSizes()) {
        if (known.value == size) {
            answered([&](signup::SignupAnswers& answers) {
                answers.students = known.value;
                answers.numStudents = known.estimate;
            });
            return;
        }
    }
}

// Shows the popular sports until the full list is opened, then those that match the filter. The
// marks come from m_chosenSports, so a chosen sport hidden by the filter stays chosen.
void SignupFlow::refreshSports()
{
    if (m_otherSports) {
        m_sportChoices->setChoices(signup::sportsMatching(m_sportFilter));
    } else {
        QList<signup::Choice> popular;
        for (const QString& sport : signup::popularSports())
            popular.append({sport, signup::sportLabel(sport), {}});
        m_sportChoices->setChoices(popular);
    }
    m_sportChoices->setChosen({m_chosenSports.cbegin(), m_chosenSports.cend()});
}

void SignupFlow::toggleSport(const QString& sport)
{
    // removeOne says whether it found the sport, so one call serves both ways: toggling a, b and
    // then a again leaves only b.
    if (!m_chosenSports.removeOne(sport))
        m_chosenSports.append(sport);
    m_sportChoices->setChosen({m_chosenSports.cbegin(), m_chosenSports.cend()});
    Q_EMIT changed();
}

void SignupFlow::showOtherSports()
{
    if (m_otherSports)
        return;
    m_otherSports = true;
    refreshSports();
    Q_EMIT changed();
}

void SignupFlow::setSportFilter(const QString& text)
{
    if (text == m_sportFilter)
        return;
    m_sportFilter = text;
    // Text set before the full list is open is only kept; showOtherSports applies it later.
    if (m_otherSports)
        refreshSports();
    Q_EMIT changed();
}

void SignupFlow::answerSports()
{
    if (step() != QLatin1String("sport") || m_chosenSports.isEmpty())
        return;
    answered([&](signup::SignupAnswers& answers) { answers.sports = m_chosenSports; });
}

void SignupFlow::answerCity(const QString& town)
{
    if (step() != QLatin1String("city") || !signup::townReady(town))
        return;
    answered([&](signup::SignupAnswers& answers) { answers.town = town.trimmed(); });
}

void SignupFlow::answerClub(const QString& name, const QString& telephone)
{
    if (step() != QLatin1String("club") || !signup::clubReady(name, telephone))
        return;
    answered([&](signup::SignupAnswers& answers) {
        answers.name = name.trimmed();
        answers.telephone = telephone.trimmed();
    });
}

// Takes the last step off the history and has its answer forgotten, which makes it current again
// because step() follows from the answers. With students and sport in the history, the first call
// returns to sport and the second to students; a third finds it empty and leaves the flow.
void SignupFlow::back()
{
    if (m_phase != QLatin1String("questions") || m_busy)
        return;
    if (m_history.isEmpty()) {
        Q_EMIT cancelled();
        return;
    }
    const QString last = m_history.takeLast();
    signup::forget(m_answers, last);
    // This step also keeps working state outside m_answers, which forget cannot reach; without
    // clearing it the old choices and filter would reappear.
    if (last == QLatin1String("sport")) {
        m_chosenSports.clear();
        m_otherSports = false;
        m_sportFilter.clear();
        refreshSports();
    }
    m_error.clear();
    Q_EMIT changed();
}

void SignupFlow::haveAccount()
{
    // Asks how the flow began, not m_hasAccount, which also turns true when an account is made on
    // the way.
    if (m_startedSignedIn)
        Q_EMIT cancelled();
    else
        Q_EMIT signInRequested();
}

void SignupFlow::setEmail(const QString& email)
{
    // An unchanged value sends no signal, so a two-way binding in QML settles instead of calling
    // back here.
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT changed();
}

void SignupFlow::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void SignupFlow::setTermsAccepted(bool accepted)
{
    if (accepted == m_termsAccepted)
        return;
    m_termsAccepted = accepted;
    Q_EMIT changed();
}

// The busy flag is part of the condition, so a second sign-up cannot start while one is out.
// createAccount checks it again and does not rely on the button being disabled.
bool SignupFlow::canCreateAccount() const
{
    return m_termsAccepted && m_email.contains(QLatin1Char('@')) && !signup::isWeakPassword(m_password) && !m_busy;
}

void SignupFlow::createAccount()
{
    if (step() != QLatin1String("access") || !canCreateAccount())
        return;
    m_running.add(signUp(m_email.trimmed().toLower(), m_password));
}

// Takes both strings by value because they are used again after the first wait, when the fields
// may hold something else. The reply is first reduced to one of four outcomes and acted on below
// the try block, since C++ does not allow co_await inside a catch handler.
QCoro::Task<> SignupFlow::signUp(QString email, QString password)
{
    const QPointer<SignupFlow> self(this);
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();

    enum class Next { Continue, Existing, ConfirmFirst, Fail };
    // Starting from Fail means that an exception of another kind ends with the general failure
    // text.
    Next next = Next::Fail;
    QString failure = kFailedText;
    try {
        const SignUpResult result = co_await m_parts.backend->signUp(email, password, QJsonObject());
        const QJsonValue identities = result.user.value(QStringLiteral("identities"));
        // The service's answer for an address it already knows: a user without identities.
        if (identities.isArray() && identities.toArray().isEmpty())
            next = Next::Existing;
        else if (!result.session)
            next = Next::ConfirmFirst;
        else
            next = Next::Continue;
    } catch (const BackendError& error) {
        switch (signup::classifySignUpError(error.code(), error.message(), error.body())) {
        case signup::SignUpFailure::WeakPassword:
            failure = kWeakText;
            break;
        case signup::SignUpFailure::AlreadyRegistered:
            next = Next::Existing;
            break;
        case signup::SignUpFailure::Other:
            break;
        }
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;

    // The account came without a session, so a password sign-in is tried at once. The confirmation
    // text is set either way but read only when that sign-in fails.
    if (next == Next::ConfirmFirst) {
        const std::optional<Session> session = co_await m_parts.backend->trySignInWithPassword(email, password);
        if (!self)
            co_return;
        next = session ? Next::Continue : Next::Fail;
        failure = kConfirmText;
    } else if (next == Next::Existing) {
        // A known address is no dead end: if the typed password opens the account, the flow can go
        // on with it.
        const std::optional<Session> session = co_await m_parts.backend->trySignInWithPassword(email, password);
        if (!self)
            co_return;
        if (!session) {
            next = Next::Fail;
            failure = kExistsText;
        } else {
            std::optional<QString> school;
            try {
                school = co_await m_parts.tables->resolveSchoolId(session->userId());
            } catch (const std::exception&) {
                school.reset();
            }
            if (!self)
                co_return;
            if (school) {
                // The account already owns a school: the user lands in it, and this flow ends.
                co_await m_parts.session->enterCurrentSession();
                if (self) {
                    m_busy = false;
                    Q_EMIT changed();
                }
                co_return;
            }
            next = Next::Continue;
        }
    }

    m_busy = false;
    if (next != Next::Continue) {
        m_error = failure;
        Q_EMIT changed();
        co_return;
    }
    m_password.clear();
    // Must come before answered(): step() depends on it, and the design starts only when no step
    // is left. The merge is empty because the account adds nothing to the answers.
    m_hasAccount = true;
    answered([](signup::SignupAnswers&) {});
}

// A QCoro task runs at once up to its first wait, so the phase is already creating when this
// returns and a second call is turned away.
void SignupFlow::createSchool()
{
    if (m_phase != QLatin1String("reveal"))
        return;
    m_running.add(create());
}

QCoro::Task<> SignupFlow::create()
{
    const QPointer<SignupFlow> self(this);
    m_error.clear();
    setPhase(QStringLiteral("creating"));
    // The answers and the collection are copied, so moving the request away leaves them whole for
    // another try after a failure.
    SchoolSignup signup{m_answers.name, m_answers.telephone,   m_answers.sports,
                        m_answers.town, m_answers.numStudents, m_collection};
    const std::optional<QString> failure = co_await m_parts.webApi->createSchoolAccount(std::move(signup));
    if (!self)
        co_return;
    // A value here is the text of the failure; none means the school was created.
    if (failure) {
        m_error = *failure;
        setPhase(QStringLiteral("reveal"));
        co_return;
    }
    setPhase(QStringLiteral("goal"));
}

// The first goal stays and later calls are ignored. The phase does not change: the source question
// belongs to it too and opens once m_goal is filled.
void SignupFlow::chooseGoal(const QString& goal)
{
    if (m_phase != QLatin1String("goal") || !m_goal.isEmpty())
        return;
    m_goal = goal;
    Q_EMIT changed();
}

void SignupFlow::chooseSource(const QString& source)
{
    if (m_phase != QLatin1String("goal") || m_goal.isEmpty())
        return;
    m_running.add(finish(m_goal, source));
}

QCoro::Task<> SignupFlow::finish(QString goal, QString source)
{
    const QPointer<SignupFlow> self(this);
    setPhase(QStringLiteral("finishing"));
    const std::optional<QString> prompt = co_await m_parts.webApi->requestOnboardingPrompt(goal, source);
    if (!self)
        co_return;
    // A missing prompt, or one of spaces only, gives way to the fallback. This and the welcome
    // flag are set before the session is entered, because the flow may be gone afterwards.
    m_parts.session->setFirstAsk(prompt && !prompt->trimmed().isEmpty() ? *prompt : signup::kFallbackFirstAsk);
    // The school was made here: the welcome tour would only repeat what the user just did.
    WelcomeFlag::set(*m_parts.storage);
    co_await m_parts.session->enterCurrentSession();
}

// Joins the path to the site address without doubling the slash: a base path of "/app/" or "/app"
// with "/es/x" gives "/app/es/x". The given path must start with a slash.
void SignupFlow::open(const QString& path)
{
    QUrl address = m_parts.webSiteUrl;
    address.setPath(address.path().chopped(address.path().endsWith(QLatin1Char('/')) ? 1 : 0) + path);
    m_running.add(m_parts.bridge->openExternal(address));
}

void SignupFlow::openTerms()
{
    open(QStringLiteral("/es/terminos-y-condiciones"));
}

void SignupFlow::openPrivacy()
{
    open(QStringLiteral("/es/politica-privacidad"));
}

} // namespace tolvin
