/*
 * Runs Markdown, JSON payloads, addresses and titles through the rendering functions and compares
 * the results with expected values. Most checks come in pairs: a slot ending in _data adds named
 * rows, and Qt Test runs the slot of the same name once per row, which fetches the columns by
 * name. Markdown goes through parseBlocks into blocks with a kind, HTML and data; payloads::parse
 * turns an output block's JSON into a state and data, and chart::layout works from that data. The
 * streaming tests feed growing text to a MessageDocument, the list model over those blocks, and
 * watch its rows and signals.
 */
#include "chartgeometry.h"
#include "linkrules.h"
#include "markdownblocks.h"
#include "messagedocument.h"
#include "outputpayloads.h"
#include "proposalscontroller.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace tolvin;

// A block kind by the name the views' enum gives it, lower-cased: "plaincode", "chart" …; and back.
static QString nameOf(markdown::BlockKind kind)
{
    // The cast works only while markdown::BlockKind and MessageDocument::Kind give the same number
    // to the same kind; reordering one of them alone makes this return wrong names. A number the
    // enum lacks has no key and gives an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<MessageDocument::Kind>().valueToKey(int(kind))).toLower();
}

// Compares lower-cased keys with the name as given, so the name must already be lower-case. An
// unknown name gives nullopt, which callers must check before using the kind.
static std::optional<markdown::BlockKind> kindNamed(const QString& name)
{
    const QMetaEnum kinds = QMetaEnum::fromType<MessageDocument::Kind>();
    for (int i = 0; i < kinds.keyCount(); ++i) {
        if (QString::fromLatin1(kinds.key(i)).toLower() == name)
            return markdown::BlockKind(kinds.value(i));
    }
    return std::nullopt;
}

// How an answer's Markdown becomes blocks, what its output blocks hold, and where its links lead.
class TestRendering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void elements_data();
    void elements();
    void dispatch_data();
    void dispatch();
    void deepNesting_data();
    void deepNesting();
    void linkFilter_data();
    void linkFilter();
    void imageEchoes_data();
    void imageEchoes();
    void tableBlock();
    void chartPayloads_data();
    void chartPayloads();
    void chartGeometry();
    void monotoneCurveStaysWithinItsPoints();
    void darkSeriesStandOutFromTheirGrounds();
    void inlineCodeReadsOnEveryGround_data();
    void inlineCodeReadsOnEveryGround();
    void formPayloads();
    void formAnswers_data();
    void formAnswers();
    void cdnAddresses_data();
    void cdnAddresses();
    void linkTargets_data();
    void linkTargets();
    void absoluteLinks_data();
    void absoluteLinks();
    void streamingTouchesOnlyTheGrowingEnd();
    void everyPrefixReadsAsAFreshParse_data();
    void everyPrefixReadsAsAFreshParse();
    void mediaPayloads_data();
    void mediaPayloads();
    void proposalTitles_data();
    void proposalTitles();
};

// The site is where a path without a host belongs; linkTarget takes the API address beside it and
// recognizes pages on either host.
static const QUrl kSite(QStringLiteral("https://tolvin.es"));
static const QUrl kApi(QStringLiteral("https://api.tolvin.es"));

// Passed to parseBlocks to decide which pictures become img tags and which only links.
static const QUrl kCdn(QStringLiteral("https://cdn.tolvin.es"));

// Returns the first block's HTML alone, so a row of elements_data must have what it looks for in
// that block. No blocks give an empty string, which then fails the search instead of crashing.
static QString htmlOf(const QString& markdown)
{
    const QList<markdown::Block> blocks = markdown::parseBlocks(markdown, kCdn);
    return blocks.isEmpty() ? QString() : blocks.first().html;
}

// Each row names a fragment, not the whole HTML, so the styling around it may change without
// touching the rows.
void TestRendering::elements_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("contains");
    QTest::newRow("strong") << "**tres**"
                            << "<span style=\"font-weight:600;\">tres</span>";
    QTest::newRow("emphasis") << "*ya*"
                              << "<i>ya</i>";
    QTest::newRow("strikethrough") << "~~no~~"
                                   << "<s>no</s>";
    QTest::newRow("bullets") << "- uno\n- dos"
                             << "<ul type=\"disc\"";
    // The list keeps the number it begins with; without the start attribute it would be drawn from
    // 1.
    QTest::newRow("numbers from 3") << "3. tres\n4. cuatro"
                                    << "start=\"3\"";
    QTest::newRow("task list") << "- [x] hecho\n- [ ] pendiente"
                               << "☑ hecho";
    // Tags typed in an answer are escaped and show as text, both inside a line here and as a block
    // of their own in the next row.
    QTest::newRow("raw html is literal") << "Hola <b>mundo</b>"
                                         << "Hola &lt;b&gt;mundo&lt;/b&gt;";
    QTest::newRow("html block is literal") << "<div>caja</div>"
                                           << "&lt;div&gt;caja&lt;/div&gt;";
    // A refused scheme empties the href but leaves the anchor and its text in place.
    QTest::newRow("javascript link emptied") << "[pulsa](javascript:alert(1))"
                                             << "<a href=\"\">pulsa</a>";
    QTest::newRow("literal autolink") << "Mira https://tolvin.es ya"
                                      << "<a href=\"https://tolvin.es\">";
    QTest::newRow("footnote") << "Dato[^1]\n\n[^1]: Fuente."
                              << "<sup>1</sup>";
    QTest::newRow("inline code") << "usa `npm`"
                                 << "font-family:monospace";
    QTest::newRow("heading") << "## Resumen"
                             << "font-weight:700";
    QTest::newRow("image") << "![cartel](https://cdn.tolvin.es/a.png)"
                           << "<img src=\"https://cdn.tolvin.es/a.png\"";
    // Pictures from anywhere else are never fetched: their text links to them instead.
    QTest::newRow("image elsewhere") << "![x](http://127.0.0.1:9/pixel.png?who=me)"
                                     << "<a href=\"http://127.0.0.1:9/pixel.png?who=me\">x</a>";
    // The host has to match as a whole: this one begins with the CDN's host name and goes on, so a
    // prefix comparison would wrongly draw it.
    QTest::newRow("image on a lookalike host") << "![x](https://cdn.tolvin.es.evil/a.png)"
                                               << "<a href=\"https://cdn.tolvin.es.evil/a.png\">x</a>";
    // Without alternative text the address itself becomes the link's text, or there would be
    // nothing to click.
    QTest::newRow("image without text") << "![](https://otra.es/a.png)"
                                        << "<a href=\"https://otra.es/a.png\">https://otra.es/a.png</a>";
    // Neither picture nor link is left here. The fragment runs from the end of the paragraph's
    // opening tag straight to its closing tag, so an anchor around the word would break the match.
    QTest::newRow("image with a refused scheme") << "![foto](javascript:alert(1))"
                                                 << "line-height:140%;\">foto</p>";
}

void TestRendering::elements()
{
    QFETCH(QString, markdown);
    QFETCH(QString, contains);
    const QString html = htmlOf(markdown);
    QVERIFY2(html.contains(contains), qPrintable(html));
    // Only the image CDN is ever asked for a picture.
    static const QRegularExpression image(QStringLiteral("<img src=\"(?!https://cdn\\.tolvin\\.es/)"));
    // Runs on every row, not just those about pictures. The lookahead wants a slash right after
    // the host, so an img tag for cdn.tolvin.es.evil would also match and fail the row.
    QVERIFY2(!html.contains(image), qPrintable(html));
}

// Each row gives the expected kinds in reading order, so a block too many, one missing or one out
// of place fails it.
void TestRendering::dispatch_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("chart tag") << "Mira:\n\n```tolvin-chart\n{}\n```\n\nFin." << QStringList{"text", "chart", "text"};
    // The tag is found inside the fence's class, which need not equal it.
    QTest::newRow("tag inside a longer class") << "```x-tolvin-form\n{}\n```" << QStringList{"form"};
    // A plain json fence has no tag of ours, so the shape of its body decides: an options array
    // makes it an options block.
    QTest::newRow("options sniffed in json")
        << "```json\n{\"options\": [{\"label\": \"Sí\"}]}\n```" << QStringList{"options"};
    QTest::newRow("listing sniffed") << "```json\n{\"columns\": [], \"rows\": []}\n```" << QStringList{"listing"};
    QTest::newRow("debt sniffed") << "```\n{\"customerId\": 4}\n```" << QStringList{"debt"};
    QTest::newRow("document sniffed") << "```\n{\"kind\": \"payment_plan\"}\n```" << QStringList{"document"};
    // The body has a listing's columns and rows, yet the tag on the fence decides and the kind is
    // chart.
    QTest::newRow("first row wins") << "```tolvin-chart\n{\"columns\": [], \"rows\": []}\n```" << QStringList{"chart"};
    QTest::newRow("tagged code") << "```python\nprint(1)\n```" << QStringList{"code"};
    QTest::newRow("untagged fence") << "```\nplano\n```" << QStringList{"plaincode"};
    // Text on both sides of the inline payload does not make two text blocks: the result is one
    // text block followed by the options.
    QTest::newRow("inline code sniffed") << "Elige `{\"options\": [{\"label\": \"A\"}]}` ya"
                                         << QStringList{"text", "options"};
    QTest::newRow("table and quote") << "| a |\n|---|\n| 1 |\n\n> dicho" << QStringList{"table", "quote"};
    // The fences follow each other with no blank line between them, and each is still a block of
    // its own.
    QTest::newRow("media kinds") << "```tolvin-image\n{}\n```\n```tolvin-gallery\n{}\n```\n```tolvin-video\n{}\n```"
                                 << QStringList{"image", "gallery", "video"};
}

void TestRendering::dispatch()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, kinds);
    QStringList got;
    for (const markdown::Block& block : markdown::parseBlocks(markdown, kCdn))
        got.append(nameOf(block.kind));
    QCOMPARE(got, kinds);
}

// Inputs nested thousands of levels deep. Code that calls itself once per level could run out of
// stack on them, and the markup would be just as deep for whatever draws it.
void TestRendering::deepNesting_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QString(20000, QLatin1Char('>')) + QStringLiteral(" x") << "<blockquote>"
                            << "x";
    QTest::newRow("lists") << QStringLiteral("- ").repeated(20000) + QStringLiteral("x") << "<li>"
                           << "x";
    // The asterisks are read two by two, so forty thousand on each side ask for twenty thousand
    // strongs inside one another.
    QTest::newRow("emphasis") << QString(40000, QLatin1Char('*')) + QStringLiteral("x")
                                     + QString(40000, QLatin1Char('*'))
                              << "<span style=\"font-weight:600;\">"
                              << "x";
    // Each repeat opens a quote and a list item, which makes ten thousand levels of two
    // alternating kinds.
    QTest::newRow("lists in quotes") << QStringLiteral("> - ").repeated(5000) + QStringLiteral("fin") << "<blockquote>"
                                     << "fin";
    // An output payload sits a hundred lists down with text after it; taking the payload out must
    // not lose that text.
    QTest::newRow("chart deep in a list")
        << QStringLiteral("- ").repeated(100) + QStringLiteral("`{\"options\": [{\"label\": \"A\"}]}` fin") << "<li>"
        << "fin";
}

// However deep an answer nests, it is drawn, its text kept, with a bounded depth of markup.
void TestRendering::deepNesting()
{
    QFETCH(QString, markdown);
    QFETCH(QString, tag);
    QFETCH(QString, text);
    const QList<markdown::Block> blocks = markdown::parseBlocks(markdown, kCdn);
    QVERIFY(!blocks.isEmpty());
    // The HTML of the blocks is joined because the text looked for may stand in a later block than
    // the first.
    QString html;
    for (const markdown::Block& block : blocks)
        html += block.html;
    QVERIFY(html.contains(text));
    // Rules out meeting the limit below by dropping the nested markup altogether.
    QVERIFY(html.count(tag) > 0);
    // Opening tags are counted in place of depth. That works because the inputs nest their
    // elements and put none side by side, so each tag found is one more level, and 30 is the most
    // allowed.
    QVERIFY2(html.count(tag) <= 30, qPrintable(QString::number(html.count(tag))));
}

// An address that may stay comes back exactly as it was given; a refused one comes back empty.
void TestRendering::linkFilter_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("kept");
    QTest::newRow("https") << "https://a.es"
                           << "https://a.es";
    QTest::newRow("mailto") << "mailto:hola@a.es"
                            << "mailto:hola@a.es";
    QTest::newRow("in-app") << "tolvin-app://routines"
                            << "tolvin-app://routines";
    // The scheme is recognized whatever its case, and the address is not rewritten to lower case.
    QTest::newRow("upper-case scheme") << "HTTPS://a.es"
                                       << "HTTPS://a.es";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    QTest::newRow("data") << "data:text/html,x"
                          << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    // A colon names a scheme only when no slash or question mark comes before it. Here the slash
    // is first, so "/es/a" is not taken for an unknown scheme and refused.
    QTest::newRow("relative with colon later") << "/es/a:b"
                                               << "/es/a:b";
    QTest::newRow("query before colon") << "?q=a:b"
                                        << "?q=a:b";
    QTest::newRow("no scheme") << "ficha"
                               << "ficha";
}

void TestRendering::linkFilter()
{
    QFETCH(QString, address);
    QFETCH(QString, kept);
    QCOMPARE(markdown::filterLink(address), kept);
}

// Each row pairs a message's text with what is left once the repeated image payloads are taken
// out.
void TestRendering::imageEchoes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("left");
    // Only the fence goes. The line break before it and the one after it both stay, which leaves a
    // blank line between the two sentences.
    QTest::newRow("complete block") << "Aquí está:\n```tolvin-image\n{\"url\": \"x\"}\n```\nListo."
                                    << "Aquí está:\n\nListo.";
    // While a message streams in, the closing fence is not there yet; everything from the opening
    // fence on is removed, with the line break before it, so half a payload never shows.
    QTest::newRow("unfinished block") << "Aquí está:\n```tolvin-image\n{\"url\": \"ht"
                                      << "Aquí está:";
    // The object is cut out and the spaces on both sides of it stay, hence the two in "Toma  ya".
    QTest::newRow("bare object on the CDN") << R"(Toma {"url": "https://cdn.tolvin.es/p/1.png", "alt": "x"} ya)"
                                            << "Toma  ya";
    // Removal also takes http addresses on the CDN's host, although isCdnAddress refuses them for
    // an https CDN.
    QTest::newRow("http too") << R"({"url":"http://cdn.tolvin.es/1.png"})"
                              << "";
    QTest::newRow("other host stays") << R"({"url": "https://otro.es/1.png"})"
                                      << R"({"url": "https://otro.es/1.png"})";
    QTest::newRow("lookalike host stays") << R"({"url": "https://cdn.tolvin.es.evil.com/1.png"})"
                                          << R"({"url": "https://cdn.tolvin.es.evil.com/1.png"})";
}

void TestRendering::imageEchoes()
{
    QFETCH(QString, text);
    QFETCH(QString, left);
    QCOMPARE(markdown::removeImageEchoes(text, QUrl(QStringLiteral("https://cdn.tolvin.es"))), left);
}

// Covers what a table block carries in its data: header, rows and alignments, each read by name.
void TestRendering::tableBlock()
{
    const QList<markdown::Block> blocks = markdown::parseBlocks(
        QStringLiteral("| Alumno | Deuda |\n|:--|--:|\n| **Sara** | 40 € |\n| Mario | 15 € |"), kCdn);
    QCOMPARE(blocks.size(), 1);
    const QVariantMap table = blocks.first().data;
    QCOMPARE(table.value("header").toStringList(), (QStringList{"Alumno", "Deuda"}));
    // The header is kept apart, so four lines of Markdown give two rows.
    QCOMPARE(table.value("rows").toList().size(), 2);
    // Cells hold HTML and not plain text, so the bold name arrives as a styled span.
    QVERIFY(table.value("rows").toList().first().toStringList().first().contains("font-weight:600"));
    // Alignment comes from the colons of the delimiter line: ":--" is left and "--:" is right.
    QCOMPARE(table.value("aligns").toStringList(), (QStringList{"left", "right"}));
}

// Builds a chart payload whose numbers can be worked out by hand: row i is labelled "m" and i, and
// series s has the value i * 10 + s there. With 2 rows and 2 series the values are 0 and 1, then
// 10 and 11. Zero rows or zero series give an empty array, which the invalid cases rely on.
static QString chartJson(const QString& type, int rows, int series)
{
    QJsonArray data;
    for (int i = 0; i < rows; ++i) {
        QJsonObject row{{"mes", QStringLiteral("m%1").arg(i)}};
        for (int s = 0; s < series; ++s)
            row.insert(QStringLiteral("s%1").arg(s), i * 10 + s);
        data.append(row);
    }
    QJsonArray list;
    for (int s = 0; s < series; ++s)
        list.append(QJsonObject{{"key", QStringLiteral("s%1").arg(s)}});
    // toJson indents by default and ends with a line break, so the streaming tests can put a
    // closing fence directly after the payload.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"type", type}, {"xKey", "mes"}, {"series", list}, {"data", data}}).toJson());
}

void TestRendering::chartPayloads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("series");
    // Too much data is cut down, not refused: 50 rows become 30, 4 series become 3, and the state
    // is still ok.
    QTest::newRow("50 rows, 4 series") << chartJson("bar", 50, 4) << "ok" << 30 << 3;
    QTest::newRow("line") << chartJson("line", 3, 1) << "ok" << 3 << 1;
    // The data is as good as in the line row above; the type alone makes this invalid.
    QTest::newRow("pie") << chartJson("pie", 3, 1) << "invalid" << 0 << 0;
    QTest::newRow("no rows") << chartJson("area", 0, 1) << "invalid" << 0 << 0;
    QTest::newRow("no series") << chartJson("bar", 3, 0) << "invalid" << 0 << 0;
    // Thirty characters end in the middle of the JSON. That reads as partial and not invalid,
    // since the rest may still arrive.
    QTest::newRow("half streamed") << chartJson("bar", 3, 1).left(30) << "partial" << 0 << 0;
}

void TestRendering::chartPayloads()
{
    QFETCH(QString, text);
    QFETCH(QString, state);
    QFETCH(int, rows);
    QFETCH(int, series);
    const payloads::Parsed parsed = payloads::parse(markdown::BlockKind::Chart, text);
    QCOMPARE(payloads::stateName(parsed.state), state);
    // A payload that is not ok must hold no rows. A missing key reads as an empty list, so the
    // zeros in the data rows fit it.
    QCOMPARE(parsed.data.value("rows").toList().size(), rows);
    QCOMPARE(parsed.data.value("series").toList().size(), series);
}

void TestRendering::chartGeometry()
{
    // Two months, two series, 240 × 220: the plot starts after the 40-pixel axis, a legend shows,
    // bars are at most 36 wide and stand on the zero line.
    const QVariantMap chart = payloads::parse(markdown::BlockKind::Chart, chartJson("bar", 2, 2)).data;
    // The values are 0, 1, 10 and 11, so the scale has to start at 0 and reach at least 11.
    const chart::Layout layout = chart::layout(chart, QSizeF(240, 220));
    QCOMPARE(layout.plot.left(), 40.0);
    QVERIFY(layout.legend);
    QCOMPARE(layout.ticks.first(), 0.0);
    QVERIFY(layout.ticks.last() >= 11);
    // Two months times two series; even the value 0 gets its bar.
    QCOMPARE(layout.bars.size(), 4);
    for (const chart::Bar& bar : layout.bars) {
        QVERIFY(bar.rect.width() <= chart::kMaxBarWidth);
        QCOMPARE(bar.rect.bottom(), layout.yFor(0));
    }
    // The value 11 (second month, second series) reaches its height on the scale.
    QCOMPARE(layout.bars.last().rect.top(), layout.yFor(11));
    // indexAt turns a horizontal position back into a row: the second month's centre gives 1,
    // while 10 lies left of the plot, which starts at 40, and gives -1.
    QCOMPARE(layout.indexAt(layout.centres.at(1)), 1);
    QCOMPARE(layout.indexAt(10), -1);

    const chart::Layout single =
        chart::layout(payloads::parse(markdown::BlockKind::Chart, chartJson("line", 3, 1)).data, QSizeF(240, 220));
    // A single series needs no legend to tell it from others.
    QVERIFY(!single.legend);
    // The outer list has one entry per series and the inner one a point per row, so 3 rows of 1
    // series give one list of 3.
    QCOMPARE(single.points.size(), 1);
    QCOMPARE(single.points.first().size(), 3);
    // Colours repeat after five series, so position 5 takes the colour of position 0.
    QCOMPARE(chart::seriesColor(5), chart::seriesColor(0));
    QCOMPARE(chart::seriesColor(1).name(), QStringLiteral("#facf39"));
}

// WCAG's contrast of two colours, from their relative luminance.
static double contrast(const QColor& a, const QColor& b)
{
    // Each channel is first turned from its stored sRGB value into linear light, since the weights
    // for red, green and blue apply to light and not to stored values. Very dark values follow a
    // straight line and the rest a power curve.
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    // The 0.05 keeps pure black from making the divisor zero and sets the range: black on white is
    // 1.05 / 0.05 = 21, and two equal colours give 1.
    const double first = luminance(a) + 0.05;
    const double second = luminance(b) + 0.05;
    // The lighter colour is divided by the darker one, so the order of the arguments does not
    // matter.
    return std::max(first, second) / std::min(first, second);
}

// Every series colour of the dark theme stands at least 3:1 from the dark background and surface
// a chart is drawn on.
void TestRendering::darkSeriesStandOutFromTheirGrounds()
{
    // Five positions cover the palette once; the check after the loops shows that position 6 comes
    // round to the colour of position 1.
    for (int position = 0; position < 5; ++position) {
        for (const QColor ground : {QColor(0x16, 0x17, 0x1a), QColor(0x1f, 0x20, 0x24)}) {
            const double ratio = contrast(chart::seriesColor(position, true), ground);
            // On failure the message gives the series, the ground and the ratio to two decimals,
            // enough to see which colour to adjust.
            QVERIFY2(ratio >= 3.0,
                     qPrintable(
                         QStringLiteral("series %1 on %2: %3").arg(position).arg(ground.name()).arg(ratio, 0, 'f', 2)));
        }
    }
    QCOMPARE(chart::seriesColor(6, true), chart::seriesColor(1, true));
}

void TestRendering::inlineCodeReadsOnEveryGround_data()
{
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<QColor>("text");
    // The grounds an answer is drawn on (background, surface, sheet) and the text colour, per theme.
    const QColor lightText(0x1b, 0x1b, 0x1f);
    // One text colour serves each ground of its theme, so a row differs from its neighbours in the
    // same theme by the ground alone.
    const QColor darkText(0xf2, 0xf2, 0xf0);
    QTest::newRow("light background") << QColor(0xfb, 0xfa, 0xf7) << lightText;
    QTest::newRow("light surface") << QColor(0xff, 0xff, 0xff) << lightText;
    QTest::newRow("dark background") << QColor(0x16, 0x17, 0x1a) << darkText;
    QTest::newRow("dark surface") << QColor(0x1f, 0x20, 0x24) << darkText;
    QTest::newRow("dark sheet") << QColor(0x12, 0x13, 0x16) << darkText;
}

// The answer's HTML is made once for both themes: inline code keeps its text readable and its
// ground visible on each of them.
void TestRendering::inlineCodeReadsOnEveryGround()
{
    QFETCH(QColor, ground);
    QFETCH(QColor, text);
    const tolvin::markdown::Tint tint = tolvin::markdown::inlineCodeTint();
    // Blends one channel of the half-transparent tint over the ground, as drawing does. A tint
    // channel of 100 at an alpha of 0.2 over 251 would be 20 + 200.8, rounded to 221.
    const auto over = [&](int tintChannel, int groundChannel) {
        return qRound(tintChannel * tint.alpha + groundChannel * (1 - tint.alpha));
    };
    const QColor code(over(tint.red, ground.red()), over(tint.green, ground.green()), over(tint.blue, ground.blue()));
    // The text is measured against the blended colour, because that is what lies behind it. Seven
    // to one is WCAG's enhanced level for normal text.
    QVERIFY2(contrast(text, code) >= 7.0, qPrintable(code.name()));
    // A tint too faint would melt into its ground: identical colours give exactly 1.
    QVERIFY2(contrast(code, ground) >= 1.15, qPrintable(code.name()));
    // The sentence has no picture, so an empty CDN address is enough.
    const QList<tolvin::markdown::Block> blocks =
        tolvin::markdown::parseBlocks(QStringLiteral("Usa `npm run build` ahora."), {});
    // The HTML has to carry the tint with its transparency; a solid colour would not follow the
    // ground and would make the blending above meaningless. value(0) gives an empty block if there
    // are none, so that fails here without a crash.
    QVERIFY(blocks.value(0).html.contains(QStringLiteral("background-color:rgba(")));
}

// The flat stretch is sampled by share of the path's length, not by x, so a sample may land
// outside x 10 to 20; the condition lets those through and checks the height of the others only.
void TestRendering::monotoneCurveStaysWithinItsPoints()
{
    // Falls, stays level between x 10 and 20, rises and falls again. Such turns are where an
    // ordinary smooth curve swings past its points and would show values the data does not have.
    const QList<QPointF> points{{0, 100}, {10, 20}, {20, 20}, {30, 90}, {40, 10}};
    const QPainterPath path = chart::monotonePath(points);
    // This is the box of the curve itself. Control points may lie outside it without being drawn,
    // so controlPointRect would be the wrong measure.
    const QRectF box = path.boundingRect();
    // The points span y 10 to 100; the tiny margin only absorbs rounding.
    QVERIFY2(box.top() >= 10 - 1e-9 && box.bottom() <= 100 + 1e-9, "the curve overshoots");
    // A flat stretch stays flat.
    for (double t = 0.26; t < 0.49; t += 0.02)
        QVERIFY(qAbs(path.pointAtPercent(t).y() - 20) < 0.5 || path.pointAtPercent(t).x() < 10
                || path.pointAtPercent(t).x() > 20);
}

void TestRendering::formPayloads()
{
    // Five fields go in and two come out: the third has a blank label, the fourth a type that is
    // not offered, and the last no id. One bad field is dropped without spoiling the form.
    const payloads::Parsed form = payloads::parse(markdown::BlockKind::Form, QStringLiteral(R"({
        "title": "Nuevo profesor", "fields": [
            {"id": "nombre", "label": "Nombre", "type": "text", "required": true},
            {"id": "nivel", "label": "Nivel", "type": "select", "options": ["A", 3, "B"], "required": "yes"},
            {"id": "x", "label": "  ", "type": "text"},
            {"id": "y", "label": "Color", "type": "color"},
            {"label": "Sin id", "type": "text"}]})"));
    QCOMPARE(form.state, payloads::State::Ok);
    const QVariantList fields = form.data.value("fields").toList();
    QCOMPARE(fields.size(), 2);
    QCOMPARE(fields.at(0).toMap().value("required").toBool(), true);
    // Only a real true makes a field required; the text "yes" does not.
    QCOMPARE(fields.at(1).toMap().value("required").toBool(), false);
    // The number among the options is dropped, not turned into text.
    QCOMPARE(fields.at(1).toMap().value("options").toStringList(), (QStringList{"A", "B"}));
    // The payload names no submit label, so the default is filled in.
    QCOMPARE(form.data.value("submitLabel").toString(), QStringLiteral("Enviar"));
    // When dropping fields leaves none, the whole form is invalid, since there would be nothing to
    // fill in.
    QCOMPARE(
        payloads::parse(markdown::BlockKind::Form, R"({"fields": [{"id": "a", "label": "", "type": "text"}]})").state,
        payloads::State::Invalid);
    QCOMPARE(payloads::parse(markdown::BlockKind::Options, R"({"options": [{"label": ""}, {"value": 1}]})").state,
             payloads::State::Invalid);
    // Of the two options only the one with a label stays, and that one is enough to keep the
    // payload ok; in the case before, neither had a usable label.
    QCOMPARE(payloads::parse(markdown::BlockKind::Options, R"({"options": [{"label": "Sí"}, {"x": 1}]})")
                 .data.value("labels")
                 .toStringList(),
             QStringList{"Sí"});
}

void TestRendering::formAnswers_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("answer");
    // Values are trimmed, so " Ana " is sent as "Ana"; the title is set off by a dash and the
    // fields by semicolons.
    QTest::newRow("all filled") << "Alta" << QVariantMap{{"n", " Ana "}, {"t", "600"}} << true
                                << "Alta — Nombre: Ana; Teléfono: 600";
    // An empty title takes its dash with it, and a blank optional field is left out without making
    // the form incomplete.
    QTest::newRow("optional blank") << "" << QVariantMap{{"n", "Ana"}, {"t", "  "}} << true << "Nombre: Ana";
    // The two functions are independent: formAnswer still builds the text from what is filled in
    // when formComplete says no, so a caller has to ask for completeness itself.
    QTest::newRow("required blank") << "Alta" << QVariantMap{{"n", " "}, {"t", "600"}} << false
                                    << "Alta — Teléfono: 600";
    // With no field filled in the answer is empty and not just the title.
    QTest::newRow("nothing filled") << "Alta" << QVariantMap{} << false << "";
}

void TestRendering::formAnswers()
{
    QFETCH(QString, title);
    QFETCH(QVariantMap, values);
    QFETCH(bool, complete);
    QFETCH(QString, answer);
    // Built by hand in the shape a parsed form has. Values are looked up by a field's id, while
    // the answer shows its label.
    const QVariantMap form{
        {"title", title},
        {"fields", QVariantList{QVariantMap{{"id", "n"}, {"label", "Nombre"}, {"required", true}},
                                QVariantMap{{"id", "t"}, {"label", "Teléfono"}, {"required", false}}}}};
    QCOMPARE(payloads::formComplete(form, values), complete);
    QCOMPARE(payloads::formAnswer(form, values), answer);
}

// An address is accepted when its scheme, host and port match those of the CDN in the same row.
void TestRendering::cdnAddresses_data()
{
    QTest::addColumn<QString>("cdn");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https cdn") << "https://cdn.tolvin.es"
                               << "https://cdn.tolvin.es/a/b.png" << true;
    // The path plays no part: a CDN address ending in one account's folder still accepts a file
    // from another folder.
    QTest::newRow("other account same host") << "https://cdn.tolvin.es/cuenta"
                                             << "https://cdn.tolvin.es/otra/b.png" << true;
    QTest::newRow("http refused") << "https://cdn.tolvin.es"
                                  << "http://cdn.tolvin.es/a.png" << false;
    QTest::newRow("lookalike host") << "https://cdn.tolvin.es"
                                    << "https://cdn.tolvin.es.evil/a.png" << false;
    // Plain http passes here because the CDN itself is given as http; the row that refuses it has
    // an https CDN.
    QTest::newRow("port kept") << "http://127.0.0.1:54323/cdn/"
                               << "http://127.0.0.1:54323/cdn/a.png" << true;
    QTest::newRow("wrong port") << "http://127.0.0.1:54323/cdn/"
                                << "http://127.0.0.1:9/cdn/a.png" << false;
}

void TestRendering::cdnAddresses()
{
    QFETCH(QString, cdn);
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    QCOMPARE(payloads::isCdnAddress(QJsonValue(address), QUrl(cdn)), accepted);
}

void TestRendering::linkTargets_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("kind"); // empty: no target
    QTest::addColumn<QString>("value");
    QTest::newRow("app routines") << "tolvin-app://routines"
                                  << "routines"
                                  << "";
    QTest::newRow("app setup") << "tolvin-app://setup"
                               << "setup"
                               << "";
    // What follows the agent part is the teammate's id and becomes the target's value; the next
    // agent row lacks it and leads nowhere.
    QTest::newRow("app agent") << "tolvin-app://agent/t-1"
                               << "teammate"
                               << "t-1";
    QTest::newRow("app agent without id") << "tolvin-app://agent"
                                          << ""
                                          << "";
    QTest::newRow("app settings section") << "tolvin-app://settings/cuenta"
                                          << "settings"
                                          << "cuenta";
    // An unknown section still opens the settings, falling back to the general one, unlike an
    // unknown app page, which gives no target.
    QTest::newRow("app settings unknown") << "tolvin-app://settings/otra"
                                          << "settings"
                                          << "general";
    QTest::newRow("app unknown") << "tolvin-app://nada"
                                 << ""
                                 << "";
    // A leading language and a trailing slash are ignored, and a page of the site is mapped to the
    // matching section in the app.
    QTest::newRow("relative integrations") << "/es/dashboard/integrations/"
                                           << "settings"
                                           << "conectores";
    QTest::newRow("site welcome in french") << "https://tolvin.es/fr/welcome"
                                            << "setup"
                                            << "";
    // The www host counts as the site, and neither the query nor the fragment affects the match.
    QTest::newRow("www site") << "https://www.tolvin.es/dashboard/agent?x=1#y"
                              << "routines"
                              << "";
    QTest::newRow("api host") << "https://api.tolvin.es/es/dashboard/agent"
                              << "routines"
                              << "";
    QTest::newRow("other site") << "https://otro.es/es/welcome"
                                << ""
                                << "";
    QTest::newRow("unknown path") << "/es/precios"
                                  << ""
                                  << "";
    // The language must fill its whole segment. If "/es" were merely cut off the front,
    // "x/welcome" would remain; here the path stays whole and matches no page.
    QTest::newRow("language only as a segment") << "/esx/welcome"
                                                << ""
                                                << "";
    QTest::newRow("relative with query") << "/welcome?ref=chat"
                                         << "setup"
                                         << "";
    QTest::newRow("mail") << "mailto:a@b.es"
                          << ""
                          << "";
}

void TestRendering::linkTargets()
{
    QFETCH(QString, address);
    QFETCH(QString, kind);
    QFETCH(QString, value);
    const std::optional<links::Target> target = links::linkTarget(address, kSite, kApi);
    // An empty kind in a row stands for no target, so this compares presence first. QCOMPARE
    // leaves the function on a mismatch, and the comparison below then runs only for expected
    // targets.
    QCOMPARE(target.has_value(), !kind.isEmpty());
    if (target)
        QCOMPARE(*target, (links::Target{kind, value}));
}

void TestRendering::absoluteLinks_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("absolute");
    QTest::newRow("scheme") << "https://otro.es/a"
                            << "https://otro.es/a";
    // A path that starts with a slash is put onto the site's address.
    QTest::newRow("relative") << "/es/precios"
                              << "https://tolvin.es/es/precios";
    // A bare word is left alone, not resolved against the site.
    QTest::newRow("bare") << "precios"
                          << "precios";
    // It neither starts with a slash nor needs a site in front, so it comes back unchanged.
    // filterLink, by contrast, does recognize an upper-case scheme.
    QTest::newRow("upper-case is not a scheme") << "HTTP://a.es"
                                                << "HTTP://a.es";
}

void TestRendering::absoluteLinks()
{
    QFETCH(QString, address);
    QFETCH(QString, absolute);
    QCOMPARE(links::absoluteLink(address, kSite), absolute);
}

// Guards the promise that growing text leaves finished blocks alone, so a view need not rebuild
// them with every piece that arrives.
void TestRendering::streamingTouchesOnlyTheGrowingEnd()
{
    MessageDocument document;
    const QString head = QStringLiteral("Resumen:\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```tolvin-chart\n");
    const QString payload = chartJson("bar", 3, 1);
    // The text, the table and a chart cut off after 20 characters make the three rows; the chart
    // is in row 2 and partial.
    document.setMarkdown(head + payload.left(20));
    QCOMPARE(document.rowCount(), 3);
    QCOMPARE(document.index(2).data(MessageDocument::StateRole).toString(), QStringLiteral("partial"));
    // The spies are attached after the first text so that they count the second update only.
    QSignalSpy changed(&document, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&document, &QAbstractItemModel::rowsInserted);
    document.setMarkdown(head + payload + QStringLiteral("```\n\nListo."));
    // The text and the table come out the same and must not be announced; the one change is the
    // chart going from partial to ok.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toModelIndex().row(), 2);
    QCOMPARE(document.index(2).data(MessageDocument::StateRole).toString(), QStringLiteral("ok"));
    // "Listo." is the only new block and arrives as one insertion, which brings the rows to 4.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(document.rowCount(), 4);
}

// Texts whose later lines change how earlier ones read, unless the earlier element is closed.
void TestRendering::everyPrefixReadsAsAFreshParse_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("every kind of block")
        << QStringLiteral("Hola **Ana**,\n\n> nota\n\n- uno\n- dos\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                          "```tolvin-chart\n")
               + chartJson("line", 2, 3) + QStringLiteral("```\n\n```js\nlet x = 1;\n```\n\nFin.");
    // A paragraph already shown becomes a heading when the line under it turns out to be an
    // underline. The same dashes standing alone are a rule.
    QTest::newRow("underlined heading and a rule")
        << QStringLiteral("Intro.\n\nTítulo\n======\n\nTexto\n---\n\n---\nfin");
    // A blank line between items makes the list loose, which also changes how its earlier items
    // are spaced.
    QTest::newRow("list that turns loose")
        << QStringLiteral("Pasos:\n\n1. uno\n2. dos\n\n3. tres\n\n   sigue\n- otra\n\nFin.");
    // The header line reads as part of the paragraph until the delimiter line arrives; then the
    // paragraph has to give it up to a new table.
    QTest::newRow("table made of a paragraph's last line")
        << QStringLiteral("Antes.\n\nlínea uno\n| a | b |\n|---|:-:|\n| 1 | 2 |\ntexto\n\nDespués.");
    // "perezosa" has no quote mark yet still belongs to the quote, so a line without one does not
    // close it.
    QTest::newRow("quote going on lazily") << QStringLiteral("Uno.\n\n> cita\nperezosa\n\n> otra\n\nfin");
    // Blank lines end a paragraph but not a fence, so they cannot by themselves mark where
    // finished blocks stop.
    QTest::newRow("code with blank lines, then indented code")
        << QStringLiteral("A.\n\n```\nx\n\n\ny\n```\n\n    sangría\n\nB.");
    // The definitions come last and turn text in the very first paragraph into a link and a
    // footnote, so a late line can reach back over finished blocks.
    QTest::newRow("reference defined at the end")
        << QStringLiteral("Mira [la web][w] y [^1].\n\nMás texto.\n\n[w]: https://tolvin.es\n[^1]: Nota.\n");
    // The emoji at the end takes two UTF-16 units, so stepping by single units also produces a
    // prefix that ends in half a character.
    QTest::newRow("output block inside a list") << QStringLiteral(
        "Lista:\n\n- `tolvin-options` fuera\n- ```tolvin-options\n  {\"options\":[{\"label\":\"Sí\"}]}\n"
        "  ```\n\nFin ⛳ 😀.");
    QTest::newRow("indented code, then a paragraph that grows") << QStringLiteral("\t\uFFFD\n[e\ne\n:-e");
    // A prefix can end between the two characters of a Windows line end, where the first alone
    // already counts as a line end.
    QTest::newRow("html block and line ends of every kind")
        << QStringLiteral("<div>\nhtml\n</div>\n\nUno\r\n\r\nDos\rTres\n\nCuatro");
}

// An answer streamed a character at a time, then replaced by another: after every step the
// document holds what a fresh parse of the same text holds, and its signals say so consistently.
void TestRendering::everyPrefixReadsAsAFreshParse()
{
    QFETCH(QString, answer);
    MessageDocument document;
    // Watches the model from before its first change and checks that its signals, row counts and
    // indexes agree; in QtTest mode a contradiction is reported as a test failure.
    QAbstractItemModelTester tester(&document, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Parses the same text in a new document and compares row counts, then four roles in every
    // row. Comparing the counts first keeps the loop from reading rows that the streamed document
    // lacks.
    const auto sameAsFresh = [&document](const QString& text) {
        MessageDocument fresh;
        fresh.setMarkdown(text);
        if (fresh.rowCount() != document.rowCount())
            return false;
        for (int row = 0; row < fresh.rowCount(); ++row) {
            for (const int role : {int(MessageDocument::KindRole), int(MessageDocument::HtmlRole),
                                   int(MessageDocument::StateRole), int(MessageDocument::DataRole)}) {
                if (fresh.index(row).data(role) != document.index(row).data(role))
                    return false;
            }
        }
        return true;
    };
    // A character at a time, then in deltas of a few characters, as streams come.
    for (const int step : {1, 5, 10}) {
        // The bound lets the last step run past the end when the step does not divide the length:
        // for 12 characters in steps of 5 the lengths are 5, 10 and 15, and left(15) returns the
        // 12. Without it the complete answer would not be tested.
        for (int length = step; length <= answer.size() + step - 1; length += step) {
            document.setMarkdown(answer.left(length));
            QVERIFY2(sameAsFresh(answer.left(length)), qPrintable(answer.left(length)));
        }
        // Each round starts from an empty document, so blocks kept from the round before cannot
        // help it.
        document.setMarkdown(QString());
    }
    document.setMarkdown(answer);
    // Begins differently from the answers above, so keeping an old block at the front would show
    // up as a difference.
    const QString other = QStringLiteral("Otra cosa.\n\n- tres");
    document.setMarkdown(other);
    QVERIFY(sameAsFresh(other));
    document.setMarkdown(QString());
    QCOMPARE(document.rowCount(), 0);
}

// Rows with a detail look at one member of the data as well; the others check the state alone.
void TestRendering::mediaPayloads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("detail"); // a member of the ok payload, as "key=value"
    QTest::newRow("image on the cdn") << "image"
                                      << R"({"url": "https://cdn.tolvin.es/a.png", "caption": " "})"
                                      << "ok"
                                      << "url=https://cdn.tolvin.es/a.png";
    // Same payload as the row before, now looking at the caption: a blank one reads as empty.
    QTest::newRow("blank caption dropped") << "image"
                                           << R"({"url": "https://cdn.tolvin.es/a.png", "caption": " "})"
                                           << "ok"
                                           << "caption=";
    QTest::newRow("image elsewhere") << "image"
                                     << R"({"url": "https://otro.es/a.png"})"
                                     << "invalid"
                                     << "";
    QTest::newRow("image half streamed") << "image"
                                         << R"({"url": "https://cdn.tol)"
                                         << "partial"
                                         << "";
    // The poster is optional, so one from elsewhere is dropped and the video stays; a main address
    // from elsewhere makes an image invalid.
    QTest::newRow("video poster elsewhere dropped")
        << "video"
        << R"({"url": "https://cdn.tolvin.es/v.mp4", "poster": "https://otro.es/p.png"})"
        << "ok"
        << "poster=";
    QTest::newRow("audio without url") << "audio"
                                       << R"({"title": "Cuña"})"
                                       << "invalid"
                                       << "";
    // Items are judged one by one: the first is dropped, the second stays, and the expected
    // "items=1" is the number left.
    QTest::newRow("gallery keeps items on the cdn")
        << "gallery"
        << R"({"items": [{"url": "https://otro.es/1.png"}, {"url": "https://cdn.tolvin.es/2.png", "status": "draft"}]})"
        << "ok"
        << "items=1";
    QTest::newRow("gallery with nothing left") << "gallery"
                                               << R"({"items": [{"caption": "x"}]})"
                                               << "invalid"
                                               << "";
    // The same body is enough for dispatch to sniff a listing, but parsing it also asks for a
    // title.
    QTest::newRow("listing needs a title") << "listing"
                                           << R"({"columns": [], "rows": []})"
                                           << "invalid"
                                           << "";
}

void TestRendering::mediaPayloads()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, state);
    QFETCH(QString, detail);
    const std::optional<markdown::BlockKind> blockKind = kindNamed(kind);
    // A misspelt kind in a row fails here, before the empty optional would be dereferenced below.
    QVERIFY(blockKind);
    const payloads::Parsed parsed = payloads::parse(*blockKind, text, QUrl(QStringLiteral("https://cdn.tolvin.es")));
    QCOMPARE(payloads::stateName(parsed.state), state);
    if (detail.isEmpty())
        return;
    // The key is what stands before the first equals sign; the value takes the rest, so an address
    // containing further equals signs stays whole.
    const QString key = detail.section(QLatin1Char('='), 0, 0);
    const QString value = detail.section(QLatin1Char('='), 1);
    const QVariant member = parsed.data.value(key);
    // Lists are compared by their size, other members as text. A missing member converts to an
    // empty string, which is how "poster=" checks that it was dropped.
    QCOMPARE(member.typeId() == QMetaType::QVariantList ? QString::number(member.toList().size()) : member.toString(),
             value);
}

void TestRendering::proposalTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("action");
    // The part before the dash is the action and the part after it the subject, whose first letter
    // is raised.
    QTest::newRow("em dash") << "Enviar aviso — familias con recibos devueltos"
                             << "Familias con recibos devueltos"
                             << "Enviar aviso";
    QTest::newRow("en dash") << "Publicar – cartel del torneo"
                             << "Cartel del torneo"
                             << "Publicar";
    // Only the first separator splits off the action; the remaining parts are joined by a middle
    // dot into one subject.
    QTest::newRow("two separators") << "Dar de baja — Mario Luna — por impago"
                                    << "Mario Luna · por impago"
                                    << "Dar de baja";
    QTest::newRow("colon after the first word") << "Recordatorio: cuota de diciembre"
                                                << "Cuota de diciembre"
                                                << "Recordatorio";
    // Nothing stands before the colon that could be an action, so the title stays whole.
    QTest::newRow("leading colon does not split") << ": cuota"
                                                  << ": cuota"
                                                  << "";
    // A hyphen inside a word has no spaces around it and does not separate.
    QTest::newRow("dash without spaces") << "Pre-inscripción abierta"
                                         << "Pre-inscripción abierta"
                                         << "";
    // Outer spaces go and inner runs become one; without a separator the whole title is the
    // subject and the action is empty.
    QTest::newRow("spaces collapsed") << "  subir   cuota  "
                                      << "Subir cuota"
                                      << "";
    QTest::newRow("empty") << "   "
                           << ""
                           << "";
}

void TestRendering::proposalTitles()
{
    QFETCH(QString, title);
    QFETCH(QString, subject);
    QFETCH(QString, action);
    // Title takes the subject first and the action second, the reverse of their order in the text.
    QCOMPARE(ProposalsController::splitTitle(title), (ProposalsController::Title{subject, action}));
}

QTEST_GUILESS_MAIN(TestRendering)
#include "tst_rendering.moc"
