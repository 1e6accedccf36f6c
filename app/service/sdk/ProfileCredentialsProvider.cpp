/*
 * Chooses how an AWS profile supplies its credentials and builds the provider that does it. formOf
 * classifies the profile, and providerFor turns that form into a concrete provider. For a role,
 * roleSource finds the credentials to assume it with and may call providerFor again for another
 * profile, passing along the set of names already visited. Problems found while building become a
 * FailingProvider, so the caller gets its reason from fetch like any other failure.
 */
#include "app/service/sdk/ProfileCredentialsProvider.h"

#include "app/service/sdk/AssumeRoleCredentialsProvider.h"
#include "app/service/sdk/ClientConfiguration.h"
#include "app/service/sdk/ProcessCredentialsProvider.h"
#include "app/service/sdk/SsoCredentialsProvider.h"
#include "app/service/sdk/StaticCredentialsProvider.h"

namespace {

enum class Form { Missing, AssumeRole, SingleSignOn, CredentialsFileKeys, Process, ConfigFileKeys, Empty };

// Half a pair counts as no keys, so a lone key id does not stop the search for another form.
bool hasKeys(const SharedConfigFiles::Properties& properties)
{
    return !properties.value("aws_access_key_id").isEmpty() && !properties.value("aws_secret_access_key").isEmpty();
}

// The order of the tests is the precedence: a profile with both role_arn and its own keys is
// AssumeRole.
Form formOf(const SharedConfigFiles& files, const QString& name)
{
    if (!files.hasProfile(name))
        return Form::Missing;
    const SharedConfigFiles::Properties merged = files.profile(name);
    if (!merged.value("role_arn").isEmpty())
        return Form::AssumeRole;
    if (!merged.value("sso_session").isEmpty() || !merged.value("sso_start_url").isEmpty())
        return Form::SingleSignOn;
    // The two files are asked separately, not through the merged profile, because
    // credential_process ranks between them: it loses to keys in the credentials file but wins
    // over keys in the config file.
    if (hasKeys(files.credentialsProfile(name)))
        return Form::CredentialsFileKeys;
    if (!merged.value("credential_process").isEmpty())
        return Form::Process;
    if (hasKeys(files.configProfile(name)))
        return Form::ConfigFileKeys;
    return Form::Empty;
}

// Carries an error found while building until someone fetches, so providerFor can return a
// provider even for an unusable profile.
class FailingProvider : public CredentialsProvider {
public:
    FailingProvider(QString error, QString source) : m_error(std::move(error)), m_source(std::move(source)) {}
    CredentialsOutcome fetch() override { return CredentialsOutcome::failure(m_error, m_source); }

private:
    QString m_error;
    QString m_source;
};

std::unique_ptr<CredentialsProvider> failing(const QString& error, const QString& source)
{
    return std::make_unique<FailingProvider>(error, source);
}

std::unique_ptr<CredentialsProvider> keysOf(const SharedConfigFiles::Properties& properties, const QString& source)
{
    // The session token is optional: without one in the profile it is passed on empty.
    auto credentials = std::make_shared<const AwsCredentials>(properties.value("aws_access_key_id").toUtf8(),
                                                              properties.value("aws_secret_access_key").toUtf8(),
                                                              properties.value("aws_session_token").toUtf8());
    return std::make_unique<StaticCredentialsProvider>(std::move(credentials), source);
}

// The credentials a role is assumed with: its source_profile's (the profile's own keys when
// it names itself) or, with credential_source Environment, the environment's.
std::unique_ptr<CredentialsProvider> roleSource(const SharedConfigFiles& files, const QString& name,
                                                const QSet<QString>& visited, const QString& source)
{
    const SharedConfigFiles::Properties profile = files.profile(name);
    const QString sourceProfile = profile.value("source_profile");
    const QString credentialSource = profile.value("credential_source");
    // Naming both is refused rather than ranked, so the role is not assumed with credentials the
    // user did not expect.
    if (!sourceProfile.isEmpty() && !credentialSource.isEmpty())
        return failing(QStringLiteral("The profile %1 names both source_profile and credential_source").arg(name),
                       source);
    if (!sourceProfile.isEmpty()) {
        // Must come before the circle check and the recursion: a profile that names itself and has
        // keys is a valid end of the chain. Without keys it goes round once more and is then
        // caught by the visited set.
        if (sourceProfile == name && hasKeys(profile))
            return keysOf(profile, source);
        // With A naming B and B naming A, providerFor(A) starts with an empty set and calls
        // providerFor(B) with {A}; B then finds A in the set and the recursion stops.
        if (visited.contains(sourceProfile))
            return failing(QStringLiteral("The source_profile of the profile %1 leads back to itself").arg(name), source);
        return ProfileCredentialsProvider::providerFor(files, sourceProfile, visited + QSet<QString>{name});
    }
    if (credentialSource == "Environment") {
        // A null pointer here means the environment holds no credentials, which becomes a failure
        // with its reason below.
        if (std::unique_ptr<CredentialsProvider> environment = StaticCredentialsProvider::fromEnvironment())
            return environment;
        return failing(QStringLiteral("The profile %1 takes its credentials from the environment, which holds none")
                           .arg(name),
                       source);
    }
    if (!credentialSource.isEmpty())
        return failing(QStringLiteral("The credential_source %1 of the profile %2 is not available here; use "
                                      "Environment or a source_profile")
                           .arg(credentialSource, name),
                       source);
    return failing(QStringLiteral("The profile %1 has a role_arn but no source_profile or credential_source").arg(name),
                   source);
}

} // namespace

ProfileCredentialsProvider::ProfileCredentialsProvider(QString profileName)
    : m_profileName(std::move(profileName))
{
}

CredentialsOutcome ProfileCredentialsProvider::fetch()
{
    // The provider is built for this one fetch and dropped afterwards, so edits to the files take
    // effect at the next call and no state of the provider carries over.
    return providerFor(SharedConfigFiles::load(), m_profileName)->fetch();
}

QString ProfileCredentialsProvider::describe(const SharedConfigFiles& files, const QString& profileName)
{
    const QString profile = QStringLiteral("Profile %1").arg(profileName);
    switch (formOf(files, profileName)) {
    case Form::AssumeRole:
        return profile + QStringLiteral(" (role)");
    case Form::SingleSignOn:
        return profile + QStringLiteral(" (single sign-on)");
    case Form::Process:
        return profile + QStringLiteral(" (credential process)");
    case Form::Missing:
        return profile + QStringLiteral(" (not found)");
    // The key pair forms and an empty profile get the bare name.
    default:
        return profile;
    }
}

std::unique_ptr<CredentialsProvider> ProfileCredentialsProvider::providerFor(const SharedConfigFiles& files,
                                                                             const QString& profileName,
                                                                             QSet<QString> visited)
{
    // The label goes with both results and failures. In a chain of roles each level makes its own,
    // so a failure built for a source profile names that profile.
    const QString source = describe(files, profileName);
    switch (formOf(files, profileName)) {
    case Form::Missing:
        return failing(QStringLiteral("The AWS profile %1 is in neither %2 nor %3")
                           .arg(profileName, SharedConfigFiles::configPath(), SharedConfigFiles::credentialsPath()),
                       source);
    case Form::Empty:
        return failing(QStringLiteral("The AWS profile %1 holds no credentials").arg(profileName), source);
    case Form::AssumeRole: {
        // STS of the region the profile's clients use: the environment's, else the profile's.
        const QString region = ClientConfiguration::resolveRegion(profileName);
        // roleSource runs while this provider is being built, so the chain of source profiles is
        // resolved before the role provider's fetch is called.
        return std::make_unique<AssumeRoleCredentialsProvider>(files.profile(profileName), region,
                                                               roleSource(files, profileName, visited, source), source);
    }
    case Form::SingleSignOn:
        return std::make_unique<SsoCredentialsProvider>(files, profileName, source);
    case Form::CredentialsFileKeys:
        // Takes the keys from the same file formOf found them in; the merged profile could mix in
        // values from the other file.
        return keysOf(files.credentialsProfile(profileName), source);
    case Form::Process:
        return std::make_unique<ProcessCredentialsProvider>(files.profile(profileName).value("credential_process"),
                                                            source);
    case Form::ConfigFileKeys:
        return keysOf(files.configProfile(profileName), source);
    }
    // Every Form returns in the switch; this only gives the function a value on its last path.
    return failing(QString(), source);
}
