// The vCard reader and the address book over it: cards, properties, structured values, escapes, and
// every person's values (dates, numbers, addresses) with their descriptions.
#include "FuzzAbort.h"

#include "import/formats/AddressBook.h"
#include "import/formats/VCardReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Holds exactly the input's bytes, so a reader that runs past the end leaves the allocation.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const VCardReader::Card &card : VCardReader::read(bytes)) {
        for (const VCardReader::Property &property : card.properties) {
            FUZZ_REQUIRE(property.name == property.name.toUpper(), "a property name not in upper case");
            // The results of these two calls are dropped: they run only so that odd parameters
            // reach the parsing.
            property.types();
            property.parameter(u"CHARSET");
            const QStringList parts = VCardReader::components(property.value);
            // Even an empty value has to give one component, so that a caller may take the first
            // without asking.
            FUZZ_REQUIRE(!parts.isEmpty(), "no component at all");
            const QString plain = VCardReader::unescaped(property.value);
            // The backslash alone starts an escape: "Smith;John" must come back as it is, while a
            // value holding "\n" may change.
            if (!property.value.contains(u'\\'))
                FUZZ_REQUIRE(plain == property.value, "a value without escapes changed");
        }
    }
    // Given the raw input as well, so the decoder is reached without a well-formed card around it.
    VCardReader::decodeQuotedPrintable(bytes);
    for (const AddressBook::Person &person : AddressBook::peopleFromVCards(bytes)) {
        for (const QString &name : AddressBook::personProperties()) {
            const QVariant value = person.valueForProperty(name);
            // A date that can't be read must not arrive as an invalid QDateTime; another type or
            // no value passes.
            if (value.typeId() == QMetaType::QDateTime)
                FUZZ_REQUIRE(value.toDateTime().isValid(), "an invalid date");
            if (value.canConvert<AddressBook::MultiValue>()) {
                for (const AddressBook::MultiValue::Element &element : value.value<AddressBook::MultiValue>().elements)
                    if (element.value.typeId() == QMetaType::QDateTime)
                        AddressBook::description(element.value.toDateTime());
            }
            // Reached only with a valid date, since the check above has already stopped on others.
            if (value.typeId() == QMetaType::QDateTime)
                AddressBook::description(value.toDateTime());
        }
    }
    return 0;
}
