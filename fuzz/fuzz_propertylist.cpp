// Every form through read(): XML, the old text form and whatever else the first bytes claim.
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HXPropertyList::ReadError error;
    checkRoundTrip(HXPropertyList::read(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &error));
    return 0;
}
