#pragma once

#include "runningtasks.h"

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QNetworkAccessManager;

namespace tolvin {

class DesktopBridge;

// What the blocks of an answer may do: send a reply, follow a link, save a listing or a picture,
// show a picture whole. One per conversation, offered by each of its answers' documents, so that
// a block needs nothing above it.
class MessageActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Offered by an answer's document")

public:
    struct Parts {
        DesktopBridge* bridge = nullptr;
        QNetworkAccessManager* network = nullptr;
        QUrl webSiteUrl;
        QUrl webApiUrl;
        // Sends a reply in the conversation; false when it cannot be sent now.
        std::function<bool(const QString&)> send;
    };

    explicit MessageActions(Parts parts, QObject* parent = nullptr);

    Q_INVOKABLE bool send(const QString& text);
    // A link in an answer: a place in the program, else the browser; an empty address does nothing.
    Q_INVOKABLE void followLink(const QString& address);
    // "Abrir en la web" of the notices that a file is ready on the web dashboard.
    Q_INVOKABLE void openWebDashboard();
    [[nodiscard]] Q_INVOKABLE QString formAnswer(const QVariantMap& form, const QVariantMap& values) const;
    [[nodiscard]] Q_INVOKABLE bool formComplete(const QVariantMap& form, const QVariantMap& values) const;
    // "Descargar Excel": the listing as a workbook in the downloads; `listingSaved` tells the block
    // that asked, by its token.
    Q_INVOKABLE void saveListing(const QString& token, const QVariantMap& listing);
    Q_INVOKABLE void revealFile(const QString& path);
    // "Descargar" on a picture: its bytes fetched and saved; `imageSaved` tells the card (by its
    // token) and the view's toast. Failures are only logged.
    Q_INVOKABLE void saveImage(const QString& token, const QVariantMap& image);
    // Opens the full-window viewer on a picture.
    Q_INVOKABLE void showImage(const QVariantMap& image);

Q_SIGNALS:
    // A link asked for a place in the program ("routines", "setup", "teammate", "settings").
    void navigateRequested(const QString& kind, const QString& value);
    // `path` is empty when the file went elsewhere; `error` is set when nothing was saved.
    void listingSaved(const QString& token, const QString& path, const QString& error);
    // `path` is empty when the file went elsewhere; `fileName` is empty when the save failed.
    void imageSaved(const QString& token, const QString& fileName, const QString& path);
    void imageShown(const QVariantMap& image);

private:
    QCoro::Task<> exportListing(QString token, QVariantMap listing);
    QCoro::Task<> downloadImage(QString token, QVariantMap image);

    Parts m_parts;
    RunningTasks m_tasks;
};

} // namespace tolvin
