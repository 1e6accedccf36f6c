// Base64 text from documents and the pasteboard: decoding never crashes, and whatever decodes
// encodes back to text that decodes to the same bytes.
#include "framework/data/Base64.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto bytes = decodeBase64ToData(text);
    if (!bytes)
        return 0;
    if (bytes->isEmpty())
        return 0;
    const auto again = decodeBase64ToData(encodeBase64WithData(*bytes));
    if (!again || *again != *bytes)
        std::abort();
    decodeBase64ToString(text);
    return 0;
}
