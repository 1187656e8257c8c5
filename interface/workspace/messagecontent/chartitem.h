#pragma once

#include "chartgeometry.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// A bar, line or area chart painted from a chart payload; the card, title and tooltip are QML's.
class ChartItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap chart READ chart WRITE setChart NOTIFY chartChanged)
    Q_PROPERTY(QColor tickColor MEMBER m_tickColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor gridColor MEMBER m_gridColor NOTIFY colorsChanged)
    // The series take the dark theme's palette.
    Q_PROPERTY(bool dark MEMBER m_dark NOTIFY colorsChanged)
    Q_PROPERTY(int highlighted MEMBER m_highlighted NOTIFY highlightedChanged)
    Q_PROPERTY(QVariantList legend READ legend NOTIFY legendChanged)
    // What a screen reader says instead of the picture: the title, then each series with its values.
    Q_PROPERTY(QString textAlternative READ textAlternative NOTIFY chartChanged)

public:
    explicit ChartItem(QQuickItem* parent = nullptr);

    [[nodiscard]] QVariantMap chart() const { return m_chart; }
    void setChart(const QVariantMap& chart);
    // Each series' name and colour, when more than one series is drawn.
    [[nodiscard]] QVariantList legend() const;
    [[nodiscard]] QString textAlternative() const;

    // The category under `x`, or -1.
    Q_INVOKABLE int indexAt(qreal x) const;
    // For the tooltip: the category's label and each series' name, value and colour.
    Q_INVOKABLE QVariantMap details(int index) const;
    Q_INVOKABLE qreal centreOf(int index) const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void chartChanged();
    void colorsChanged();
    void legendChanged();
    void highlightedChanged();

private:
    QVariantMap m_chart;
    QColor m_tickColor = QColor(0x71, 0x71, 0x7a);
    QColor m_gridColor = QColor(0x71, 0x71, 0x7a);
    int m_highlighted = -1;
    bool m_dark = false;
};

} // namespace tolvin
