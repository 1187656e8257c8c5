#pragma once

#include <QJsonArray>

namespace tolvin::devserver {

// The agent templates a sports school starts from: slug, name, emoji, palette colour, tagline,
// description and the suggested first questions.
[[nodiscard]] QJsonArray teammateTemplates();

} // namespace tolvin::devserver
