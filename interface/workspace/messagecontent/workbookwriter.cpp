/*
 * Writes a listing to an .xlsx file in a temporary directory with libxlsxwriter, then reads the
 * bytes back into the Result. The order matters: the columns are set up first, which fixes the
 * sheet's width and each column's number format, then the cells are written, and workbook_close()
 * produces the file that is read at the end. A failure returns empty bytes and an error text. The
 * directory and its contents go when the function returns.
 */
#include "spreadsheetexport.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <ctime>

namespace tolvin::spreadsheet {

Result buildWorkbook(const QVariantMap& listing)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return {{}, QStringLiteral("no hay sitio para el archivo temporal")};
    // These arrays are named so that the pointers given to the library stay valid while the
    // workbook is open.
    const QByteArray path = QFile::encodeName(scratch.filePath(QStringLiteral("listado.xlsx")));
    const QByteArray tmpdir = QFile::encodeName(scratch.path());
    lxw_workbook_options options{};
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
        // workbook_close() also frees the workbook, so this early exit has to call it; whatever it
        // writes disappears with the scratch directory.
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
    // A row longer than the labels still has all its values written, in columns without a label.
    qsizetype width = columns.size();
    // With 2 labels and a longest row of 4 values, width becomes 4; the cap below is the sheet
    // format's own column limit.
    for (const QVariant& row : rows)
        width = std::max(width, row.toList().size());
    width = std::min<qsizetype>(width, LXW_COL_MAX);
    QList<lxw_format*> numberFormats;
    for (int c = 0; c < width; ++c) {
        // Past the last label this is an empty map, so such a column has no number format and
        // takes its width from its values.
        const QVariantMap column = columns.value(c).toMap();
        lxw_format* format = nullptr;
        const QByteArray numFmt = column.value(QStringLiteral("numFmt")).toString().toUtf8();
        if (!numFmt.isEmpty()) {
            format = workbook_add_format(workbook);
            format_set_num_format(format, numFmt.constData());
        }
        // A null is stored too, so that the index in this list stays the column number.
        numberFormats.append(format);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), columnWidth(column, rows, c), format);
        const QByteArray label = column.value(QStringLiteral("label")).toString().toUtf8();
        if (c < columns.size())
            worksheet_write_string(sheet, 0, lxw_col_t(c), label.constData(), header);
    }
    // The row format also styles the header cells that have no label.
    worksheet_set_row(sheet, 0, 22, header);

    for (int r = 0; r < rows.size(); ++r) {
        const QVariantList cells = rows.at(r).toList();
        for (int c = 0; c < std::min(cells.size(), width); ++c) {
            const QVariant value = cells.at(c);
            lxw_format* format = numberFormats.value(c);
            // Row 0 holds the labels, so rows.at(0) lands in sheet row 1.
            const auto row = lxw_row_t(r + 1);
            const auto col = lxw_col_t(c);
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
    worksheet_freeze_panes(sheet, 1, 0);

    // The file is assembled here, so an error such as a full disk may show up only now, and the
    // file can't be read any earlier.
    if (const lxw_error error = workbook_close(workbook); error != LXW_NO_ERROR)
        return {{}, QString::fromUtf8(lxw_strerror(error))};
    QFile written(QFile::decodeName(path));
    if (!written.open(QIODevice::ReadOnly))
        return {{}, written.errorString()};
    return {written.readAll(), {}};
}

} // namespace tolvin::spreadsheet
