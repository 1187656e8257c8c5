/*
 * Checks an uploaded student list and works out what importing it would give. The constructor
 * reads the file and, if its size and row count are acceptable, runs analyse, which ties columns
 * to known fields, splits the rows into valid and invalid students and marks siblings by shared
 * family contacts. preview then turns the stored result into JSON without reading the file again.
 * The mapping passed in is optional: when it is empty, the fields are guessed from the header
 * texts.
 */
#include "studentimport.h"

#include "spreadsheetreader.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

namespace tolvin::devserver {

namespace {

// Lower case, accents dropped, anything but letters and digits turned into single spaces.
QString normalised(const QString& header)
{
    // Form D splits an accented letter into its base letter and a combining mark, and the loop
    // drops the marks. "Teléfono (móvil)" becomes "telefono movil": the brackets turn into spaces,
    // which simplified() then trims and collapses.
    QString decomposed = header.normalized(QString::NormalizationForm_D).toLower();
    QString plain;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        plain.append(c.isLetterOrNumber() ? c : QLatin1Char(' '));
    }
    // "E-mail" and "email" are the same word.
    return plain.simplified().replace(QStringLiteral("e mail"), QStringLiteral("email"));
}

bool plausibleEmail(const QString& email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(email).hasMatch();
}

} // namespace

// The complete set of field names a column may be mapped to. analyse turns any name outside this
// list into "__skip__", so a new field must be added here as well as to the synonyms in
// guessField, or its guess would be discarded.
const QStringList& StudentImport::fieldKeys()
{
    static const QStringList keys{QStringLiteral("__skip__"),
                                  QStringLiteral("first_name"),
                                  QStringLiteral("last_name"),
                                  QStringLiteral("email"),
                                  QStringLiteral("phone"),
                                  QStringLiteral("born_date"),
                                  QStringLiteral("dni"),
                                  QStringLiteral("address"),
                                  QStringLiteral("city"),
                                  QStringLiteral("province"),
                                  QStringLiteral("zip_code"),
                                  QStringLiteral("responsible_email"),
                                  QStringLiteral("father_name"),
                                  QStringLiteral("father_surname"),
                                  QStringLiteral("father_email"),
                                  QStringLiteral("father_phone"),
                                  QStringLiteral("father_dni"),
                                  QStringLiteral("mother_name"),
                                  QStringLiteral("mother_surname"),
                                  QStringLiteral("mother_email"),
                                  QStringLiteral("mother_phone"),
                                  QStringLiteral("mother_dni"),
                                  QStringLiteral("notes"),
                                  QStringLiteral("smart_tags"),
                                  QStringLiteral("course_name")};
    return keys;
}

QString StudentImport::guessField(const QString& header)
{
    // Names must be written as normalised() leaves them, in lower case, without accents or
    // punctuation and with "email" as one word; otherwise they can never match. Each name should
    // stand under one key only, since the first key that holds it wins.
    static const QList<std::pair<QString, QStringList>> synonyms{
        {QStringLiteral("father_email"),
         {QStringLiteral("email padre"), QStringLiteral("correo padre"), QStringLiteral("father email")}},
        {QStringLiteral("mother_email"),
         {QStringLiteral("email madre"), QStringLiteral("correo madre"), QStringLiteral("mother email")}},
        {QStringLiteral("responsible_email"),
         {QStringLiteral("email responsable"), QStringLiteral("email tutor"), QStringLiteral("correo responsable"),
          QStringLiteral("guardian email"), QStringLiteral("parent email")}},
        {QStringLiteral("father_phone"),
         {QStringLiteral("telefono padre"), QStringLiteral("movil padre"), QStringLiteral("father phone")}},
        {QStringLiteral("mother_phone"),
         {QStringLiteral("telefono madre"), QStringLiteral("movil madre"), QStringLiteral("mother phone")}},
        {QStringLiteral("father_surname"), {QStringLiteral("apellidos padre"), QStringLiteral("apellido padre")}},
        {QStringLiteral("mother_surname"), {QStringLiteral("apellidos madre"), QStringLiteral("apellido madre")}},
        {QStringLiteral("father_dni"), {QStringLiteral("dni padre")}},
        {QStringLiteral("mother_dni"), {QStringLiteral("dni madre")}},
        {QStringLiteral("father_name"),
         {QStringLiteral("nombre padre"), QStringLiteral("padre"), QStringLiteral("father name"),
          QStringLiteral("father")}},
        {QStringLiteral("mother_name"),
         {QStringLiteral("nombre madre"), QStringLiteral("madre"), QStringLiteral("mother name"),
          QStringLiteral("mother")}},
        {QStringLiteral("last_name"),
         {QStringLiteral("apellidos"), QStringLiteral("apellido"), QStringLiteral("last name"),
          QStringLiteral("surname")}},
        {QStringLiteral("first_name"),
         {QStringLiteral("nombre"), QStringLiteral("nombre alumno"), QStringLiteral("nombre del alumno"),
          QStringLiteral("alumno"), QStringLiteral("name"), QStringLiteral("first name"), QStringLiteral("student"),
          QStringLiteral("student name")}},
        {QStringLiteral("email"),
         {QStringLiteral("email"), QStringLiteral("correo"), QStringLiteral("correo electronico"),
          QStringLiteral("mail"), QStringLiteral("email alumno")}},
        {QStringLiteral("phone"),
         {QStringLiteral("telefono"), QStringLiteral("movil"), QStringLiteral("phone"), QStringLiteral("tel"),
          QStringLiteral("mobile")}},
        {QStringLiteral("born_date"),
         {QStringLiteral("fecha nacimiento"), QStringLiteral("fecha de nacimiento"), QStringLiteral("nacimiento"),
          QStringLiteral("birth date"), QStringLiteral("date of birth"), QStringLiteral("birthday")}},
        {QStringLiteral("dni"),
         {QStringLiteral("dni"), QStringLiteral("nif"), QStringLiteral("nie"), QStringLiteral("documento")}},
        {QStringLiteral("address"),
         {QStringLiteral("direccion"), QStringLiteral("domicilio"), QStringLiteral("address")}},
        {QStringLiteral("city"),
         {QStringLiteral("ciudad"), QStringLiteral("localidad"), QStringLiteral("poblacion"), QStringLiteral("city"),
          QStringLiteral("town")}},
        {QStringLiteral("province"), {QStringLiteral("provincia"), QStringLiteral("province")}},
        {QStringLiteral("zip_code"),
         {QStringLiteral("codigo postal"), QStringLiteral("cp"), QStringLiteral("zip"), QStringLiteral("zip code"),
          QStringLiteral("postal code")}},
        {QStringLiteral("notes"), {QStringLiteral("notas"), QStringLiteral("observaciones"), QStringLiteral("notes")}},
        {QStringLiteral("smart_tags"), {QStringLiteral("etiquetas"), QStringLiteral("tags")}},
        {QStringLiteral("course_name"),
         {QStringLiteral("grupo"), QStringLiteral("clase"), QStringLiteral("curso"), QStringLiteral("group"),
          QStringLiteral("class"), QStringLiteral("course")}},
    };
    const QString plain = normalised(header);
    for (const auto& [key, names] : synonyms) {
        // The whole header has to equal a synonym; part of it is not enough. "Teléfono padre" is
        // recognised as father_phone, but "Teléfono del padre" is not in the table and is skipped.
        if (names.contains(plain))
            return key;
    }
    return QStringLiteral("__skip__");
}

// Stops at the first problem, leaving its code in m_error and analyse not run. The reader's own
// codes are passed on unchanged.
StudentImport::StudentImport(const QByteArray& file, const QJsonObject& mapping)
{
    // Tested before parsing, so that an oversized upload costs no decoding or unpacking.
    if (file.size() > kMaxBytes) {
        m_error = QStringLiteral("file_too_large");
        return;
    }
    const SpreadsheetReader::Result read = SpreadsheetReader::read(file);
    if (!read.error.isEmpty()) {
        m_error = read.error;
        return;
    }
    // The first row is the header, so fewer than two rows means there is no student to import.
    if (read.rows.size() < 2) {
        m_error = QStringLiteral("empty_file");
        return;
    }
    // The header does not count towards the limit. The code is the same one the reader gives for
    // too many cells, so callers see one error for both.
    if (read.rows.size() - 1 > kMaxRows) {
        m_error = QStringLiteral("too_many_rows");
        return;
    }
    analyse(read.rows, mapping);
}

// Works in two passes over the students, because whether one has a sibling is known only after the
// contacts of all accepted rows have been counted. It relies on the constructor having made sure
// that a header row exists.
void StudentImport::analyse(const QList<QStringList>& rows, const QJsonObject& mapping)
{
    const QStringList header = rows.first();
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QString name = header.at(i).trimmed();
        // A column without a title still needs a name, since the mapping is keyed by it. The
        // number counts from one, so an empty third header becomes "Columna 3".
        m_columns.append(name.isEmpty() ? QStringLiteral("Columna %1").arg(i + 1) : name);
    }
    // A given mapping wins; otherwise each field goes to the first column that names it.
    QHash<QString, int> fieldColumn;
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        const QString& column = m_columns.at(i);
        // A mapping that is not empty switches guessing off for the whole file: a column it does
        // not mention, or gives a value that is not a string, is skipped.
        QString field =
            mapping.isEmpty() ? guessField(column) : mapping.value(column).toString(QStringLiteral("__skip__"));
        // Unknown fields and fields already taken are skipped; "__skip__" itself may repeat. With
        // the headers "Teléfono" and "Móvil", both guessed as phone, the first supplies the number
        // and the second is ignored.
        if (!fieldKeys().contains(field) || (field != QLatin1String("__skip__") && fieldColumn.contains(field)))
            field = QStringLiteral("__skip__");
        m_mapping.insert(column, field);
        if (field != QLatin1String("__skip__"))
            fieldColumn.insert(field, int(i));
    }
    // Gives empty text both when no column is mapped to the field and when the row is shorter than
    // the header, so callers need no bounds checks.
    auto value = [&fieldColumn](const QStringList& row, const char* field) {
        const int column = fieldColumn.value(QLatin1String(field), -1);
        return column < 0 ? QString() : row.value(column).trimmed();
    };

    QHash<QString, int> families;
    QList<std::pair<Student, QStringList>> kept;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows.at(r);
        Student student;
        // Trimming the joined text removes the space left over when there is no last name.
        student.name = (value(row, "first_name") + QLatin1Char(' ') + value(row, "last_name")).trimmed();
        student.email = value(row, "email");
        student.phone = value(row, "phone");
        const int fileRow = int(r) + 1;
        // Only the first name is required, and a last name alone does not help. If no column is
        // mapped to first_name, every row ends up here and m_valid stays empty.
        if (value(row, "first_name").isEmpty()) {
            m_invalid.append({fileRow, QStringLiteral("Falta el nombre del alumno")});
            continue;
        }
        // A missing email is accepted and counted later; only one that is present but malformed
        // rejects the row.
        if (!student.email.isEmpty() && !plausibleEmail(student.email)) {
            m_invalid.append({fileRow, QStringLiteral("El email «%1» no es válido").arg(student.email)});
            continue;
        }
        QStringList contacts;
        for (const char* field :
             {"responsible_email", "father_email", "mother_email", "father_phone", "mother_phone"}) {
            // Lower case makes addresses that differ only in capitals count as the same contact.
            // The student's own email and phone are left out, as only the family's contacts decide
            // about siblings.
            const QString contact = value(row, field).toLower();
            if (!contact.isEmpty())
                contacts.append(contact);
        }
        // Each contact may count once per student. If the same address stood in both
        // responsible_email and father_email, it would otherwise reach 2 by itself and make an
        // only child a sibling.
        contacts.removeDuplicates();
        for (const QString& contact : std::as_const(contacts))
            ++families[contact];
        // Rejected rows have already left the loop, so their contacts are not counted and cannot
        // turn a valid student into a sibling.
        kept.append({student, contacts});
    }
    // Bound by reference, so the flag is set on the stored student before it is copied into
    // m_valid. If two students share a father's phone, its count is 2 and both are marked.
    for (auto& [student, contacts] : kept) {
        // Students who share a family contact with another are siblings.
        student.sibling = std::any_of(contacts.cbegin(), contacts.cend(),
                                      [&families](const QString& c) { return families.value(c) > 1; });
        // Counts students, not families: two brothers add 2.
        m_siblings += student.sibling ? 1 : 0;
        m_withoutEmail += student.email.isEmpty() ? 1 : 0;
        m_valid.append(student);
    }
}

// Only reads what the constructor stored, so it can be called repeatedly with the same result.
QJsonObject StudentImport::preview() const
{
    QJsonArray sample;
    // At most the first ten valid students are shown, while the summary counts all of them.
    for (qsizetype i = 0; i < m_valid.size() && i < 10; ++i) {
        const Student& s = m_valid.at(i);
        // A missing email or phone is sent as JSON null rather than as an empty string, so the
        // client can tell it from a value.
        sample.append(QJsonObject{{QStringLiteral("name"), s.name},
                                  {QStringLiteral("email"), s.email.isEmpty() ? QJsonValue() : QJsonValue(s.email)},
                                  {QStringLiteral("phone"), s.phone.isEmpty() ? QJsonValue() : QJsonValue(s.phone)},
                                  {QStringLiteral("sibling"), s.sibling}});
    }
    QJsonArray invalid;
    // Unlike the sample, this list is not shortened: each rejected row is reported with its
    // reason.
    for (const auto& [row, issue] : m_invalid)
        invalid.append(QJsonObject{{QStringLiteral("row"), row}, {QStringLiteral("issue"), issue}});
    // Looks at the final mapping, after unknown and repeated fields were skipped. Without a
    // first_name column the answer reports no valid students and an empty sample, but still lists
    // the columns and the mapping, from which a better mapping can be made.
    const bool hasName = std::any_of(m_mapping.begin(), m_mapping.end(),
                                     [](const QJsonValue& v) { return v.toString() == QLatin1String("first_name"); });
    return {{QStringLiteral("columns"), QJsonArray::fromStringList(m_columns)},
            {QStringLiteral("mapping"), m_mapping},
            {QStringLiteral("hasNameColumn"), hasName},
            {QStringLiteral("summary"), QJsonObject{{QStringLiteral("valid"), hasName ? int(m_valid.size()) : 0},
                                                    {QStringLiteral("invalid"), int(m_invalid.size())},
                                                    {QStringLiteral("siblingStudents"), m_siblings},
                                                    {QStringLiteral("withSyntheticEmail"), m_withoutEmail}}},
            {QStringLiteral("sample"), hasName ? sample : QJsonArray()},
            {QStringLiteral("invalid"), invalid}};
}

} // namespace tolvin::devserver
