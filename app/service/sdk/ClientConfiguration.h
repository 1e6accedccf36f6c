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
    static ClientConfiguration fromEnvironment();

    // AWS_REGION, AWS_DEFAULT_REGION, the profile's region in the shared config file
    // (AWS_CONFIG_FILE or ~/.aws/config; profile AWS_PROFILE or "default"), else us-east-1.
    static QString resolveRegion();
    // AWS_ENDPOINT_URL_POLLY, then AWS_ENDPOINT_URL, else the region's public endpoint.
    static QUrl resolveEndpoint(const QString& region);
    // The "region" of a profile in a shared config file's text; null when not there.
    static QString regionFromConfig(const QByteArray& configText, const QString& profile);
    // A region is a host label; anything else would change which host gets the request.
    static bool isValidRegion(const QString& region);
};
