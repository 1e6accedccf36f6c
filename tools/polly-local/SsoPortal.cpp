/*
 * Hands out temporary keys over HTTP in exchange for a known access token. The route that install
 * binds leads to getRoleCredentials, which checks the token, then the parameters, and only then
 * asks the shared KeyRegistry to issue a key, so a refused request creates none. Each outcome is
 * logged to stderr.
 */
#include "tools/polly-local/SsoPortal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>

namespace {

void answer(httplib::Response& response, int status, const char* errorType, const QJsonObject& body)
{
    response.status = status;
    if (errorType)
        response.set_header("x-amzn-ErrorType", errorType);
    response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void log(const QByteArray& outcome)
{
    // The line is built whole and written by one fwrite, so that lines from concurrent handlers do
    // not mix. On success the caller passes the key ID, not the secret or the session token.
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8()
        + " GetRoleCredentials -> " + outcome + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

} // namespace

SsoPortal::SsoPortal(std::shared_ptr<KeyRegistry> keys, QByteArrayList accessTokens, qint64 lifetimeSeconds)
    : m_keys(std::move(keys))
    , m_accessTokens(std::move(accessTokens))
    , m_lifetimeSeconds(lifetimeSeconds)
{
}

void SsoPortal::install(httplib::Server& server)
{
    // The handler captures this, so the portal must live for as long as the server can call the
    // route.
    server.Get("/federation/credentials",
               [this](const httplib::Request& q, httplib::Response& r) { getRoleCredentials(q, r); });
}

void SsoPortal::getRoleCredentials(const httplib::Request& request, httplib::Response& response)
{
    const QByteArray token = QByteArray::fromStdString(request.get_header_value("x-amz-sso_bearer_token"));
    // An empty token is refused outright, even if the configured list holds an empty entry.
    if (token.isEmpty() || !m_accessTokens.contains(token)) {
        log("401 UnauthorizedException");
        return answer(response, 401, "UnauthorizedException",
                      {{"message", "Session token not found or invalid"}});
    }
    static const QRegularExpression accountId("^\\d{12}$");
    static const QRegularExpression roleName("^[\\w+=,.@-]{1,64}$");
    const QString account = QString::fromStdString(request.get_param_value("account_id"));
    const QString role = QString::fromStdString(request.get_param_value("role_name"));
    if (!accountId.match(account).hasMatch() || !roleName.match(role).hasMatch()) {
        log("400 InvalidRequestException");
        return answer(response, 400, "InvalidRequestException",
                      {{"message", "account_id and role_name are required and must be valid"}});
    }
    const KeyRegistry::Key key = m_keys->issue(m_lifetimeSeconds);
    log("200 OK " + key.accessKeyId);
    // The expiration goes out in milliseconds since the epoch; a double holds such values exactly.
    answer(response, 200, nullptr,
           {{"roleCredentials", QJsonObject{{"accessKeyId", QString::fromLatin1(key.accessKeyId)},
                                            {"secretAccessKey", QString::fromLatin1(key.secretAccessKey)},
                                            {"sessionToken", QString::fromLatin1(key.sessionToken)},
                                            {"expiration", double(key.expiration.toMSecsSinceEpoch())}}}});
}
