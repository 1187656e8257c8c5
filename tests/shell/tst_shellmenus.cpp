/*
 * Drives the shell's menus without the rest of the program: the actions they call are replaced by
 * recorders, and each case compares what was recorded with what a choice should cause. A case gets
 * its menus from make(), builds the part it needs, then triggers items, sends ids or presses keys.
 * Outcomes gather as strings in two lists held by the fixture, events and warnings. Qt Test calls
 * init() before every case and every data row, so those lists start empty each time.
 */
#include "bridgeerror.h"
#include "shellmenus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTest>

using namespace tolvin;
using namespace tolvin::shell;

// The application menu, the tray menu and their handlers, with the shell's actions recorded.
class TestShellMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Clears the failure switch as well as the lists, so a case that makes addresses unopenable
    // does not affect the next one.
    void init();
    void applicationMenuLayout();
    void menuEvents_data();
    void menuEvents();
    void acceleratorsInsideTheWindow_data();
    void acceleratorsInsideTheWindow();
    void editItemsActOnTheFocusedField();
    void trayMenu();
    void unopenableAddressWarns();
    void aboutPanel();
    void menuInTheWindow();

private:
    // Returns menus with nothing built yet; the case calls buildApplicationMenu() or buildTray()
    // itself. The recorders capture the fixture, which outlives the menus because each case holds
    // them in a local.
    std::unique_ptr<ShellMenus> make();

    QStringList m_events; // "menu:<id>", "open:<url>", "summon", "hide", "quit", "about"
    QStringList m_warnings;
    // Makes openAddress throw instead of recording; set it before the event is sent.
    bool m_openFails = false;
};

void TestShellMenus::init()
{
    m_events.clear();
    m_warnings.clear();
    m_openFails = false;
}

std::unique_ptr<ShellMenus> TestShellMenus::make()
{
    // The two addresses differ on purpose, so an expected event shows which one was used: open-web
    // and refer give the home page, open-dashboard gives the web site with /es/dashboard added.
    ShellActions actions;
    actions.homePage = QUrl(QStringLiteral("https://tolvin.example"));
    actions.webSite = QUrl(QStringLiteral("https://www.tolvin.example"));
    actions.openAddress = [this](const QUrl& url) {
        // Thrown before the append, so a failed opening leaves no event behind.
        if (m_openFails)
            throw BridgeError(QStringLiteral("no hay navegador"));
        m_events.append(QStringLiteral("open:") + url.toString());
    };
    actions.emitMenu = [this](const QString& id) { m_events.append(QStringLiteral("menu:") + id); };
    actions.summon = [this] { m_events.append(QStringLiteral("summon")); };
    actions.hide = [this] { m_events.append(QStringLiteral("hide")); };
    actions.quit = [this] { m_events.append(QStringLiteral("quit")); };
    actions.about = [this] { m_events.append(QStringLiteral("about")); };
    actions.warn = [this](const QString& line) { m_warnings.append(line); };
    return std::make_unique<ShellMenus>(actions);
}

// Each submenu as "label|id|accelerator" lines, separators as "―".
static QStringList describe(const QMenu* menu)
{
    // The id is read from the object name, and an absent part leaves its bar in place: an item
    // with neither id nor key reads "Acerca de Tolvin Agents||". PortableText keeps key names the
    // same in every language.
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        lines.append(action->isSeparator() ? QStringLiteral("―")
                                           : QStringLiteral("%1|%2|%3")
                                                 .arg(action->text(), action->objectName(),
                                                      action->shortcut().toString(QKeySequence::PortableText)));
    }
    return lines;
}

void TestShellMenus::applicationMenuLayout()
{
    auto menus = make();
    menus->buildApplicationMenu();
    QStringList titles;
    QList<QStringList> items;
    for (const QAction* action : menus->menuBar()->actions()) {
        titles.append(action->text());
        items.append(describe(action->menu()));
    }
    QCOMPARE(titles, (QStringList{"Tolvin Agents", "Edición", "Equipo", "Plugins", "Tolvin"}));
    QCOMPARE(items.at(0), (QStringList{"Acerca de Tolvin Agents||", "―", "Ajustes…|settings|Ctrl+,", "―",
                                       "Ocultar Tolvin Agents||", "Salir de Tolvin Agents||Ctrl+Q"}));
    // The edition items show the desktop's own keys.
    const auto standard = [](QKeySequence::StandardKey key) {
        // Asked of Qt at run time rather than written out, since standard keys vary by platform;
        // where one has no binding, both sides of the comparison end in nothing.
        return QKeySequence(key).toString(QKeySequence::PortableText);
    };
    QCOMPARE(items.at(1),
             (QStringList{"Deshacer||" + standard(QKeySequence::Undo), "Rehacer||" + standard(QKeySequence::Redo), "―",
                          "Cortar||" + standard(QKeySequence::Cut), "Copiar||" + standard(QKeySequence::Copy),
                          "Pegar||" + standard(QKeySequence::Paste),
                          "Seleccionar todo||" + standard(QKeySequence::SelectAll)}));
    QCOMPARE(items.at(2), (QStringList{"Nuevo agente|new-teammate|Ctrl+N", "Actualizar|refresh|Ctrl+R"}));
    QCOMPARE(items.at(3), (QStringList{"Ver plugins…|plugins|"}));
    QCOMPARE(items.at(4), (QStringList{"Abrir el dashboard|open-dashboard|", "Web de Tolvin|open-web|", "―",
                                       "Recomienda Tolvin a un club|refer|"}));
    for (const QAction* action : menus->menuBar()->actions())
        QVERIFY(action->isEnabled());
}

void TestShellMenus::menuEvents_data()
{
    // The columns are QString, and plain literals streamed into a row are stored as QString, so
    // QFETCH finds the type it asks for.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("event");

    QTest::newRow("settings") << "settings"
                              << "menu:settings";
    QTest::newRow("new teammate") << "new-teammate"
                                  << "menu:new-teammate";
    QTest::newRow("refresh") << "refresh"
                             << "menu:refresh";
    QTest::newRow("plugins") << "plugins"
                             << "menu:plugins";
    // An id with no special handling is passed on under its own name, not dropped; the tray's
    // handler does the opposite with the same id.
    QTest::newRow("any other id") << "otra-cosa"
                                  << "menu:otra-cosa";
    QTest::newRow("web") << "open-web"
                         << "open:https://tolvin.example";
    QTest::newRow("refer") << "refer"
                           << "open:https://tolvin.example";
    QTest::newRow("dashboard") << "open-dashboard"
                               << "open:https://www.tolvin.example/es/dashboard";
}

void TestShellMenus::menuEvents()
{
    QFETCH(QString, id);
    QFETCH(QString, event);
    auto menus = make();
    menus->buildApplicationMenu();
    menus->handleMenuEvent(id);
    // Comparing the whole list also fails if one choice is reported twice.
    QCOMPARE(m_events, QStringList{event});

    // The item of that id, chosen in the menu, does the same.
    m_events.clear();
    // The search goes by object name through the submenus. "otra-cosa" has no item, so it gives
    // null and that row ends with the direct call.
    if (auto* action = menus->menuBar()->findChild<QAction*>(id)) {
        action->trigger();
        QCOMPARE(m_events, QStringList{event});
    }
}

void TestShellMenus::acceleratorsInsideTheWindow_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("event");

    QTest::newRow("settings") << QKeySequence(Qt::CTRL | Qt::Key_Comma) << "menu:settings";
    QTest::newRow("new teammate") << QKeySequence(Qt::CTRL | Qt::Key_N) << "menu:new-teammate";
    QTest::newRow("refresh") << QKeySequence(Qt::CTRL | Qt::Key_R) << "menu:refresh";
    QTest::newRow("quit") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "quit";
}

void TestShellMenus::acceleratorsInsideTheWindow()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, event);
    auto menus = make();
    menus->buildApplicationMenu();
    QQuickWindow window;
    window.resize(200, 100);
    // Bound to the window because the menu bar itself is never shown here.
    menus->bindAccelerators(&window);
    window.show();
    window.requestActivate();
    // Shortcuts are matched for the active window, so keys sent earlier could be lost.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, keys);
    QTRY_COMPARE(m_events, QStringList{event});
}

void TestShellMenus::editItemsActOnTheFocusedField()
{
    auto menus = make();
    menus->buildApplicationMenu();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nTextInput { width: 100; height: 20; text: \"hola\" }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto* field = qobject_cast<QQuickItem*>(object.get());
    QVERIFY(field);
    QQuickWindow window;
    // This sets only the visual parent; the unique_ptr still owns the field. The window, declared
    // later, is destroyed first and lets go of it.
    field->setParentItem(window.contentItem());
    menus->bindAccelerators(&window);
    window.show();
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
    QAction* selectAll = nullptr;
    // Index 1 is "Edición". Its items carry no id, so the one wanted is found by its label.
    for (QAction* action : menus->menuBar()->actions().at(1)->menu()->actions()) {
        if (action->text() == QLatin1String("Seleccionar todo"))
            selectAll = action;
    }
    QVERIFY(selectAll);
    selectAll->trigger();
    QCOMPARE(field->property("selectedText").toString(), QStringLiteral("hola"));
}

void TestShellMenus::trayMenu()
{
    auto menus = make();
    QString warning;
    // This test's display has no tray host: the menu is built all the same, and the reason told.
    QVERIFY(!menus->buildTray(&warning));
    QVERIFY(!warning.isEmpty());
    // The key after the tab is part of the label, which a menu draws in its shortcut column. The
    // action has no shortcut of its own, hence the empty last part.
    QCOMPARE(describe(menus->trayMenu()),
             (QStringList{"Abrir Tolvin Agents\tAlt+Espacio|tray-open|", "―", "Salir de Tolvin Agents|tray-quit|"}));
    QCOMPARE(menus->tray()->objectName(), QStringLiteral("main-tray"));
    menus->trayMenu()->findChild<QAction*>(QStringLiteral("tray-open"))->trigger();
    menus->handleTrayMenuEvent(QStringLiteral("otra-cosa"));
    menus->trayMenu()->findChild<QAction*>(QStringLiteral("tray-quit"))->trigger();
    // Three events were sent but two are recorded: the unknown id in between did nothing.
    QCOMPARE(m_events, (QStringList{"summon", "quit"}));
}

void TestShellMenus::unopenableAddressWarns()
{
    // No menu is built: handleMenuEvent() works from the id alone.
    auto menus = make();
    m_openFails = true;
    menus->handleMenuEvent(QStringLiteral("open-web"));
    // The exception stops inside the handler and becomes one line, holding the address and the
    // error's own text.
    QCOMPARE(m_warnings, QStringList{"[menu] open_url falló (https://tolvin.example): no hay navegador"});
    QVERIFY(m_events.isEmpty());
}

void TestShellMenus::aboutPanel()
{
    auto menus = make();
    menus->buildApplicationMenu();
    // The menu's first item asks for it.
    menus->menuBar()->actions().at(0)->menu()->actions().at(0)->trigger();
    // Choosing the item only calls the about action; the panel is opened separately by showAbout()
    // below.
    QCOMPARE(m_events, QStringList{"about"});
    // A guarded pointer, because the box deletes itself once closed and the last check waits for
    // it to become null.
    QPointer<QMessageBox> box = menus->showAbout(QStringLiteral("0.6.6"), QStringLiteral("© 2026 Tolvin & Co."));
    QCOMPARE(box->windowTitle(), QStringLiteral("Acerca de Tolvin Agents"));
    QCOMPARE(box->text(), QStringLiteral("<b>Tolvin Agents</b><br>Versión 0.6.6<br>© 2026 Tolvin &amp; Co.<br>"
                                         "<a href=\"https://tolvin.example\">https://tolvin.example</a>"));
    box->close();
    QTRY_VERIFY(box.isNull());
}

// Where the desktop shows no menu bar, the same five submenus open from the window as one pop-up.
void TestShellMenus::menuInTheWindow()
{
    auto menus = make();
    menus->buildApplicationMenu();
    QMenu* popup = menus->popupApplicationMenu(QPoint(20, 20));
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    // The very same action objects, not copies, so an item chosen in the pop-up reaches the same
    // handlers as in the bar.
    QCOMPARE(popup->actions(), menus->menuBar()->actions());
    QCOMPARE(popup->actions().first()->text(), QStringLiteral("Tolvin Agents"));
    QAction* about = popup->actions().first()->menu()->actions().first();
    QCOMPARE(about->text(), QStringLiteral("Acerca de Tolvin Agents"));
    about->trigger();
    QCOMPARE(m_events, QStringList{"about"});
    popup->close();
    // Opened again, it is the same menu.
    QCOMPARE(menus->popupApplicationMenu(QPoint(20, 20)), popup);
    popup->close();
}

// Menus and message boxes are widgets and need a full QApplication, which this macro creates when
// Qt Widgets is in use.
QTEST_MAIN(TestShellMenus)
#include "tst_shellmenus.moc"
