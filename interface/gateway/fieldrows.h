#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tolvin {

// A table row with its fields in the order the server wrote them, which a JSON object does not keep.
using FieldRow = QList<std::pair<QString, QJsonValue>>;

// The rows of a JSON array, each object's fields in written order; a name written twice counts once,
// at its first place, with its last value, as the parser keeps it. An element that is not an object
// is an empty row. None when the text is not a JSON array.
[[nodiscard]] std::optional<QList<FieldRow>> fieldRows(QByteArrayView json);

} // namespace tolvin
