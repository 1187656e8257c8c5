/*
 * Reads a running program's interface over the accessibility bus with blocking D-Bus calls. Every
 * query goes through nodes(), which finds the program on the bus if it is not known yet, walks its
 * objects depth first from the root and returns a flat list, parents first; the searches and the
 * dump work on that list. The tree itself is not cached, so each query sees the interface as it is
 * then and pays several round trips per showing object. Only the bus connection and the program's
 * service name are kept between queries.
 */
#include "accessibletree.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// AT-SPI's state numbers.
constexpr int kStateChecked = 4;
constexpr int kStateEnabled = 8;
constexpr int kStateFocused = 12;
constexpr int kStateShowing = 25;
constexpr int kCallMs = 5000;

// Blocks for up to kCallMs. A failure or timeout comes back as an error message, which first()
// turns into an invalid value.
QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, kCallMs);
}

// An error or an empty reply gives an invalid QVariant, which reads as an empty string, 0 or an
// empty list, so callers need no error handling of their own.
QVariant first(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? reply.arguments().constFirst()
                                                                                      : QVariant();
}

QList<std::pair<QString, QString>> children(const QDBusConnection& bus, const QString& service, const QString& path)
{
    QList<std::pair<QString, QString>> found;
    const QVariant value = first(call(bus, service, path, kAccessible, QStringLiteral("GetChildren")));
    if (!value.canConvert<QDBusArgument>())
        return found;
    // The reply is an array of (service, path) structures that Qt leaves undecoded; the reads must
    // follow that layout exactly, with every begin matched by its end.
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString childService;
        QDBusObjectPath childPath;
        argument.beginStructure();
        argument >> childService >> childPath;
        argument.endStructure();
        found.append({childService, childPath.path()});
    }
    argument.endArray();
    return found;
}

} // namespace

// Connection names are global to the process, so the pid in the name keeps trees of different
// programs apart.
AccessibleTree::AccessibleTree(qint64 pid)
    : m_pid(pid)
    , m_connectionName(QStringLiteral("a11y-%1").arg(pid))
{}

AccessibleTree::~AccessibleTree()
{
    // Our handle goes first: a bus connection is closed only when its last reference is dropped.
    m_bus.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool AccessibleTree::connect()
{
    if (!m_service.isEmpty())
        return true;
    if (!m_bus) {
        // The accessibility bus is separate from the session bus; the session bus only tells its
        // address.
        const QString address =
            first(call(QDBusConnection::sessionBus(), QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")))
                .toString();
        if (address.isEmpty())
            return false;
        QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
        if (!bus.isConnected())
            return false;
        m_bus = bus;
    }
    // The registry lists every program on the bus; ours is the one its process owns.
    const auto programs = children(*m_bus, QStringLiteral("org.a11y.atspi.Registry"), kRootPath);
    // The bus daemon knows which process owns each connection. A failed call reads as 0, which
    // matches no running program.
    for (const auto& [service, path] : programs) {
        const QVariant pid = first(call(*m_bus, QStringLiteral("org.freedesktop.DBus"),
                                        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                                        QStringLiteral("GetConnectionUnixProcessID"), {service}));
        if (pid.toLongLong() == m_pid) {
            m_service = service;
            return true;
        }
    }
    // The connection stays in m_bus, so the next query only reads the registry again.
    return false;
}

// Appends the object before going into its children; holderOf() relies on that order and on
// `depth`. The root, at depth 0, is read whether or not it reports itself as showing.
void AccessibleTree::walk(const QString& service, const QString& path, int depth, QList<Node>& into) const
{
    const QDBusConnection& bus = *m_bus;
    Node node;
    node.service = service;
    node.path = path;
    node.depth = depth;
    const auto states =
        qdbus_cast<QList<uint>>(first(call(bus, service, path, kAccessible, QStringLiteral("GetState"))));
    // The states come as 32-bit words: state 25 is bit 25 of word 0, and a state 40 would be bit 8
    // of word 1. A failed GetState gives no words, so every state reads as unset.
    auto has = [&states](int state) { return states.size() > state / 32 && (states[state / 32] >> (state % 32)) & 1U; };
    // What is not showing is not read, nor anything inside it.
    if (depth > 0 && !has(kStateShowing))
        return;
    node.focused = has(kStateFocused);
    node.checked = has(kStateChecked);
    node.enabled = has(kStateEnabled);
    // Properties.Get wraps its result in a variant, so the value has to be unwrapped once more
    // before it is a string.
    node.name = first(call(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                           {kAccessible, QStringLiteral("Name")}))
                    .value<QDBusVariant>()
                    .variant()
                    .toString();
    node.role = first(call(bus, service, path, kAccessible, QStringLiteral("GetRoleName"))).toString();
    // Screen coordinates.
    const QVariant extents = first(call(bus, service, path, QStringLiteral("org.a11y.atspi.Component"),
                                        QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))}));
    // An object that does not answer with extents keeps a null rectangle and is still listed.
    if (extents.canConvert<QDBusArgument>()) {
        const auto argument = extents.value<QDBusArgument>();
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
        node.extents = QRect(x, y, width, height);
    }
    into.append(node);
    for (const auto& [childService, childPath] : children(bus, service, path))
        walk(childService, childPath, depth + 1, into);
}

// Once connected, the list holds at least the root, even if the calls on it fail.
QList<AccessibleTree::Node> AccessibleTree::nodes()
{
    QList<Node> all;
    if (connect())
        walk(m_service, kRootPath, 0, all);
    return all;
}

// The name must match whole and in case. Where a parent and its child share a name, the parent is
// returned, as it comes first.
std::optional<AccessibleTree::Node> AccessibleTree::find(const QString& name, const QString& role)
{
    const QList<Node> all = nodes();
    for (const Node& node : all) {
        if (node.name == name && (role.isEmpty() || node.role == role))
            return node;
    }
    return std::nullopt;
}

std::optional<AccessibleTree::Node> AccessibleTree::findContaining(const QString& fragment, const QString& role)
{
    const QList<Node> all = nodes();
    for (const Node& node : all) {
        if (node.name.contains(fragment) && (role.isEmpty() || node.role == role))
            return node;
    }
    return std::nullopt;
}

// One pass with a single candidate. With items A and B at depth 1, each with a label at depth 2,
// and the fragment in B's label: A becomes the holder, its label does not match, B drops A and
// takes its place, and B's label then returns B.
std::optional<AccessibleTree::Node> AccessibleTree::holderOf(const QString& fragment, const QString& role)
{
    const QList<Node> all = nodes();
    // Parents come before their children: the last candidate above the match holds it.
    std::optional<Node> holder;
    for (const Node& node : all) {
        // A depth no greater than the holder's means the walk has left the holder's subtree.
        if (holder && node.depth <= holder->depth)
            holder.reset();
        if (node.role == role)
            holder = node;
        // The path check keeps the holder from matching on its own name; only an object inside it
        // counts.
        if (holder && node.name.contains(fragment) && node.path != holder->path)
            return holder;
    }
    return std::nullopt;
}

QString AccessibleTree::dump()
{
    QString lines;
    const QList<Node> all = nodes();
    for (const Node& node : all) {
        // A focused button at depth 2 gives four spaces, then: push button "Detener" (focused).
        // All four values go into one arg() call, so a "%3" inside a name is not taken for a
        // placeholder.
        lines += QString(node.depth * 2, QLatin1Char(' '))
                 + QStringLiteral("%1 \"%2\"%3%4\n")
                       .arg(node.role, node.name.left(120), node.focused ? QStringLiteral(" (focused)") : QString(),
                            node.checked ? QStringLiteral(" (checked)") : QString());
    }
    return lines;
}
