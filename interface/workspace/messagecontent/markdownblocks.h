#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace tolvin::markdown {

// What a block is, and so which delegate draws it: formatted text, a quote, a table, code (dark
// when tagged with a language, light when not), or one of the agents' outputs.
enum class BlockKind {
    Text,
    Quote,
    Table,
    Code,
    PlainCode,
    Chart,
    Image,
    Video,
    Audio,
    Gallery,
    Form,
    Options,
    Debt,
    Document,
    Listing,
};

// One row of a drawn message. Formatted text runs between the blocks that draw on their own:
// tables, block quotes, code and the agents' output blocks.
struct Block {
    BlockKind kind = BlockKind::Text;
    QString html;     // text and quote: rich text
    QString text;     // code: its text; output blocks: the block text, trimmed
    QVariantMap data; // table: header, rows and aligns, each cell rich text

    friend bool operator==(const Block&, const Block&) = default;
};

// The output kind of a code element with this language class ("language-" + tag, or empty) and
// block text: the first matching row of the tag table, or none.
[[nodiscard]] std::optional<BlockKind> outputKind(const QString& languageClass, const QString& text);

// The address a link keeps: unchanged when its scheme is allowed or it has none; else empty.
[[nodiscard]] QString filterLink(const QString& address);

// An answer that carries images loses, from its text, the image blocks and the JSON objects that
// point at the image CDN (`cdnBase`): the pictures are shown once, beside the text.
[[nodiscard]] QString removeImageEchoes(const QString& text, const QUrl& cdnBase);

// Whether `address` is on the image CDN: same scheme, host and port as `cdnBase`, then a path.
[[nodiscard]] bool isOnCdn(const QString& address, const QUrl& cdnBase);

// The blocks of an answer's Markdown (GitHub flavour; raw HTML is kept as literal text). Only
// images on the image CDN are drawn; any other image is its alternative text, as a link to it.
[[nodiscard]] QList<Block> parseBlocks(const QString& markdown, const QUrl& cdnBase);

// The blocks, with the part of them that text appended later cannot change: the blocks of every
// top-level element but the last, and the length of the text they come from (0 when nothing is
// settled, as when the text has reference or footnote definitions, which reach back).
struct SettlingBlocks {
    QList<Block> blocks;
    QList<Block> settled;
    qsizetype settledLength = 0;
};
[[nodiscard]] SettlingBlocks parseSettling(const QString& markdown, const QUrl& cdnBase);

// The blocks of a text that grows at its end (an answer as it streams): a text that goes on from
// the last one is parsed from its last settled element on, so that the whole answer is parsed
// about once, not once per delta. Any other text is parsed whole.
class GrowingParse
{
public:
    explicit GrowingParse(QUrl cdnBase = {})
        : m_cdnBase(std::move(cdnBase))
    {}

    // The blocks of `markdown`; `kept`: how many leading blocks are those of the last call.
    [[nodiscard]] QList<Block> parse(const QString& markdown, qsizetype& kept);
    // The text of the last call.
    [[nodiscard]] const QString& text() const { return m_text; }

private:
    QUrl m_cdnBase;
    QString m_text;
    // The blocks of the first `m_settledLength` characters, which more text cannot change.
    QList<Block> m_settled;
    qsizetype m_settledLength = 0;
};

// The ground of inline code: a grey that lets what is behind it through, so that the same HTML reads
// on the light and the dark theme.
// Markdown read as plain text: markers gone, links as their text, soft breaks as spaces.
[[nodiscard]] QString plainText(const QString& markdown);

struct Tint {
    int red = 0;
    int green = 0;
    int blue = 0;
    double alpha = 0;
};
[[nodiscard]] Tint inlineCodeTint();

} // namespace tolvin::markdown
