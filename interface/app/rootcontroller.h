#pragma once

#include "codesignin.h"
#include "impersonationpicker.h"
#include "landingcontroller.h"
#include "passwordsignin.h"
#include "runningtasks.h"
#include "signupflow.h"
#include "workspacecontroller.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <utility>

class QQmlEngine;
class QJSEngine;

namespace tolvin {

class DesktopBridge;
class ImpersonationStore;
class LocalStorage;
class SessionStore;

// What the root view acts on besides the session itself: the states of the sign-in views and of the
// support picker, the welcome flag, and the session operations it starts. Lives on the GUI thread.
class RootController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tolvin::PasswordSignIn* passwordSignIn READ passwordSignIn CONSTANT)
    Q_PROPERTY(tolvin::CodeSignIn* codeSignIn READ codeSignIn CONSTANT)
    Q_PROPERTY(tolvin::ImpersonationPicker* picker READ picker CONSTANT)
    Q_PROPERTY(tolvin::LandingController* landing READ landing CONSTANT)
    Q_PROPERTY(bool welcomeSeen READ welcomeSeen NOTIFY welcomeSeenChanged)
    Q_PROPERTY(tolvin::RootController::View view READ view NOTIFY viewChanged)
    Q_PROPERTY(tolvin::WorkspaceController* workspace READ workspace NOTIFY workspaceChanged)
    Q_PROPERTY(tolvin::SignupFlow* signup READ signup NOTIFY signupChanged)

public:
    // The full-window views, by session status: the administrator's picker is Support.
    enum class View { Loading, Landing, Password, Code, Signup, Offline, Support, NoSchool, Welcome, Workspace };
    Q_ENUM(View)

    struct Parts {
        SessionStore* session = nullptr;
        PasswordSignIn* passwordSignIn = nullptr;
        CodeSignIn* codeSignIn = nullptr;
        ImpersonationPicker* picker = nullptr;
        LandingController* landing = nullptr;
        ImpersonationStore* impersonation = nullptr;
        DesktopBridge* bridge = nullptr;
        LocalStorage* storage = nullptr;
        // Makes the workspace of a ready school; none: the workspace is never made.
        std::function<std::unique_ptr<WorkspaceController>()> makeWorkspace;
        // Makes a school sign-up, signed in or not; none: the sign-up never opens.
        std::function<std::unique_ptr<SignupFlow>(bool signedIn)> makeSignup;
    };

    explicit RootController(Parts parts, QObject* parent = nullptr);
    ~RootController() override;

    static void provide(RootController* controller);
    static RootController* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] PasswordSignIn* passwordSignIn() const { return m_parts.passwordSignIn; }
    [[nodiscard]] CodeSignIn* codeSignIn() const { return m_parts.codeSignIn; }
    [[nodiscard]] ImpersonationPicker* picker() const { return m_parts.picker; }
    [[nodiscard]] LandingController* landing() const { return m_parts.landing; }
    // Once seen on this computer, for any account; finishing it here counts even if storing failed.
    [[nodiscard]] bool welcomeSeen() const;
    // The workspace while the view shows it, else none.
    [[nodiscard]] WorkspaceController* workspace() const { return m_workspace.get(); }
    // The school sign-up while the view shows it, else none.
    [[nodiscard]] SignupFlow* signup() const { return m_signup.get(); }

    // The full-window view for the session status.
    [[nodiscard]] View view() const;

    // The moves between the signed-out views, and into the school sign-up from them or from the
    // view of an account without a school.
    Q_INVOKABLE void showCodeSignIn();
    Q_INVOKABLE void showPasswordSignIn();
    Q_INVOKABLE void showLanding();
    Q_INVOKABLE void startSignup();

    // On the first showing and on "Reintentar".
    Q_INVOKABLE void bootstrap();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void stopImpersonating();
    Q_INVOKABLE void finishWelcome();
    Q_INVOKABLE void openExternal(const QString& address);

    // Done when every operation started here has ended.
    [[nodiscard]] bool idle() const { return m_running.idle(); }

Q_SIGNALS:
    void welcomeSeenChanged();
    void viewChanged();
    void workspaceChanged();
    void signupChanged();

private:
    QCoro::Task<> runBootstrap();
    void onSessionChanged();
    void followView();
    void makeWorkspace(const std::pair<QString, QString>& identity);
    void leaveSignup();
    void showSignedOut(View view);

    Parts m_parts;
    bool m_impersonationLoaded = false;
    bool m_welcomeFinished = false;
    // Which of the landing, the password and the code sign-in a signed-out user sees.
    View m_signedOutView = View::Landing;
    QString m_lastStatus;
    std::unique_ptr<SignupFlow> m_signup;
    std::unique_ptr<WorkspaceController> m_workspace;
    // The school and acting user the workspace was made for: it never outlives either.
    std::pair<QString, QString> m_workspaceFor;
    RunningTasks m_running;
};

} // namespace tolvin
