/*
 * Holds the fixed, ordered list of fields a spreadsheet column can be mapped to, and builds the
 * short Spanish texts of the import. A position in that list doubles as the selector's index:
 * `fieldIndex` turns a key into a position, and indexing `fields` turns it back. Reordering the
 * rows therefore changes what a stored position means.
 */
#include "importfields.h"

#include <QStringList>

#include <algorithm>

namespace tolvin::import {

const QList<Field>& fields()
{
    // Built on first use and kept until the program ends, so callers may hold the returned
    // reference.
    static const QList<Field> list = [] {
        // The skip row has to stay first, because `fieldIndex` falls back to 0, and its key has to
        // match `kSkip`.
        const QList<std::pair<const char*, const char*>> rows{{"__skip__", "No importar"},
                                                              {"first_name", "Nombre"},
                                                              {"last_name", "Apellidos"},
                                                              {"email", "Email del alumno"},
                                                              {"phone", "Teléfono"},
                                                              {"born_date", "Fecha de nacimiento"},
                                                              {"dni", "DNI"},
                                                              {"address", "Dirección"},
                                                              {"city", "Ciudad"},
                                                              {"province", "Provincia"},
                                                              {"zip_code", "Código postal"},
                                                              {"responsible_email", "Email del responsable"},
                                                              {"father_name", "Nombre del padre"},
                                                              {"father_surname", "Apellidos del padre"},
                                                              {"father_email", "Email del padre"},
                                                              {"father_phone", "Teléfono del padre"},
                                                              {"father_dni", "DNI del padre"},
                                                              {"mother_name", "Nombre de la madre"},
                                                              {"mother_surname", "Apellidos de la madre"},
                                                              {"mother_email", "Email de la madre"},
                                                              {"mother_phone", "Teléfono de la madre"},
                                                              {"mother_dni", "DNI de la madre"},
                                                              {"notes", "Notas"},
                                                              {"smart_tags", "Etiquetas"},
                                                              {"course_name", "Grupo o clase"}};
        QList<Field> made;
        // The literals are plain bytes with accented letters, so they need decoding as UTF-8.
        for (const auto& [key, label] : rows)
            made.append({QString::fromUtf8(key), QString::fromUtf8(label)});
        return made;
    }();
    return list;
}

int fieldIndex(const QString& key)
{
    const QList<Field>& all = fields();
    const auto it = std::find_if(all.cbegin(), all.cend(), [&](const Field& field) { return field.key == key; });
    // "first_name" gives 1 and "email" gives 3; a key not in the list gives 0, so its column is
    // left out of the import.
    return it == all.cend() ? 0 : int(it - all.cbegin());
}

QString commitText(int valid)
{
    // Only exactly 1 takes the singular; 0 gives "Importar 0 alumnos".
    return QStringLiteral("Importar %1 %2")
        .arg(valid)
        .arg(valid == 1 ? QStringLiteral("alumno") : QStringLiteral("alumnos"));
}

QString sampleDetails(const QString& email, const QString& phone, bool sibling)
{
    // Joining a list puts separators only between the parts present: phone "600" and a sibling
    // give "600 · hermanos", and nothing at all gives an empty string.
    QStringList parts;
    if (!email.isEmpty())
        parts.append(email);
    if (!phone.isEmpty())
        parts.append(phone);
    if (sibling)
        parts.append(QStringLiteral("hermanos"));
    return parts.join(QStringLiteral(" · "));
}

} // namespace tolvin::import
