// A credential process is another program; whatever it prints is read without a crash, and
// credentials are accepted only with both keys. Its command line, from the config file, is
// split without a crash.
#include "app/service/sdk/ProcessCredentialsProvider.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const CredentialsOutcome outcome = ProcessCredentialsProvider::parseOutput(input, QStringLiteral("p"));
    if (outcome.isSuccess() == !outcome.error.isEmpty())
        std::abort();
    if (outcome.isSuccess()
        && (outcome.credentials->accessKeyId().isEmpty() || outcome.credentials->secretAccessKey().isEmpty()))
        std::abort();
    ProcessCredentialsProvider::splitCommandLine(QString::fromUtf8(input));
    return 0;
}
