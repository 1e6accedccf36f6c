#include "app/service/sdk/AwsCredentials.h"

#include <openssl/crypto.h>

AwsCredentials::AwsCredentials(const QByteArray& accessKeyId, const QByteArray& secretAccessKey)
    : m_accessKeyId(accessKeyId)
    // A deep copy, so the buffer wiped on destruction is ours alone.
    , m_secretAccessKey(secretAccessKey.constData(), secretAccessKey.size())
{
}

AwsCredentials::~AwsCredentials()
{
    if (!m_secretAccessKey.isEmpty())
        OPENSSL_cleanse(m_secretAccessKey.data(), size_t(m_secretAccessKey.size()));
}
