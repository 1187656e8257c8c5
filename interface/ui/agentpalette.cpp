/*
 * Turns agent names and ids into colours and a blink delay. Nothing is stored or random: the id
 * rules share one hash with different moduli, so an id gives the same result on every run. Names
 * and hex values are parallel lists joined by index, so they must change together.
 */
#include "agentpalette.h"

namespace tolvin {

namespace {

const char* const kHex[] = {"#8b5cf6", "#10b981", "#0ea5e9", "#f97316", "#f43f5e", "#14b8a6", "#d946ef", "#6366f1"};

// n × 31 + code, modulo `modulus`, over the characters of the text; a character outside the Basic
// Multilingual Plane counts with its first UTF-16 code unit.
int rollingHash(const QString& text, int modulus)
{
    // Taking the remainder at each step keeps n below the modulus, so the product cannot overflow.
    // For "ab", 97 × 31 + 98 = 3105, and 3105 % 8 = 1 makes colorForId return "emerald". Empty
    // text gives 0.
    qint64 n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        n = (n * 31 + c.unicode()) % modulus;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return int(n);
}

} // namespace

const QStringList& AgentPalette::names()
{
    static const QStringList palette{QStringLiteral("violet"),  QStringLiteral("emerald"), QStringLiteral("sky"),
                                     QStringLiteral("orange"),  QStringLiteral("rose"),    QStringLiteral("teal"),
                                     QStringLiteral("fuchsia"), QStringLiteral("indigo")};
    return palette;
}

QColor AgentPalette::colorOf(const QString& name)
{
    const qsizetype index = names().indexOf(name);
    // An unknown name yields an invalid QColor, which also guards the array index.
    return index < 0 ? QColor() : QColor(QLatin1String(kHex[index]));
}

bool AgentPalette::isPaletteName(const QString& name)
{
    return names().contains(name);
}

QString AgentPalette::colorForId(const QString& id)
{
    return names().at(rollingHash(id, 100000) % 8);
}

QColor AgentPalette::fillFor(const QString& color, const QString& id)
{
    return colorOf(isPaletteName(color) ? color : colorForId(id));
}

int AgentPalette::blinkDelayMs(const QString& id)
{
    return rollingHash(id, 4000);
}

} // namespace tolvin
