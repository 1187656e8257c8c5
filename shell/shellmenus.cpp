/*
 * Builds the application menu and the tray menu and turns chosen items into calls on the
 * ShellActions callbacks. Items with an id pass through one handler, which opens a web page or
 * forwards the id to the interface; edit items call a method on the focused QML item instead. The
 * application menu must be built before its accelerators are bound or it is shown as a popup,
 * since both draw on its actions. Accelerators are matched by an event filter on the window, and
 * the same actions serve the menu bar and the popup.
 */
#include "shellmenus.h"

#include "bridgeerror.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSystemTrayIcon>

namespace tolvin::shell {

namespace {

// Ids that open a page of the maker instead of going to the interface.
const QString kOpenWeb = QStringLiteral("open-web");
const QString kRefer = QStringLiteral("refer");
// Leads to a path under the web site, while the two ids above lead to the home page.
const QString kOpenDashboard = QStringLiteral("open-dashboard");

// The standard items act on the program or on the focused text field; they carry no id.

// Command+Q on the Mac (Qt's Ctrl), Ctrl+Q elsewhere, whatever the platform theme lists.
QKeySequence quitKeys()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Q);
}

} // namespace

ShellMenus::ShellMenus(ShellActions actions, QObject* parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{}

ShellMenus::~ShellMenus() = default;

QString ShellMenus::altSpaceHint()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("⌥Espacio");
#else
    return QStringLiteral("Alt+Espacio");
#endif
}

// Adds one item and stores the id as its object name, which bindAccelerators() reads later. A
// non-empty id also connects the item to handleMenuEvent(); with an empty one the caller makes the
// connection.
QAction* ShellMenus::item(QMenu* menu, const QString& label, const QString& id, const QKeySequence& accelerator)
{
    QAction* action = menu->addAction(label);
    action->setObjectName(id);
    if (!accelerator.isEmpty()) {
        // Shown in the menu; the window's own shortcuts (bindAccelerators) do the work, so that one
        // press never matches twice.
        action->setShortcut(accelerator);
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    if (!id.isEmpty())
        connect(action, &QAction::triggered, this, [this, id] { handleMenuEvent(id); });
    return action;
}

bool ShellMenus::desktopShowsMenuBar()
{
#ifdef Q_OS_MACOS
    return true;
#else
    // Desktops with a global menu bar run this registrar; Qt hands it the menu bar when it does.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is tested first because the bus interface can be null without one. The
    // registration query waits for the bus to reply.
    return bus.isConnected() && bus.interface()
           && bus.interface()->isServiceRegistered(QStringLiteral("com.canonical.AppMenu.Registrar")).value();
#endif
}

QMenu* ShellMenus::popupApplicationMenu(const QPoint& at)
{
    // Nothing to show until buildApplicationMenu() has run.
    if (!m_menuBar)
        return nullptr;
    // Made at the first use and kept, so a submenu added to the bar afterwards would not appear
    // here.
    if (!m_windowMenu) {
        // The same submenus and items as the menu bar: one set of actions, ids and keys.
        m_windowMenu = std::make_unique<QMenu>();
        m_windowMenu->setObjectName(QStringLiteral("windowMenu"));
        m_windowMenu->setAccessibleName(QStringLiteral("Menú de Tolvin Agents"));
        const QList<QAction*> menus = m_menuBar->actions();
        for (QAction* menu : menus)
            m_windowMenu->addAction(menu);
    }
    // Returns at once, without waiting for a choice.
    m_windowMenu->popup(at);
    return m_windowMenu.get();
}

void ShellMenus::buildApplicationMenu()
{
    // The bar has no parent widget, so this pointer is its only owner.
    m_menuBar = std::make_unique<QMenuBar>();
    m_menuBar->setNativeMenuBar(true);

    QMenu* app = m_menuBar->addMenu(QStringLiteral("Tolvin Agents"));
    QAction* about = item(app, QStringLiteral("Acerca de Tolvin Agents"), {});
    // Roles let macOS move the item to its usual place in the application menu; the quit role is
    // also what bindAccelerators() looks for.
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] { m_actions.about(); });
    app->addSeparator();
    item(app, QStringLiteral("Ajustes…"), QStringLiteral("settings"), QKeySequence(Qt::CTRL | Qt::Key_Comma))
        ->setMenuRole(QAction::PreferencesRole);
    app->addSeparator();
    QAction* hide = item(app, QStringLiteral("Ocultar Tolvin Agents"), {});
#ifdef Q_OS_MACOS
    // Set on the action itself rather than through item(), so it keeps Qt's default shortcut
    // context. With neither an id nor the quit role it stays out of the event filter, and the
    // action's own shortcut does the work.
    hide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
#endif
    connect(hide, &QAction::triggered, this, [this] { m_actions.hide(); });
    QAction* quit = item(app, QStringLiteral("Salir de Tolvin Agents"), {}, quitKeys());
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [this] { m_actions.quit(); });

    QMenu* edit = m_menuBar->addMenu(QStringLiteral("Edición"));
    // The method name must be a string literal, because the connection keeps the bare pointer for
    // as long as the action lives.
    const auto editItem = [this, edit](const QString& label, QKeySequence::StandardKey key, const char* method) {
        // The standard key becomes the platform's own binding for it. The empty id keeps the item
        // out of the accelerators.
        QAction* action = item(edit, label, {}, key);
        connect(action, &QAction::triggered, this, [this, method] { editFocused(method); });
    };
    editItem(QStringLiteral("Deshacer"), QKeySequence::Undo, "undo");
    editItem(QStringLiteral("Rehacer"), QKeySequence::Redo, "redo");
    edit->addSeparator();
    editItem(QStringLiteral("Cortar"), QKeySequence::Cut, "cut");
    editItem(QStringLiteral("Copiar"), QKeySequence::Copy, "copy");
    editItem(QStringLiteral("Pegar"), QKeySequence::Paste, "paste");
    editItem(QStringLiteral("Seleccionar todo"), QKeySequence::SelectAll, "selectAll");

    QMenu* team = m_menuBar->addMenu(QStringLiteral("Equipo"));
    item(team, QStringLiteral("Nuevo agente"), QStringLiteral("new-teammate"), QKeySequence(Qt::CTRL | Qt::Key_N));
    item(team, QStringLiteral("Actualizar"), QStringLiteral("refresh"), QKeySequence(Qt::CTRL | Qt::Key_R));

    QMenu* plugins = m_menuBar->addMenu(QStringLiteral("Plugins"));
    item(plugins, QStringLiteral("Ver plugins…"), QStringLiteral("plugins"));

    QMenu* tolvin = m_menuBar->addMenu(QStringLiteral("Tolvin"));
    item(tolvin, QStringLiteral("Abrir el dashboard"), kOpenDashboard);
    item(tolvin, QStringLiteral("Web de Tolvin"), kOpenWeb);
    tolvin->addSeparator();
    item(tolvin, QStringLiteral("Recomienda Tolvin a un club"), kRefer);
}

void ShellMenus::bindAccelerators(QWindow* window)
{
    // Also the window whose focused item the edit commands act on; until this is set they do
    // nothing.
    m_window = window;
    // The program's own items and quitting; text fields take undo, copy and the rest themselves.
    // They are read before the window hands the key to its items.
    for (QAction* action : m_menuBar->findChildren<QAction*>()) {
        // Settings, new agent, refresh and quit pass this test. Edit items have a shortcut but no
        // id, and items without a shortcut have nothing to match.
        if (!action->shortcut().isEmpty()
            && (!action->objectName().isEmpty() || action->menuRole() == QAction::QuitRole))
            m_accelerators.append(action);
    }
    window->installEventFilter(this);
}

bool ShellMenus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Joins the key with its modifiers, so Ctrl+Shift+N does not match Ctrl+N.
    const QKeySequence pressed(key->keyCombination());
    for (QAction* action : std::as_const(m_accelerators)) {
        if (action->shortcut() != pressed)
            continue;
        // Claimed at the override, acted on at the press.
        event->accept();
        // Accepting the override makes Qt deliver the key as an ordinary press instead of looking
        // for a shortcut. Auto-repeated presses are consumed without triggering, so holding the
        // key acts once.
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
            action->trigger();
        // Stops the event here, so the focused QML item does not receive the key as well.
        return true;
    }
    return false;
}

bool ShellMenus::buildTray(QString* warning)
{
    m_trayMenu = std::make_unique<QMenu>();
    // The text after the tab is drawn in the menu's shortcut column but registers no shortcut.
    QAction* open = m_trayMenu->addAction(QStringLiteral("Abrir Tolvin Agents\t") + altSpaceHint());
    open->setObjectName(QStringLiteral("tray-open"));
    connect(open, &QAction::triggered, this, [this] { handleTrayMenuEvent(QStringLiteral("tray-open")); });
    m_trayMenu->addSeparator();
    QAction* quit = m_trayMenu->addAction(QStringLiteral("Salir de Tolvin Agents"));
    quit->setObjectName(QStringLiteral("tray-quit"));
    connect(quit, &QAction::triggered, this, [this] { handleTrayMenuEvent(QStringLiteral("tray-quit")); });

    QIcon picture(QStringLiteral(":/assets/tray/tolvin-tray.png"));
    // A template: the desktop recolours it for a light or a dark bar.
    picture.setIsMask(true);
    m_tray = std::make_unique<QSystemTrayIcon>(picture);
    m_tray->setObjectName(QStringLiteral("main-tray"));
    // The tray icon does not take ownership of the menu, which stays with its member pointer.
    m_tray->setContextMenu(m_trayMenu.get());
    // A click shows the menu too, as it does on the Mac.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click. The context request is left out because the menu set above
        // already answers it.
        if (reason == QSystemTrayIcon::Trigger)
            m_trayMenu->popup(QCursor::pos());
    });
    // Checked once everything is built: without a tray the menu and the icon exist but the icon is
    // not shown, and the caller gets the reason.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        *warning = QStringLiteral("este escritorio no tiene bandeja del sistema");
        return false;
    }
    m_tray->show();
    return true;
}

void ShellMenus::handleMenuEvent(const QString& id)
{
    if (id == kOpenWeb || id == kRefer) {
        openExternalUrl(m_actions.homePage);
    } else if (id == kOpenDashboard) {
        QUrl dashboard = m_actions.webSite;
        // Appended to whatever path the site address already has, so "/x" becomes
        // "/x/es/dashboard". The address is a copy, and the stored one stays as it was.
        dashboard.setPath(dashboard.path() + QStringLiteral("/es/dashboard"));
        openExternalUrl(dashboard);
    } else {
        m_actions.emitMenu(id);
    }
}

// An id other than these two is ignored.
void ShellMenus::handleTrayMenuEvent(const QString& id)
{
    if (id == QLatin1String("tray-open"))
        m_actions.summon();
    else if (id == QLatin1String("tray-quit"))
        m_actions.quit();
}

void ShellMenus::openExternalUrl(const QUrl& url)
{
    // This runs from a menu item's signal, and an exception must not escape into Qt's event loop,
    // so the failure ends as a warning line.
    try {
        m_actions.openAddress(url);
    } catch (const BridgeError& error) {
        m_actions.warn(QStringLiteral("[menu] open_url falló (%1): %2").arg(url.toString(), error.message()));
    }
}

QMessageBox* ShellMenus::showAbout(const QString& version, const QString& legalNotice)
{
    // The panel is rich text, so the values are escaped first; otherwise a "<" or "&" in them
    // would be read as markup. They are then put in by a single arg() call, so a "%1" inside a
    // value is not replaced in turn.
    const QString home = m_actions.homePage.toString().toHtmlEscaped();
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Acerca de Tolvin Agents"),
                                QStringLiteral("<b>Tolvin Agents</b><br>Versión %1<br>%2<br><a href=\"%3\">%3</a>")
                                    .arg(version.toHtmlEscaped(), legalNotice.toHtmlEscaped(), home));
    box->setObjectName(QStringLiteral("aboutPanel"));
    box->setTextFormat(Qt::RichText);
    box->setIconPixmap(QGuiApplication::windowIcon().pixmap(64));
    // The box has no parent and deletes itself when closed, so the returned pointer is good only
    // until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Shows the box and returns at once, so the event loop keeps running behind it.
    box->open();
    return box;
}

void ShellMenus::editFocused(const char* method)
{
    auto* window = qobject_cast<QQuickWindow*>(m_window.data());
    // The method is looked up by name on the focused item at run time. With no window or no focus
    // nothing is called, and an item that lacks the method is left unchanged.
    if (QQuickItem* focused = window ? window->activeFocusItem() : nullptr)
        QMetaObject::invokeMethod(focused, method);
}

} // namespace tolvin::shell
