#pragma once

#include "app/service/sdk/CredentialsProvider.h"
#include "app/service/sdk/SharedConfigFiles.h"

#include <QSet>

// A profile of the shared files, in the order the AWS SDKs try its forms: role_arn (assume
// role), single sign-on, the credentials file's key pair, credential_process, the config
// file's key pair. A form that is there and fails is the answer: nothing falls through to
// the next one. The files are read afresh at every fetch.
class ProfileCredentialsProvider : public CredentialsProvider {
public:
    explicit ProfileCredentialsProvider(QString profileName);
    CredentialsOutcome fetch() override;

    // "Profile dev (single sign-on)" and the like, from the files as they are now.
    static QString describe(const SharedConfigFiles& files, const QString& profileName);
    // The provider for a profile of the given files; one that fails with the reason when the
    // profile is missing, holds no credentials or its roles go round in a circle.
    static std::unique_ptr<CredentialsProvider> providerFor(const SharedConfigFiles& files, const QString& profileName,
                                                            QSet<QString> visited = {});

private:
    QString m_profileName;
};
