// The single sign-on token cache is a file other tools write, and the portal's answer comes
// over the network; neither crashes the reader, and a token is only taken while it is fresh.
#include "app/service/sdk/SsoCredentialsProvider.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    if (const std::optional<QByteArray> token = SsoCredentialsProvider::readTokenCache(input, now); token && token->isEmpty())
        std::abort();
    const CredentialsOutcome outcome = SsoCredentialsProvider::parseRoleCredentials(input, QStringLiteral("p"));
    if (outcome.isSuccess() && outcome.credentials->sessionToken().isEmpty())
        std::abort();
    return 0;
}
