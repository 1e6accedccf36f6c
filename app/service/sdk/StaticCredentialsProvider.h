#pragma once

#include "app/service/sdk/CredentialsProvider.h"

// Credentials known up front: the stored key pair, the environment's, a profile's keys.
class StaticCredentialsProvider : public CredentialsProvider {
public:
    StaticCredentialsProvider(std::shared_ptr<const AwsCredentials> credentials, QString source);
    CredentialsOutcome fetch() override;

    // The environment's AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN, when
    // both keys are set; null otherwise.
    static std::unique_ptr<StaticCredentialsProvider> fromEnvironment();
    // "AKIA…WXYZ": enough of a key ID to tell keys apart, never the whole of it.
    static QString shortKeyId(const QByteArray& accessKeyId);

private:
    std::shared_ptr<const AwsCredentials> m_credentials;
    QString m_source;
};
