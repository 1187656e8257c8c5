/*
 * Runs the program from start to exit. The free run() reads the launch token, builds the
 * QApplication, fills a Context and gives it to a Shell that lives until the event loop ends. The
 * Shell takes its service steps in order, one of which decides whether this process is the running
 * instance, then builds the bridge, the window with its interface, the menus and the shortcut.
 * Later stages use pointers set by earlier ones, so order matters on the way up and, in the
 * destructor, on the way down.
 */
#include "shellapp.h"

#include "appidentity.h"
#include "appsettings.h"
#include "bridgeerror.h"
#include "desktopservices.h"
#include "globalhotkey.h"
#include "interfaceentry.h"
#include "localstorage.h"
#include "mainwindow.h"
#include "nativecommands.h"
#include "nativedesktopbridge.h"
#include "placement.h"
#include "rendererchoice.h"
#include "shellmenus.h"
#include "singleinstance.h"
#include "systemappearance.h"
#include "terminationsignals.h"
#include "windowactivation.h"
#include "windowstate.h"

#include <QApplication>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QQmlEngine>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace tolvin::shell {

namespace {

// Start-up failures end the process with one line on standard error.
int fail(const QString& what, const QString& error)
{
    QTextStream(stderr) << "[startup] " << what << ": " << error << Qt::endl;
    return 1;
}

// What the Shell needs from outside, gathered by run() and moved in. windowConfig keeps its
// defaults there; its label is the key under which the window state is saved and loaded.
struct Context {
    AppSettings settings;
    MainWindowConfig windowConfig;
    QString windowStatePath;
    QString instanceFolder;
    QString storagePath;
    // The launcher's activation token, passed on to a running instance.
    QString launchToken;
};

// Quiet time before a changed geometry is written, so that a drag ends in one write instead of one
// for each step.
constexpr int kStateSaveDelayMs = 500;

enum class Outcome { Continue, Exit };

// The name is used only when the step fails, to complete the error line on standard error.
struct ServiceStep {
    QString name;
    // Empty for a service this build does not provide.
    std::function<Outcome(QString* error, int* exitCode)> start;
};

// Members are destroyed in reverse order of declaration once the destructor's own steps are done,
// so moving one can change what outlives what.
class Shell
{
public:
    explicit Shell(Context context)
        : m_context(std::move(context))
    {}
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    int run(QApplication& app);

private:
    [[nodiscard]] std::vector<ServiceStep> services();
    bool createMainWindow(QString* error);
    bool setupShell(QString* error);
    void saveWindowState();
    bool relaunch(QString* error);

    Context m_context;
    // Declared before the bridge, which is built on a reference to it, and so destroyed after it.
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<WindowStateFile> m_stateFile;
    // Taken from the saved state by createMainWindow, but applied by run() only once the window is
    // shown.
    Qt::WindowStates m_startStates = Qt::WindowNoState;
    std::unique_ptr<NativeDesktopBridge> m_bridge;
    std::unique_ptr<DesktopServices> m_desktop;
    std::unique_ptr<NativeCommands> m_commands;
    QNetworkAccessManager m_network;
    // Filled by a service step, then copied into the bridge's parts; a later change here would not
    // reach the bridge.
    UpdaterConfig m_updater;
    std::unique_ptr<SystemAppearance> m_appearance;
    // Outlives the window, whose QML uses what it built.
    std::unique_ptr<InterfaceEntry> m_interface;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ShellMenus> m_menus;
    std::unique_ptr<GlobalHotkey> m_hotkey;
};

Shell::~Shell()
{
    // Taken down so that nothing can reach what is gone: the native entry points, then the views
    // (every binding and delegate in them), then the engine, and only then the state they showed,
    // which the engine's wrappers still point at until it is gone.
    m_hotkey.reset();
    m_menus.reset();
    // There is no window when the start ended early, for instance because the launch was handed
    // over.
    if (m_window)
        m_window->setSource({});
    // Objects released with deleteLater wait for an event loop, which has ended by now. They are
    // deleted here, while the engine they belong to still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_window.reset();
    m_interface.reset();
}

void warnLine(const QString& line)
{
    QTextStream(stderr) << line << Qt::endl;
}

// Lists the start-up steps in the order run() takes them. A step with an empty function is skipped
// and only holds its place. The lambdas capture this, so the list must not outlive the Shell.
std::vector<ServiceStep> Shell::services()
{
    return {
        {QStringLiteral("proceso"), {}},
        {QStringLiteral("actualizaciones"),
         [this](QString*, int*) {
             m_updater.manifestUrl = m_context.settings.releaseManifestUrl;
             m_updater.publicKey = m_context.settings.updatePublicKey;
             m_updater.currentVersion = QCoreApplication::applicationVersion();
             m_updater.platform = Updater::currentPlatform();
             m_updater.targetPath = QCoreApplication::applicationFilePath();
             // When this is false, the updater reports a newer version without downloading it.
             m_updater.replaceable = !Updater::installedBySystem(m_updater.targetPath);
             return Outcome::Continue;
         }},
        {QStringLiteral("arranque al iniciar sesión"),
         [this](QString*, int*) {
             // Launch at login, address opening and notifications are the desktop's services.
             m_desktop = createDesktopServices();
             return Outcome::Continue;
         }},
        {QStringLiteral("atajo global"), {}},
        {QStringLiteral("almacén de claves"),
         [this](QString*, int*) {
             m_storage = std::make_unique<LocalStorage>(m_context.storagePath);
             return Outcome::Continue;
         }},
        {QStringLiteral("instancia única"),
         [this](QString* error, int* exitCode) {
             m_instance = std::make_unique<SingleInstance>(m_context.instanceFolder);
             // Can block for ten seconds or slightly longer when another process holds the lock
             // but does not answer on its socket.
             switch (m_instance->claim(error, m_context.launchToken)) {
             case SingleInstance::Role::Primary:
                 return Outcome::Continue;
             case SingleInstance::Role::HandedOver:
                 *exitCode = 0;
                 // The running instance has been asked to come forward, so this process ends with
                 // 0 and prints nothing.
                 return Outcome::Exit;
             case SingleInstance::Role::Failed:
                 *exitCode = 1;
                 return Outcome::Exit;
             }
             return Outcome::Continue;
         }},
        {QStringLiteral("estado de la ventana"),
         [this](QString*, int*) {
             m_stateFile = std::make_unique<WindowStateFile>(m_context.windowStatePath);
             return Outcome::Continue;
         }},
        {QStringLiteral("apertura de direcciones"), {}},
        {QStringLiteral("notificaciones"), {}},
    };
}

bool Shell::createMainWindow(QString* error)
{
    m_window = std::make_unique<MainWindow>(m_context.windowConfig);
    m_appearance = createSystemAppearance();
    // Must be set up on the engine before setSource, because the root view's QML uses what it
    // builds. The bridge and the storage must exist by now.
    m_interface = std::make_unique<InterfaceEntry>(
        *m_window->engine(), m_context.settings,
        InterfaceEntry::Parts{m_bridge.get(), m_storage.get(), m_appearance.get(), {}});
    m_window->setSource(InterfaceEntry::rootViewUrl());
    // Anything but Ready fails the start; the QML errors are joined so that fail() can print them
    // on one line.
    if (m_window->status() != QQuickView::Ready) {
        QStringList messages;
        const QList<QQmlError> errors = m_window->errors();
        for (const QQmlError& e : errors)
            messages.append(e.toString());
        *error = messages.join(QStringLiteral("; "));
        return false;
    }

    // Without a saved state the window keeps its geometry for placeMainWindow to decide on, and
    // m_startStates stays WindowNoState.
    if (const std::optional<WindowState> saved = m_stateFile->load(m_context.windowConfig.label)) {
        applyWindowState(*m_window, *saved);
        m_startStates = shownStates(*saved);
    }
    return true;
}

bool Shell::setupShell(QString* error)
{
    // The menu, the tray and the global shortcut come first; the window is placed last.
    ShellActions actions;
    actions.homePage = m_context.settings.webApiUrl;
    actions.webSite = m_context.settings.webSiteUrl;
    // The desktop services are looked up at each call; a BridgeError is how ShellActions reports
    // that an address cannot be opened.
    actions.openAddress = [this](const QUrl& url) {
        if (!m_desktop)
            throw BridgeError(QStringLiteral("sin servicios del escritorio"));
        m_desktop->openAddress(url);
    };
    actions.emitMenu = [this](const QString& id) { Q_EMIT m_bridge->menu(id); };
    actions.summon = [this] { m_window->summonMainWindow(); };
    actions.hide = [this] { m_window->hide(); };
    // Leaves through the event loop, so that aboutToQuit still saves the window state.
    actions.quit = [] { QCoreApplication::quit(); };
    // m_menus is still null here. The lambda reads the member when it is called, after the
    // assignment below.
    actions.about = [this] {
        m_menus->showAbout(QCoreApplication::applicationVersion(), m_context.settings.legalNotice);
    };
    actions.warn = warnLine;
    m_menus = std::make_unique<ShellMenus>(std::move(actions));
    m_menus->buildApplicationMenu();
    if (!m_menus->menuBar()) {
        *error = QStringLiteral("sin menú de la aplicación");
        return false;
    }
    m_menus->bindAccelerators(m_window.get());
    // Without a tray the window is still reached by the shortcut or a second launch.
    if (QString warning; !m_menus->buildTray(&warning))
        warnLine(QStringLiteral("[tray] ") + warning + QStringLiteral("; sigo sin icono en la bandeja"));

    m_hotkey = createGlobalHotkey();
    // The window is the context object, so the connection ends with it. Focus is read before the
    // toggle, which may change it, and is given only if the press left the window visible.
    QObject::connect(m_hotkey.get(), &GlobalHotkey::activated, m_window.get(), [this](bool pressed) {
        m_window->toggleMainWindow(pressed, m_hotkey->hasFocus(*m_window));
        if (pressed && m_window->isVisible())
            m_hotkey->giveFocus(*m_window);
    });
    QObject::connect(m_hotkey.get(), &GlobalHotkey::unavailable, m_window.get(), [this](const QString& reason) {
        warnLine(QStringLiteral("[hotkey] ") + m_hotkey->warning(reason));
    });
    if (QString failure; !m_hotkey->registerAltSpace(&failure))
        warnLine(QStringLiteral("[hotkey] ") + m_hotkey->warning(failure));

    // Comes after the saved geometry was applied, because a restored window whose centre lies on
    // an attached monitor keeps its place.
    placeMainWindow(*m_window, m_stateFile->exists());
    return true;
}

void Shell::saveWindowState()
{
    if (!m_stateFile->save(m_context.windowConfig.label, m_window->currentState()))
        QTextStream(stderr) << "[window-state] no pude guardar el estado de la ventana" << Qt::endl;
}

bool Shell::relaunch(QString* error)
{
    // The new process must find no running instance: give up ours before starting it.
    saveWindowState();
    // Destroying the instance releases the lock. Were it still held, the new process would hand
    // its launch over to this one and exit.
    m_instance.reset();
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {})) {
        *error = QStringLiteral("no pude arrancar %1").arg(QCoreApplication::applicationFilePath());
        // This process goes on running, so it claims the lock again. The new object has none of
        // the old one's connections, and secondLaunch must be connected anew.
        m_instance = std::make_unique<SingleInstance>(m_context.instanceFolder);
        QString ignored;
        if (m_instance->claim(&ignored) == SingleInstance::Role::Primary)
            QObject::connect(m_instance.get(), &SingleInstance::secondLaunch, m_window.get(),
                             &MainWindow::summonMainWindow);
        return false;
    }
    // Only asks the event loop to end. The state is saved once more on aboutToQuit, which covers
    // changes made since the save above.
    QCoreApplication::quit();
    return true;
}

int Shell::run(QApplication& app)
{
    for (const ServiceStep& step : services()) {
        if (!step.start)
            continue;
        QString error;
        int exitCode = 0;
        // Exit with code 0 is a handed-over launch and stays silent; any other code goes through
        // fail(), which returns 1.
        if (step.start(&error, &exitCode) == Outcome::Exit)
            return exitCode == 0 ? 0 : fail(QStringLiteral("no pude iniciar ") + step.name, error);
    }

    m_commands = std::make_unique<NativeCommands>(NativeCommands::defaultDownloadFolder());
    NativeDesktopBridge::Parts parts;
    parts.commands = m_commands.get();
    parts.desktop = m_desktop.get();
    parts.network = &m_network;
    parts.updater = m_updater;
    parts.relaunch = [this](QString* error) { return relaunch(error); };
    // Left empty where the desktop shows the menu itself. Elsewhere the lambda tests m_menus,
    // which is null until setupShell runs, while the interface is loaded before that.
    if (!ShellMenus::desktopShowsMenuBar()) {
        parts.openMenu = [this](QPoint at) {
            if (m_menus)
                m_menus->popupApplicationMenu(at);
        };
    }
    // Needs the storage and desktop services made by the steps above, and must exist before
    // createMainWindow hands it to the interface.
    m_bridge = std::make_unique<NativeDesktopBridge>(*m_storage, std::move(parts));

    QString error;
    if (!createMainWindow(&error))
        return fail(QStringLiteral("no pude cargar la interfaz"), error);
    // The socket has been listening since the claim, but it takes an event loop to read it, so a
    // launch that arrived meanwhile is still pending.
    QObject::connect(m_instance.get(), &SingleInstance::secondLaunch, m_window.get(), &MainWindow::summonMainWindow);
    QObject::connect(m_window.get(), &MainWindow::summoned, m_bridge.get(), &DesktopBridge::summon);

    if (!setupShell(&error))
        return fail(QStringLiteral("no pude preparar el menú"), error);
    m_window->show();
    // show() puts the window in the platform's default state, usually the normal one, so a
    // maximised state set before it would be lost.
    if (m_startStates != Qt::WindowNoState)
        m_window->setWindowStates(m_startStates);

    // Written shortly after every change as well as at exit, so that a crash keeps the last geometry.
    auto* saveTimer = new QTimer(m_window.get());
    // Each start() begins the wait again: changes at 0, 200 and 400 ms give one write at 900 ms.
    saveTimer->setSingleShot(true);
    saveTimer->setInterval(kStateSaveDelayMs);
    QObject::connect(saveTimer, &QTimer::timeout, m_window.get(), [this] { saveWindowState(); });
    // The overload without arguments is chosen on purpose: start(int) would take the new x or
    // width from the signal as its interval.
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        QObject::connect(m_window.get(), changed, saveTimer, qOverload<>(&QTimer::start));
    QObject::connect(m_window.get(), &QWindow::windowStateChanged, saveTimer, qOverload<>(&QTimer::start));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, m_window.get(), [this] { saveWindowState(); });
    quitOnTerminationSignals(app);
    return app.exec();
}

} // namespace

int run(int argc, char** argv)
{
    // Read before the application connects to the display, which takes the token out of the
    // environment.
    const QString launchToken = launchActivationToken();
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppIdentity::packageName);
    QApplication::setApplicationDisplayName(AppIdentity::productName);
    QApplication::setApplicationVersion(QStringLiteral(TOLVIN_VERSION_TEXT));
    QApplication::setDesktopFileName(AppIdentity::identifier);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icons/tolvin-agents-256.png")));
    // Closing the window only hides it; the process lives until the user quits.
    QApplication::setQuitOnLastWindowClosed(false);
    // Must run before the Shell creates its window, since Qt Quick settles its graphics API with
    // the first one.
    chooseQuickRenderer();

    Context context;
    context.settings = AppSettings::fromBuild();
    context.windowStatePath = WindowStateFile::defaultPath();
    context.instanceFolder = SingleInstance::defaultFolder();
    context.storagePath = LocalStorage::defaultFilePath();
    context.launchToken = launchToken;
    // With an empty folder the lock and socket paths would begin at the root of the file system.
    if (context.instanceFolder.isEmpty())
        return fail(QStringLiteral("no pude preparar la aplicación"), QStringLiteral("sin carpeta de ejecución"));

    // Declared after the application and so destroyed before it, as windows and menus need a
    // living QApplication.
    Shell shell(std::move(context));
    return shell.run(app);
}

} // namespace tolvin::shell
