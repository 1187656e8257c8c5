#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tolvin::shell {

// The shell's own commands: one secret per account in the system's credential store (service
// "com.tolvin.agents"), and saving a file into the download folder without overwriting anything.
// Failures throw BridgeError with the platform's message.
class NativeCommands
{
public:
    static inline const QString kCredentialService = QStringLiteral("com.tolvin.agents");

    explicit NativeCommands(QString downloadFolder);

    QCoro::Task<> credentialSave(QString account, QString password);
    // No entry for the account answers nothing.
    QCoro::Task<std::optional<QString>> credentialGet(QString account);
    // Deleting an absent entry succeeds.
    QCoro::Task<> credentialDelete(QString account);

    // The full path of the new file.
    [[nodiscard]] QString saveDownload(const QString& fileName, const QByteArray& bytes) const;
    [[nodiscard]] static QString saveDownloadIn(const QString& folder, const QString& fileName,
                                                const QByteArray& bytes);

    [[nodiscard]] static QString defaultDownloadFolder();

private:
    QString m_downloadFolder;
};

} // namespace tolvin::shell
