#pragma once

#include "app/service/CredentialStore.h"
#include "app/service/sdk/CredentialsProviderChain.h"

#include <memory>
#include <optional>

class VocalynePreferenceData;

// Which credentials the application signs with, from the user's choice: a profile named on
// the command line, else the profile chosen in the credentials sheet, else the stored key
// pair when it is valid, else the given key pair, else what the environment and the shared
// AWS files offer (see CredentialsProviderChain).
CredentialsProviderChain::Choice credentialsChoice(const VocalynePreferenceData& preferences,
                                                   const QString& commandLineProfile = QString(),
                                                   const std::optional<StoredCredentials>& fallback = std::nullopt);
// The provider for a choice, shared by every client made with an equal choice, so passes and
// windows fetch temporary credentials once and refresh them together.
std::shared_ptr<CredentialsProvider> sharedCredentialsProvider(const CredentialsProviderChain::Choice& choice);

// What the preferences window shows as the source in use: "Stored key AKIA…WXYZ",
// "Environment", "Profile dev (single sign-on)", or "None". Reads the shared files; fetches nothing.
QString credentialSourceName(const VocalynePreferenceData& preferences);
// Whether there is a source to build with (it may still fail when asked for credentials).
bool hasCredentialSource(const VocalynePreferenceData& preferences);
// The user's choice in the credentials sheet: an AWS profile, or none (the stored key pair).
// Saved and announced as a change of credentials; false when the preferences cannot be written.
bool chooseAwsProfile(VocalynePreferenceData& preferences, const QString& profile);
