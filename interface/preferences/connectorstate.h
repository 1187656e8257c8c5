#pragma once

#include "connectorcatalogue.h"
#include "fieldrows.h"

#include <optional>

namespace tolvin::connectors {

enum class State { Connected, Disconnected, Unknown, Soon };

// Lower case, and nothing but a–z and 0–9: "Google-Calendar" is "googlecalendar".
[[nodiscard]] QString normalizeKey(const QString& text);

// A connector's state from the school's integration rows (none: they could not be read). Connected
// when a row names the connector, is not broken and carries what proves the account; without such a
// row, disconnected where a missing row says so, unknown elsewhere.
[[nodiscard]] State connectorState(const ConnectorEntry& entry, const std::optional<QList<FieldRow>>& rows);

// "connected", "disconnected", "unknown" or "soon".
[[nodiscard]] QString stateName(State state);

} // namespace tolvin::connectors
