#pragma once

#include <QAbstractListModel>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// The landing's five agent stories: agent, palette colour and its hex, the picture on the image
// CDN and how it is placed, the title, and a two-message sample chat (the user's may be a voice
// note, given by its length).
class StoryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the landing")

public:
    enum Role {
        AgentRole = Qt::UserRole + 1,
        ColourRole,
        HexRole,
        ImageRole,
        ImageYRole,
        TitleRole,
        UserMessageRole,
        VoiceNoteRole,
        AgentMessageRole
    };

    struct Story {
        QString agent;
        QString colour;
        QString hex;
        QString image;
        qreal imageY = 0.5; // where the picture's centre sits when cropped, 0 top to 1 bottom
        QString title;
        QString userMessage;
        QString voiceNote; // duration, when the user spoke
        QString agentMessage;
    };

    explicit StoryModel(QUrl cdnBase, QObject* parent = nullptr);

    [[nodiscard]] static const QList<Story>& stories();
    // "<cdn>/landing/<file>", asked 1200 pixels wide in whatever format and quality suit.
    [[nodiscard]] static QUrl imageUrl(const QUrl& cdnBase, const QString& file, int width);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QUrl m_cdnBase;
};

} // namespace tolvin
