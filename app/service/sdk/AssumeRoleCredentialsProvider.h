#pragma once

#include "app/service/sdk/CredentialsProvider.h"
#include "app/service/sdk/SharedConfigFiles.h"

// A profile's role_arn: STS AssumeRole, signed with the credentials of its source (a
// source_profile or the environment), honouring external_id, role_session_name and
// duration_seconds. Regional STS endpoint of the profile's region.
class AssumeRoleCredentialsProvider : public CredentialsProvider {
public:
    AssumeRoleCredentialsProvider(const SharedConfigFiles::Properties& profile, QString region,
                                  std::unique_ptr<CredentialsProvider> sourceCredentials, QString source);
    CredentialsOutcome fetch() override;

    // The form body of the AssumeRole call.
    QByteArray requestBody() const;
    // AssumeRole's XML answer: the credentials of AssumeRoleResult, or the error's code and message.
    static CredentialsOutcome parseResponse(const QByteArray& xml, const QString& source);

private:
    QString m_roleArn;
    QString m_externalId;
    QString m_sessionName;
    QString m_durationSeconds;
    QString m_region;
    std::unique_ptr<CredentialsProvider> m_sourceCredentials;
    QString m_source;
};
