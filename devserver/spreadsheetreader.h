#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvin::devserver {

// Reads the rows of an uploaded student list: CSV (comma or semicolon, quoted fields, UTF-8 with or
// without a byte-order mark) or the first sheet of an .xlsx workbook. Hostile input ends in an
// error code, never in unbounded memory or time: entries inflate to at most kMaxInflated bytes, a
// sheet may have at most kMaxColumns columns, and the rows kept hold at most kMaxCells cells
// ("too_many_rows" past that).
class SpreadsheetReader
{
public:
    static constexpr qsizetype kMaxInflated = 32 * 1024 * 1024;
    static constexpr int kMaxColumns = 256;
    // Room for the importer's largest list at the widest sheet, and then some.
    static constexpr qsizetype kMaxCells = 300000;

    struct Result {
        QList<QStringList> rows; // the header row first
        QString error;           // "unsupported_xls", "unreadable_file", "too_many_rows", or empty
    };

    [[nodiscard]] static Result read(const QByteArray& file);
    [[nodiscard]] static Result readCsv(const QByteArray& file);
    [[nodiscard]] static Result readXlsx(const QByteArray& file);

    // The uncompressed bytes of one entry of a zip archive, or none.
    [[nodiscard]] static std::optional<QByteArray> zipEntry(const QByteArray& archive, const QString& name);
};

} // namespace tolvin::devserver
