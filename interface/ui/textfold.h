#pragma once

#include <QString>

namespace tolvin {

// Lower case without accents, for searching names as people type them.
[[nodiscard]] inline QString foldForSearch(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.unicode() >= 0x0300 && c.unicode() <= 0x036F)
            continue;
        out.append(c);
    }
    return out.toLower();
}

} // namespace tolvin
