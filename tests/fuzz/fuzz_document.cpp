// Reading a document file from arbitrary bytes: every layer may be damaged.

#include "app/model/VocalyneData.h"
#include "app/shell/VocalyneController.h"
#include "FuzzApplication.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    makeGuiApplicationOnce();

    VocalyneController controller;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Whatever was read must write out and read back. Bytes that did not read leave a fresh
    // document, whose round trip the same every time is the unit tests' to check.
    if (controller.data()->readData(bytes) != VocalyneData::LoadResult::Loaded)
        return 0;
    const QByteArray written = controller.data()->getData();
    VocalyneController again;
    if (again.data()->readData(written) != VocalyneData::LoadResult::Loaded)
        __builtin_trap();
    return 0;
}
