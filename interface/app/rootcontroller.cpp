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
    const QString& status = m_parts.session->status();
    // Each sign-out starts at the password view.
    if (status != QLatin1String("signed_out"))
        m_codeChosen = false;
    // The flag is consulted afresh each time the session becomes ready.
    Q_EMIT welcomeSeenChanged();
    Q_EMIT viewChanged();
}

RootController::View RootController::view() const
{
    const QString& status = m_parts.session->status();
    if (status == QLatin1String("signed_out"))
        return m_codeChosen ? View::Code : View::Password;
    if (status == QLatin1String("offline"))
        return View::Offline;
    if (status == QLatin1String("no_school"))
        return m_parts.session->isAdmin() ? View::Support : View::NoSchool;
    if (status == QLatin1String("ready"))
        return welcomeSeen() ? View::Workspace : View::Welcome;
    return View::Loading;
}

void RootController::showCodeSignIn()
{
    m_codeChosen = true;
    Q_EMIT viewChanged();
}

void RootController::showPasswordSignIn()
{
    m_codeChosen = false;
    Q_EMIT viewChanged();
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
