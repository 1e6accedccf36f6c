#include "app/service/sdk/ClientConfiguration.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

QString environment(const char* name)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? QString() : value;
}

QString expandHome(const QString& path)
{
    if (path == "~" || path.startsWith("~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

ClientConfiguration ClientConfiguration::fromEnvironment()
{
    ClientConfiguration config;
    config.region = resolveRegion();
    config.endpoint = resolveEndpoint(config.region);
    return config;
}

QString ClientConfiguration::resolveRegion()
{
    for (const char* name : {"AWS_REGION", "AWS_DEFAULT_REGION"}) {
        const QString region = environment(name);
        if (!region.isNull())
            return region;
    }
    QString configFile = environment("AWS_CONFIG_FILE");
    configFile = configFile.isNull() ? QDir::homePath() + "/.aws/config" : expandHome(configFile);
    QString profile = environment("AWS_PROFILE");
    if (profile.isNull())
        profile = QStringLiteral("default");
    QFile file(configFile);
    if (file.open(QIODevice::ReadOnly)) {
        const QString region = regionFromConfig(file.readAll(), profile);
        if (!region.isEmpty())
            return region;
    }
    return QStringLiteral("us-east-1");
}

QString ClientConfiguration::regionFromConfig(const QByteArray& configText, const QString& profile)
{
    // The config file names profiles "[profile NAME]"; the default one is "[default]"
    // (or "[profile default]").
    QString region;
    bool inProfile = false;
    for (const QString& rawLine : QString::fromUtf8(configText).split('\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            const QString section = line.mid(1, close < 0 ? -1 : close - 1).simplified();
            inProfile = section == "profile " + profile || (profile == "default" && section == "default");
            continue;
        }
        if (!inProfile || rawLine.front().isSpace()) // indented lines belong to a nested block
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == "region")
            region = line.mid(eq + 1).trimmed();
    }
    return region.isEmpty() ? QString() : region;
}

bool ClientConfiguration::isValidRegion(const QString& region)
{
    static const QRegularExpression label("^[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?$");
    return label.match(region).hasMatch();
}

QUrl ClientConfiguration::resolveEndpoint(const QString& region)
{
    for (const char* name : {"AWS_ENDPOINT_URL_POLLY", "AWS_ENDPOINT_URL"}) {
        const QString url = environment(name);
        if (!url.isNull())
            return QUrl(url, QUrl::StrictMode);
    }
    const QString suffix = region.startsWith("cn-") ? "amazonaws.com.cn" : "amazonaws.com";
    return QUrl(QStringLiteral("https://polly.%1.%2").arg(region, suffix));
}
