/*
 * Tests how a listing becomes a workbook and how saved files are named. The tables fix the small
 * text and width rules one by one, and sheetNames() also builds a workbook from each title, so a
 * name the writer refuses would fail there. workbookReadBack() then takes the whole path: JSON
 * listing to bytes, bytes to a temporary file, and that file through a Python script whose JSON
 * answer is compared cell by cell. It needs /usr/bin/python3 with openpyxl installed.
 */
#include "spreadsheetexport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin;

// The listing export and the names of saved files; the written workbook is read back by openpyxl,
// a reader that shares nothing with the writer.
class TestSpreadsheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void imageNames_data();
    void imageNames();
    void workbookNames_data();
    void workbookNames();
    void sheetNames_data();
    void sheetNames();
    void widths_data();
    void widths();
    void workbookReadBack();
};

void TestSpreadsheet::imageNames_data()
{
    QTest::addColumn<QVariantMap>("image");
    QTest::addColumn<QString>("name");
    QTest::newRow("nothing") << QVariantMap{} << "tolvin-cartel.png";
    // Lower case, accents dropped and spaces turned into hyphens, with the prefix in front.
    QTest::newRow("caption") << QVariantMap{{"caption", "Torneo de Pádel 2025"}} << "tolvin-torneo-de-padel-2025.png";
    // A caption of blanks counts as none, so the alt text is used.
    QTest::newRow("alt when no caption") << QVariantMap{{"caption", "  "}, {"alt", "Niños en la pista"}}
                                         << "tolvin-ninos-en-la-pista.png";
    // The caption isn't blank, but nothing in it can go into a name, so the fallback word is used.
    QTest::newRow("only symbols") << QVariantMap{{"caption", "¡¿!?"}} << "tolvin-cartel.png";
    // The limit applies to the caption's part alone; prefix and extension come on top of the 60
    // letters.
    QTest::newRow("cut at 60") << QVariantMap{{"caption", QString(70, QLatin1Char('a'))}}
                               << "tolvin-" + QString(60, QLatin1Char('a')) + ".png";
}

void TestSpreadsheet::imageNames()
{
    QFETCH(QVariantMap, image);
    QFETCH(QString, name);
    QCOMPARE(spreadsheet::imageFileName(image), name);
}

void TestSpreadsheet::workbookNames_data()
{
    QTest::addColumn<QVariantMap>("listing");
    QTest::addColumn<QString>("name");
    // A run such as ": " or " [" gives a single hyphen, and the "]?" at the end leaves none
    // behind.
    QTest::newRow("title") << QVariantMap{{"title", "Deuda: enero/marzo [club]?"}} << "deuda-enero-marzo-club.xlsx";
    // The filename wins over the title and loses its outer blanks.
    QTest::newRow("filename") << QVariantMap{{"title", "x"}, {"filename", " informe "}} << "informe.xlsx";
    // The extension is added without looking for one, and the dot in the given name stays.
    QTest::newRow("filename with extension") << QVariantMap{{"filename", "informe.xlsx"}} << "informe.xlsx.xlsx";
    QTest::newRow("nothing usable") << QVariantMap{{"title", "¿?"}} << "export.xlsx";
}

void TestSpreadsheet::workbookNames()
{
    QFETCH(QVariantMap, listing);
    QFETCH(QString, name);
    QCOMPARE(spreadsheet::workbookFileName(listing), name);
}

void TestSpreadsheet::sheetNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("sheet");
    // Forbidden characters are removed, not replaced, so "enero/marzo" closes up to "eneromarzo".
    QTest::newRow("forbidden characters") << "Deuda: enero/marzo [club]?"
                                          << "Deuda eneromarzo club";
    // Excel allows at most 31 characters in a sheet name.
    QTest::newRow("40 letters") << QString(40, QLatin1Char('x')) << QString(31, QLatin1Char('x'));
    QTest::newRow("nothing left") << "[]:*"
                                  << "Export";
    // Excel refuses an apostrophe at either end of a sheet name, but takes one inside it.
    QTest::newRow("apostrophes around") << "'Cuotas de enero'"
                                        << "Cuotas de enero";
    QTest::newRow("apostrophe inside stays") << "Club d'Ambre"
                                             << "Club d'Ambre";
    // The apostrophe is the 31st character and becomes the last one only after the cut, so the
    // ends must be trimmed after cutting too.
    QTest::newRow("cut leaves an apostrophe at the end")
        << QString(30, QLatin1Char('x')) + "'y" << QString(30, QLatin1Char('x'));
    // The emoji takes two UTF-16 units, the 31st and 32nd. A cut at 31 would keep half of it, so
    // the whole character goes.
    QTest::newRow("cut inside a surrogate pair")
        << QString(30, QLatin1Char('x')) + QString::fromUtf8("😀") << QString(30, QLatin1Char('x'));
    QTest::newRow("only apostrophes") << QString(3, QLatin1Char('\'')) << "Export";
}

void TestSpreadsheet::sheetNames()
{
    QFETCH(QString, title);
    QFETCH(QString, sheet);
    QCOMPARE(spreadsheet::sheetName(title), sheet);
    // The writer takes every name this gives.
    const spreadsheet::Result result = spreadsheet::buildWorkbook(
        {{"title", title}, {"columns", QVariantList{QVariantMap{{"label", "A"}}}}, {"rows", QVariantList{}}});
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // An xlsx file is a zip archive, and those begin with "PK".
    QVERIFY(result.bytes.startsWith("PK"));
}

void TestSpreadsheet::widths_data()
{
    QTest::addColumn<QVariantMap>("column");
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<double>("width");
    // The content would ask for far more; 48 is the ceiling for a computed width.
    QTest::newRow("100-character value") << QVariantMap{{"label", "Nota"}}
                                         << QVariantList{QVariantList{QString(100, QLatin1Char('n'))}} << 48.0;
    // Three characters would give a very narrow column; 12 is the floor.
    QTest::newRow("short label and values")
        << QVariantMap{{"label", "Id"}} << QVariantList{QVariantList{"abc"}, QVariantList{"xyz"}} << 12.0;
    // The name has 20 characters, and 2 are added as margin.
    QTest::newRow("from the content") << QVariantMap{{"label", "Alumno"}}
                                      << QVariantList{QVariantList{"Lucía Fernández Ruiz"}} << 22.0;
    // The number is measured as its 13 digits, without exponent or decimals: 13 + 2 = 15.
    QTest::newRow("numbers as text") << QVariantMap{{"label", "I"}} << QVariantList{QVariantList{1234567890123.0}}
                                     << 15.0;
    // A width set in the column isn't held to the ceiling of 48.
    QTest::newRow("given width wins") << QVariantMap{{"label", "Alumno"}, {"width", 60}}
                                      << QVariantList{QVariantList{"a"}} << 60.0;
}

void TestSpreadsheet::widths()
{
    QFETCH(QVariantMap, column);
    QFETCH(QVariantList, rows);
    QFETCH(double, width);
    QCOMPARE(spreadsheet::columnWidth(column, rows, 0), width);
}

void TestSpreadsheet::workbookReadBack()
{
    // The rows differ in length on purpose: one has five values for four columns, another has one.
    // The literal needs its own delimiter because the formula text contains a parenthesis followed
    // by a quote, which would end a plain raw string.
    const QVariantMap listing = QJsonDocument::fromJson(R"json({
        "title": "Deuda: enero/marzo [club]?",
        "columns": [{"label": "Alumno"}, {"label": "Importe", "numFmt": "#,##0.00 €"},
                    {"label": "Nota"}, {"label": "Id"}],
        "rows": [["Sara Gómez", 80.5, "=HYPERLINK(\"http://x\")", "abc"],
                 ["Mario Luna", 15, "+34 600", null],
                 ["Irene", 0, "@menciones", "xyz", "sobra"],
                 ["Hugo"]]})json")
                                    .object()
                                    .toVariantMap();
    QVariantMap wide = listing;
    QVariantList rows = wide.value("rows").toList();
    // This becomes sheet row 6, outside the rows 2 to 4 that the script returns as cells, but it
    // counts for the width of column A.
    rows.append(QVariant(QVariantList{QString(100, QLatin1Char('n'))}));
    wide.insert("rows", rows);
    const spreadsheet::Result result = spreadsheet::buildWorkbook(wide);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QTemporaryDir dir;
    const QString path = dir.filePath("deuda.xlsx");
    QFile file(path);
    // Comparing the count written catches a short write before the reader sees the file.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(result.bytes) == result.bytes.size());
    // Closing flushes the buffer; the other process could otherwise read an incomplete file.
    file.close();

    // Prints one JSON object. Row 1 is the header, so cells[0] is the first data row, and E4 is
    // the fifth value of the third one.
    const QString reader = QStringLiteral(R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
h = ws["A1"]
cells = [[{"v": c.value, "t": c.data_type, "f": c.number_format} for c in row] for row in ws.iter_rows(min_row=2, max_row=4)]
print(json.dumps({
  "sheets": wb.sheetnames, "creator": wb.properties.creator,
  "created": wb.properties.created.isoformat() if wb.properties.created else None,
  "header": [c.value for c in ws[1]], "bold": h.font.b, "color": h.font.color.rgb,
  "fill": h.fill.fgColor.rgb, "pattern": h.fill.fill_type, "valign": h.alignment.vertical,
  "border": h.border.bottom.style, "borderColor": h.border.bottom.color.rgb,
  "height": ws.row_dimensions[1].height, "freeze": ws.freeze_panes,
  "widths": [ws.column_dimensions[k].width for k in "ABCD"], "cells": cells,
  "extra": ws["E4"].value}, default=str))
)py");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), reader, path});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QVERIFY2(!read.isEmpty(), python.readAllStandardError().constData());

    QCOMPARE(read["sheets"].toArray(), QJsonArray{"Deuda eneromarzo club"});
    QCOMPARE(read["creator"].toString(), QStringLiteral("Tolvin"));
    // The moment changes with each run, so only its presence is checked.
    QVERIFY(!read["created"].toString().isEmpty());
    // The fifth column holds a value past the last label, under no label.
    QCOMPARE(read["header"].toArray(), (QJsonArray{"Alumno", "Importe", "Nota", "Id", QJsonValue()}));
    QCOMPARE(read["bold"].toBool(), true);
    // Colours are read as ARGB, with the opacity first: FF is opaque.
    QCOMPARE(read["color"].toString(), QStringLiteral("FF1F2937"));
    QCOMPARE(read["fill"].toString(), QStringLiteral("FFF3F4F6"));
    QCOMPARE(read["pattern"].toString(), QStringLiteral("solid"));
    QCOMPARE(read["valign"].toString(), QStringLiteral("center"));
    QCOMPARE(read["border"].toString(), QStringLiteral("thin"));
    QCOMPARE(read["borderColor"].toString(), QStringLiteral("FFD1D5DB"));
    QCOMPARE(read["height"].toDouble(), 22.0);
    // Freezing at A2 keeps the header row in view.
    QCOMPARE(read["freeze"].toString(), QStringLiteral("A2"));
    // Stored widths carry the writer's padding; their whole part is the width asked for.
    const QJsonArray widths = read["widths"].toArray();
    QCOMPARE(int(widths[0].toDouble()), 48); // the 100-character value
    QCOMPARE(int(widths[3].toDouble()), 12); // a two-letter label with three-character values

    const QJsonArray cells = read["cells"].toArray();
    const QJsonArray sara = cells[0].toArray();
    QCOMPARE(sara[1]["v"].toDouble(), 80.5);
    QCOMPARE(sara[1]["t"].toString(), QStringLiteral("n"));
    QCOMPARE(sara[1]["f"].toString(), QStringLiteral("#,##0.00 €"));
    // Text that begins with an equals sign must stay a string, type "s"; as a formula it would be
    // read back as "f" and run when the sheet is opened.
    QCOMPARE(sara[2]["v"].toString(), QStringLiteral("=HYPERLINK(\"http://x\")"));
    QCOMPARE(sara[2]["t"].toString(), QStringLiteral("s"));
    const QJsonArray mario = cells[1].toArray();
    QCOMPARE(mario[1]["t"].toString(), QStringLiteral("n"));
    // The leading plus and the space must survive, so this can't be stored as a number.
    QCOMPARE(mario[2]["v"].toString(), QStringLiteral("+34 600"));
    QCOMPARE(mario[2]["t"].toString(), QStringLiteral("s"));
    // A null in the listing leaves an empty cell.
    QVERIFY(mario[3]["v"].isNull());
    QCOMPARE(cells[2].toArray().at(2)["v"].toString(), QStringLiteral("@menciones"));
    QCOMPARE(read["extra"].toString(), QStringLiteral("sobra"));
}

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
