#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// The eight agent colours and the rules that pick one for an agent without a colour and time its
// blinking. Pure functions; the QML singleton only forwards to them.
class AgentPalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList palette READ names CONSTANT)

public:
    using QObject::QObject;

    // "violet", "emerald", "sky", "orange", "rose", "teal", "fuchsia", "indigo", in this order.
    [[nodiscard]] static const QStringList& names();
    [[nodiscard]] Q_INVOKABLE static QColor colorOf(const QString& name);
    [[nodiscard]] Q_INVOKABLE static bool isPaletteName(const QString& name);
    [[nodiscard]] Q_INVOKABLE static QString colorForId(const QString& id);
    // The fill of a coloured avatar: its colour when it is a palette name, else the id's colour.
    [[nodiscard]] Q_INVOKABLE static QColor fillFor(const QString& color, const QString& id);
    // The delay before an avatar's first blink, 0 to 3999 ms, fixed by its id.
    [[nodiscard]] Q_INVOKABLE static int blinkDelayMs(const QString& id);
};

} // namespace tolvin
