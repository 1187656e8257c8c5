/*
 * Turns a Markdown text into the list of blocks a message is drawn from. cmark-gfm builds a syntax
 * tree; parseSettling() walks its top-level nodes, making code, quotes, tables and output payloads
 * blocks of their own and gathering the rest into runs of rich text that HtmlWriter writes.
 * Payloads are told apart by outputKind(), and those found deeper in the tree wait in the writer's
 * hoisted list until their element is done. GrowingParse is for a text that arrives bit by bit: it
 * keeps the blocks that can no longer change and parses only what follows them.
 */
#include "markdownblocks.h"

#include <QHash>
#include <QRegularExpression>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <memory>

namespace tolvin::markdown {

namespace {

// One kind of output block: `tag` is looked for in the fence's language, `sniff` in the body, and
// either is enough.
struct OutputRow {
    const char* tag;
    BlockKind kind;
    bool (*sniff)(const QString&);
};

// outputKind() calls `sniff` without a null check, so kinds known by their tag alone need a
// function that refuses.
bool never(const QString&)
{
    return false;
}

bool looksLikeOptions(const QString& text)
{
    static const QRegularExpression options(QStringLiteral(R"("options"\s*:\s*\[)"));
    return text.contains(options) && text.contains(QLatin1String("\"label\""));
}

bool looksLikeDebt(const QString& text)
{
    return text.contains(QLatin1String("\"customerId\""));
}

bool looksLikeDocument(const QString& text)
{
    static const QRegularExpression kind(QStringLiteral(R"("kind"\s*:\s*"payment_plan")"));
    return text.contains(kind);
}

bool looksLikeListing(const QString& text)
{
    static const QRegularExpression columns(QStringLiteral(R"("columns"\s*:\s*\[)"));
    static const QRegularExpression rows(QStringLiteral(R"("rows"\s*:\s*\[)"));
    return text.contains(columns) && text.contains(rows);
}

// The first matching row wins, and each row tries tag and sniff before the next is looked at. So
// the order is a priority: a fence tagged tolvin-document whose body holds "customerId" but no
// options becomes Debt, since that row comes sooner.
const OutputRow kOutputs[] = {
    {"tolvin-chart", BlockKind::Chart, never},
    {"tolvin-image", BlockKind::Image, never},
    {"tolvin-video", BlockKind::Video, never},
    {"tolvin-audio", BlockKind::Audio, never},
    {"tolvin-gallery", BlockKind::Gallery, never},
    {"tolvin-form", BlockKind::Form, never},
    {"tolvin-options", BlockKind::Options, looksLikeOptions},
    {"tolvin-gm-debt", BlockKind::Debt, looksLikeDebt},
    {"tolvin-document", BlockKind::Document, looksLikeDocument},
    {"tolvin-student-list", BlockKind::Listing, looksLikeListing},
};

QString literal(cmark_node* node)
{
    const char* text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

// Node types of the extensions are set at run time and cannot be case labels, so tables, task
// items and strikethrough are told by name.
QString typeName(cmark_node* node)
{
    const char* name = cmark_node_get_type_string(node);
    return name ? QString::fromLatin1(name) : QString();
}

QString languageClassOf(cmark_node* code)
{
    const char* info = cmark_node_get_fence_info(code);
    // Only the first word of the fence's info counts: "json title" gives "language-json". Indented
    // code has no info and gives an empty class.
    const QString tag = info ? QString::fromUtf8(info).trimmed().section(QLatin1Char(' '), 0, 0) : QString();
    return tag.isEmpty() ? QString() : QStringLiteral("language-") + tag;
}

// Elements nested deeper than this are drawn as plain text: an answer can nest quotes, lists or
// emphasis thousands deep, and neither the writer's recursion nor Qt's rich text must follow it.
constexpr int kMaxNesting = 24;

// Rich text for Qt's text documents, written from the syntax tree so that nothing of the answer
// is ever read as markup.
class HtmlWriter
{
public:
    explicit HtmlWriter(const QUrl& cdnBase)
        : m_cdnBase(cdnBase)
    {}

    // Output blocks found inside formatted text (inline code, or code nested in a list) are drawn
    // after the element that holds them.
    QList<Block> hoisted;

    QString inlines(cmark_node* parent)
    {
        QString out;
        for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n))
            out += inlineNode(n);
        return out;
    }

    // Writes one block and what it holds. An output payload leaves no trace in the returned text:
    // it goes to `hoisted` and the caller must place it, as flushHoisted() does.
    QString blockNode(cmark_node* node)
    {
        // Counts this level down again on each way out of the function.
        const Nesting nesting(m_depth);
        // Blocks, list items and inline nodes share the count. Nested lists take two levels each,
        // one for the list and one for its item: the twelfth list's item stands at 24, and a
        // thirteenth list would be 25 and is flattened.
        if (m_depth > kMaxNesting)
            return QStringLiteral("<p>") + flatText(node) + QStringLiteral("</p>");
        const QString type = typeName(node);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
            return QStringLiteral("<p style=\"margin-top:4px; margin-bottom:4px; line-height:140%;\">") + inlines(node)
                   + QStringLiteral("</p>");
        case CMARK_NODE_HEADING: {
            const int level = cmark_node_get_heading_level(node);
            const char* size = level <= 2 ? "15px" : "13px";
            // The size is filled in before the content is added: a "%1" in the answer's own words
            // is never taken for a placeholder. Keep that order wherever arg() meets text of the
            // answer.
            return QStringLiteral("<p style=\"margin-top:10px; margin-bottom:4px; font-size:%1; font-weight:700;\">")
                       .arg(QLatin1String(size))
                   + inlines(node) + QStringLiteral("</p>");
        }
        case CMARK_NODE_LIST: {
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            QString out = ordered ? QStringLiteral("<ol style=\"margin-top:4px; margin-bottom:4px;\" start=\"%1\">")
                                        .arg(cmark_node_get_list_start(node))
                                  : QStringLiteral("<ul type=\"disc\" style=\"margin-top:4px; margin-bottom:4px;\">");
            for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item))
                out += listItem(item);
            return out + (ordered ? QStringLiteral("</ol>") : QStringLiteral("</ul>"));
        }
        case CMARK_NODE_THEMATIC_BREAK:
            return QStringLiteral("<hr/>");
        case CMARK_NODE_HTML_BLOCK:
            return QStringLiteral("<p style=\"margin-top:4px; margin-bottom:4px;\">") + escapeLines(literal(node))
                   + QStringLiteral("</p>");
        case CMARK_NODE_CODE_BLOCK: {
            const QString text = literal(node).trimmed();
            if (const std::optional<BlockKind> kind = outputKind(languageClassOf(node), text)) {
                hoisted.append({*kind, {}, text, {}});
                return {};
            }
            return QStringLiteral("<pre style=\"font-family:monospace;\">") + literal(node).toHtmlEscaped()
                   + QStringLiteral("</pre>");
        }
        case CMARK_NODE_BLOCK_QUOTE: {
            QString out = QStringLiteral("<blockquote>");
            for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
                out += blockNode(child);
            return out + QStringLiteral("</blockquote>");
        }
        case CMARK_NODE_FOOTNOTE_DEFINITION: {
            QString out = QStringLiteral("<p style=\"margin-top:6px; margin-bottom:2px; font-size:12px;\">%1. ")
                              .arg(footnoteNumber(literal(node)));
            // Its paragraphs are written without tags of their own, since the note already opened
            // one.
            for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
                out += cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH ? inlines(child) : blockNode(child);
            return out + QStringLiteral("</p>");
        }
        default:
            break;
        }
        if (type == QLatin1String("table"))
            return tableHtml(node);
        return {};
    }

    // A table inside other text: drawn as rich text there.
    QString tableHtml(cmark_node* table)
    {
        // Top-level tables do not come here; parseSettling() makes them Table blocks. The header
        // row is written like the others and column alignment is left out.
        QString out = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">");
        for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
            out += QStringLiteral("<tr>");
            for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
                out += QStringLiteral("<td>") + inlines(cell) + QStringLiteral("</td>");
            out += QStringLiteral("</tr>");
        }
        return out + QStringLiteral("</table>");
    }

private:
    // Raises the shared depth for as long as it lives. Copies are forbidden because each would
    // lower the count once more on its way out.
    struct Nesting {
        explicit Nesting(int& depth)
            : m_depth(depth)
        {
            ++m_depth;
        }
        ~Nesting() { --m_depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        int& m_depth;
    };

    QHash<QString, int> m_footnotes;
    QUrl m_cdnBase;
    int m_depth = 0;

    // The text of a subtree without its formatting, walked without recursion; lines and
    // paragraphs stay apart, and output blocks inside it are still drawn after it.
    QString flatText(cmark_node* subtree)
    {
        QString out;
        // The iterator climbs through the tree's own links, so depth costs no stack. It reports
        // entering and leaving for nodes that can hold others, entering alone for leaves.
        cmark_iter* iter = cmark_iter_new(subtree);
        for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
            cmark_node* node = cmark_iter_get_node(iter);
            const cmark_node_type type = cmark_node_get_type(node);
            if (event == CMARK_EVENT_EXIT) {
                // Breaks are added on leaving, after the text they close; an empty start gets
                // none.
                if ((type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) && !out.isEmpty())
                    out += QStringLiteral("<br/>");
                continue;
            }
            switch (type) {
            case CMARK_NODE_TEXT:
            case CMARK_NODE_HTML_INLINE:
                out += literal(node).toHtmlEscaped();
                break;
            case CMARK_NODE_CODE:
            case CMARK_NODE_CODE_BLOCK: {
                const QString text = literal(node).trimmed();
                // Inline code has no language, so it can match by its body alone.
                const std::optional<BlockKind> kind =
                    outputKind(type == CMARK_NODE_CODE_BLOCK ? languageClassOf(node) : QString(), text);
                if (!kind)
                    out += escapeLines(literal(node))
                           + (type == CMARK_NODE_CODE_BLOCK ? QStringLiteral("<br/>") : QString());
                else
                    hoisted.append({*kind, {}, text, {}});
                break;
            }
            case CMARK_NODE_HTML_BLOCK:
                out += escapeLines(literal(node)) + QStringLiteral("<br/>");
                break;
            case CMARK_NODE_SOFTBREAK:
                out += QLatin1Char(' ');
                break;
            case CMARK_NODE_LINEBREAK:
                out += QStringLiteral("<br/>");
                break;
            default:
                break;
            }
        }
        cmark_iter_free(iter);
        // The last paragraph's break would show as an empty line; five is the length of the tag.
        while (out.endsWith(QStringLiteral("<br/>")))
            out.chop(5);
        return out;
    }

    int footnoteNumber(const QString& label)
    {
        auto it = m_footnotes.find(label);
        // The first label seen gets 1, the next new one 2, and a label seen again keeps its
        // number.
        if (it == m_footnotes.end())
            it = m_footnotes.insert(label, int(m_footnotes.size()) + 1);
        return *it;
    }

    static QString escapeLines(const QString& text)
    {
        // Escaping comes before the breaks are put in, or their own tags would be escaped and
        // shown.
        return text.trimmed().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    }

    QString listItem(cmark_node* item)
    {
        const Nesting nesting(m_depth);
        if (m_depth > kMaxNesting)
            return QStringLiteral("<li>") + flatText(item) + QStringLiteral("</li>");
        QString out = QStringLiteral("<li>");
        if (typeName(item) == QLatin1String("tasklist"))
            out += cmark_gfm_extensions_get_tasklist_item_checked(item) ? QStringLiteral("☑ ") : QStringLiteral("☐ ");
        // The first paragraph stays on the bullet's line; a later one starts on a new line,
        // whatever stood between.
        bool first = true;
        for (cmark_node* child = cmark_node_first_child(item); child; child = cmark_node_next(child)) {
            // Tight items read as one line: their paragraphs carry no margins of their own.
            if (cmark_node_get_type(child) == CMARK_NODE_PARAGRAPH) {
                out += (first ? QString() : QStringLiteral("<br/>")) + inlines(child);
            } else {
                out += blockNode(child);
            }
            first = false;
        }
        return out + QStringLiteral("</li>");
    }

    // Writes one inline node, recursing through inlines() for those with children. Text, code and
    // raw HTML are escaped at their own leaf, so what inlines() returns is ready markup and must
    // not be escaped again.
    QString inlineNode(cmark_node* node)
    {
        const Nesting nesting(m_depth);
        if (m_depth > kMaxNesting)
            return flatText(node);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            return literal(node).toHtmlEscaped();
        case CMARK_NODE_SOFTBREAK:
            return QStringLiteral(" ");
        case CMARK_NODE_LINEBREAK:
            return QStringLiteral("<br/>");
        case CMARK_NODE_CODE: {
            const QString text = literal(node).trimmed();
            if (const std::optional<BlockKind> kind = outputKind(QString(), text)) {
                hoisted.append({*kind, {}, text, {}});
                return {};
            }
            const Tint tint = inlineCodeTint();
            return QStringLiteral("<span style=\"font-family:monospace; background-color:rgba(%1,%2,%3,%4);\">&nbsp;")
                       .arg(tint.red)
                       .arg(tint.green)
                       .arg(tint.blue)
                       .arg(tint.alpha, 0, 'f', 2)
                   + literal(node).toHtmlEscaped() + QStringLiteral("&nbsp;</span>");
        }
        case CMARK_NODE_HTML_INLINE:
            return literal(node).toHtmlEscaped();
        case CMARK_NODE_EMPH:
            return QStringLiteral("<i>") + inlines(node) + QStringLiteral("</i>");
        case CMARK_NODE_STRONG:
            return QStringLiteral("<span style=\"font-weight:600;\">") + inlines(node) + QStringLiteral("</span>");
        case CMARK_NODE_LINK: {
            const char* url = cmark_node_get_url(node);
            // The filter sees the address as written, before escaping. One it refuses leaves an
            // empty href, and the link's words still show.
            const QString href = filterLink(url ? QString::fromUtf8(url) : QString());
            return QStringLiteral("<a href=\"%1\">").arg(href.toHtmlEscaped()) + inlines(node) + QStringLiteral("</a>");
        }
        case CMARK_NODE_IMAGE: {
            const char* url = cmark_node_get_url(node);
            const QString address = url ? QString::fromUtf8(url) : QString();
            // A picture from anywhere else would tell a stranger who reads the answer, and when.
            if (isOnCdn(address, m_cdnBase))
                return QStringLiteral("<img src=\"%1\" alt=\"%2\"/>").arg(address.toHtmlEscaped(), inlines(node));
            // `alternative` is already escaped by inlines(), the bare address is not. Such a
            // picture becomes a link named by its alternative, or by the address when it has none;
            // if filterLink() refuses the address, the words alone remain.
            const QString alternative = inlines(node);
            const QString shown = alternative.isEmpty() ? address.toHtmlEscaped() : alternative;
            const QString href = filterLink(address);
            return href.isEmpty()
                       ? shown
                       : QStringLiteral("<a href=\"%1\">").arg(href.toHtmlEscaped()) + shown + QStringLiteral("</a>");
        }
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            return QStringLiteral("<sup>%1</sup>").arg(footnoteNumber(literal(node)));
        default:
            break;
        }
        if (typeName(node) == QLatin1String("strikethrough"))
            return QStringLiteral("<s>") + inlines(node) + QStringLiteral("</s>");
        return inlines(node);
    }
};

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

// Builds the syntax tree; the caller owns it, and it outlives the parser, which is freed on
// return.
std::unique_ptr<cmark_node, NodeDeleter> parseTree(const QString& markdown)
{
    // A static initialiser runs once; the extensions must be registered before they can be found
    // by name.
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    Q_UNUSED(registered);
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_FOOTNOTES));
    for (const char* name : {"table", "strikethrough", "tasklist", "autolink"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
}

} // namespace

std::optional<BlockKind> outputKind(const QString& languageClass, const QString& text)
{
    for (const OutputRow& row : kOutputs) {
        if ((!languageClass.isEmpty() && languageClass.contains(QLatin1String(row.tag))) || row.sniff(text))
            return row.kind;
    }
    return std::nullopt;
}

QString filterLink(const QString& address)
{
    static const QStringList allowed{QStringLiteral("http"),      QStringLiteral("https"),  QStringLiteral("irc"),
                                     QStringLiteral("ircs"),      QStringLiteral("mailto"), QStringLiteral("xmpp"),
                                     QStringLiteral("tolvin-app")};
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return address;
    // A colon counts as the end of a scheme only when no slash, question mark or hash precedes it:
    // "docs/a:b" has its slash at 4 and its colon at 6, so it is relative.
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = address.indexOf(c);
        if (at >= 0 && at < colon)
            return address; // no scheme: a relative address
    }
    // Upper case passes too; a scheme off the list gives an empty string.
    return allowed.contains(address.left(colon), Qt::CaseInsensitive) ? address : QString();
}

QString removeImageEchoes(const QString& text, const QUrl& cdnBase)
{
    static const QRegularExpression complete(QStringLiteral("```[^\\n`]*tolvin-image[^\\n]*\\n[\\s\\S]*?```"));
    static const QRegularExpression unfinished(QStringLiteral("```[^\\n`]*tolvin-image[\\s\\S]*$"));
    QString out = text;
    // Closed fences go first. The second pattern runs to the end of the text, so on a closed fence
    // it would take the words after it too.
    out.remove(complete);
    out.remove(unfinished);
    if (!cdnBase.host().isEmpty()) {
        // Escaped because a dot in a host would match any character.
        QString host = QRegularExpression::escape(cdnBase.host());
        if (cdnBase.port() > 0)
            host += QStringLiteral(":%1").arg(cdnBase.port());
        // The slash or quote after the host keeps longer host names from matching. Only objects
        // that start with "url" are meant, and the match ends at the first closing brace.
        const QRegularExpression object(QStringLiteral("\\{\\s*\"url\"\\s*:\\s*\"https?://") + host
                                        + QStringLiteral("[/\"][^}]*\\}"));
        out.remove(object);
    }
    return out.trimmed();
}

bool isOnCdn(const QString& address, const QUrl& cdnBase)
{
    if (cdnBase.host().isEmpty())
        return false;
    QString origin = cdnBase.scheme() + QStringLiteral("://") + cdnBase.host();
    if (cdnBase.port() > 0)
        origin += QStringLiteral(":%1").arg(cdnBase.port());
    // The added slash ends the host: without it, any host that merely begins with the same letters
    // would pass.
    return address.startsWith(origin + QLatin1Char('/'));
}

QString plainText(const QString& markdown)
{
    const std::unique_ptr<cmark_node, NodeDeleter> root = parseTree(markdown);
    if (!root)
        return markdown;
    // Width 0 means no wrapping, and NOBREAKS turns soft breaks into spaces.
    char* rendered = cmark_render_plaintext(root.get(), CMARK_OPT_NOBREAKS, 0);
    const QString text = QString::fromUtf8(rendered).trimmed();
    // The string comes from cmark's allocator and must go back to it.
    cmark_get_default_mem_allocator()->free(rendered);
    return text;
}

Tint inlineCodeTint()
{
    return {128, 128, 140, 0.22};
}

QList<Block> parseBlocks(const QString& markdown, const QUrl& cdnBase)
{
    return parseSettling(markdown, cdnBase).blocks;
}

namespace {

// Whether `markdown` may define a link reference or a footnote ("[x]: …", "[^1]: …"; a label
// may run over lines).
bool mayDefine(QStringView markdown)
{
    // Matches more than real definitions, "a[0]: b" in code for one; that costs a full parse but
    // loses nothing.
    return markdown.contains(QLatin1String("]:"));
}

// Where line `line` (from 1) of `markdown` starts, or -1 when it has fewer lines.
qsizetype lineStart(const QString& markdown, int line)
{
    qsizetype offset = 0;
    for (int l = 1; l < line; ++l) {
        const qsizetype end = markdown.indexOf(QLatin1Char('\n'), offset);
        if (end < 0)
            return -1;
        offset = end + 1;
    }
    return offset;
}

// Blocks of consecutive texts: formatted text that ends `first` and starts `second` is one block.
QList<Block> joinBlocks(QList<Block> first, const QList<Block>& second)
{
    // `from` is 1 when the first of `second` has been merged, so it is not added again.
    qsizetype from = 0;
    if (!first.isEmpty() && !second.isEmpty() && first.last().kind == BlockKind::Text
        && second.first().kind == BlockKind::Text) {
        first.last().html += second.first().html;
        from = 1;
    }
    first.append(second.mid(from));
    return first;
}

} // namespace

QList<Block> GrowingParse::parse(const QString& markdown, qsizetype& kept)
{
    // Settled blocks hold only while the text still starts with the same characters and the new
    // rest defines nothing that could change them. The size comes first, as first() needs that
    // many characters.
    const bool goesOn = m_settledLength > 0 && markdown.size() >= m_settledLength
                        && QStringView(markdown).first(m_settledLength) == QStringView(m_text).first(m_settledLength)
                        && !mayDefine(QStringView(markdown).sliced(m_settledLength));
    // Replaced only now: the comparison above needs the text of the last call.
    m_text = markdown;
    if (!goesOn) {
        SettlingBlocks all = parseSettling(markdown, m_cdnBase);
        m_settled = std::move(all.settled);
        m_settledLength = all.settledLength;
        kept = 0;
        return std::move(all.blocks);
    }
    // The last settled block may be text that goes on.
    kept = std::max<qsizetype>(0, m_settled.size() - 1);
    // The rest can be parsed alone because the cut lies at the start of a line between two
    // top-level elements.
    const SettlingBlocks tail = parseSettling(markdown.sliced(m_settledLength), m_cdnBase);
    // Joined before m_settled grows: with settled length 40 and a text of 100, the remaining 60
    // are drawn after the old blocks. If 25 of those settle, the next call starts from 65.
    QList<Block> blocks = joinBlocks(m_settled, tail.blocks);
    if (tail.settledLength > 0) {
        m_settled = joinBlocks(std::move(m_settled), tail.settled);
        m_settledLength += tail.settledLength;
    }
    return blocks;
}

SettlingBlocks parseSettling(const QString& markdown, const QUrl& cdnBase)
{
    const std::unique_ptr<cmark_node, NodeDeleter> root = parseTree(markdown);
    // Definitions reach back to earlier text, and other line ends than \n would count lines
    // differently here: then nothing is settled.
    const bool settles = !markdown.contains(QLatin1Char('\r')) && !mayDefine(markdown);
    SettlingBlocks result;
    QList<Block>& blocks = result.blocks;
    HtmlWriter writer(cdnBase);
    QString text;
    // Neighbouring elements share one Text block until something else must be drawn; closing it
    // first keeps the order of the answer.
    const auto flushText = [&] {
        if (!text.isEmpty())
            blocks.append({BlockKind::Text, text, {}, {}});
        text.clear();
    };
    const auto flushHoisted = [&] {
        if (writer.hoisted.isEmpty())
            return;
        flushText();
        blocks.append(writer.hoisted);
        writer.hoisted.clear();
    };
    for (cmark_node* node = cmark_node_first_child(root.get()); node; node = cmark_node_next(node)) {
        if (settles && !cmark_node_next(node) && cmark_node_previous(node)) {
            // Before the last element: all that is drawn so far is final, up to the line after
            // the element before it. Not when the last one says it starts sooner (a table takes
            // the line above its delimiter row from the paragraph before), nor before its first two
            // lines are whole ("3" may close a list that "3." goes on with; a delimiter row may
            // still come).
            const int cutLine = cmark_node_get_end_line(cmark_node_previous(node)) + 1;
            const int startLine = cmark_node_get_start_line(node);
            const qsizetype cut = lineStart(markdown, cutLine);
            const qsizetype start = lineStart(markdown, startLine);
            const qsizetype firstEnd = start < 0 ? -1 : markdown.indexOf(QLatin1Char('\n'), start);
            if (cutLine <= startLine && cut > 0 && firstEnd >= 0
                && markdown.indexOf(QLatin1Char('\n'), firstEnd + 1) >= 0) {
                // Copies, as the walk goes on and the last element may still add to `text`;
                // joinBlocks() later rejoins the run that is split here.
                result.settled = blocks;
                if (!text.isEmpty())
                    result.settled.append({BlockKind::Text, text, {}, {}});
                result.settledLength = cut;
            }
        }
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_CODE_BLOCK) {
            flushText();
            // Payload bodies are trimmed. Other code keeps its spaces and loses only the one line
            // end that closes it.
            const QString body = literal(node);
            const QString languageClass = languageClassOf(node);
            if (const std::optional<BlockKind> kind = outputKind(languageClass, body.trimmed()))
                blocks.append({*kind, {}, body.trimmed(), {}});
            else
                blocks.append({languageClass.isEmpty() ? BlockKind::PlainCode : BlockKind::Code,
                               {},
                               body.endsWith(QLatin1Char('\n')) ? body.chopped(1) : body,
                               {}});
            continue;
        }
        if (type == CMARK_NODE_BLOCK_QUOTE) {
            flushText();
            // The children are written without a quote element around them, as the block's kind
            // already says it.
            QString inner;
            for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
                inner += writer.blockNode(child);
            blocks.append({BlockKind::Quote, inner, {}, {}});
            flushHoisted();
            continue;
        }
        if (typeName(node) == QLatin1String("table")) {
            flushText();
            QVariantList header;
            QVariantList rows;
            for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
                QVariantList cells;
                for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
                    cells.append(writer.inlines(cell));
                if (cmark_gfm_extensions_get_table_row_is_header(row))
                    header = cells;
                else
                    rows.append(QVariant(cells));
            }
            QVariantList aligns;
            const uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
            const uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(node);
            for (uint16_t i = 0; i < columns; ++i) {
                // cmark-gfm marks a column by a letter; no mark, or no array, means left.
                const char a = alignments ? char(alignments[i]) : 0;
                aligns.append(a == 'r'   ? QStringLiteral("right")
                              : a == 'c' ? QStringLiteral("center")
                                         : QStringLiteral("left"));
            }
            blocks.append({BlockKind::Table,
                           {},
                           {},
                           {{QStringLiteral("header"), header},
                            {QStringLiteral("rows"), rows},
                            {QStringLiteral("aligns"), aligns}}});
            // Payloads hoisted from any cell come after the whole table.
            flushHoisted();
            continue;
        }
        text += writer.blockNode(node);
        flushHoisted();
    }
    // The last run has nothing after it to close it.
    flushText();
    return result;
}

} // namespace tolvin::markdown
