/*
 * Settles the region and the service URL from environment variables, then the shared config file,
 * then built-in fallbacks. The region comes first because the public endpoint is built from it,
 * whereas an endpoint override replaces that URL whole. Values are not checked here;
 * isValidRegion() is a separate call for whoever uses the result.
 */
#include "app/service/sdk/ClientConfiguration.h"

#include "app/service/sdk/SharedConfigFiles.h"

#include <QFile>
#include <QRegularExpression>

namespace {

QString environment(const char* name)
{
    // Unset, empty and blank values all become null, so callers test isNull() to move on to the
    // next source.
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? QString() : value;
}

} // namespace

ClientConfiguration ClientConfiguration::fromEnvironment(const QString& profile)
{
    ClientConfiguration config;
    config.region = resolveRegion(profile);
    config.endpoint = resolveEndpoint(config.region);
    return config;
}

QString ClientConfiguration::resolveRegion(const QString& namedProfile)
{
    for (const char* name : {"AWS_REGION", "AWS_DEFAULT_REGION"}) {
        const QString region = environment(name);
        if (!region.isNull())
            return region;
    }
    QString profile = namedProfile.isEmpty() ? environment("AWS_PROFILE") : namedProfile;
    if (profile.isEmpty())
        profile = QStringLiteral("default");
    QFile file(SharedConfigFiles::configPath());
    if (file.open(QIODevice::ReadOnly)) {
        const QString region = regionFromConfig(file.readAll(), profile);
        if (!region.isEmpty())
            return region;
    }
    return QStringLiteral("us-east-1");
}

QString ClientConfiguration::regionFromConfig(const QByteArray& configText, const QString& profile)
{
    const QString region = SharedConfigFiles::fromText(configText, QByteArray()).configProfile(profile).value("region");
    return region.isEmpty() ? QString() : region;
}

bool ClientConfiguration::isValidRegion(const QString& region)
{
    // At most 63 characters (1 + 61 + 1) with hyphens only inside, so a dot or slash cannot get
    // into the host name.
    static const QRegularExpression label("^[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?$");
    return label.match(region).hasMatch();
}

QUrl ClientConfiguration::resolveEndpoint(const QString& region)
{
    const QString suffix = region.startsWith("cn-") ? "amazonaws.com.cn" : "amazonaws.com";
    return serviceEndpoint("AWS_ENDPOINT_URL_POLLY", QStringLiteral("https://polly.%1.%2").arg(region, suffix));
}

QUrl ClientConfiguration::serviceEndpoint(const char* serviceVariable, const QString& publicEndpoint)
{
    for (const char* name : {serviceVariable, "AWS_ENDPOINT_URL"}) {
        const QString url = environment(name);
        // StrictMode leaves a malformed override invalid instead of mending it, so a validity
        // check can refuse it.
        if (!url.isNull())
            return QUrl(url, QUrl::StrictMode);
    }
    return QUrl(publicEndpoint);
}
