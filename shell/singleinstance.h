#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace tolvin::shell {

// One running instance per user. The first process holds a lock file and listens on a local socket,
// both in the user's runtime folder; a later process finds the lock taken, asks the running one to
// come forward through the socket, passing on the token its launcher gave it, and ends. A lock left by a process that
// died is taken over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role { Primary, HandedOver, Failed };

    // `folder` is private to the user (the runtime folder).
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    [[nodiscard]] static QString defaultFolder();

    // Decides this process's role; on Failed, `error` says why. A later process hands the running
    // one its launcher's activation token.
    Role claim(QString* error, const QString& launchToken = {});

Q_SIGNALS:
    // Another launch asked this instance to come forward, with its launcher's activation token
    // (empty when it had none).
    void secondLaunch(const QString& activationToken);

private:
    bool handOver(QString* error, const QString& launchToken);
    bool listen(QString* error);

    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace tolvin::shell
