/*
 * Feeds file contents to the student importer and checks either the error code it reports or the
 * preview it builds: column mapping, sample rows and counts. The contents are CSV text, zip
 * archives assembled byte by byte, or a workbook written by libxlsxwriter. An importer is built
 * from the bytes and a column mapping; with an empty mapping it guesses fields from the headers.
 * Its error() is looked at first, and the preview only when that is empty.
 */
#include "spreadsheetreader.h"
#include "studentimport.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>
#include <zlib.h>

using namespace tolvin::devserver;

// A zip archive with one deflated entry, written by hand so that its contents can be hostile.
static QByteArray zipWith(const QByteArray& name, const QByteArray& content)
{
    // The room is reserved up front because deflate is called just once, with Z_FINISH, and no
    // loop would hand it more output space.
    QByteArray deflated(int(compressBound(uLong(content.size()))) + 64, '\0');
    // Zeroed allocator fields make zlib use its default memory functions.
    z_stream stream = {};
    // Negative window bits produce a raw deflate stream without the zlib header and checksum,
    // which is the form a zip entry holds.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    stream.avail_in = uInt(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
    stream.avail_out = uInt(deflated.size());
    deflate(&stream, Z_FINISH);
    deflated.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);

    // Zip numbers are little-endian, so the low byte goes first: 0x1234 becomes 34 12.
    auto u16 = [](quint16 v) {
        QByteArray bytes(2, '\0');
        bytes[0] = char(v & 0xff);
        bytes[1] = char(v >> 8);
        return bytes;
    };
    auto u32 = [](quint32 v) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((v >> (8 * i)) & 0xff);
        return bytes;
    };
    // Zip wants the checksum of the uncompressed content, not of the deflated bytes.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size())));
    // Local header, name, then data. Method 8 is deflate, and the compressed size comes before the
    // uncompressed one. Both sizes are true, so a large entry also declares itself as large.
    QByteArray local = u32(0x04034b50) + u16(20) + u16(0) + u16(8) + u16(0) + u16(0) + u32(crc)
                       + u32(quint32(deflated.size())) + u32(quint32(content.size())) + u16(quint16(name.size()))
                       + u16(0) + name + deflated;
    // The directory repeats the entry's details. Its last number is the offset of the local
    // header, 0 because the archive starts with it.
    QByteArray central = u32(0x02014b50) + u16(20) + u16(20) + u16(0) + u16(8) + u16(0) + u16(0) + u32(crc)
                         + u32(quint32(deflated.size())) + u32(quint32(content.size())) + u16(quint16(name.size()))
                         + u16(0) + u16(0) + u16(0) + u16(0) + u32(0) + u32(0) + name;
    // A reader starts from this end record: one entry, the directory's size, and its offset, which
    // equals the length of the local part in front of it.
    QByteArray end = u32(0x06054b50) + u16(0) + u16(0) + u16(1) + u16(1) + u32(quint32(central.size()))
                     + u32(quint32(local.size())) + u16(0);
    return local + central + end;
}

class TestStudentImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void files_data();
    void files();
    void workbookFromLibxlsxwriter();
    void givenMappingWins();
    void headerGuesses_data();
    void headerGuesses();
};

void TestStudentImport::files_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("valid");
    QTest::addColumn<int>("invalid");
    QTest::addColumn<int>("siblings");
    // Compared with withSyntheticEmail in the summary: students accepted although their own email
    // cell is empty.
    QTest::addColumn<int>("withoutEmail");

    QTest::newRow("comma CSV, quoted comma")
        << QByteArray("Nombre,Apellidos,Email\n\"Ana, María\",Ruiz,ana@x.es\nLuis,Gil,\n") << "" << 2 << 0 << 0 << 1;
    // The BOM must not stick to the first header, or Nombre would not be recognised. Both rows
    // name the same parent address, so both count as siblings, and the second has no email of its
    // own.
    QTest::newRow("semicolon CSV with BOM and CRLF")
        << QByteArray("\xEF\xBB\xBFNombre;Email;Email padre\r\nLola;lola@x.es;papa@x.es\r\nPepe;;papa@x.es\r\n") << ""
        << 2 << 0 << 2 << 1;
    // The first row has no name and the second a malformed email, which makes a row invalid where
    // an empty email does not.
    QTest::newRow("invalid rows are counted")
        << QByteArray("Nombre,Email\n,nadie@x.es\nAna,no-es-email\nLuis,luis@x.es\n") << "" << 1 << 2 << 0 << 0;
    // A missing name column is no error of the file. It loads, and its one row counts as invalid.
    QTest::newRow("no name column") << QByteArray("Email,Teléfono\na@x.es,600\n") << "" << 0 << 1 << 0 << 0;
    // These eight leading bytes mark the old Office binary format, which gets a code of its own
    // instead of the general unreadable_file.
    QTest::newRow("legacy xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest of the file", 20)
                                << "unsupported_xls" << 0 << 0 << 0 << 0;
    // The length is given because the data holds a zero byte, where a plain C string would end.
    QTest::newRow("binary junk") << QByteArray("\xFF\xFE\x00\x01\x9F\x80junk", 10) << "unreadable_file" << 0 << 0 << 0
                                 << 0;
    QTest::newRow("empty") << QByteArray() << "empty_file" << 0 << 0 << 0 << 0;
    QTest::newRow("header only") << QByteArray("Nombre,Email\n") << "empty_file" << 0 << 0 << 0 << 0;
    // One byte over the limit. The content is a lone header line, which would otherwise be
    // empty_file, so the size has to be checked first.
    QTest::newRow("over 3 MB") << QByteArray(3 * 1024 * 1024 + 1, 'a') << "file_too_large" << 0 << 0 << 0 << 0;
    QByteArray many = "Nombre\n";
    for (int i = 0; i < 1001; ++i)
        many += "Alumno " + QByteArray::number(i) + '\n';
    QTest::newRow("1001 rows") << many << "too_many_rows" << 0 << 0 << 0 << 0;
    // The header has 10,001 cells in a file well under the size limit, so it is the number of
    // columns that gets it refused.
    QByteArray wide = "Nombre";
    for (int i = 0; i < 10000; ++i)
        wide += ",c" + QByteArray::number(i);
    QTest::newRow("10,000 columns") << wide + "\nAna\n"
                                    << "unreadable_file" << 0 << 0 << 0 << 0;
    // Forty megabytes of zeros deflate to some tens of kilobytes. The file passes the size limit,
    // and the refusal has to come from what it unpacks to.
    QTest::newRow("zip bomb") << zipWith("xl/worksheets/sheet1.xml", QByteArray(40 * 1024 * 1024, '\0'))
                              << "unreadable_file" << 0 << 0 << 0 << 0;
    QTest::newRow("zip without a sheet") << zipWith("hola.txt", "hola") << "unreadable_file" << 0 << 0 << 0 << 0;
    // XML that breaks off in the middle is unreadable, while complete XML without a single cell,
    // as in the next case, counts as empty.
    QTest::newRow("sheet that is not XML")
        << zipWith("xl/worksheets/sheet1.xml", "<sheetData><row><c") << "unreadable_file" << 0 << 0 << 0 << 0;
    // A value before any cell once indexed column -1 and took the server down.
    QTest::newRow("value outside a cell")
        << zipWith("xl/worksheets/sheet1.xml", "<sheetData><row><v>1</v><t>x</t></row></sheetData>") << "empty_file"
        << 0 << 0 << 0 << 0;
    // 250,000 one-value rows in the last column: a few kilobytes that would pad out to gigabytes.
    QByteArray far = "<sheetData>";
    // IV is column 256 (9 × 26 + 22), so filling up the rows would take 250,000 × 256 = 64 million
    // cells.
    for (int i = 0; i < 250000; ++i)
        far += "<row><c r=\"IV1\"><v>1</v></c></row>";
    far += "</sheetData>";
    QTest::newRow("rows padded out to the last column")
        << zipWith("xl/worksheets/sheet1.xml", far) << "too_many_rows" << 0 << 0 << 0 << 0;
}

void TestStudentImport::files()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QFETCH(int, valid);
    QFETCH(int, invalid);
    QFETCH(int, siblings);
    QFETCH(int, withoutEmail);

    const StudentImport students(file, {});
    QCOMPARE(students.error(), error);
    // A refused file has no counts to compare; the zeros in its table row are only fillers.
    if (!error.isEmpty())
        return;
    // A key missing from the summary reads as 0, so it is the rows with non-zero counts that prove
    // the key names.
    const QJsonObject summary = students.preview().value(QStringLiteral("summary")).toObject();
    QCOMPARE(summary.value(QStringLiteral("valid")).toInt(), valid);
    QCOMPARE(summary.value(QStringLiteral("invalid")).toInt(), invalid);
    QCOMPARE(summary.value(QStringLiteral("siblingStudents")).toInt(), siblings);
    QCOMPARE(summary.value(QStringLiteral("withSyntheticEmail")).toInt(), withoutEmail);
}

void TestStudentImport::workbookFromLibxlsxwriter()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("alumnos.xlsx")));
    lxw_workbook* workbook = workbook_new(path.constData());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    const char* header[] = {"Nombre del alumno", "Apellidos", "Correo electrónico", "Móvil", "Grupo"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), header[c], nullptr);
    worksheet_write_string(sheet, 1, 0, "Lucía", nullptr);
    worksheet_write_string(sheet, 1, 1, "Ferrer", nullptr);
    worksheet_write_string(sheet, 1, 2, "lucia@x.es", nullptr);
    // Stored as a number, the phone must still come out as the plain digits 600111222, with no
    // exponent or decimals.
    worksheet_write_number(sheet, 1, 3, 600111222, nullptr);
    worksheet_write_string(sheet, 1, 4, "Golf infantil", nullptr);
    // A formula is read as the value it holds, never evaluated.
    worksheet_write_formula_str(sheet, 2, 0, "=HYPERLINK(\"http://x\",\"Pablo\")", nullptr, "Pablo");
    // Columns 1 to 3 of this row are never written, so the importer has to place cells by their
    // reference and not by counting them.
    worksheet_write_string(sheet, 2, 4, "Pádel", nullptr);
    // Closing writes the file and frees the workbook with its sheets, so neither pointer may be
    // used after this.
    QCOMPARE(workbook_close(workbook), LXW_NO_ERROR);

    QFile file(QString::fromLocal8Bit(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const StudentImport students(file.readAll(), {});
    QCOMPARE(students.error(), QString());
    const QJsonObject preview = students.preview();
    QCOMPARE(preview.value(QStringLiteral("columns")).toArray().size(), 5);
    const QJsonObject mapping = preview.value(QStringLiteral("mapping")).toObject();
    QCOMPARE(mapping.value(QStringLiteral("Nombre del alumno")).toString(), QStringLiteral("first_name"));
    QCOMPARE(mapping.value(QStringLiteral("Correo electrónico")).toString(), QStringLiteral("email"));
    QCOMPARE(mapping.value(QStringLiteral("Móvil")).toString(), QStringLiteral("phone"));
    QCOMPARE(mapping.value(QStringLiteral("Grupo")).toString(), QStringLiteral("course_name"));
    QVERIFY(preview.value(QStringLiteral("hasNameColumn")).toBool());
    const QJsonArray sample = preview.value(QStringLiteral("sample")).toArray();
    QCOMPARE(sample.size(), 2);
    // The name joins first name and surname with a space. The second student has no surname, and
    // the name must then be free of a trailing space.
    QCOMPARE(sample.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Lucía Ferrer"));
    QCOMPARE(sample.at(0).toObject().value(QStringLiteral("phone")).toString(), QStringLiteral("600111222"));
    QCOMPARE(sample.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Pablo"));
}

void TestStudentImport::givenMappingWins()
{
    const QByteArray file = "Col A,Col B\nAna,ana@x.es\n";
    // Neither header resembles a known field, so guessing finds no name column. That makes the
    // mapping the only reason for the different result below.
    const StudentImport guessed(file, {});
    QCOMPARE(guessed.preview().value(QStringLiteral("hasNameColumn")).toBool(), false);
    // A field name the importer does not know turns into __skip__ instead of an error, and the row
    // stays valid through its first name alone.
    const StudentImport mapped(file, {{QStringLiteral("Col A"), QStringLiteral("first_name")},
                                      {QStringLiteral("Col B"), QStringLiteral("no_such_field")}});
    const QJsonObject preview = mapped.preview();
    QVERIFY(preview.value(QStringLiteral("hasNameColumn")).toBool());
    QCOMPARE(preview.value(QStringLiteral("mapping")).toObject().value(QStringLiteral("Col B")).toString(),
             QStringLiteral("__skip__"));
    QCOMPARE(preview.value(QStringLiteral("summary")).toObject().value(QStringLiteral("valid")).toInt(), 1);
}

void TestStudentImport::headerGuesses_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("field");
    QTest::newRow("Spanish, accents") << "Teléfono"
                                      << "phone";
    QTest::newRow("English") << "Date of birth"
                             << "born_date";
    // The header fits both a plain email and a father's field; the more specific one has to win.
    QTest::newRow("father's e-mail") << "E-mail padre"
                                     << "father_email";
    QTest::newRow("postal code") << "Código Postal"
                                 << "zip_code";
    QTest::newRow("unknown") << "Color favorito"
                             << "__skip__";
}

void TestStudentImport::headerGuesses()
{
    QFETCH(QString, header);
    QFETCH(QString, field);
    QCOMPARE(StudentImport::guessField(header), field);
}

QTEST_APPLESS_MAIN(TestStudentImport)
#include "tst_studentimport.moc"
