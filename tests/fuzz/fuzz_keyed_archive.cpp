// Keyed archives from documents and the pasteboard: reading never crashes, and every string
// read writes and reads back unchanged.
#include "framework/data/KeyedArchiver.h"
#include "framework/data/KeyedUnarchiver.h"

#include <cstdint>
#include <cstdlib>

// Reads the input as a keyed archive, asks for a fixed set of keys as several types in turn, and
// copies the string and double found under each into a new archive. That copy is encoded, read
// again and compared key by key with the first archive. Input the reader refuses ends the run
// quietly, while a mismatch aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto archive = KeyedUnarchiver::createKeyedUnarchiver(bytes);
    if (!archive)
        return 0;
    KeyedArchiver copy;
    for (const char* key : {"id", "style_name", "s", "n", "$0", "$key", "range", "colour"}) {
        const QString name = QString::fromLatin1(key);
        archive->containsValueForKey(name);
        archive->decodeInt64(name);
        archive->decodeDouble(name);
        archive->decodeBool(name);
        archive->decodeColor(name);
        archive->decodeRange(name);
        copy.encodeString(archive->decodeString(name), name);
        // The suffix keeps the double apart from the string just stored under the plain name: "id"
        // holds the string, "id_real" the double.
        copy.encodeDouble(archive->decodeDouble(name), name + QLatin1String("_real"));
    }
    const auto reread = KeyedUnarchiver::createKeyedUnarchiver(copy.encodedData());
    if (!reread)
        std::abort();
    for (const char* key : {"id", "style_name", "s", "n", "$0", "$key", "range", "colour"}) {
        const QString name = QString::fromLatin1(key);
        const QString original = archive->decodeString(name);
        // Lone surrogates cannot be written as UTF-8; everything else must come back.
        if (original.toUtf8() != reread->decodeString(name).toUtf8())
            std::abort();
        const double real = archive->decodeDouble(name);
        const double back = reread->decodeDouble(name + QLatin1String("_real"));
        // NaN is unequal to itself, so real == real is false for it and the comparison is skipped.
        if (real == real && real != back)
            std::abort();
    }
    return 0;
}
