// The delimited-text readers: the input decoded as an import source, its lines, the tab-delimited
// values of each (with and without a limit) and the custom-delimited pieces, the delimiter taken from
// the input's first characters.
#include "FuzzAbort.h"

#include "categories/HXTextReading.h"
#include "import/formats/DelimitedText.h"

#include <cstdint>

// Splits arbitrary text by tabs and by a custom delimiter, aborting at the first broken rule. Tab
// values must join back into their line, and a limit must cap the list and report truncation
// truthfully. Custom pieces must be views into the decoded text, since their addresses are checked
// for order and bounds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = HXTextReading::decode(bytes).value_or(QString::fromLatin1(bytes));

    const QList<QStringView> lines = HXTextReading::lines(text);
    // With no lines, value(0) gives an empty view instead of failing.
    FUZZ_REQUIRE(DelimitedText::columnCount(text) == DelimitedText::tabValues(lines.value(0)).size(),
        "the column count is not the first line's");
    for (QStringView line : lines) {
        const QList<QStringView> values = DelimitedText::tabValues(line);
        QString joined;
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                joined += u'\t';
            joined += values.at(i);
        }
        FUZZ_REQUIRE(joined == line, "the values do not make up the line");
        // A line of three values must report truncation at 0 and 1, but not at 3.
        for (qsizetype maximum : { qsizetype(0), qsizetype(1), qsizetype(3) }) {
            bool truncated = false;
            const QList<QStringView> some = DelimitedText::tabValues(line, maximum, &truncated);
            FUZZ_REQUIRE(some.size() <= maximum, "more values than the limit");
            FUZZ_REQUIRE(truncated == (values.size() > maximum), "truncation misreported");
        }
    }

    // The input size sets the delimiter's length: 10 bytes give up to two characters, 8 give an
    // empty delimiter.
    const QString delimiter = text.left(size % 4);
    qsizetype covered = 0;
    for (QStringView piece : DelimitedText::customPieces(text, delimiter)) {
        FUZZ_REQUIRE(!piece.isEmpty(), "an empty piece");
        FUZZ_REQUIRE(delimiter.isEmpty() || !piece.contains(delimiter), "a piece holds the delimiter");
        FUZZ_REQUIRE(piece.constData() >= text.constData() + covered, "pieces overlap");
        // The end of this piece, as an offset into the text; gaps before the next are allowed.
        covered = piece.constData() + piece.size() - text.constData();
    }
    FUZZ_REQUIRE(covered <= text.size(), "a piece runs past the text");
    return 0;
}
