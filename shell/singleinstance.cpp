#include "singleinstance.h"

#include "windowactivation.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace tolvin::shell {

namespace {

const QByteArray kSummon = QByteArrayLiteral("summon\n");
// How long a later launch keeps trying to reach an instance that holds the lock but may still be
// starting up.
constexpr int kHandOverWaitMs = 10000;

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_socketPath(folder + QStringLiteral("/com.tolvin.agents.sock"))
    , m_lock(folder + QStringLiteral("/com.tolvin.agents.lock"))
{
    // Only a dead owner makes the lock stale, however old it is.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::Role SingleInstance::claim(QString* error, const QString& launchToken)
{
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    if (m_lock.tryLock(0))
        return listen(error) ? Role::Primary : Role::Failed;
    qint64 ownerPid = 0;
    QString ownerHost;
    QString ownerApp;
    // Something that is not a readable lock is a broken folder, not another instance.
    if (m_lock.error() != QLockFile::LockFailedError || !m_lock.getLockInfo(&ownerPid, &ownerHost, &ownerApp)) {
        *error = QStringLiteral("no pude usar el cerrojo de instancia única en %1")
                     .arg(QFileInfo(m_socketPath).absolutePath());
        return Role::Failed;
    }
    return handOver(error, launchToken) ? Role::HandedOver : Role::Failed;
}

bool SingleInstance::listen(QString* error)
{
    // A socket file left by a crashed instance would make listen() fail; the lock says it is ours.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        *error = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine(kSummon.size() + 1 + 256 + 1);
                socket->disconnectFromServer();
                if (line == kSummon) {
                    Q_EMIT secondLaunch({});
                } else if (line.startsWith(kSummon.chopped(1) + ' ') && line.endsWith('\n')) {
                    // "summon <token>": a token that is not a plain one is dropped, not used.
                    const QByteArray token = line.mid(kSummon.size(), line.size() - kSummon.size() - 1);
                    Q_EMIT secondLaunch(isActivationToken(token) ? QString::fromLatin1(token) : QString());
                }
            });
        }
    });
    return true;
}

bool SingleInstance::handOver(QString* error, const QString& launchToken)
{
    const QDeadlineTimer deadline(kHandOverWaitMs);
    QLocalSocket socket;
    do {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(500)) {
            const bool token = isActivationToken(launchToken.toLatin1());
            socket.write(token ? kSummon.chopped(1) + ' ' + launchToken.toLatin1() + '\n' : kSummon);
            if (socket.waitForBytesWritten(2000)) {
                // The running instance closes the connection once it has read the request.
                socket.waitForDisconnected(2000);
                return true;
            }
        }
        socket.abort();
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    *error = QStringLiteral("otra instancia tiene el cerrojo pero no responde: %1").arg(socket.errorString());
    return false;
}

} // namespace tolvin::shell
