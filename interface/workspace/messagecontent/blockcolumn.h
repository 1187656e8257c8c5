#pragma once

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// The blocks of an answer, one under another, as a column that draws only what is near its view.
//
// A block says with `shown` whether it has anything to show (true if it has no such property); the
// column lays out the shown ones and makes each of them visible only while it lies within the
// nearest clipping item above (the transcript), give or take half of that item's height. A block out
// of sight stays laid out at its place, so the column's height never depends on the view; it only
// leaves the scene graph, which every frame walks whole: a 20 KB answer is hundreds of blocks.
// A block holding the focus is always kept visible.
//
// It also answers for the whole answer what the bubble needs: whether a shown block wants the full
// width (`wide`), and the widest unwrapped block (`naturalWidth`, a block's `naturalWidth` or else its
// implicit width). Lives on the GUI thread; empty, it is zero high.
class BlockColumn : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged)
    Q_PROPERTY(qreal naturalWidth READ naturalWidth NOTIFY naturalWidthChanged)

public:
    explicit BlockColumn(QQuickItem* parent = nullptr);
    ~BlockColumn() override;

    [[nodiscard]] qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);
    [[nodiscard]] bool wide() const { return m_wide; }
    [[nodiscard]] qreal naturalWidth() const { return m_naturalWidth; }

    // How far beyond its view, as a share of the view's height, a block is still drawn.
    static constexpr qreal kMargin = 0.5;

Q_SIGNALS:
    void spacingChanged();
    void wideChanged();
    void naturalWidthChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void componentComplete() override;
    void updatePolish() override;

private Q_SLOTS:
    void childChanged();
    void cull();

private:
    // A block and where its own properties are, looked up once.
    struct Block {
        QQuickItem* item = nullptr;
        int shown = -1;
        int wide = -1;
        int naturalWidth = -1;
    };

    void watch(QQuickItem* child);
    void followWindow(QQuickWindow* window);
    [[nodiscard]] QQuickItem* viewport() const;
    [[nodiscard]] static bool readBool(const Block& block, int property, bool otherwise);

    QHash<const QQuickItem*, Block> m_known;
    // The blocks shown, top to bottom, as last laid out.
    QList<QQuickItem*> m_shown;
    // What the last culling saw: the view's reach in the column's terms, and the focus.
    bool m_laidOut = false;
    qreal m_culledTop = 0;
    qreal m_culledBottom = 0;
    const QQuickItem* m_culledFocus = nullptr;
    qreal m_spacing = 0;
    bool m_wide = false;
    qreal m_naturalWidth = 0;
    QPointer<QQuickWindow> m_window;
};

} // namespace tolvin
