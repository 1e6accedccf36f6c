#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Where and how the client talks to the service. The defaults are resolved from the
// environment the way the AWS SDKs do it, so a user's AWS_REGION, shared config file and
// endpoint overrides work here as they do with the AWS command-line tools.
struct ClientConfiguration {
    QString region;            // e.g. "us-east-1"
    QUrl endpoint;             // scheme, host, optional port and base path
    int connectTimeoutMs = 1000;
    int requestTimeoutMs = 3000; // longest stretch receiving less than 1 KB a second
    int maxAttempts = 3;

    // Region and endpoint from the environment; the SDKs' default timeouts and attempts.
    // The profile named, or with none AWS_PROFILE or "default", gives the region of the config file.
    static ClientConfiguration fromEnvironment(const QString& profile = QString());

    // AWS_REGION, AWS_DEFAULT_REGION, the profile's region in the shared config file
    // (AWS_CONFIG_FILE or ~/.aws/config; profile as given, else AWS_PROFILE or "default"),
    // else us-east-1.
    static QString resolveRegion(const QString& profile = QString());
    // AWS_ENDPOINT_URL_POLLY, then AWS_ENDPOINT_URL, else the region's public endpoint.
    static QUrl resolveEndpoint(const QString& region);
    // A service's endpoint: its own variable (AWS_ENDPOINT_URL_STS, ...), then AWS_ENDPOINT_URL,
    // else the public endpoint given.
    static QUrl serviceEndpoint(const char* serviceVariable, const QString& publicEndpoint);
    // The "region" of a profile in a shared config file's text; null when not there.
    static QString regionFromConfig(const QByteArray& configText, const QString& profile);
    // A region is a host label; anything else would change which host gets the request.
    static bool isValidRegion(const QString& region);
};
