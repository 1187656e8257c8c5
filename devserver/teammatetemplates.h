#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace tolvin::devserver {

// The agent templates a sports school starts from: slug, name, emoji, palette colour, tagline,
// description and the suggested first questions.
[[nodiscard]] QJsonArray teammateTemplates();
// The columns of a teammate made from the template with that slug (its role is the slug); none for
// an unknown slug.
[[nodiscard]] std::optional<QJsonObject> teammateFromTemplate(const QString& slug);
// One of the eight colour names a teammate may wear.
[[nodiscard]] bool isPaletteColour(const QString& name);

} // namespace tolvin::devserver
