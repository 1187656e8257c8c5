#pragma once

#include <QString>
#include <QStringList>

namespace tolvin::search {

// What a found message shows: its text without Markdown, a window of about 90 characters centred on
// the first match of `query` (ignoring case), with "…" where text was cut; the first 90 characters
// when the match lay in what was cleaned away.
[[nodiscard]] QString messageSnippet(const QString& content, const QString& query);
inline constexpr int kSnippetWidth = 90;

// A proposal's status for people; an unknown one as stored.
[[nodiscard]] QString actionStatusLabel(const QString& status);

// Whether a settings section is found by `q` (trimmed, lower case): by its label or by a keyword
// containing it. Accents are not folded: "autonomia" and "autonomía" are both keywords.
[[nodiscard]] bool settingMatches(const QString& label, const QStringList& keywords, const QString& q);

// The scopes of the palette's chips, in order: ids and labels.
struct Scope {
    QString id;
    QString label;
};
[[nodiscard]] const QList<Scope>& scopes();

} // namespace tolvin::search
