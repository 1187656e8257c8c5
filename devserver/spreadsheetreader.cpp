/*
 * Turns the bytes of an uploaded table into rows of text, choosing a CSV or an .xlsx parser by the
 * leading bytes. For a workbook, zipEntry finds an entry through the archive's central directory,
 * inflateRaw unpacks it if it is compressed, and readXlsx walks the XML, first the shared strings
 * and then the sheet that refers to them by index. The functions keep no state between calls. A
 * failure comes back as an error code with an empty row list, so rows gathered before the failure
 * are dropped.
 */
#include "spreadsheetreader.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zlib.h>

namespace tolvin::devserver {

namespace {

quint32 le32(const QByteArray& data, qsizetype at)
{
    // Out of range reads as 0 rather than failing. zipEntry relies on this: an offset past the end
    // yields 0, which matches no record signature, so the lookup stops there.
    if (at < 0 || at + 4 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 2 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

// Unpacks a bare deflate stream in 64 KiB steps. Negative window bits tell zlib to expect no zlib
// header or checksum, which is how zip entries store their data.
std::optional<QByteArray> inflateRaw(const QByteArray& compressed)
{
    z_stream stream = {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    char buffer[64 * 1024];
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        // avail_out is the space left over, so the difference is what this step produced; the last
        // step usually fills only part of the buffer. Z_OK with no input left and room still in
        // the buffer means the stream was cut short, and without that test the loop could make no
        // more progress.
        out.append(buffer, qsizetype(sizeof(buffer) - stream.avail_out));
        // A small upload that inflates without end is a bomb, not a spreadsheet.
        if (out.size() > SpreadsheetReader::kMaxInflated
            || (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0))
            break;
    }
    inflateEnd(&stream);
    // Only a stream that reached its own end marker counts; partial output is thrown away.
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// "BC12" → 54 (zero-based column)
int columnIndex(const QString& reference)
{
    // Base 26 without a zero digit: A is 1 and Z is 26. For "BC12", B gives 2, C gives 2 * 26 + 3
    // = 55, the digit ends the loop, and 54 is returned. A reference without leading capitals, or
    // with more than three, gives -1, and the limit also keeps the sum from overflowing.
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

} // namespace

std::optional<QByteArray> SpreadsheetReader::zipEntry(const QByteArray& archive, const QString& name)
{
    // The end-of-central-directory record sits in the last 64 KiB + 22 bytes.
    const qsizetype from = qMax<qsizetype>(0, archive.size() - 65557);
    // Searching backwards finds the last such signature. A miss is -1, which is below from even
    // when from is 0, so one comparison covers both a missing record and one too far from the end.
    const qsizetype end = archive.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (end < from)
        return std::nullopt;
    const quint16 entries = le16(archive, end + 10);
    qsizetype at = le32(archive, end + 16);
    for (quint16 i = 0; i < entries; ++i) {
        if (le32(archive, at) != 0x02014b50)
            return std::nullopt;
        const quint16 method = le16(archive, at + 10);
        const quint32 compressedSize = le32(archive, at + 20);
        const quint16 nameLength = le16(archive, at + 28);
        const quint16 extraLength = le16(archive, at + 30);
        const quint16 commentLength = le16(archive, at + 32);
        const quint32 localHeader = le32(archive, at + 42);
        const QString entryName = QString::fromUtf8(archive.mid(at + 46, nameLength));
        // Moves on before the name is compared, so that continue lands on the next directory
        // record. Each is 46 fixed bytes plus three variable parts.
        at += 46 + nameLength + extraLength + commentLength;
        if (entryName != name)
            continue;
        if (le32(archive, localHeader) != 0x04034b50)
            return std::nullopt;
        // The lengths come from the local header, since its extra field may differ from the
        // directory's copy. With a header at 100, a 24-byte name and no extra field, the data
        // starts at 100 + 30 + 24 = 154.
        const qsizetype data =
            qsizetype(localHeader) + 30 + le16(archive, localHeader + 26) + le16(archive, localHeader + 28);
        if (data + qsizetype(compressedSize) > archive.size())
            return std::nullopt;
        const QByteArray compressed = archive.mid(data, compressedSize);
        // Method 0 is stored and 8 is deflate; an entry packed any other way is reported as none.
        if (method == 0)
            return compressed;
        if (method == 8)
            return inflateRaw(compressed);
        return std::nullopt;
    }
    return std::nullopt;
}

SpreadsheetReader::Result SpreadsheetReader::read(const QByteArray& file)
{
    // These bytes open the older binary Office container. The content decides, not a file name,
    // and whatever matches neither signature is tried as CSV.
    if (file.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0")))
        return {{}, QStringLiteral("unsupported_xls")};
    if (file.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return readXlsx(file);
    return readCsv(file);
}

SpreadsheetReader::Result SpreadsheetReader::readCsv(const QByteArray& file)
{
    // Stateless makes an incomplete sequence at the very end an error too, instead of being held
    // back for a next call. Together with the check for null characters this turns away most
    // binary data.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(file);
    if (decoder.hasError() || text.contains(QChar(0)))
        return {{}, QStringLiteral("unreadable_file")};
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The separator is whichever of ';' and ',' the first line uses more.
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    // A tie goes to the comma, also when the first line has neither. Separators inside quotes are
    // counted as well.
    const QChar separator =
        firstLine.count(QLatin1Char(';')) > firstLine.count(QLatin1Char(',')) ? QLatin1Char(';') : QLatin1Char(',');
    Result result;
    QStringList row;
    QString field;
    bool quoted = false;
    qsizetype cells = 0;
    auto endRow = [&] {
        row.append(field);
        field.clear();
        // A blank line arrives as one blank field and is dropped, while a line such as ";;" is
        // kept as three empty fields.
        if (!(row.size() == 1 && row.first().trimmed().isEmpty())) {
            cells += row.size();
            result.rows.append(row);
        }
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote stands for one literal quote, so it must be tested before the
            // closing quote. The field "a ""b""" is read as a "b".
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field.append(c);
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field.append(c);
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            // A quote opens a quoted field only at its start; later in an unquoted field it is an
            // ordinary character, as in 5".
            quoted = true;
        } else if (c == separator) {
            row.append(field);
            field.clear();
            if (row.size() > kMaxColumns)
                return {{}, QStringLiteral("unreadable_file")};
        } else if (c == QLatin1Char('\n')) {
            endRow();
            if (cells > kMaxCells)
                return {{}, QStringLiteral("too_many_rows")};
        } else if (c != QLatin1Char('\r')) {
            field.append(c);
        }
    }
    // Keeps a last line that has no newline after it. When the text does end in a newline both are
    // empty, and no extra row appears.
    if (!field.isEmpty() || !row.isEmpty())
        endRow();
    return result;
}

SpreadsheetReader::Result SpreadsheetReader::readXlsx(const QByteArray& file)
{
    QStringList shared;
    // The entry may be absent, for example in a workbook of numbers only; shared then stays empty.
    if (const std::optional<QByteArray> strings = zipEntry(file, QStringLiteral("xl/sharedStrings.xml"))) {
        QXmlStreamReader xml(*strings);
        QString current;
        bool inItem = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && inItem) {
                // Formatted text is split over several runs, each with its own text element, so
                // the pieces are joined until the item closes.
                current += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.isEndElement() && xml.name() == QLatin1String("si")) {
                // Empty items are appended too, because cells refer to these strings by position.
                shared.append(current);
                inItem = false;
            }
        }
        if (xml.hasError())
            return {{}, QStringLiteral("unreadable_file")};
    }
    const std::optional<QByteArray> sheet = zipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    if (!sheet)
        return {{}, QStringLiteral("unreadable_file")};

    Result result;
    QXmlStreamReader xml(*sheet);
    QStringList row;
    QString type;
    int column = -1; // the cell being read; none outside a cell
    qsizetype cells = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            row.clear();
            column = -1;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
            column = -1;
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            type = xml.attributes().value(QLatin1String("t")).toString();
            column = columnIndex(xml.attributes().value(QLatin1String("r")).toString());
            // The reference is optional; without a usable one the cell goes right after the last
            // one stored in this row.
            if (column < 0)
                column = int(row.size());
            // Checked before any padding, so a far-off reference cannot make the row grow. "IV1"
            // gives 255 and passes, "IW1" gives 256 and is refused.
            if (column >= kMaxColumns)
                return {{}, QStringLiteral("unreadable_file")};
        } else if (xml.isStartElement() && (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t"))) {
            // Formulas are never evaluated: only the value the file already holds is read.
            QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // A value outside any cell has no column to go in.
            if (column < 0)
                continue;
            // Type "s" means the value is an index into the shared strings; an index that is no
            // number or out of range becomes empty text. Other types keep the raw value, so a date
            // held as a number stays that number.
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.toInt(&ok);
                value = ok ? shared.value(index) : QString();
            }
            // Empty cells are often left out of the XML. If A is followed directly by D, the row
            // grows from 1 to 4 fields so that the value lands at index 3, under its header.
            while (row.size() <= column)
                row.append(QString());
            row[column] = value;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            if (!std::all_of(row.cbegin(), row.cend(), [](const QString& v) { return v.trimmed().isEmpty(); })) {
                // Counted as kept, padding included: a short file must not grow into a huge list.
                cells += row.size();
                if (cells > kMaxCells)
                    return {{}, QStringLiteral("too_many_rows")};
                result.rows.append(row);
            }
        }
    }
    // The loop also ends on malformed or truncated XML, so the error must be checked before the
    // rows are handed over.
    if (xml.hasError())
        return {{}, QStringLiteral("unreadable_file")};
    return result;
}

} // namespace tolvin::devserver
