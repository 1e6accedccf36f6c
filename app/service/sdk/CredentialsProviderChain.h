#pragma once

#include "app/service/sdk/CredentialsProvider.h"

// Where credentials come from, first match wins:
//   1. the chosen key pair (the one stored in the preferences, when the user chose it);
//   2. the profile the user chose by name (the window's choice, the command line's --profile);
//   3. the environment: AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY, AWS_SESSION_TOKEN;
//   4. the profile AWS_PROFILE names, or "default" when the shared files have it.
// A chosen or named profile that fails is the answer. With none of them there, fetch fails
// with what to do. The instance metadata service and web identity tokens are not sources:
// they belong to programs on AWS's machines, not to a desktop.
class CredentialsProviderChain : public CredentialsProvider {
public:
    struct Choice {
        std::shared_ptr<const AwsCredentials> keyPair; // with the source shown for it
        QString keyPairSource;
        QString profile; // named by the user; empty: none

        // A text that is equal for equal choices (never holding a secret), to share caches by.
        QString key() const;
    };

    explicit CredentialsProviderChain(Choice choice);
    CredentialsOutcome fetch() override;

    // The source fetch() would use, without fetching: "Stored key AKIA…WXYZ", "Environment",
    // "Profile dev (single sign-on)", or "None".
    QString describe() const;

    static QString noCredentialsMessage();

private:
    std::unique_ptr<CredentialsProvider> select(QString* source) const;

    Choice m_choice;
};
