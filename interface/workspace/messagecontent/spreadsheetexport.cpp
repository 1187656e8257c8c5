/*
 * Builds file names for workbooks and images from titles and captions; slug() cleans the text, and
 * a fixed word stands in when nothing is left.
 */
#include "spreadsheetexport.h"

#include "textfold.h"

#include <QRegularExpression>

namespace tolvin::spreadsheet {

QString slug(const QString& text)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    // Folding comes first, since the pattern turns capitals and accented letters into "-"; "Año 2"
    // gives "ano-2".
    QString out = foldForSearch(text);
    out.replace(others, QStringLiteral("-"));
    while (out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}

QString workbookFileName(const QVariantMap& listing)
{
    // A given name is trimmed but not slugged, so it keeps its inner spaces and capitals.
    const QString given = listing.value(QStringLiteral("filename")).toString().trimmed();
    if (!given.isEmpty())
        return given + QStringLiteral(".xlsx");
    const QString name = slug(listing.value(QStringLiteral("title")).toString());
    return (name.isEmpty() ? QStringLiteral("export") : name) + QStringLiteral(".xlsx");
}

QString imageFileName(const QVariantMap& image)
{
    QString source;
    for (const char* key : {"caption", "alt"}) {
        const QString text = image.value(QLatin1String(key)).toString();
        if (!text.trimmed().isEmpty()) {
            source = text;
            break;
        }
    }
    // "cartel" serves twice: for no text at all, and for text such as "?!" whose slug is empty.
    const QString name = slug(source.isEmpty() ? QStringLiteral("cartel") : source).left(60);
    return QStringLiteral("tolvin-") + (name.isEmpty() ? QStringLiteral("cartel") : name) + QStringLiteral(".png");
}

} // namespace tolvin::spreadsheet
