/*
 * Writes a value as an XML property list, reads it back and writes it again, aborting if the
 * reading fails or the two outputs differ.
 */
#pragma once

#include "platform/HXPropertyList.h"

#include <cstdio>
#include <cstdlib>

/// Whatever a reader accepts must write and read back to the same bytes.
inline void checkRoundTrip(const QVariant &value)
{
    if (!value.isValid())
        return;
    const QByteArray once = HXPropertyList::writeXml(value);
    HXPropertyList::ReadError error;
    const QVariant back = HXPropertyList::read(once, &error);
    if (!back.isValid()) {
        std::fprintf(
            stderr, "our own output does not read back: %s\n%s\n", qPrintable(error.message), once.constData());
        std::abort();
    }
    // Bytes are compared, not variants, so only a difference that shows in the XML counts.
    if (HXPropertyList::writeXml(back) != once) {
        std::fprintf(stderr, "the output changed on a second round:\n%s\n", once.constData());
        std::abort();
    }
}
