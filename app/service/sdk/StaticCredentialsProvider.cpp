/*
 * Hands out one fixed, shared key set on each fetch, and can build such a provider from the
 * environment's variables.
 */
#include "app/service/sdk/StaticCredentialsProvider.h"

StaticCredentialsProvider::StaticCredentialsProvider(std::shared_ptr<const AwsCredentials> credentials, QString source)
    : m_credentials(std::move(credentials))
    , m_source(std::move(source))
{
}

CredentialsOutcome StaticCredentialsProvider::fetch()
{
    return CredentialsOutcome::success(m_credentials, m_source);
}

std::unique_ptr<StaticCredentialsProvider> StaticCredentialsProvider::fromEnvironment()
{
    // Trimming comes before the test, so a variable of nothing but white space counts as unset.
    const QByteArray keyId = qgetenv("AWS_ACCESS_KEY_ID").trimmed();
    const QByteArray secret = qgetenv("AWS_SECRET_ACCESS_KEY").trimmed();
    if (keyId.isEmpty() || secret.isEmpty())
        return nullptr;
    auto credentials = std::make_shared<const AwsCredentials>(keyId, secret, qgetenv("AWS_SESSION_TOKEN").trimmed());
    return std::make_unique<StaticCredentialsProvider>(std::move(credentials), QStringLiteral("Environment"));
}

QString StaticCredentialsProvider::shortKeyId(const QByteArray& accessKeyId)
{
    // Four characters from each end would show all of an ID this short, so at most its last half
    // is shown: 6 characters leave 3, a single one leaves none.
    if (accessKeyId.size() <= 8)
        return QStringLiteral("…") + QString::fromLatin1(accessKeyId.right(qMin<qsizetype>(4, accessKeyId.size() / 2)));
    return QString::fromLatin1(accessKeyId.left(4)) + QStringLiteral("…") + QString::fromLatin1(accessKeyId.right(4));
}
