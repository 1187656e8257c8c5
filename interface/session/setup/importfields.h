#pragma once

#include <QList>
#include <QString>

namespace tolvin::import {

// A field a spreadsheet column can fill, in the order the column selector lists them.
struct Field {
    QString key;
    QString label;
};
[[nodiscard]] const QList<Field>& fields();
// Where a key stands in the selector; "No importar" for an unknown one.
[[nodiscard]] int fieldIndex(const QString& key);

inline const QString kSkip = QStringLiteral("__skip__");

// "Importar 1 alumno", "Importar 12 alumnos".
[[nodiscard]] QString commitText(int valid);
// A sample row's details: e-mail, phone and "hermanos" for siblings, the present ones joined.
[[nodiscard]] QString sampleDetails(const QString& email, const QString& phone, bool sibling);

} // namespace tolvin::import
