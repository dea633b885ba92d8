// The older Plus datafiles' records reader on any data fork: the first byte is the number of fields,
// the rest the fork's Mac OS Roman text. Each record is the text up to its 0x06, one line per field,
// then the free-form text: the values and the text make up that piece again.
#include "FuzzAbort.h"

#include "import/formats/PlusFormat.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int fieldCount = data[0] % 64;
    const QString text
        = PlusFormat::fromMacRoman(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    QString lines = text;
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QChar separator(PlusFormat::RecordSeparator);

    PlusFormat::RecordReader reader(text, fieldCount);
    FUZZ_REQUIRE(reader.hasRecords() == lines.contains(separator), "records found without a separator");
    PlusFormat::Record record;
    qsizetype from = 0;
    while (reader.next(&record)) {
        const qsizetype end = lines.indexOf(separator, from);
        FUZZ_REQUIRE(end >= 0, "a record after the last separator");
        FUZZ_REQUIRE(record.values.size() <= fieldCount, "more values than fields");
        QString again;
        for (const QString &value : record.values) {
            FUZZ_REQUIRE(!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')),
                "a value holds a line break");
            again += value + QLatin1Char('\n');
        }
        FUZZ_REQUIRE(!record.text.contains(QLatin1Char('\r')), "a CR left in the text");
        again += record.text;
        FUZZ_REQUIRE(again == QStringView(lines).mid(from, end - from), "a record does not make up its piece");
        from = end + 1;
        FUZZ_REQUIRE(reader.atEnd() == (from >= lines.size()), "the end of the records misplaced");
    }
    FUZZ_REQUIRE(lines.indexOf(separator, from) < 0, "a separator left unread");
    return 0;
}
