// The shared AWS config and credentials files are the user's, written by hand or by any
// tool. Reading them never crashes, and every profile they name can be looked up and described.
#include "app/service/sdk/ProfileCredentialsProvider.h"
#include "app/service/sdk/SharedConfigFiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The part before the first zero byte is the config file, the rest the credentials file.
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const SharedConfigFiles files = split < 0 ? SharedConfigFiles::fromText(input, QByteArray())
                                              : SharedConfigFiles::fromText(input.left(split), input.mid(split + 1));
    for (const QString& name : files.profileNames()) {
        if (!files.hasProfile(name))
            std::abort();
        files.profile(name);
        ProfileCredentialsProvider::describe(files, name);
    }
    return 0;
}
