// zlib streams from documents and stored credentials: damaged input gives nothing and never
// hangs or unpacks past its limit; any bytes survive a compression round trip.
#include "framework/data/Compression.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    constexpr qsizetype limit = 1 << 20;
    if (const auto unpacked = zlibDecompressed(bytes, limit); unpacked && unpacked->size() > limit)
        std::abort();
    if (bytes.isEmpty())
        return 0;
    const auto back = zlibDecompressed(zlibCompressed(bytes), bytes.size());
    if (!back || *back != bytes)
        std::abort();
    // One byte short of the whole is too large, never a cut result.
    ZlibFailure failure = ZlibFailure::Damaged;
    if (zlibDecompressed(zlibCompressed(bytes), bytes.size() - 1, &failure) || failure != ZlibFailure::TooLarge)
        std::abort();
    return 0;
}
