#pragma once

#include "accessibletree.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Someone at the program: finds what they look for by the names a screen reader reads, clicks and
// types with the X server's keyboard and mouse (xdotool), and waits for what they expect to appear.
// Every step answers whether it went; `why()` tells what was on screen when it did not.
class Person
{
public:
    explicit Person(int patienceMs = 30000);

    // Looks at the program of process `pid` from now on.
    void follow(qint64 pid);
    AccessibleTree& tree() { return *m_tree; }
    [[nodiscard]] const QString& why() const { return m_why; }

    // Waits until an object so named (and of that role, unless empty) shows.
    bool see(const QString& name, const QString& role = {}, AccessibleTree::Node* found = nullptr);
    // Waits until an object of that role holding an object whose name holds `fragment` shows.
    bool seeHolder(const QString& fragment, const QString& role, AccessibleTree::Node* found);
    // Waits until an object whose name holds `fragment` shows.
    bool seeText(const QString& fragment, const QString& role = {}, AccessibleTree::Node* found = nullptr);
    // Waits until nothing so named shows.
    bool seeGone(const QString& name, const QString& role = {});
    // Waits for it, then clicks its middle.
    bool click(const QString& name, const QString& role = {});
    bool clickContaining(const QString& fragment, const QString& role = {});
    bool clickAt(const AccessibleTree::Node& node, const QString& button = QStringLiteral("1"));
    // Presses the mouse on `from`, moves it to `to` in small steps and lets go there, as a drag.
    bool drag(const AccessibleTree::Node& from, const QPoint& to);
    // Waits until nothing on the screen moves any more.
    bool settle();
    // Turns the mouse wheel over `over` until an object so named shows.
    bool scrollTo(const QString& name, const AccessibleTree::Node& over, bool up = true);
    // Types on the keyboard where the focus is.
    bool type(const QString& text);
    // Presses keys as xdotool names them ("Return", "ctrl+q").
    bool press(const QStringList& keys);
    // Clicks the field so named, selects what it holds and types `text` over it.
    bool fill(const QString& fieldName, const QString& text);
    // Waits until `condition` holds, reading the tree again each time.
    bool waitUntil(const std::function<bool()>& condition, const QString& what);

private:
    bool fail(const QString& what);
    // Waits until what `look` finds is on the screen and holds still there.
    bool seeStill(const std::function<std::optional<AccessibleTree::Node>()>& look, AccessibleTree::Node* found,
                  const QString& what);

    std::unique_ptr<AccessibleTree> m_tree;
    int m_patienceMs;
    QString m_why;
};
