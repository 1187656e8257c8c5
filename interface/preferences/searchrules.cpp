#include "searchrules.h"

#include "spanishtime.h"

#include <QRegularExpression>

namespace tolvin::search {

namespace {

QString cleaned(const QString& content)
{
    static const QRegularExpression fence(QStringLiteral("```[\\s\\S]*?```"));
    static const QRegularExpression link(QStringLiteral("!?\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const QRegularExpression marks(QStringLiteral("[*_`~#>|]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString text = content;
    text.replace(fence, QStringLiteral(" "));
    text.replace(link, QStringLiteral("\\1"));
    text.remove(marks);
    text.replace(blanks, QStringLiteral(" "));
    return text.trimmed();
}

} // namespace

QString messageSnippet(const QString& content, const QString& query)
{
    const QString text = cleaned(content);
    const QString needle = query.trimmed();
    const qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text.left(kSnippetWidth);
    const qsizetype start = std::max<qsizetype>(0, at - (kSnippetWidth - needle.size()) / 2);
    const qsizetype end = std::min<qsizetype>(text.size(), start + kSnippetWidth);
    QString snippet = text.mid(start, end - start).trimmed();
    if (start > 0)
        snippet.prepend(QStringLiteral("…"));
    if (end < text.size())
        snippet.append(QStringLiteral("…"));
    return snippet;
}

QString shortWhen(const QString& instant, const QDateTime& now)
{
    const QDateTime when = spanishtime::parseInstant(instant);
    if (instant.isEmpty() || !when.isValid())
        return {};
    const QDateTime local = when.toLocalTime();
    if (local.date() == now.toLocalTime().date())
        return local.toString(QStringLiteral("HH:mm"));
    return QString::number(local.date().day()) + QLatin1Char(' ') + spanishtime::shortMonth(local.date().month());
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
    if (q.isEmpty() || label.toLower().contains(q))
        return true;
    return std::any_of(keywords.cbegin(), keywords.cend(),
                       [&q](const QString& keyword) { return keyword.contains(q); });
}

const QList<Scope>& scopes()
{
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
