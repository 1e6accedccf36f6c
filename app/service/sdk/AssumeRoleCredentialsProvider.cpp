/*
 * Trades one set of credentials for the temporary ones of a role by a signed POST to STS. fetch
 * first gets the source credentials, signs the form from requestBody with them, sends it and
 * leaves the answer to parseResponse. Each failure comes back as an outcome labelled with this
 * provider's source, even when the source credentials were what failed. Nothing is kept between
 * calls, so every fetch goes to the network unless a caching provider is wrapped around this one.
 */
#include "app/service/sdk/AssumeRoleCredentialsProvider.h"

#include "app/service/sdk/ClientConfiguration.h"
#include "app/service/sdk/CurlTransport.h"
#include "app/service/sdk/SigV4Signer.h"

#include <QUrlQuery>
#include <QXmlStreamReader>

AssumeRoleCredentialsProvider::AssumeRoleCredentialsProvider(const SharedConfigFiles::Properties& profile,
                                                             QString region,
                                                             std::unique_ptr<CredentialsProvider> sourceCredentials,
                                                             QString source)
    : m_roleArn(profile.value("role_arn"))
    , m_externalId(profile.value("external_id"))
    , m_sessionName(profile.value("role_session_name"))
    , m_durationSeconds(profile.value("duration_seconds"))
    , m_region(std::move(region))
    , m_sourceCredentials(std::move(sourceCredentials))
    , m_source(std::move(source))
{
    // STS requires a session name, so a profile without one gets a name from the current time in
    // seconds. It is chosen once, and later fetches of this object reuse it.
    if (m_sessionName.isEmpty())
        m_sessionName = QStringLiteral("vocalyne-session-%1").arg(QDateTime::currentSecsSinceEpoch());
}

QByteArray AssumeRoleCredentialsProvider::requestBody() const
{
    QList<QPair<QString, QString>> fields = {{"Action", "AssumeRole"}, {"Version", "2011-06-15"},
                                             {"RoleArn", m_roleArn}, {"RoleSessionName", m_sessionName}};
    // Optional fields are left out when unset, so that STS applies its own defaults instead of
    // judging an empty value.
    if (!m_durationSeconds.isEmpty())
        fields.append({"DurationSeconds", m_durationSeconds});
    if (!m_externalId.isEmpty())
        fields.append({"ExternalId", m_externalId});
    QByteArray body;
    // Values are percent-encoded so that an '&', '=' or '+' in an external ID cannot split or
    // alter the form. The names are plain ASCII and need no encoding.
    for (const auto& [name, value] : fields)
        body += (body.isEmpty() ? "" : "&") + name.toUtf8() + '=' + SigV4Signer::uriEncode(value.toUtf8(), false);
    return body;
}

// Works from the body alone: an error document is told from a result by its Error/Code element,
// not by the HTTP status.
CredentialsOutcome AssumeRoleCredentialsProvider::parseResponse(const QByteArray& xml, const QString& source)
{
    QXmlStreamReader reader(xml);
    QMap<QString, QString> values;
    QStringList path;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            path.append(reader.name().toString());
            break;
        case QXmlStreamReader::EndElement:
            if (!path.isEmpty())
                path.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // Text is filed under its last two element names, so
            // AssumeRoleResponse/AssumeRoleResult/Credentials/AccessKeyId lands in
            // "Credentials/AccessKeyId" and ErrorResponse/Error/Code in "Error/Code". It is
            // appended because the reader may deliver one element's text in several pieces.
            if (path.size() >= 2)
                values[path.mid(path.size() - 2).join('/')] += reader.text().toString();
            break;
        default:
            break;
        }
    }
    // atEnd is also true after a parse error, so this check has to come before any value is used.
    // An empty body ends here as well.
    if (reader.hasError())
        return CredentialsOutcome::failure(QStringLiteral("The STS answer is not XML"), source);
    const QString code = values.value("Error/Code").trimmed();
    if (!code.isEmpty())
        return CredentialsOutcome::failure(
            QStringLiteral("STS refused the role (%1): %2").arg(code, values.value("Error/Message").trimmed()), source);
    const QByteArray keyId = values.value("Credentials/AccessKeyId").trimmed().toUtf8();
    const QByteArray secret = values.value("Credentials/SecretAccessKey").trimmed().toUtf8();
    const QByteArray token = values.value("Credentials/SessionToken").trimmed().toUtf8();
    const QDateTime expiration =
        QDateTime::fromString(values.value("Credentials/Expiration").trimmed(), Qt::ISODateWithMs);
    // A valid expiry is required, because AwsCredentials takes an invalid one to mean that the
    // credentials never expire, and a cache would then never refresh them.
    if (keyId.isEmpty() || secret.isEmpty() || token.isEmpty() || !expiration.isValid())
        return CredentialsOutcome::failure(QStringLiteral("The STS answer holds no credentials"), source);
    return CredentialsOutcome::success(std::make_shared<const AwsCredentials>(keyId, secret, token, expiration),
                                       source);
}

CredentialsOutcome AssumeRoleCredentialsProvider::fetch()
{
    // The region becomes part of the host name below, so it is checked before anything is fetched
    // or sent.
    if (!ClientConfiguration::isValidRegion(m_region))
        return CredentialsOutcome::failure(QStringLiteral("The region for STS is not a region"), m_source);
    const CredentialsOutcome sourceOutcome = m_sourceCredentials->fetch();
    if (!sourceOutcome.isSuccess())
        return CredentialsOutcome::failure(sourceOutcome.error, m_source);
    // Refers into sourceOutcome, which must stay alive until signing is done.
    const AwsCredentials& signing = *sourceOutcome.credentials;

    // The China regions have their own domain: cn-north-1 gives sts.cn-north-1.amazonaws.com.cn,
    // us-east-1 gives sts.us-east-1.amazonaws.com.
    const QString suffix = m_region.startsWith("cn-") ? "amazonaws.com.cn" : "amazonaws.com";
    QUrl url = ClientConfiguration::serviceEndpoint("AWS_ENDPOINT_URL_STS",
                                                    QStringLiteral("https://sts.%1.%2").arg(m_region, suffix));
    // A URL of only a host has an empty path, but the signature is computed over an absolute one.
    if (url.path().isEmpty())
        url.setPath("/");
    SigV4Request signable;
    signable.method = "POST";
    signable.path = url.path(QUrl::FullyDecoded).toUtf8();
    signable.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                        {"Host", SigV4Signer::hostHeader(url)}};
    // The body has to be in place before sign, since Signature Version 4 covers its hash.
    signable.body = requestBody();
    SigV4Signer(m_region.toUtf8(), "sts")
        .sign(signable, signing.accessKeyId(), signing.secretAccessKey(), QDateTime::currentDateTimeUtc(), {},
              signing.sessionToken());

    const ClientConfiguration defaults;
    CurlTransport transport(defaults.connectTimeoutMs, defaults.requestTimeoutMs);
    // Filled from the signed request, so that what is sent is what was signed; altering the body
    // or a signed header after this point would make STS reject the call.
    HttpRequest request;
    request.method = signable.method;
    request.url = url;
    request.headers = signable.headers;
    request.body = signable.body;
    const std::atomic<bool> enabled = true;
    const HttpResponse response = transport.perform(request, enabled);
    if (response.failure != HttpResponse::Failure::None)
        return CredentialsOutcome::failure(QStringLiteral("STS cannot be reached: ") + response.errorMessage, m_source);
    return parseResponse(response.body, m_source);
}
