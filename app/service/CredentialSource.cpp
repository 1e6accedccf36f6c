/*
 * Decides which credentials to sign with and builds the provider for them. credentialsChoice
 * reduces the command line, the preferences and a fallback pair to one Choice, from which a
 * CredentialsProviderChain is made, either shared for signing or short-lived for its description.
 * chooseAwsProfile changes the saved part of that decision.
 */
#include "app/service/CredentialSource.h"

#include "app/service/VocalynePreferenceData.h"
#include "app/service/sdk/CachedCredentialsProvider.h"
#include "app/service/sdk/StaticCredentialsProvider.h"
#include "framework/preferences/PreferenceStore.h"

#include <openssl/crypto.h>

namespace {

CredentialsProviderChain::Choice keyPairChoice(const StoredCredentials& pair, const QString& label)
{
    QByteArray secret = pair.secretAccessKey.toUtf8();
    CredentialsProviderChain::Choice choice;
    choice.keyPair = std::make_shared<const AwsCredentials>(pair.accessKeyId.toUtf8(), secret);
    if (!secret.isEmpty())
        OPENSSL_cleanse(secret.data(), size_t(secret.size())); // the credentials keep their own copy
    // Only the shortened key id goes into the source text, so the description carries neither the
    // full id nor the secret.
    choice.keyPairSource = label + ' ' + StaticCredentialsProvider::shortKeyId(pair.accessKeyId.toUtf8());
    return choice;
}

} // namespace

CredentialsProviderChain::Choice credentialsChoice(const VocalynePreferenceData& preferences,
                                                   const QString& commandLineProfile,
                                                   const std::optional<StoredCredentials>& fallback)
{
    CredentialsProviderChain::Choice choice;
    choice.profile = commandLineProfile.isEmpty() ? preferences.awsProfile() : commandLineProfile;
    // A profile excludes the key pairs: the choice goes out without one, so a stored pair is not
    // passed along as a substitute for a profile that fails.
    if (!choice.profile.isEmpty())
        return choice;
    if (const std::optional<StoredCredentials> stored = validStoredCredentials(preferences))
        return keyPairChoice(*stored, QStringLiteral("Stored key"));
    if (fallback)
        return keyPairChoice(*fallback, QStringLiteral("Key"));
    // Neither profile nor pair is set here, which leaves the source to the chain.
    return choice;
}

std::shared_ptr<CredentialsProvider> sharedCredentialsProvider(const CredentialsProviderChain::Choice& choice)
{
    // The factory captures the choice by reference, so it may only run while this call lasts.
    // Keeping it for later would need a captured copy.
    return CachedCredentialsProvider::shared(
        choice.key(), [&choice] { return std::make_unique<CredentialsProviderChain>(choice); });
}

QString credentialSourceName(const VocalynePreferenceData& preferences)
{
    return CredentialsProviderChain(credentialsChoice(preferences)).describe();
}

bool hasCredentialSource(const VocalynePreferenceData& preferences)
{
    // A usable stored pair settles the question without building a chain.
    if (preferences.awsProfile().isEmpty() && preferences.hasCredentials())
        return true;
    const QString source = credentialSourceName(preferences);
    // The answer rests on the wording of describe(): "None" and the ending "(not found)" mean no
    // source. Changing those texts there means changing them here.
    return source != QLatin1String("None") && !source.endsWith(QLatin1String("(not found)"));
}

bool chooseAwsProfile(VocalynePreferenceData& preferences, const QString& profile)
{
    const QString previous = preferences.awsProfile();
    // Choosing the same profile again succeeds without a save or an announcement.
    if (previous == profile)
        return true;
    preferences.setAwsProfile(profile);
    if (!preferences.savePreferences()) {
        // The store keeps unwritten values for its next save: the old choice goes back there too.
        preferences.setAwsProfile(previous);
        setStringDefault(QStringLiteral("awsProfile"), previous);
        return false;
    }
    // Announced only once the save has succeeded, so listeners do not react to a choice that was
    // taken back.
    announceCredentialsChange(preferences);
    return true;
}
