// The binary reader: the input is what follows the "bplist00" magic, so that every mutation reaches it.
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes("bplist00");
    bytes.append(reinterpret_cast<const char *>(data), qsizetype(size));
    HXPropertyList::ReadError error;
    checkRoundTrip(HXPropertyList::read(bytes, &error));
    return 0;
}
