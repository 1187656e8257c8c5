#pragma once

#include "error.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace tolvin {

class BackendClient;
class WebApiClient;

// A school found by the support search. Its id is its owner's user id.
struct SchoolAccount {
    QString id;
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<qint64> studentCount;

    [[nodiscard]] QString displayName() const;
};

struct AccountSearchResult {
    int status = 0; // 0: no answer came
    QList<SchoolAccount> items;
};

struct ActionDecision {
    bool ok = false;
    QString summary;
};

struct SchoolSignup {
    QString name;
    QString telephone;
    QStringList sports;
    QString town;
    std::optional<int> numStudents;
    std::optional<QJsonObject> collection;
};

// A code sign-in started on the web API.
struct Pairing {
    QString pollSecret;
    QString qrDataUrl;
    QString code;
    QString approveUrl;
};

// The answer to a start or a poll: `error` is "pair_start_<status>" / "pair_poll_<status>", or the
// network's words when no answer came; empty on success.
struct PairingStart {
    std::optional<Pairing> pairing;
    QString error;
};
struct PairingPoll {
    QString status; // "ready", "expired", anything else: still waiting
    QString accessToken;
    QString refreshToken;
    QString error;
};

// The web API operations of sign-up, onboarding, import, proposals and support, with their
// answers and their fixed Spanish error texts. No raw code leaves this class.
class WebApiOperations
{
public:
    WebApiOperations(BackendClient& backend, WebApiClient& webApi);

    QCoro::Task<std::optional<QJsonObject>> fetchSignupCollection(QString school, QStringList sports,
                                                                  std::optional<int> numStudents);
    // None on success, else the message to show.
    QCoro::Task<std::optional<QString>> createSchoolAccount(SchoolSignup signup);
    QCoro::Task<std::optional<QString>> requestOnboardingPrompt(QString goal, QString dataSource);
    // The preview answer; throws ImportFailure with the message to show.
    QCoro::Task<QJsonObject> previewStudentImport(QString fileName, QByteArray file,
                                                  std::optional<QJsonObject> mapping);
    QCoro::Task<int> commitStudentImport(QString fileName, QByteArray file, QJsonObject mapping, bool sendEmails);
    QCoro::Task<ActionDecision> decideAction(QString actionId, QString decision);
    QCoro::Task<bool> checkAdmin();
    QCoro::Task<std::optional<QString>> requestImpersonationToken(QString targetUserId,
                                                                  std::optional<QString> renewToken);
    QCoro::Task<AccountSearchResult> searchSchoolAccounts(QString query);
    // Code sign-in: no bearer token, straight to the web API.
    QCoro::Task<PairingStart> startPairing(QString deviceLabel);
    QCoro::Task<PairingPoll> pollPairing(QString pollSecret);

    [[nodiscard]] static QString signupErrorText(const QString& code);
    [[nodiscard]] static QString importErrorText(const QString& code, const QString& fallback);

private:
    struct Reply {
        int status = 0;
        std::optional<QJsonObject> body; // none when the answer did not parse
    };
    QCoro::Task<Reply> send(QByteArray method, QString path, std::optional<QString> bearer,
                            std::optional<QJsonObject> body);

    BackendClient& m_backend;
    WebApiClient& m_webApi;
};

// A failed import, with the text to show.
class ImportFailure : public Error
{
public:
    using Error::Error;
};

} // namespace tolvin
