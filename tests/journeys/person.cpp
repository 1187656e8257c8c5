#include "person.h"

#include "x11windows.h"

#include <QDebug>
#include <QTest>

namespace {

bool clickPoint(const QPoint& point, const QString& button)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                    QStringLiteral("click"), button});
}

} // namespace

Person::Person(int patienceMs)
    : m_patienceMs(patienceMs)
{}

void Person::follow(qint64 pid)
{
    m_tree = std::make_unique<AccessibleTree>(pid);
}

bool Person::fail(const QString& what)
{
    // The test's own message is cut short: the whole screen goes to the log.
    m_why = what;
    qInfo().noquote() << what << "; on screen:\n" << m_tree->dump();
    return false;
}

bool Person::waitUntil(const std::function<bool()>& condition, const QString& what)
{
    if (QTest::qWaitFor(condition, m_patienceMs))
        return true;
    return fail(what);
}

bool Person::seeStill(const std::function<std::optional<AccessibleTree::Node>()>& look, AccessibleTree::Node* found,
                      const QString& what)
{
    // Seen once it holds still on the screen over two looks: a list still filling or a view still
    // scrolling moves it from where a click would go.
    QRect before;
    return waitUntil(
        [&] {
            const auto node = look();
            if (node && found)
                *found = *node;
            const QRect now = node ? node->extents : QRect();
            const bool still = !now.isEmpty() && now == before;
            before = now;
            return still;
        },
        what);
}

bool Person::see(const QString& name, const QString& role, AccessibleTree::Node* found)
{
    return seeStill([&] { return m_tree->find(name, role); }, found, QStringLiteral("no \"%1\" %2").arg(name, role));
}

bool Person::seeHolder(const QString& fragment, const QString& role, AccessibleTree::Node* found)
{
    return seeStill([&] { return m_tree->holderOf(fragment, role); }, found,
                    QStringLiteral("no %1 holds \"%2\"").arg(role, fragment));
}

bool Person::seeText(const QString& fragment, const QString& role, AccessibleTree::Node* found)
{
    return waitUntil(
        [&] {
            const auto node = m_tree->findContaining(fragment, role);
            if (node && found)
                *found = *node;
            return node.has_value();
        },
        QStringLiteral("nothing holding \"%1\" %2").arg(fragment, role));
}

bool Person::seeGone(const QString& name, const QString& role)
{
    return waitUntil([&] { return !m_tree->find(name, role).has_value(); },
                     QStringLiteral("\"%1\" %2 stays").arg(name, role));
}

bool Person::clickAt(const AccessibleTree::Node& node, const QString& button)
{
    if (clickPoint(node.extents.center(), button))
        return true;
    return fail(QStringLiteral("xdotool could not click \"%1\"").arg(node.name));
}

bool Person::click(const QString& name, const QString& role)
{
    AccessibleTree::Node node;
    return see(name, role, &node) && clickAt(node);
}

bool Person::clickContaining(const QString& fragment, const QString& role)
{
    AccessibleTree::Node node;
    return seeStill([&] { return m_tree->findContaining(fragment, role); }, &node,
                    QStringLiteral("nothing holding \"%1\" %2 to click").arg(fragment, role))
           && clickAt(node);
}

bool Person::drag(const AccessibleTree::Node& from, const QPoint& to)
{
    const QPoint start = from.extents.center();
    QStringList steps{QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
                      QStringLiteral("mousedown"), QStringLiteral("1")};
    // Enough small moves for a drag to start, then to follow.
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
        const QPoint at = start + (to - start) * i / kSteps;
        steps << QStringLiteral("sleep") << QStringLiteral("0.03") << QStringLiteral("mousemove")
              << QString::number(at.x()) << QString::number(at.y());
    }
    steps << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup") << QStringLiteral("1");
    if (xdotool(steps))
        return true;
    return fail(QStringLiteral("xdotool could not drag \"%1\"").arg(from.name));
}

bool Person::settle()
{
    // Still once two looks in a row find everything where it was.
    QList<std::pair<QString, QRect>> before;
    return waitUntil(
        [&] {
            QList<std::pair<QString, QRect>> now;
            for (const AccessibleTree::Node& node : m_tree->nodes())
                now.append({node.path, node.extents});
            const bool still = !now.isEmpty() && now == before;
            before = now;
            return still;
        },
        QStringLiteral("the screen does not hold still"));
}

bool Person::scrollTo(const QString& name, const AccessibleTree::Node& over, bool up)
{
    const QPoint middle = over.extents.center();
    // One notch at a time, looking once the view has come to rest: a notch flicks the view on.
    for (int turn = 0; turn < 40; ++turn) {
        if (!settle())
            return false;
        if (const auto node = m_tree->find(name); node && !node->extents.isEmpty())
            return true;
        if (!clickPoint(middle, up ? QStringLiteral("4") : QStringLiteral("5")))
            break;
    }
    return fail(QStringLiteral("scrolled without finding \"%1\"").arg(name));
}

bool Person::type(const QString& text)
{
    if (xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text}))
        return true;
    return fail(QStringLiteral("xdotool could not type"));
}

bool Person::press(const QStringList& keys)
{
    if (xdotool(QStringList{QStringLiteral("key")} + keys))
        return true;
    return fail(QStringLiteral("xdotool could not press %1").arg(keys.join(QLatin1Char(' '))));
}

bool Person::fill(const QString& fieldName, const QString& text)
{
    // Clicked until it has the focus: a view still settling can move it from under the pointer, and
    // a person clicks again where it now is.
    if (!waitUntil(
            [&] {
                const auto field = m_tree->find(fieldName);
                if (!field || field->extents.isEmpty())
                    return false;
                if (field->focused)
                    return true;
                clickPoint(field->extents.center(), QStringLiteral("1"));
                return false;
            },
            QStringLiteral("\"%1\" takes no focus").arg(fieldName)))
        return false;
    // What it held goes with the first key typed.
    return press({QStringLiteral("ctrl+a")}) && type(text);
}
