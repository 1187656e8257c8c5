#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tolvin::spreadsheet {

struct Result {
    QByteArray bytes;
    QString error; // set when no workbook could be written
};

// The sheet name a title gives: without \ / ? * [ ] :, no apostrophe at either end, at most 31
// characters, else "Export".
[[nodiscard]] QString sheetName(const QString& title);
// The width of a column in characters: its `width`, else from its label and values, in 12–48.
[[nodiscard]] double columnWidth(const QVariantMap& column, const QVariantList& rows, int index);

} // namespace tolvin::spreadsheet
