// STS's answer comes over the network; reading it never crashes, and credentials are taken
// only whole: key, secret, token and expiry.
#include "app/service/sdk/AssumeRoleCredentialsProvider.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const CredentialsOutcome outcome = AssumeRoleCredentialsProvider::parseResponse(input, QStringLiteral("p"));
    if (outcome.isSuccess()
        && (outcome.credentials->sessionToken().isEmpty() || !outcome.credentials->expiration().isValid()))
        std::abort();
    return 0;
}
