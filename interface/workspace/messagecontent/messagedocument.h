#pragma once

#include "markdownblocks.h"
#include "messageactions.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// The blocks of one drawn answer, as rows. A text that goes on from the last one is parsed from
// its last top-level element on, and only the rows that differ are reported: while an answer
// streams, only its growing end is parsed and drawn again.
class MessageDocument : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for each drawn answer")
    Q_PROPERTY(tolvin::MessageActions* actions READ actions CONSTANT)

public:
    // The block kinds as the views name them (MessageDocument.Chart …), with the values of
    // markdown::BlockKind; a row's kind is one of them.
    enum Kind {
        Text = int(markdown::BlockKind::Text),
        Quote = int(markdown::BlockKind::Quote),
        Table = int(markdown::BlockKind::Table),
        Code = int(markdown::BlockKind::Code),
        PlainCode = int(markdown::BlockKind::PlainCode),
        Chart = int(markdown::BlockKind::Chart),
        Image = int(markdown::BlockKind::Image),
        Video = int(markdown::BlockKind::Video),
        Audio = int(markdown::BlockKind::Audio),
        Gallery = int(markdown::BlockKind::Gallery),
        Form = int(markdown::BlockKind::Form),
        Options = int(markdown::BlockKind::Options),
        Debt = int(markdown::BlockKind::Debt),
        Document = int(markdown::BlockKind::Document),
        Listing = int(markdown::BlockKind::Listing),
    };
    Q_ENUM(Kind)

    enum Role {
        KindRole = Qt::UserRole + 1, // a Kind
        HtmlRole,
        BlockTextRole,
        DataRole,  // tables: header, rows, aligns; output blocks: the payload as its renderer reads it
        StateRole, // output blocks: "partial", "invalid" or "ok"; empty for the rest
        DoneRole,  // a form already sent from this block; settable, kept while the block stays the same
    };

    // `cdnBase`: the image CDN, where the media of the answer must be.
    // `actions`: what its blocks may do, owned by whoever shows the answer; may be null.
    explicit MessageDocument(const QUrl& cdnBase = {}, MessageActions* actions = nullptr, QObject* parent = nullptr);

    [[nodiscard]] MessageActions* actions() const { return m_actions; }

    void setMarkdown(const QString& markdown);
    [[nodiscard]] const QString& markdown() const { return m_parse.text(); }
    [[nodiscard]] const markdown::Block& block(int row) const { return m_rows.at(row).block; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        markdown::Block block;
        QString state;
        QVariantMap data;
        // Outlives the block's delegate, which the transcript drops when it scrolls away.
        bool done = false;
    };
    [[nodiscard]] Row rowFor(const markdown::Block& block) const;

    QUrl m_cdnBase;
    QPointer<MessageActions> m_actions;
    markdown::GrowingParse m_parse;
    QList<Row> m_rows;
};

} // namespace tolvin
