/*
 * Turns a listing held as a variant map into the bytes of an xlsx workbook, and derives file names
 * for workbooks and images. buildWorkbook takes the sheet name from sheetName and the column
 * widths from columnWidth, lets libxlsxwriter write to a scratch directory, and reads the finished
 * file back. A failure comes back as a Result with empty bytes and a message.
 */
#include "spreadsheetexport.h"

#include "conversationrules.h"

#include <QFile>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <ctime>

namespace tolvin::spreadsheet {

namespace {

// How a value reads as text, for the widths.
QString textOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 counts as "0.3", three
    // characters wide, not as its seventeen digits.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::Int)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

} // namespace

QString slug(const QString& text)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString out = conversation::foldForSearch(text);
    // A whole run of other characters becomes one hyphen, so folded text "a  b!" turns into "a-b-"
    // and, once the ends are trimmed, "a-b". Text without letters a to z or digits ends up empty,
    // and the callers then put in their own default.
    out.replace(others, QStringLiteral("-"));
    while (out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out;
}

QString sheetName(const QString& title)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/?*\\[\\]:]"));
    // Excel refuses these characters and names over 31 characters. Removing comes before cutting,
    // so that dropped characters do not use up the length.
    const QString name = QString(title).remove(forbidden).left(31);
    return name.isEmpty() ? QStringLiteral("Export") : name;
}

QString workbookFileName(const QVariantMap& listing)
{
    // A given file name is used as it is apart from trimming; only a title goes through slug.
    const QString given = listing.value(QStringLiteral("filename")).toString().trimmed();
    if (!given.isEmpty())
        return given + QStringLiteral(".xlsx");
    const QString name = slug(listing.value(QStringLiteral("title")).toString());
    return (name.isEmpty() ? QStringLiteral("export") : name) + QStringLiteral(".xlsx");
}

QString imageFileName(const QVariantMap& image)
{
    QString source;
    for (const char* key : {"caption", "alt"}) {
        const QString text = image.value(QLatin1String(key)).toString();
        // The first text that is not blank wins, caption before alt. The choice is made before
        // slugging, so a caption of "!!!" still wins and ends as "cartel".
        if (!text.trimmed().isEmpty()) {
            source = text;
            break;
        }
    }
    const QString name = slug(source.isEmpty() ? QStringLiteral("cartel") : source).left(60);
    return QStringLiteral("tolvin-") + (name.isEmpty() ? QStringLiteral("cartel") : name) + QStringLiteral(".png");
}

double columnWidth(const QVariantMap& column, const QVariantList& rows, int index)
{
    const QVariant given = column.value(QStringLiteral("width"));
    // A width counts only when it is a number, and then it is taken without the limits below.
    if (given.typeId() == QMetaType::Double || given.typeId() == QMetaType::Int
        || given.typeId() == QMetaType::LongLong)
        return given.toDouble();
    qsizetype longest = column.value(QStringLiteral("label")).toString().size();
    // A row too short for this column yields an invalid value, which measures 0.
    for (const QVariant& row : rows)
        longest = std::max(longest, textOf(row.toList().value(index)).size());
    // Two characters of padding, then the limits: a longest text of 5 gives 7 and so 12, one of 30
    // gives 32, one of 100 gives 48.
    return std::clamp(double(longest + 2), 12.0, 48.0);
}

Result buildWorkbook(const QVariantMap& listing)
{
    // The directory and its contents are deleted when this goes out of scope, on every return
    // path, so the bytes must be read before the function ends.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return {{}, QStringLiteral("no hay sitio para el archivo temporal")};
    const QByteArray path = QFile::encodeName(scratch.filePath(QStringLiteral("listado.xlsx")));
    const QByteArray tmpdir = QFile::encodeName(scratch.path());
    lxw_workbook_options options{};
    // Puts the library's own temporary files in the scratch directory too, so they are removed
    // with it. The cast is needed because the field is a plain char pointer.
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook)
        return {{}, QStringLiteral("no se pudo crear el libro")};

    lxw_doc_properties properties{};
    char creator[] = "Tolvin";
    properties.author = creator;
    properties.created = std::time(nullptr);
    workbook_set_properties(workbook, &properties);

    const QByteArray name = sheetName(listing.value(QStringLiteral("title")).toString()).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.constData());
    if (!sheet) {
        // Closing also frees the workbook, so this path needs it as well, and no sheet or format
        // may be used afterwards.
        workbook_close(workbook);
        return {{}, QStringLiteral("nombre de hoja no válido: ") + QString::fromUtf8(name)};
    }

    lxw_format* header = workbook_add_format(workbook);
    format_set_bold(header);
    format_set_font_color(header, 0x1F2937);
    format_set_pattern(header, LXW_PATTERN_SOLID);
    format_set_bg_color(header, 0xF3F4F6);
    format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_bottom(header, LXW_BORDER_THIN);
    format_set_bottom_color(header, 0xD1D5DB);

    const QVariantList columns = listing.value(QStringLiteral("columns")).toList();
    const QVariantList rows = listing.value(QStringLiteral("rows")).toList();
    // Holds one entry per column, null where the column has no number format, so that the cell
    // loop can look formats up by column index. The workbook owns the formats.
    QList<lxw_format*> numberFormats;
    for (int c = 0; c < columns.size(); ++c) {
        const QVariantMap column = columns.at(c).toMap();
        lxw_format* format = nullptr;
        const QByteArray numFmt = column.value(QStringLiteral("numFmt")).toString().toUtf8();
        if (!numFmt.isEmpty()) {
            format = workbook_add_format(workbook);
            format_set_num_format(format, numFmt.constData());
        }
        numberFormats.append(format);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), columnWidth(column, rows, c), format);
        const QByteArray label = column.value(QStringLiteral("label")).toString().toUtf8();
        worksheet_write_string(sheet, 0, lxw_col_t(c), label.constData(), header);
    }
    worksheet_set_row(sheet, 0, 22, header);

    for (int r = 0; r < rows.size(); ++r) {
        const QVariantList cells = rows.at(r).toList();
        // Values past the last column have no label to go under.
        for (int c = 0; c < std::min(cells.size(), columns.size()); ++c) {
            const QVariant value = cells.at(c);
            lxw_format* format = numberFormats.value(c);
            // Row 0 holds the labels, so data row 0 lands on sheet row 1.
            const auto row = lxw_row_t(r + 1);
            const auto col = lxw_col_t(c);
            // The stored type decides the cell type, not the look of the value: a string "12" is
            // written as text.
            switch (value.typeId()) {
            case QMetaType::Double:
            case QMetaType::Int:
            case QMetaType::LongLong:
                worksheet_write_number(sheet, row, col, value.toDouble(), format);
                break;
            case QMetaType::Bool:
                worksheet_write_boolean(sheet, row, col, value.toBool(), format);
                break;
            case QMetaType::QString: {
                // Always a string: text that looks like a formula stays text.
                const QByteArray text = value.toString().toUtf8();
                if (!text.isEmpty())
                    worksheet_write_string(sheet, row, col, text.constData(), format);
                break;
            }
            default:
                break; // missing values stay empty cells
            }
        }
    }
    // Keeps the label row in view while the data scrolls.
    worksheet_freeze_panes(sheet, 1, 0);

    // The library assembles the file only on closing, so this must come before reading it back,
    // and it is where a failed write shows up.
    if (const lxw_error error = workbook_close(workbook); error != LXW_NO_ERROR)
        return {{}, QString::fromUtf8(lxw_strerror(error))};
    QFile written(QFile::decodeName(path));
    if (!written.open(QIODevice::ReadOnly))
        return {{}, written.errorString()};
    return {written.readAll(), {}};
}

} // namespace tolvin::spreadsheet
