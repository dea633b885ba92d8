// The older datafiles' readers: the input as a resource fork, as a single or double container and as a
// MacBinary file, each fork found searched for its "Pfld" names.
#include "import/formats/PlusFormat.h"
#include "import/formats/ResourceFork.h"

#include <cstdint>

namespace {
void names(const QByteArray &fork)
{
    if (std::optional<QByteArray> pfld = ResourceFork::firstResourceOfType(fork, ResourceFork::fourCharCode("Pfld")))
        PlusFormat::fieldNames(*pfld);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy: a read past it leaves the allocation.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    names(bytes);
    PlusFormat::fieldNames(bytes);
    if (std::optional<QByteArray> entry = ResourceFork::appleEntry(bytes, 2))
        names(*entry);
    ResourceFork::appleEntry(bytes, 1);
    if (std::optional<ResourceFork::MacBinaryForks> forks = ResourceFork::macBinary(bytes))
        names(forks->resourceFork);
    return 0;
}
