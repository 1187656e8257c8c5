/*
 * Carries out what the blocks of an answer ask for, through the bridge, the network and the send
 * function held in `m_parts`. Links become either a navigation signal or a call to the bridge.
 * Saving a listing or a picture runs as a coroutine handed to `m_tasks`, and its outcome comes
 * back as a signal carrying the token the caller gave.
 */
#include "messageactions.h"
#include "logging.h"

#include "desktopbridge.h"
#include "linkrules.h"
#include "outputpayloads.h"
#include "spreadsheetexport.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <exception>

namespace tolvin {

MessageActions::MessageActions(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{}

bool MessageActions::send(const QString& text)
{
    // Without a send function this is false, the same answer as a reply that cannot be sent now.
    return m_parts.send && m_parts.send(text);
}

void MessageActions::followLink(const QString& address)
{
    if (address.isEmpty())
        return;
    // Places in the program are tried first, so a matching link emits its signal and never reaches
    // the browser.
    if (const std::optional<links::Target> target = links::linkTarget(address, m_parts.webSiteUrl, m_parts.webApiUrl)) {
        Q_EMIT navigateRequested(target->kind, target->value);
        return;
    }
    if (m_parts.bridge)
        m_tasks.add(m_parts.bridge->openExternal(QUrl(links::absoluteLink(address, m_parts.webSiteUrl))));
}

void MessageActions::openWebDashboard()
{
    if (m_parts.bridge)
        m_tasks.add(m_parts.bridge->openExternal(
            QUrl(links::absoluteLink(QStringLiteral("/es/dashboard/agent"), m_parts.webSiteUrl))));
}

QString MessageActions::formAnswer(const QVariantMap& form, const QVariantMap& values) const
{
    return payloads::formAnswer(form, values);
}

bool MessageActions::formComplete(const QVariantMap& form, const QVariantMap& values) const
{
    return payloads::formComplete(form, values);
}

void MessageActions::saveListing(const QString& token, const QVariantMap& listing)
{
    m_tasks.add(exportListing(token, listing));
}

// The arguments are taken by value because the coroutine goes on after the caller's references may
// have ended.
QCoro::Task<> MessageActions::exportListing(QString token, QVariantMap listing)
{
    // Turns null if this object is destroyed while the save is awaited, so that no signal is sent
    // from a dead object.
    QPointer self(this);
    const spreadsheet::Result workbook = spreadsheet::buildWorkbook(listing);
    if (!workbook.error.isEmpty()) {
        Q_EMIT listingSaved(token, {}, workbook.error);
        co_return;
    }
    QString path;
    QString error;
    try {
        // A save that returns no path leaves both `path` and `error` empty, which listeners tell
        // from a failure by the empty `error`.
        path = (co_await m_parts.bridge->saveFile(spreadsheet::workbookFileName(listing), workbook.bytes))
                   .value_or(QString());
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (self)
        Q_EMIT listingSaved(token, path, error);
}

void MessageActions::saveImage(const QString& token, const QVariantMap& image)
{
    m_tasks.add(downloadImage(token, image));
}

QCoro::Task<> MessageActions::downloadImage(QString token, QVariantMap image)
{
    QPointer self(this);
    const QString fileName = spreadsheet::imageFileName(image);
    QNetworkRequest request(QUrl(image.value(QStringLiteral("url")).toString()));
    // In milliseconds: a transfer that stalls for 30 seconds is aborted and ends below as a failed
    // fetch.
    request.setTransferTimeout(30000);
    QNetworkReply* reply = m_parts.network->get(request);
    co_await reply;
    // Everything needed is copied out of the reply before it is released, and `self` is checked
    // only afterwards, so the reply is released even when this object is gone.
    const bool fetched = reply->error() == QNetworkReply::NoError;
    const QByteArray bytes = fetched ? reply->readAll() : QByteArray();
    const QString problem = reply->errorString();
    reply->deleteLater();
    if (!self)
        co_return;
    if (!fetched) {
        qCWarning(lcContent).noquote() << "[image] no pude descargar la imagen:" << problem;
        Q_EMIT imageSaved(token, {}, {});
        co_return;
    }
    try {
        const std::optional<QString> path = co_await m_parts.bridge->saveFile(fileName, bytes);
        if (self)
            Q_EMIT imageSaved(token, fileName, path.value_or(QString()));
    } catch (const std::exception& failure) {
        qCWarning(lcContent).noquote() << "[image] no pude guardar la imagen:" << failure.what();
        if (self)
            Q_EMIT imageSaved(token, {}, {});
    }
}

void MessageActions::showImage(const QVariantMap& image)
{
    Q_EMIT imageShown(image);
}

void MessageActions::revealFile(const QString& path)
{
    if (m_parts.bridge && !path.isEmpty())
        m_tasks.add(m_parts.bridge->revealFile(path));
}

} // namespace tolvin
