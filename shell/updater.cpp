/*
 * Checks a manifest for a newer version, downloads the artifact for this platform, verifies its
 * signature and puts it in place of the program file. run() drives this as a coroutine and tells
 * its caller each stage through a callback. The helpers signal failure by throwing BridgeError,
 * which run() turns into an "error" status. Nothing is written to disk until the signature has
 * been verified.
 */
#include "updater.h"
#include "logging.h"

#include "bridgeerror.h"
#include "minisign.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryFile>

#include <QCoroNetworkReply>

#include <cstdio>
#include <memory>

namespace tolvin::shell {

// Keeps a reference to the network manager, which must outlive the updater and its running
// downloads.
Updater::Updater(QNetworkAccessManager& network, UpdaterConfig config)
    : m_network(network)
    , m_config(std::move(config))
{}

// Compares dot-separated parts as numbers, so 1.10.0 is newer than 1.9.3, where a text comparison
// would say otherwise. Missing parts count as 0, which makes 1.2 equal to 1.2.0.
int Updater::compareVersions(const QString& a, const QString& b)
{
    static const QRegularExpression leadingNumber(QStringLiteral("^\\d+"));
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        // Only leading digits count: "0-beta" gives 0, so 2.0.0-beta equals 2.0.0. A part without
        // leading digits, such as "v1", also gives 0.
        const qlonglong x = leadingNumber.match(left.value(i)).captured().toLongLong();
        const qlonglong y = leadingNumber.match(right.value(i)).captured().toLongLong();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Builds the key looked up under "platforms" in the manifest, such as linux-x86_64. Qt says arm64
// where the manifest's key uses aarch64.
QString Updater::currentPlatform()
{
    QString arch = QSysInfo::currentCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        arch = QStringLiteral("aarch64");
    return QStringLiteral("linux-") + arch;
}

bool Updater::installedBySystem(const QString& path)
{
    const QFileInfo file(path);
    // Links are followed, so a link in a home folder to a file under /usr/ counts as installed by
    // the system. The canonical path is empty for a file that does not exist; the plain absolute
    // path then stands in.
    const QString where = file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath();
    if (where.startsWith(QLatin1String("/usr/")) && !where.startsWith(QLatin1String("/usr/local/")))
        return true;
    // Replacing means writing a new file beside it and renaming it over the old one.
    const QFileInfo folder(file.absolutePath());
    return !folder.isWritable() || (file.exists() && !file.isWritable());
}

// The address is taken by value because a coroutine's reference parameter could dangle once it is
// suspended. The whole answer is held in memory.
QCoro::Task<QByteArray> Updater::fetch(QUrl url)
{
    // The answer resumes us from inside the reply's own signal: it may only go once that returns.
    const auto later = [](QNetworkReply* done) { done->deleteLater(); };
    std::unique_ptr<QNetworkReply, decltype(later)> reply(m_network.get(QNetworkRequest(url)), later);
    co_await reply.get();
    if (reply->error() != QNetworkReply::NoError)
        throw BridgeError(reply->errorString());
    co_return reply->readAll();
}

void Updater::install(const QByteArray& bytes)
{
    const QFileInfo target(m_config.targetPath);
    // Staged in the target's own folder because rename cannot cross file systems. For a target
    // named app the file is .app.update- and six random characters.
    QTemporaryFile staged(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                          + QStringLiteral(".update-XXXXXX"));
    if (!staged.open())
        throw BridgeError(staged.errorString());
    // The flush brings out write errors, such as a full disk, while the old program is still in
    // place.
    if (staged.write(bytes) != bytes.size() || !staged.flush())
        throw BridgeError(staged.errorString());
    // A temporary file is readable and writable by its owner only; without the old file's
    // permissions the new program could not be executed.
    if (target.exists() && !staged.setPermissions(QFile(target.absoluteFilePath()).permissions()))
        throw BridgeError(staged.errorString());
    staged.close();
    // rename(2) puts the new file in place in one step: the old one stays whole until then.
    if (std::rename(QFile::encodeName(staged.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        throw BridgeError(QStringLiteral("no pude sustituir %1").arg(target.absoluteFilePath()));
    // Until here, any throw lets the destructor delete the staged file. After the rename that name
    // no longer exists.
    staged.setAutoRemove(false);
}

// The updater must stay alive until the task ends, since the coroutine reads its members after
// each wait. The callback is held by value for the same reason.
QCoro::Task<> Updater::run(std::function<void(const UpdateStatus&)> report)
{
    report(UpdateStatus{QStringLiteral("checking"), {}});
    try {
        // Invalid JSON gives an empty object, which then fails on the missing version.
        const QJsonObject manifest = QJsonDocument::fromJson(co_await fetch(m_config.manifestUrl)).object();
        const QString version = manifest.value(QStringLiteral("version")).toString();
        if (version.isEmpty())
            throw BridgeError(QStringLiteral("manifiesto sin versión"));
        // An equal or older version ends the check, so the manifest cannot lead to a downgrade.
        if (compareVersions(version, m_config.currentVersion) <= 0) {
            report(UpdateStatus{QStringLiteral("none"), {}});
            co_return;
        }
        if (!m_config.replaceable) {
            report(UpdateStatus{QStringLiteral("system"), version});
            co_return;
        }
        const QJsonObject release =
            manifest.value(QStringLiteral("platforms")).toObject().value(m_config.platform).toObject();
        // The artifact's address may be given relative to the manifest.
        const QString address = release.value(QStringLiteral("url")).toString();
        const QUrl url = m_config.manifestUrl.resolved(QUrl(address));
        const QByteArray signature = minisign::decodeFileSetting(release.value(QStringLiteral("signature")).toString());
        // The address is tested by itself because an empty one resolves to the manifest's own URL,
        // which is valid. A platform missing from the manifest ends here too.
        if (address.isEmpty() || !url.isValid() || signature.isEmpty())
            throw BridgeError(QStringLiteral("el manifiesto no trae %1").arg(m_config.platform));

        report(UpdateStatus{QStringLiteral("downloading"), version});
        const QByteArray artifact = co_await fetch(url);
        QString why;
        QByteArray comment;
        if (!minisign::verify(minisign::decodeFileSetting(m_config.publicKey), signature, artifact, &why, &comment))
            throw BridgeError(why);
        // A signature that names its version binds it: an older signed release cannot be offered
        // under a newer number.
        if (const std::optional<QByteArray> signedVersion = minisign::commentItem(comment, "version");
            signedVersion && QString::fromUtf8(*signedVersion) != version)
            throw BridgeError(QStringLiteral("la firma es de la versión %1, no de la %2")
                                  .arg(QString::fromUtf8(*signedVersion), version));
        install(artifact);
        // The new file is on disk, but this process still runs the old program until it is
        // relaunched.
        report(UpdateStatus{QStringLiteral("ready"), version});
    } catch (const BridgeError& error) {
        qCWarning(lcUpdater).noquote() << "[updater] fallo comprobando/descargando:" << error.message();
        report(UpdateStatus{QStringLiteral("error"), {}});
    }
}

} // namespace tolvin::shell
