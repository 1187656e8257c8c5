/*
 * Holds the text rules of the search palette, with no state beyond constant tables built on first
 * use. Two functions turn backend hits into row texts and one filters the settings sections. The
 * scopes listed here are the ones the palette model accepts.
 */
#include "searchrules.h"

#include "tablesclient.h"

namespace tolvin::search {

QString messageSnippet(const QString& content, const QString& query)
{
    // Cleaned as a conversation's preview in the sidebar is.
    const QString text = TablesClient::previewText(content);
    const QString needle = query.trimmed();
    const qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text.left(kSnippetWidth);
    // Half of the room left over goes on each side of the match: a needle of 10 found at 200
    // starts the window at 200 - 40 = 160 and ends it at 250. Near the end of the text the window
    // is just shorter, 160 to 220 in a text of 220.
    const qsizetype start = std::max<qsizetype>(0, at - (kSnippetWidth - needle.size()) / 2);
    const qsizetype end = std::min<qsizetype>(text.size(), start + kSnippetWidth);
    QString snippet = text.mid(start, end - start).trimmed();
    if (start > 0)
        snippet.prepend(QStringLiteral("…"));
    if (end < text.size())
        snippet.append(QStringLiteral("…"));
    return snippet;
}

QString actionStatusLabel(const QString& status)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("proposed"), QStringLiteral("Pendiente")},
        {QStringLiteral("approved"), QStringLiteral("Aprobada")},
        {QStringLiteral("executed"), QStringLiteral("Ejecutada")},
        {QStringLiteral("done"), QStringLiteral("Hecha")},
        {QStringLiteral("rejected"), QStringLiteral("Rechazada")},
        {QStringLiteral("error"), QStringLiteral("Error")},
        {QStringLiteral("cancelled"), QStringLiteral("Cancelada")},
        {QStringLiteral("canceled"), QStringLiteral("Cancelada")},
    };
    return labels.value(status, status);
}

bool settingMatches(const QString& label, const QStringList& keywords, const QString& q)
{
    // Only the label is lowered here; keywords are compared as written and so must be lower case.
    if (q.isEmpty() || label.toLower().contains(q))
        return true;
    return std::any_of(keywords.cbegin(), keywords.cend(),
                       [&q](const QString& keyword) { return keyword.contains(q); });
}

const QList<Scope>& scopes()
{
    // SearchPaletteModel::rebuild() tests these ids as literals, so both change together.
    static const QList<Scope> list{
        {QStringLiteral("todos"), QStringLiteral("Todos")},
        {QStringLiteral("mensajes"), QStringLiteral("Mensajes")},
        {QStringLiteral("agentes"), QStringLiteral("Agentes")},
        {QStringLiteral("rutinas"), QStringLiteral("Rutinas")},
        {QStringLiteral("acciones"), QStringLiteral("Acciones")},
        {QStringLiteral("ajustes"), QStringLiteral("Ajustes")},
    };
    return list;
}

} // namespace tolvin::search
