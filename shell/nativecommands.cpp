/*
 * Keeps one secret per account through QtKeychain jobs and writes downloaded bytes to a new file
 * under a free name. The three credential coroutines share one shape: a job is configured, started
 * and awaited, then its error code becomes a BridgeError or a plain answer. Saving is synchronous
 * and uses no state but the folder given at construction, which the static variant takes as an
 * argument instead.
 */
#include "nativecommands.h"

#include "bridgeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace tolvin::shell {

NativeCommands::NativeCommands(QString downloadFolder)
    : m_downloadFolder(std::move(downloadFolder))
{}

QString NativeCommands::defaultDownloadFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QCoro::Task<> NativeCommands::credentialSave(QString account, QString password)
{
    QKeychain::WritePasswordJob job(kCredentialService);
    // The job lives in the coroutine frame and its error is read after the await, so it must not
    // delete itself on finishing.
    job.setAutoDelete(false);
    job.setKey(account);
    job.setTextData(password);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError)
        throw BridgeError(job.errorString());
}

QCoro::Task<std::optional<QString>> NativeCommands::credentialGet(QString account)
{
    QKeychain::ReadPasswordJob job(kCredentialService);
    job.setAutoDelete(false);
    job.setKey(account);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    // A missing entry is an answer rather than a failure, so it has to be tested before the
    // general error check.
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw BridgeError(job.errorString());
    co_return job.textData();
}

QCoro::Task<> NativeCommands::credentialDelete(QString account)
{
    QKeychain::DeletePasswordJob job(kCredentialService);
    job.setAutoDelete(false);
    job.setKey(account);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw BridgeError(job.errorString());
}

QString NativeCommands::saveDownload(const QString& fileName, const QByteArray& bytes) const
{
    if (m_downloadFolder.isEmpty())
        throw BridgeError(QStringLiteral("no se encuentra la carpeta de descargas"));
    return saveDownloadIn(m_downloadFolder, fileName, bytes);
}

QString NativeCommands::saveDownloadIn(const QString& folder, const QString& fileName, const QByteArray& bytes)
{
    QString clean = fileName;
    for (const QChar separator : {QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('\\')})
        clean.replace(separator, QLatin1Char('-'));
    // Only the last dot splits the name: "a.tar.gz" gives "a.tar" and ".gz", so its second copy is
    // "a.tar (2).gz". Without a dot the number goes at the end.
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? clean : clean.left(dot);
    const QString extension = dot < 0 ? QString() : clean.mid(dot);

    // A fresh account may have no Downloads folder yet.
    const QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        throw BridgeError(QStringLiteral("no se pudo crear la carpeta de descargas %1").arg(folder));
    // A dangling link is an entry too: writing through it would land somewhere else.
    const auto taken = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    QString candidate = dir.filePath(clean);
    for (int n = 2;; ++n) {
        // Creating the file only if nothing is there settles races with another writer too.
        if (!taken(candidate)) {
            QFile file(candidate);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                // A short write or a failed flush leaves no partial file behind. The error text is
                // copied first because remove() resets it.
                if (file.write(bytes) != bytes.size() || !file.flush()) {
                    const QString error = file.errorString();
                    file.remove();
                    throw BridgeError(error);
                }
                return QFileInfo(candidate).absoluteFilePath();
            }
            // The open failed on a name that was free. If it is taken now, another writer won and
            // the next number is tried; if it is still free, the cause lies elsewhere and retrying
            // could go on forever.
            if (!taken(candidate))
                throw BridgeError(file.errorString());
        }
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem, QString::number(n), extension));
    }
}

} // namespace tolvin::shell
