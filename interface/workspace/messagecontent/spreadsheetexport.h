#pragma once

#include "workbooklayout.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tolvin::spreadsheet {

// A listing payload written as an Office Open XML workbook: one sheet, a styled and frozen header
// row, numbers as numbers and every text as text (never a formula). Values past the last labelled
// column go in columns without a label.
[[nodiscard]] Result buildWorkbook(const QVariantMap& listing);
// The file a listing is saved as: its `filename`, else a slug of its title, then ".xlsx".
[[nodiscard]] QString workbookFileName(const QVariantMap& listing);
// The file a generated image is saved as: "tolvin-" + a slug of its caption or alt text + ".png".
[[nodiscard]] QString imageFileName(const QVariantMap& image);
// Lower case, accents dropped, runs of anything but a–z and 0–9 as "-", no "-" at either end.
[[nodiscard]] QString slug(const QString& text);

} // namespace tolvin::spreadsheet
