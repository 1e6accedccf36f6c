/*
 * Exchanges the token that a single sign-on login left in the cache for temporary role
 * credentials. The constructor resolves the profile's settings and keeps a problem as text instead
 * of reporting it. fetch() returns that text as a failure before it does anything else; otherwise
 * it reads the cached token, asks the portal for the role and parses the answer. Nothing fetched
 * is kept in the object, so each call reads the cache file again and sees a new login.
 */
#include "app/service/sdk/SsoCredentialsProvider.h"

#include "app/service/sdk/ClientConfiguration.h"
#include "app/service/sdk/CurlTransport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

SsoCredentialsProvider::SsoCredentialsProvider(const SharedConfigFiles& files, QString profileName, QString source)
    : m_profileName(std::move(profileName))
    , m_source(std::move(source))
{
    const SharedConfigFiles::Properties profile = files.profile(m_profileName);
    m_accountId = profile.value("sso_account_id");
    m_roleName = profile.value("sso_role_name");
    const QString sessionName = profile.value("sso_session");
    // A profile either names an sso-session, which then supplies the region and whose name is the
    // cache key, or holds the region and start URL itself, with the URL as the key.
    if (!sessionName.isEmpty()) {
        if (!files.hasSsoSession(sessionName)) {
            m_configError = QStringLiteral("The profile %1 names the sso-session %2, which the config file lacks")
                                .arg(m_profileName, sessionName);
            // Leaves before the check below, which would find the region empty and replace this
            // message with a less exact one.
            return;
        }
        const SharedConfigFiles::Properties session = files.ssoSession(sessionName);
        m_region = session.value("sso_region");
        m_cacheKey = sessionName;
    } else {
        m_region = profile.value("sso_region");
        m_cacheKey = profile.value("sso_start_url");
    }
    // Presence is tested before form, so a missing region gets the message about missing settings.
    // The form matters because fetch() puts the region into the portal's host name.
    if (m_accountId.isEmpty() || m_roleName.isEmpty() || m_region.isEmpty() || m_cacheKey.isEmpty())
        m_configError = QStringLiteral("The profile %1 lacks one of sso_account_id, sso_role_name, sso_region and "
                                       "sso_start_url (or sso_session)")
                            .arg(m_profileName);
    else if (!ClientConfiguration::isValidRegion(m_region))
        m_configError = QStringLiteral("The sso_region of the profile %1 is not a region").arg(m_profileName);
}

QString SsoCredentialsProvider::signInMessage() const
{
    return QStringLiteral("Sign in with `aws sso login --profile %1`, then build again").arg(m_profileName);
}

QString SsoCredentialsProvider::tokenCachePath(const QString& cacheKey)
{
    // The hash only forms the file name. It has to be the one the AWS tools use, or the token they
    // saved would not be found.
    const QByteArray hash = QCryptographicHash::hash(cacheKey.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir::homePath() + "/.aws/sso/cache/" + QString::fromLatin1(hash) + ".json";
}

std::optional<QByteArray> SsoCredentialsProvider::readTokenCache(const QByteArray& json, const QDateTime& now)
{
    // Text that is not a JSON object gives an empty object here, and the checks below then find no
    // token.
    const QJsonObject cache = QJsonDocument::fromJson(json).object();
    const QByteArray token = cache.value("accessToken").toString().toUtf8();
    // The AWS tools write "2024-01-01T00:00:00Z"; older ones "...UTC".
    QString expiresText = cache.value("expiresAt").toString();
    // Turns "00:00:00UTC" into "00:00:00Z", a form the ISO parser reads as UTC.
    if (expiresText.endsWith("UTC"))
        expiresText = expiresText.chopped(3).trimmed() + 'Z';
    const QDateTime expiresAt = QDateTime::fromString(expiresText, Qt::ISODateWithMs);
    // A token without a readable expiry is refused, and one that expires exactly now counts as
    // expired.
    if (token.isEmpty() || !expiresAt.isValid() || expiresAt <= now)
        return std::nullopt;
    return token;
}

CredentialsOutcome SsoCredentialsProvider::parseRoleCredentials(const QByteArray& json, const QString& source)
{
    const QJsonObject role = QJsonDocument::fromJson(json).object().value("roleCredentials").toObject();
    const QByteArray keyId = role.value("accessKeyId").toString().toUtf8();
    const QByteArray secret = role.value("secretAccessKey").toString().toUtf8();
    const QByteArray token = role.value("sessionToken").toString().toUtf8();
    // Milliseconds since 1970; a time past the year 9999 is no answer a portal gives.
    const double expiration = role.value("expiration").toDouble(-1);
    constexpr double latestExpiration = 253402300799999.0;
    // A missing or non-numeric expiration has become -1 and fails here. The range is checked
    // before the cast below, as converting a double too large for qint64 is undefined. The session
    // token is required too, since temporary credentials do not work without it.
    if (keyId.isEmpty() || secret.isEmpty() || token.isEmpty() || !(expiration >= 0 && expiration <= latestExpiration))
        return CredentialsOutcome::failure(QStringLiteral("The single sign-on portal's answer holds no credentials"),
                                           source);
    const QDateTime expires = QDateTime::fromMSecsSinceEpoch(qint64(expiration), Qt::UTC);
    return CredentialsOutcome::success(std::make_shared<const AwsCredentials>(keyId, secret, token, expires), source);
}

CredentialsOutcome SsoCredentialsProvider::fetch()
{
    if (!m_configError.isEmpty())
        return CredentialsOutcome::failure(m_configError, m_source);
    QFile cache(tokenCachePath(m_cacheKey));
    // A missing file, an unreadable one and an expired token all end the same way: the user is
    // told to sign in.
    const std::optional<QByteArray> token =
        cache.open(QIODevice::ReadOnly) ? readTokenCache(cache.readAll(), QDateTime::currentDateTimeUtc()) : std::nullopt;
    if (!token)
        return CredentialsOutcome::failure(signInMessage(), m_source);

    QUrl url = ClientConfiguration::serviceEndpoint("AWS_ENDPOINT_URL_SSO",
                                                    QStringLiteral("https://portal.sso.%1.amazonaws.com").arg(m_region));
    QString path = url.path();
    // Keeps the path of an endpoint but not its final slashes, so "/base/" becomes
    // "/base/federation/credentials" without a double slash.
    while (path.endsWith('/'))
        path.chop(1);
    url.setPath(path + "/federation/credentials");
    url.setQuery(QUrlQuery{{"role_name", m_roleName}, {"account_id", m_accountId}});
    const ClientConfiguration defaults;
    CurlTransport transport(defaults.connectTimeoutMs, defaults.requestTimeoutMs);
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = {{"x-amz-sso_bearer_token", *token}};
    // perform() takes a flag; this one is local and const, so it stays true for the whole request.
    const std::atomic<bool> enabled = true;
    const HttpResponse response = transport.perform(request, enabled);
    // Tested before the status, which means something only once an answer has arrived.
    if (response.failure != HttpResponse::Failure::None)
        return CredentialsOutcome::failure(
            QStringLiteral("The single sign-on portal cannot be reached: ") + response.errorMessage, m_source);
    // The portal can turn down a token that has not expired by its cached time, so the remedy is
    // again to sign in.
    if (response.status == 401 || response.status == 403)
        return CredentialsOutcome::failure(signInMessage(), m_source);
    if (response.status != 200) {
        // If the body is not JSON or has no message, the text after the status is simply empty.
        const QJsonObject error = QJsonDocument::fromJson(response.body).object();
        return CredentialsOutcome::failure(QStringLiteral("The single sign-on portal refused the role %1 of account %2 "
                                                          "(%3): %4")
                                               .arg(m_roleName, m_accountId, QString::number(response.status),
                                                    error.value("message").toString()),
                                           m_source);
    }
    // A 200 is not yet a success: an answer without complete credentials still comes back as a
    // failure.
    return parseRoleCredentials(response.body, m_source);
}
