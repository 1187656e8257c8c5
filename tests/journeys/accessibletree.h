#pragma once

#include <QDBusConnection>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

// A program seen the way a screen reader sees it: its accessible objects on the accessibility bus
// (AT-SPI over D-Bus), with their names, roles, states and places on the screen. Only what is
// showing is read.
class AccessibleTree
{
public:
    struct Node {
        QString service;
        QString path;
        QString name;
        QString role;
        QRect extents;
        bool focused = false;
        bool checked = false;
        bool enabled = true;
        int depth = 0;
    };

    // The objects of process `pid`; connected once the program is on the bus.
    explicit AccessibleTree(qint64 pid);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // Everything showing, parents before their children. Empty while the program is not on the bus.
    [[nodiscard]] QList<Node> nodes();
    // The first showing object named exactly so (and of that role, unless empty).
    [[nodiscard]] std::optional<Node> find(const QString& name, const QString& role = {});
    // The first showing object whose name holds `fragment`.
    [[nodiscard]] std::optional<Node> findContaining(const QString& fragment, const QString& role = {});
    // The showing object that holds an object whose name holds `fragment`, nearest to it, of that role.
    [[nodiscard]] std::optional<Node> holderOf(const QString& fragment, const QString& role);
    // The tree, one object a line, for a failure's message.
    [[nodiscard]] QString dump();

private:
    bool connect();
    void walk(const QString& service, const QString& path, int depth, QList<Node>& into) const;

    qint64 m_pid;
    QString m_connectionName;
    std::optional<QDBusConnection> m_bus;
    QString m_service;
};
