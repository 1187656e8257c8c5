/*
 * Builds the interface's long-lived objects in one pass, each from those made before it, and keeps
 * them in a single Services struct. The constructor first settles the appearance and paints it
 * onto the QML theme, then goes from the backend client through the session to the root
 * controller. The objects point to each other without owning, so their lifetimes rest on the order
 * of the struct's members. Workspaces and sign-ups are not made here: the root controller gets
 * functions that make them on demand. The root controller is handed to QML last, so the entry must
 * exist before the root view is loaded.
 */
#include "interfaceentry.h"

#include "appearancecontroller.h"
#include "backendclient.h"
#include "codesignin.h"
#include "desktopbridge.h"
#include "impersonationpicker.h"
#include "impersonationstore.h"
#include "landingcontroller.h"
#include "passwordsignin.h"
#include "realtimeclient.h"
#include "realtimesubscriptions.h"
#include "rootcontroller.h"
#include "sessionstore.h"
#include "systemappearance.h"
#include "tablesclient.h"
#include "webapiclient.h"
#include "webapioperations.h"

#include <QFont>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>

namespace tolvin {

namespace {

// The Theme singleton of the QML kit, as the engine holds it.
QObject* themeOf(QQmlEngine& engine)
{
    // A C++ caller has no direct handle on a QML singleton, so a tiny inline object exposes it as
    // a property. That object dies on return while the singleton stays with the engine. If the
    // snippet can't be created, for example because the module isn't found, the result is null.
    QQmlComponent lookup(&engine);
    lookup.setData("import QtQml\nimport Tolvin.Ui\nQtObject { readonly property QtObject theme: Theme }",
                   QUrl(QStringLiteral("qrc:/tolvin/theme-lookup.qml")));
    std::unique_ptr<QObject> holder(lookup.create());
    return holder ? holder->property("theme").value<QObject*>() : nullptr;
}

} // namespace

// Declared in the order they depend on each other, so they are destroyed the other way round.
struct InterfaceEntry::Services {
    QNetworkAccessManager network;
    // Exists even when the host brings its own appearance, and is then unused.
    SystemAppearance fallbackAppearance;
    std::unique_ptr<AppearanceController> appearance;
    std::unique_ptr<ImpersonationStore> impersonation;
    std::unique_ptr<BackendClient> backend;
    std::unique_ptr<TablesClient> tables;
    std::unique_ptr<WebApiClient> webApiClient;
    std::unique_ptr<WebApiOperations> webApi;
    std::unique_ptr<RealtimeClient> realtime;
    std::unique_ptr<RealtimeSubscriptions> subscriptions;
    std::unique_ptr<SessionStore> session;
    std::unique_ptr<PasswordSignIn> passwordSignIn;
    std::unique_ptr<CodeSignIn> codeSignIn;
    std::unique_ptr<ImpersonationPicker> picker;
    std::unique_ptr<LandingController> landing;
    // Last, so it is destroyed first, while everything it points to is still alive.
    std::unique_ptr<RootController> root;
};

// The bridge and the storage are dereferenced without a check, so the host must pass both; only
// the appearance and the marker path may be left out.
InterfaceEntry::InterfaceEntry(QQmlEngine& engine, const AppSettings& settings, Parts parts)
    : m_services(std::make_unique<Services>())
{
    Services& s = *m_services;
    // Comes before the theme lookup, whose snippet imports Tolvin.Ui.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    DesktopBridge::provide(parts.bridge);
    // Inter has no emoji: marks in answers and file chips come from the colour emoji font.
    QFont::insertSubstitution(QStringLiteral("Inter"), QStringLiteral("Noto Color Emoji"));

    SystemAppearance& system = parts.appearance ? *parts.appearance : s.fallbackAppearance;
    s.appearance = std::make_unique<AppearanceController>(*parts.storage, system);
    s.appearance->applyTheme();
    // The engine owns the theme and may go before the controller, hence the guarded pointer. When
    // the lookup found nothing, this step is skipped and the rest is built as usual.
    if (QPointer<QObject> theme = themeOf(engine)) {
        const auto paint = [theme, appearance = s.appearance.get()] {
            if (!theme)
                return;
            // Properties are set by name, so renaming one in the QML Theme breaks this without a
            // compile error: setProperty would just add a dynamic property that no binding reads.
            theme->setProperty("dark", appearance->dark());
            theme->setProperty("reducedMotion", appearance->reducedMotion());
        };
        // Painted once by hand, since the signal only reports later changes. The theme is the
        // connection's context, so the connection ends with it.
        paint();
        QObject::connect(s.appearance.get(), &AppearanceController::changed, theme, paint);
    }

    s.impersonation = std::make_unique<ImpersonationStore>(*parts.bridge);
    const QString marker =
        parts.sessionMarkerPath.isEmpty() ? BackendClient::defaultSessionMarkerPath() : parts.sessionMarkerPath;
    // From here on each line dereferences pointers filled above it. Moving one up, say the
    // operations before the web API client they take, would dereference an empty pointer.
    s.backend = std::make_unique<BackendClient>(settings, s.network, *parts.bridge, *s.impersonation,
                                                BackendClient::Options{marker, 30000});
    s.tables = std::make_unique<TablesClient>(*s.backend);
    s.webApiClient = std::make_unique<WebApiClient>(*s.backend);
    s.webApi = std::make_unique<WebApiOperations>(*s.backend, *s.webApiClient);
    s.realtime = std::make_unique<RealtimeClient>(*s.backend);
    s.subscriptions = std::make_unique<RealtimeSubscriptions>(*s.realtime);
    // These are plain pointers: Services keeps ownership of its own objects, and the bridge and
    // the storage remain the host's.
    s.session = std::make_unique<SessionStore>(SessionStore::Parts{.backend = s.backend.get(),
                                                                   .tables = s.tables.get(),
                                                                   .webApi = s.webApi.get(),
                                                                   .impersonation = s.impersonation.get(),
                                                                   .bridge = parts.bridge,
                                                                   .storage = parts.storage});
    s.passwordSignIn = std::make_unique<PasswordSignIn>(PasswordSignIn::Parts{
        .session = s.session.get(), .backend = s.backend.get(), .bridge = parts.bridge, .storage = parts.storage});
    s.codeSignIn = std::make_unique<CodeSignIn>(*s.webApi, *s.session, CodeSignIn::deviceLabelFor(settings.platform));
    s.picker = std::make_unique<ImpersonationPicker>(*s.backend, *s.webApi, *s.session);
    s.landing = std::make_unique<LandingController>(settings.imageCdnUrl);
    // The names differ from those of the session and sign-up parts: here webApi is the client and
    // the operations have their own field, while there webApi means the operations. Likewise
    // realtime is the subscriptions object, not the client beneath it.
    const WorkspaceController::Parts workspaceParts{.session = s.session.get(),
                                                    .tables = s.tables.get(),
                                                    .webApi = s.webApiClient.get(),
                                                    .realtime = s.subscriptions.get(),
                                                    .bridge = parts.bridge,
                                                    .backend = s.backend.get(),
                                                    .network = &s.network,
                                                    .webApiUrl = settings.webApiUrl,
                                                    .webSiteUrl = settings.webSiteUrl,
                                                    .imageCdnUrl = settings.imageCdnUrl,
                                                    .operations = s.webApi.get(),
                                                    .appearance = s.appearance.get()};
    // Both functions hold copies of their parts and make a new object on each call, so when the
    // school or the acting user changes, a second workspace is built over the same services. The
    // sign-up function is told whether the user is signed in: true from the view of an account
    // without a school, false from the signed-out views.
    s.root = std::make_unique<RootController>(RootController::Parts{
        .session = s.session.get(),
        .passwordSignIn = s.passwordSignIn.get(),
        .codeSignIn = s.codeSignIn.get(),
        .picker = s.picker.get(),
        .landing = s.landing.get(),
        .impersonation = s.impersonation.get(),
        .bridge = parts.bridge,
        .storage = parts.storage,
        .makeWorkspace = [workspaceParts] { return std::make_unique<WorkspaceController>(workspaceParts); },
        .makeSignup = [signupParts = SignupFlow::Parts{.session = s.session.get(),
                                                       .backend = s.backend.get(),
                                                       .tables = s.tables.get(),
                                                       .webApi = s.webApi.get(),
                                                       .bridge = parts.bridge,
                                                       .storage = parts.storage,
                                                       .webSiteUrl = settings.webSiteUrl}](
                          bool signedIn) { return std::make_unique<SignupFlow>(signupParts, signedIn); }});
    SessionStore::provide(s.session.get());
    // RootController::create returns whatever was provided last, or null before that, so QML must
    // not ask for the singleton earlier.
    RootController::provide(s.root.get());
}

// Defined here because the header only declares Services, and unique_ptr needs the complete type
// to delete it.
InterfaceEntry::~InterfaceEntry() = default;

QUrl InterfaceEntry::rootViewUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tolvin/App/RootView.qml"));
}

// The constructor fills this pointer and nothing resets it, so the reference holds for as long as
// the entry does. The same goes for the two getters below.
SessionStore& InterfaceEntry::session() const
{
    return *m_services->session;
}

RootController& InterfaceEntry::root() const
{
    return *m_services->root;
}

AppearanceController& InterfaceEntry::appearance() const
{
    return *m_services->appearance;
}

} // namespace tolvin
