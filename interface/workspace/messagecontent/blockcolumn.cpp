#include "blockcolumn.h"

#include <QQuickWindow>

namespace tolvin {

BlockColumn::BlockColumn(QQuickItem* parent)
    : QQuickItem(parent)
{}

BlockColumn::~BlockColumn()
{
    // The item's own destructor, which runs after this one, still tells of its children changing
    // and going: nothing of this class may hear it then.
    for (auto block = m_known.cbegin(); block != m_known.cend(); ++block)
        disconnect(block.key(), nullptr, this, nullptr);
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
}

void BlockColumn::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_spacing))
        return;
    m_spacing = spacing;
    polish();
    Q_EMIT spacingChanged();
}

void BlockColumn::itemChange(ItemChange change, const ItemChangeData& data)
{
    switch (change) {
    case ItemChildAddedChange:
        watch(data.item);
        polish();
        break;
    case ItemChildRemovedChange:
        disconnect(data.item, nullptr, this, nullptr);
        m_known.remove(data.item);
        m_shown.removeOne(data.item);
        polish();
        break;
    case ItemSceneChange:
        followWindow(data.window);
        break;
    default:
        break;
    }
    QQuickItem::itemChange(change, data);
}

void BlockColumn::componentComplete()
{
    QQuickItem::componentComplete();
    // Laid out at once, not at the next polish: a list that makes this answer's row reads its
    // height now, and a row a few pixels high would have the list make more rows, which then grow
    // and push each other out of it.
    if (!m_known.isEmpty())
        updatePolish();
}

void BlockColumn::watch(QQuickItem* child)
{
    // The repeater that makes the blocks sits among them.
    if (child->inherits("QQuickRepeater"))
        return;
    connect(child, &QQuickItem::heightChanged, this, &BlockColumn::childChanged);
    connect(child, &QQuickItem::widthChanged, this, &BlockColumn::childChanged);
    connect(child, &QQuickItem::implicitWidthChanged, this, &BlockColumn::childChanged);
    // The block's own say on being shown, being wide and its unwrapped width, where it has one.
    const QMetaObject* meta = child->metaObject();
    const int slot = metaObject()->indexOfSlot("childChanged()");
    Block block{child, meta->indexOfProperty("shown"), meta->indexOfProperty("wide"),
                meta->indexOfProperty("naturalWidth")};
    for (const int index : {block.shown, block.wide, block.naturalWidth}) {
        if (index >= 0 && meta->property(index).hasNotifySignal())
            QMetaObject::connect(child, meta->property(index).notifySignalIndex(), this, slot);
    }
    m_known.insert(child, block);
}

void BlockColumn::followWindow(QQuickWindow* window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    // Before each frame is synchronised: the view may have moved since the last one.
    if (window)
        connect(window, &QQuickWindow::afterAnimating, this, &BlockColumn::cull);
}

void BlockColumn::childChanged()
{
    polish();
}

bool BlockColumn::readBool(const Block& block, int property, bool otherwise)
{
    return property < 0 ? otherwise : block.item->metaObject()->property(property).read(block.item).toBool();
}

QQuickItem* BlockColumn::viewport() const
{
    for (QQuickItem* item = parentItem(); item; item = item->parentItem()) {
        if (item->clip())
            return item;
    }
    return m_window ? m_window->contentItem() : nullptr;
}

void BlockColumn::updatePolish()
{
    qreal y = 0;
    qreal widest = 0;
    qreal natural = 0;
    bool wide = false;
    m_shown.clear();
    const QList<QQuickItem*> children = childItems();
    for (QQuickItem* child : children) {
        const auto known = m_known.constFind(child);
        if (known == m_known.cend())
            continue;
        const Block& block = *known;
        if (!readBool(block, block.shown, true)) {
            child->setVisible(false);
            continue;
        }
        if (!m_shown.isEmpty())
            y += m_spacing;
        m_shown.append(child);
        child->setY(y);
        y += child->height();
        widest = std::max(widest, child->width());
        wide = wide || readBool(block, block.wide, false);
        natural = std::max(natural, block.naturalWidth >= 0
                                        ? child->metaObject()->property(block.naturalWidth).read(child).toReal()
                                        : child->implicitWidth());
    }
    setImplicitSize(widest, y);
    m_laidOut = true;
    if (wide != m_wide) {
        m_wide = wide;
        Q_EMIT wideChanged();
    }
    if (!qFuzzyCompare(natural, m_naturalWidth)) {
        m_naturalWidth = natural;
        Q_EMIT naturalWidthChanged();
    }
    cull();
}

void BlockColumn::cull()
{
    const QQuickItem* view = viewport();
    if (!view || m_shown.isEmpty() || !isVisible())
        return;
    const QRectF sight = view->mapRectToItem(this, QRectF(0, 0, view->width(), view->height()));
    const qreal top = sight.top() - kMargin * sight.height();
    const qreal bottom = sight.bottom() + kMargin * sight.height();
    const QQuickItem* focused = m_window ? m_window->activeFocusItem() : nullptr;
    // Most frames move nothing here.
    if (!m_laidOut && top == m_culledTop && bottom == m_culledBottom && focused == m_culledFocus)
        return;
    m_laidOut = false;
    m_culledTop = top;
    m_culledBottom = bottom;
    m_culledFocus = focused;
    for (QQuickItem* block : std::as_const(m_shown)) {
        const bool near = block->y() + block->height() >= top && block->y() <= bottom;
        const bool holdsFocus = focused && (block == focused || block->isAncestorOf(focused));
        block->setVisible(near || holdsFocus);
    }
}

} // namespace tolvin
