// zlib streams from documents and stored credentials: damaged input gives nothing and never
// hangs; any bytes survive a compression round trip.
#include "framework/data/Compression.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    zlibDecompressed(bytes);
    if (bytes.isEmpty())
        return 0;
    const auto back = zlibDecompressed(zlibCompressed(bytes));
    if (!back || *back != bytes)
        std::abort();
    return 0;
}
