// The input among the records of a datafile large enough to be read in pieces on several threads.
// Read from memory (the pieces parsed from copies) and from a file (parsed in place, their memory given
// back, the file read again for a reading in one go), it must give what a reading in one go gives:
// the same value, or the same fault on the same line.
#include "FuzzCheck.h"

#include <QFile>
#include <QThreadPool>

#include <cstring>
#include <unistd.h>

namespace {

struct Template
{
    QByteArray bytes;
    qsizetype recordsFrom = 0; // the first record's key line
    qsizetype recordsTo = 0; // the end of the records' dictionary
};

const Template &documentTemplate()
{
    static const Template made = [] {
        // Few records of long text: just over the size that is read in pieces, with few values to make.
        QVariantMap records;
        const QString text = QStringLiteral("text and more text to fill the record, ").repeated(45);
        for (int i = 0; i < 640; ++i) {
            const QString id = QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0'));
            records.insert(id,
                QVariantMap { { QStringLiteral("Text"), QStringLiteral("Record %1 & ").arg(i) + text },
                    { QStringLiteral("Count"), QVariant::fromValue<qint64>(i) } });
        }
        const QVariantMap root { { QStringLiteral("Records"), records },
            { QStringLiteral("Settings"), QVariantMap { { QStringLiteral("Name"), QStringLiteral("fuzz") } } } };
        Template t;
        t.bytes = HXPropertyList::writeXml(root);
        t.recordsFrom = t.bytes.indexOf("\n\t\t<key>") + 1;
        t.recordsTo = t.bytes.indexOf("\n\t</dict>", t.recordsFrom) + 1;
        if (t.bytes.size() < 1024 * 1024 + 4096)
            std::abort(); // too small to be read in pieces
        return t;
    }();
    return made;
}

bool sameOutcome(const QVariant &a, const HXPropertyList::ReadError &ea, const QVariant &b,
    const HXPropertyList::ReadError &eb)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return ea.line == eb.line && ea.message == eb.message;
    return HXPropertyList::strictEqual(a, b);
}

[[noreturn]] void report(const char *what, const HXPropertyList::ReadError &ea, const HXPropertyList::ReadError &eb)
{
    std::fprintf(stderr, "%s\n  one: %s\n  other: %s\n", what, qPrintable(ea.message), qPrintable(eb.message));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const Template &t = documentTemplate();
    QThreadPool::globalInstance()->setMaxThreadCount(4);
    // The first two bytes choose where in the records the rest goes.
    const qsizetype span = t.recordsTo - t.recordsFrom;
    const qsizetype at = t.recordsFrom + (qsizetype(data[0]) << 8 | data[1]) * span / 65536;
    QByteArray document = t.bytes;
    document.insert(at, reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    HXPropertyList::ReadError inMemoryError, fileError, oneGoError;
    const QVariant inMemory = HXPropertyList::read(document, &inMemoryError);

    static const QString path = QStringLiteral("/tmp/fuzz-pieces-%1.plist").arg(::getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(document) != document.size())
            std::abort();
    }
    const QVariant fromFile = HXPropertyList::readFile(path, &fileError);

    // A comment, on the line of the root element, keeps the reader from cutting the document.
    QByteArray whole = document;
    whole.insert(whole.indexOf("<plist version=\"1.0\">") + 21, "<!---->");
    const QVariant oneGo = HXPropertyList::read(whole, &oneGoError);

    if (!sameOutcome(inMemory, inMemoryError, fromFile, fileError))
        report("from memory and from a file differ", inMemoryError, fileError);
    if (!sameOutcome(inMemory, inMemoryError, oneGo, oneGoError))
        report("in pieces and in one go differ", inMemoryError, oneGoError);
    return 0;
}
