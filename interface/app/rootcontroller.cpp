#include "rootcontroller.h"

#include "desktopbridge.h"
#include "impersonationstore.h"
#include "sessionstore.h"
#include "welcomeflag.h"

#include <QJSEngine>
#include <QUrl>

namespace tolvin {

namespace {

QPointer<RootController>& providedController()
{
    static QPointer<RootController> controller;
    return controller;
}

} // namespace

RootController::RootController(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
{
    connect(m_parts.session, &SessionStore::changed, this, &RootController::onSessionChanged);
    connect(this, &RootController::viewChanged, this, &RootController::followView);
}

RootController::~RootController() = default;

void RootController::followView()
{
    if (!m_parts.makeWorkspace)
        return;
    const bool shown = view() == View::Workspace;
    const std::pair identity{m_parts.session->schoolId(), m_parts.session->actingUserId()};
    if (shown && m_workspace && identity != m_workspaceFor) {
        // Another school, or another user acting for it: nothing of the old one may stay on
        // screen or keep working, so the workspace is made anew.
        WorkspaceController* old = m_workspace.release();
        makeWorkspace(identity);
        old->deleteLater();
    } else if (shown && !m_workspace) {
        makeWorkspace(identity);
    } else if (!shown && m_workspace) {
        // Made when shown and gone when the school is no longer ready: every subscription,
        // listener and timer it started ends with it. The view that shows it goes first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_workspace || view() == View::Workspace)
                    return;
                WorkspaceController* old = m_workspace.release();
                Q_EMIT workspaceChanged();
                old->deleteLater();
            },
            Qt::QueuedConnection);
    }
}

void RootController::makeWorkspace(const std::pair<QString, QString>& identity)
{
    m_workspace = m_parts.makeWorkspace();
    m_workspaceFor = identity;
    Q_EMIT workspaceChanged();
    m_workspace->start();
}

void RootController::onSessionChanged()
{
    const QString status = m_parts.session->status();
    if (status != m_lastStatus) {
        // Each sign-out starts at the landing, or at the password view for a remembered address.
        if (status == QLatin1String("signed_out"))
            m_signedOutView =
                m_parts.storage->value(SessionStore::kLastEmailKey).isEmpty() ? View::Landing : View::Password;
        // A sign-up belongs to the state it started in: landing in a school, or leaving it, ends it.
        m_lastStatus = status;
        if (m_signup)
            leaveSignup();
    }
    // The flag is consulted afresh each time the session becomes ready.
    Q_EMIT welcomeSeenChanged();
    Q_EMIT viewChanged();
}

RootController::View RootController::view() const
{
    const QString& status = m_parts.session->status();
    if (status == QLatin1String("signed_out"))
        return m_signup ? View::Signup : m_signedOutView;
    if (status == QLatin1String("offline"))
        return View::Offline;
    if (status == QLatin1String("no_school")) {
        if (m_parts.session->isAdmin())
            return View::Support;
        return m_signup ? View::Signup : View::NoSchool;
    }
    if (status == QLatin1String("ready"))
        return welcomeSeen() ? View::Workspace : View::Welcome;
    return View::Loading;
}

void RootController::showSignedOut(View view)
{
    m_signedOutView = view;
    if (m_signup)
        leaveSignup();
    else
        Q_EMIT viewChanged();
}

void RootController::showCodeSignIn()
{
    showSignedOut(View::Code);
}

void RootController::showPasswordSignIn()
{
    showSignedOut(View::Password);
}

void RootController::showLanding()
{
    showSignedOut(View::Landing);
}

void RootController::startSignup()
{
    const QString& status = m_parts.session->status();
    const bool signedIn = status == QLatin1String("no_school");
    if (m_signup || !m_parts.makeSignup || (!signedIn && status != QLatin1String("signed_out")))
        return;
    m_signup = m_parts.makeSignup(signedIn);
    // Back on the first question returns to the view the user came from, which is still set.
    connect(m_signup.get(), &SignupFlow::cancelled, this, &RootController::leaveSignup);
    connect(m_signup.get(), &SignupFlow::signInRequested, this, &RootController::showPasswordSignIn);
    Q_EMIT signupChanged();
    Q_EMIT viewChanged();
}

void RootController::leaveSignup()
{
    if (!m_signup)
        return;
    // The view that shows the flow goes first; the flow itself once that view is gone.
    SignupFlow* old = m_signup.release();
    old->disconnect(this);
    Q_EMIT viewChanged();
    QMetaObject::invokeMethod(
        this,
        [this, old] {
            Q_EMIT signupChanged();
            old->deleteLater();
        },
        Qt::QueuedConnection);
}

void RootController::provide(RootController* controller)
{
    providedController() = controller;
}

RootController* RootController::create(QQmlEngine*, QJSEngine*)
{
    RootController* controller = providedController();
    if (controller)
        QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

bool RootController::welcomeSeen() const
{
    return m_welcomeFinished || WelcomeFlag::isSet(*m_parts.storage);
}

void RootController::bootstrap()
{
    m_running.add(runBootstrap());
}

QCoro::Task<> RootController::runBootstrap()
{
    QPointer self(this);
    if (!m_impersonationLoaded) {
        m_impersonationLoaded = true;
        co_await m_parts.impersonation->load();
        if (!self)
            co_return;
    }
    co_await m_parts.session->bootstrap();
}

void RootController::signOut()
{
    m_running.add(m_parts.session->signOut());
}

void RootController::stopImpersonating()
{
    m_parts.session->stopImpersonating();
}

void RootController::finishWelcome()
{
    WelcomeFlag::set(*m_parts.storage);
    m_welcomeFinished = true;
    Q_EMIT welcomeSeenChanged();
    Q_EMIT viewChanged();
}

void RootController::openExternal(const QString& address)
{
    m_running.add(m_parts.bridge->openExternal(QUrl(address)));
}

} // namespace tolvin
