#pragma once

#include "app/service/sdk/AwsCredentials.h"

#include <QString>
#include <memory>

// What fetching credentials gave: the credentials, or one line for the user on what to do.
struct CredentialsOutcome {
    std::shared_ptr<const AwsCredentials> credentials;
    QString error;
    QString source; // e.g. "Profile dev (single sign-on)"; set with the credentials or the error

    bool isSuccess() const { return credentials != nullptr; }

    static CredentialsOutcome success(std::shared_ptr<const AwsCredentials> credentials, const QString& source)
    {
        return {std::move(credentials), QString(), source};
    }
    static CredentialsOutcome failure(const QString& error, const QString& source = QString())
    {
        return {nullptr, error, source};
    }
};

// One place credentials come from. fetch() may block (it may run a program or ask a
// service) and is called from any thread; a provider that keeps state guards it itself.
class CredentialsProvider {
public:
    virtual ~CredentialsProvider() = default;
    virtual CredentialsOutcome fetch() = 0;
};
