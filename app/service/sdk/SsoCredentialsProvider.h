#pragma once

#include "app/service/sdk/CredentialsProvider.h"
#include "app/service/sdk/SharedConfigFiles.h"

#include <QUrl>
#include <optional>

// IAM Identity Center: the access token that `aws sso login` left in ~/.aws/sso/cache is
// exchanged for the role's credentials through GetRoleCredentials at the portal of the SSO
// region. Both forms of profile: "sso_session" naming an [sso-session] section, and the
// legacy one with sso_start_url and sso_region in the profile itself. The token is never
// refreshed here: when it has expired, the user signs in again.
class SsoCredentialsProvider : public CredentialsProvider {
public:
    SsoCredentialsProvider(const SharedConfigFiles& files, QString profileName, QString source);
    CredentialsOutcome fetch() override;

    // The cached token's "accessToken" when its "expiresAt" lies after `now`.
    static std::optional<QByteArray> readTokenCache(const QByteArray& json, const QDateTime& now);
    // GetRoleCredentials' answer: {"roleCredentials": {accessKeyId, secretAccessKey,
    // sessionToken, expiration (milliseconds since 1970)}}.
    static CredentialsOutcome parseRoleCredentials(const QByteArray& json, const QString& source);
    // ~/.aws/sso/cache/<SHA-1 of the session name, or of the start URL in the legacy form>.json
    static QString tokenCachePath(const QString& cacheKey);

private:
    QString signInMessage() const;

    QString m_profileName;
    QString m_source;
    QString m_accountId;
    QString m_roleName;
    QString m_region;
    QString m_cacheKey;
    QString m_configError;
};
