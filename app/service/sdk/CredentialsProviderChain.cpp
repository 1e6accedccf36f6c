/*
 * Picks one credentials source by fixed precedence and hands the fetch to it. The choice is made
 * anew on each fetch or description, and no provider is kept here in between, so a change in the
 * environment or the shared files counts from the next call.
 */
#include "app/service/sdk/CredentialsProviderChain.h"

#include "app/service/sdk/ProfileCredentialsProvider.h"
#include "app/service/sdk/SharedConfigFiles.h"
#include "app/service/sdk/StaticCredentialsProvider.h"

#include <QCryptographicHash>

QString CredentialsProviderChain::Choice::key() const
{
    // The key ID alone would let two secrets of one ID share; a hash of the secret keeps them apart.
    const QByteArray pair = keyPair ? keyPair->accessKeyId() + '\0'
            + QCryptographicHash::hash(keyPair->secretAccessKey(), QCryptographicHash::Sha256).toHex()
                                    : QByteArray();
    // Base64 text never contains '|', so the separator is unambiguous whatever the profile is
    // called. Profile dev without a key pair gives "|dev".
    return QString::fromLatin1(pair.toBase64()) + '|' + profile;
}

CredentialsProviderChain::CredentialsProviderChain(Choice choice)
    : m_choice(std::move(choice))
{
}

QString CredentialsProviderChain::noCredentialsMessage()
{
    return QStringLiteral("No AWS credentials: store a key pair or choose an AWS profile in the preferences, or set "
                          "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, or configure a profile in %1")
        .arg(SharedConfigFiles::configPath());
}

// Writes *source on every path, so the pointer must not be null. A null provider means that no
// source is configured, which fetch() turns into the message for the user.
std::unique_ptr<CredentialsProvider> CredentialsProviderChain::select(QString* source) const
{
    if (m_choice.keyPair) {
        *source = m_choice.keyPairSource;
        return std::make_unique<StaticCredentialsProvider>(m_choice.keyPair, m_choice.keyPairSource);
    }
    // Loaded after the key pair check, so a chosen key pair works without reading the shared
    // files.
    const SharedConfigFiles files = SharedConfigFiles::load();
    if (!m_choice.profile.isEmpty()) {
        *source = ProfileCredentialsProvider::describe(files, m_choice.profile);
        return ProfileCredentialsProvider::providerFor(files, m_choice.profile);
    }
    if (std::unique_ptr<StaticCredentialsProvider> environment = StaticCredentialsProvider::fromEnvironment()) {
        *source = QStringLiteral("Environment");
        return environment;
    }
    const QString named = qEnvironmentVariable("AWS_PROFILE").trimmed();
    // A profile named by AWS_PROFILE is taken even when the files lack it, so a misspelt name is
    // not silently replaced by "default".
    if (!named.isEmpty() || files.hasProfile("default")) {
        const QString profile = named.isEmpty() ? QStringLiteral("default") : named;
        *source = ProfileCredentialsProvider::describe(files, profile);
        return ProfileCredentialsProvider::providerFor(files, profile);
    }
    *source = QStringLiteral("None");
    return nullptr;
}

CredentialsOutcome CredentialsProviderChain::fetch()
{
    QString source;
    const std::unique_ptr<CredentialsProvider> provider = select(&source);
    if (!provider)
        return CredentialsOutcome::failure(noCredentialsMessage(), source);
    return provider->fetch();
}

QString CredentialsProviderChain::describe() const
{
    QString source;
    select(&source);
    return source;
}
