#pragma once

#include "caller.h"

#include <QJsonObject>

namespace tolvin::devserver {

class AuthService;
class ChangeFeed;
class Database;
class HttpExchange;
struct HttpRequest;
struct HttpResponse;

// The maker's web API under /api/mobile: support search and impersonation, school sign-up with its
// badge collection, and the onboarding prompt. Every endpoint needs a user's bearer token.
class WebApiService
{
public:
    static constexpr qint64 kImpersonationSeconds = 30 * 60;

    WebApiService(Database& db, AuthService& auth, ChangeFeed& feed);

    void handle(HttpExchange& exchange);
    // What a request to the web API's routes is answered, worked out now.
    [[nodiscard]] HttpResponse answer(const HttpRequest& request);

private:
    HttpResponse searchAccounts(const HttpRequest& request, const Caller& caller);
    HttpResponse impersonate(const QJsonObject& body, const Caller& caller);
    HttpResponse designCollection(const QJsonObject& body);
    HttpResponse signUpSchool(const QJsonObject& body, const Caller& caller);
    HttpResponse onboarding(const QJsonObject& body);
    HttpResponse createTeammate(const QJsonObject& body, const Caller& caller);
    HttpResponse importStudents(const QJsonObject& body, const Caller& caller);
    HttpResponse decideAction(const QJsonObject& body, const Caller& caller);

    Database& m_db;
    AuthService& m_auth;
    ChangeFeed& m_feed;
};

} // namespace tolvin::devserver
