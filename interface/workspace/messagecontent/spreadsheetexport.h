#pragma once

#include "workbooklayout.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tolvin::spreadsheet {

// A listing payload written as an Office Open XML workbook: one sheet, a styled and frozen header
// row, numbers as numbers and every text as text (never a formula).
struct Result {
    QByteArray bytes;
    QString error; // set when no workbook could be written
};

// The writer is a module of its own, loaded on the first call.
[[nodiscard]] Result buildWorkbook(const QVariantMap& listing);
// The file a listing is saved as: its `filename`, else a slug of its title, then ".xlsx".
[[nodiscard]] QString workbookFileName(const QVariantMap& listing);
// The file a generated image is saved as: "tolvin-" + a slug of its caption or alt text + ".png".
[[nodiscard]] QString imageFileName(const QVariantMap& image);
// Lower case, accents dropped, runs of anything but a–z and 0–9 as "-", no "-" at either end.
[[nodiscard]] QString slug(const QString& text);

} // namespace tolvin::spreadsheet
