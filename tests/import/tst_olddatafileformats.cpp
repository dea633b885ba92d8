// The readers of the older datafile formats without any window: the "Pfld" names, the resource map,
// each place a resource fork is found (the MacBinary one made by hfsutils from an HFS image), every
// truncation of the containers, the Plus record loop, the card-deck splitter and the three folder walks.

#include "import/formats/DurableWriteBatch.h"
#include "import/formats/FolderWalk.h"
#include "import/formats/PlusFormat.h"
#include "import/formats/ResourceFork.h"
#include "olddatafiles_helpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/xattr.h>

using namespace Qt::StringLiterals;
using OptionalText = std::optional<QStringList>;
// Builds old datafile containers in memory or in temporary folders and checks what the readers get
// from them. Byte arrays from the OldFiles helpers go through ResourceFork to find a fork and its
// "Pfld" resource, then through PlusFormat to turn that into field names; record and card texts go
// straight to their splitters. The folder walks and the write batch are run on real directory
// trees, whose contents are listed afterwards. The types declared to Qt's meta-type system here
// are the ones the test tables carry as columns.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(FolderWalk::Kind)
Q_DECLARE_METATYPE(DurableWriteBatch::Temporaries)

namespace {
const quint32 Pfld = ResourceFork::fourCharCode("Pfld");

// Looks up the first Pfld resource and decodes its names. A fork without one gives the marker "<no
// Pfld>", so that a refused fork can be told from a resource that is there but holds no names.
QStringList namesOf(const QByteArray &fork)
{
    const std::optional<QByteArray> data = ResourceFork::firstResourceOfType(fork, Pfld);
    return data ? PlusFormat::fieldNames(*data) : QStringList { u"<no Pfld>"_s };
}

// Flattens a record to one comparable string: the values joined by "|", then " / " and the text.
// An empty value shows as "-", so "X", an empty value and "Y" with text "Z" become "X|-|Y / Z"; a
// record without values starts with " / ".
QString describe(const PlusFormat::Record &record)
{
    QStringList values;
    for (const QString &value : record.values)
        values.append(value.isEmpty() ? QStringLiteral("-") : value);
    return values.join(QLatin1Char('|')) + QStringLiteral(" / ") + record.text;
}

// Runs a command-line tool in the given folder and returns true only when it ended by itself with
// exit code 0. Otherwise its error output goes to the test log.
bool run(const QString &folder, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // waitForFinished() also returns false when the program could not be started or takes more
    // than 30 seconds. The exit code is looked at last because it has a meaning only after a
    // normal exit.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return false;
    }
    return true;
}
} // namespace

class TestOldDatafileFormats : public QObject
{
    Q_OBJECT

private slots:
    void pfldNames_data();
    void pfldNames();
    void resourceMap_data();
    void resourceMap();
    void forkSources_data();
    void forkSources();
    void macBinaryFromHfsImage();
    void truncations_data();
    void truncations();
    void recordLoop_data();
    void recordLoop();
    void deck_data();
    void deck();
    void folderWalks_data();
    void folderWalks();
    void walkStops();
    void durableWrites_data();
    void durableWrites();
};

void TestOldDatafileFormats::pfldNames_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("names");
    // The stored count is one more than the number of names to read: 3 gives two names and 1 gives
    // none. A count of 0 must give none as well, not wrap round to a huge number.
    QTest::newRow("count 0") << OldFiles::pfld({ "A", "B" }, 0) << QStringList();
    QTest::newRow("count 1") << OldFiles::pfld({ "A", "B" }, 1) << QStringList();
    QTest::newRow("count 3 gives two") << OldFiles::pfld({ "Name", "Phone", "Extra" }, 3)
                                       << QStringList { u"Name"_s, u"Phone"_s };
    QTest::newRow("an empty name") << OldFiles::pfld({ "Name", "", "City" })
                                   << QStringList { u"Name"_s, u""_s, u"City"_s };
    // The length 5 is given because a byte array made from a plain literal would end at the zero
    // byte and never carry "me". The reader must drop "me" and still find "City" at its proper
    // place.
    QTest::newRow("a zero byte ends a name") << OldFiles::pfld({ QByteArray("Na\0me", 5), "City" })
                                             << QStringList { u"Na"_s, u"City"_s };
    QTest::newRow("Mac OS Roman") << OldFiles::pfld({ "Caf\x8e", "\xa5 Item" })
                                  << QStringList { u"Café"_s, u"• Item"_s };
    // Taking one byte off the end leaves the last name shorter than its stored length. It is left
    // out entirely rather than returned as "Cit", and the names before it survive.
    QTest::newRow("a partial name is dropped") << OldFiles::pfld({ "Name", "City" }).chopped(1)
                                               << QStringList { u"Name"_s };
    // The count asks for eight names but the data ends after one; the reader stops there and keeps
    // what it has.
    QTest::newRow("count beyond the names") << OldFiles::pfld({ "Name" }, 9) << QStringList { u"Name"_s };
    QTest::newRow("no count") << QByteArray("\x00", 1) << QStringList();
}

void TestOldDatafileFormats::pfldNames()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, names);
    QCOMPARE(PlusFormat::fieldNames(data), names);
}

void TestOldDatafileFormats::resourceMap_data()
{
    QTest::addColumn<QByteArray>("fork");
    QTest::addColumn<QStringList>("names");
    const QByteArray two = OldFiles::pfld({ "First" });
    const QByteArray second = OldFiles::pfld({ "Second" });
    // Two things are checked: the lookup passes over the "STR " type to reach Pfld, and of the two
    // Pfld resources it returns the one that comes first.
    QTest::newRow("the first of two, after another type")
        << OldFiles::resourceFork({ { "STR ", { "x", "y" } }, { "Pfld", { two, second } } })
        << QStringList { u"First"_s };
    QTest::newRow("no Pfld") << OldFiles::resourceFork({ { "STR ", { "x" } } }) << QStringList { u"<no Pfld>"_s };
    QTest::newRow("no types") << OldFiles::resourceFork({}) << QStringList { u"<no Pfld>"_s };
    QTest::newRow("not a fork") << QByteArray("short") << QStringList { u"<no Pfld>"_s };
    QByteArray badMap = OldFiles::plusFork({ "A" });
    // A resource fork opens with four big-endian four-byte numbers: data offset, map offset, data
    // length and map length. Byte 4 + 3 is therefore the low byte of the map offset.
    badMap[4 + 3] = char(0xF0); // the map offset runs past the end
    QTest::newRow("map past the end") << badMap << QStringList { u"<no Pfld>"_s };
    QByteArray badType = OldFiles::plusFork({ "A" });
    // Finds the map in the built fork: its data starts at 256, and bytes 8 to 11 hold the data
    // length. If they were 00 00 00 1E, the hex text would read as 30 and the map would start at
    // 286.
    const int mapOffset = 256 + int(badType.mid(8, 4).toHex().toUInt(nullptr, 16));
    // Bytes 24 and 25 of the map hold the offset of the type list. With 7F in the high byte it is
    // at least 32512, far beyond this small map.
    badType[mapOffset + 24] = char(0x7F); // the type list past the map
    QTest::newRow("type list past the map") << badType << QStringList { u"<no Pfld>"_s };
    QByteArray badLength = OldFiles::resourceFork({ { "Pfld", { two } } });
    // The data area starts at 256 with the first resource's four-byte length. 40 in its top byte
    // makes that length at least 1073741824, which the reader must refuse before copying anything.
    badLength[256] = char(0x40); // the resource's length far past the data
    QTest::newRow("resource length past the data") << badLength << QStringList { u"<no Pfld>"_s };
}

void TestOldDatafileFormats::resourceMap()
{
    QFETCH(QByteArray, fork);
    QFETCH(QStringList, names);
    QCOMPARE(namesOf(fork), names);
}

// The source text tells forkSources() which containers to build. "beside" and "xattr" are searched
// for inside it, so "beside+xattr" makes both. The enum values travel as int because this enum is
// not declared as a meta-type here.
void TestOldDatafileFormats::forkSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("expected");
    using S = ResourceFork::Source;
    QTest::newRow("double form beside") << "beside" << int(S::DoubleBeside);
    QTest::newRow("double form in __MACOSX above") << "macosx" << int(S::DoubleUnderMacosx);
    QTest::newRow("extended attribute") << "xattr" << int(S::ExtendedAttribute);
    QTest::newRow("single form") << "single" << int(S::SingleFile);
    QTest::newRow("MacBinary") << "macbinary" << int(S::MacBinary);
    QTest::newRow("beside wins over the attribute") << "beside+xattr" << int(S::DoubleBeside);
    QTest::newRow("none") << "none" << int(S::None);
}

// Puts the same two forks on disk in the form the row asks for and reads them back. Besides the
// reported source, the data fork must come out as the bare records, without the container around
// them.
void TestOldDatafileFormats::forkSources()
{
    QFETCH(QString, source);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QByteArray data = OldFiles::plusRecords({ { "Ann", "555" } });
    const QByteArray fork = OldFiles::plusFork({ "Name", "Phone" });
    const QString file = dir.filePath(QStringLiteral("zip/a/b/Contacts"));
    QByteArray fileBytes = data;
    if (source == QLatin1String("single"))
        fileBytes = OldFiles::appleSingle(data, fork);
    else if (source == QLatin1String("macbinary"))
        fileBytes = OldFiles::macBinary("Contacts", data, fork);
    // The file has to exist before the attribute is set below, since an extended attribute belongs
    // to a file already on disk.
    QVERIFY(OldFiles::writeFile(file, fileBytes));
    if (source.contains(QLatin1String("beside")))
        QVERIFY(OldFiles::writeFile(dir.filePath(QStringLiteral("zip/a/b/._Contacts")), OldFiles::appleDouble(fork)));
    if (source == QLatin1String("macosx"))
        QVERIFY(OldFiles::writeFile(
            dir.filePath(QStringLiteral("zip/__MACOSX/a/b/._Contacts")), OldFiles::appleDouble(fork)));
    if (source.contains(QLatin1String("xattr"))) {
        // When both forms are present, the attribute carries the field "Other" instead. Taking the
        // wrong fork then shows in the field names too, not only in the reported source.
        const QByteArray attribute = source == QLatin1String("xattr") ? fork : OldFiles::plusFork({ "Other" });
        // setxattr() returns 0 on success. The temporary folder must be on a file system that
        // takes attributes in the "user." namespace, or the row fails here.
        QCOMPARE(::setxattr(QFile::encodeName(file).constData(), "user.com.apple.ResourceFork", attribute.constData(),
                     size_t(attribute.size()), 0),
            0);
    }
    const ResourceFork::Forks forks = ResourceFork::read(file);
    QVERIFY(forks.readable);
    QCOMPARE(int(forks.source), expected);
    QCOMPARE(forks.dataFork, data);
    // Without a resource fork the file's data is still read, but there are no field names: an
    // empty list, not an error.
    QCOMPARE(PlusFormat::fieldNamesOfFile(file),
        (expected == int(ResourceFork::Source::None) ? QStringList() : QStringList { u"Name"_s, u"Phone"_s }));
}

void TestOldDatafileFormats::macBinaryFromHfsImage()
{
    // hfsutils takes our MacBinary into an HFS volume (reading the forks from it) and writes its own
    // MacBinary II back out: that file is what the reader must take.
    for (const char *tool : { "hformat", "hmount", "hcopy", "humount" })
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), "hfsutils (scripts/deps) is missing");
    QTemporaryDir dir;
    const QByteArray data = OldFiles::plusRecords({ { "Ann", "555" }, { "Bob", "666", "note" } });
    QVERIFY(OldFiles::writeFile(dir.filePath(QStringLiteral("in.bin")),
        OldFiles::macBinary("Contacts", data, OldFiles::plusFork({ "Name", "Phone" }))));
    // The image is a plain file that gets its full size before hformat runs, because the volume is
    // laid out to fill it: 800 * 1024 = 819200 bytes.
    QFile image(dir.filePath(QStringLiteral("volume.hfs")));
    QVERIFY(image.open(QIODevice::WriteOnly));
    QVERIFY(image.resize(800 * 1024));
    image.close();
    const QString folder = dir.path();
    QVERIFY(run(folder, QStringLiteral("hformat"), { QStringLiteral("-l"), QStringLiteral("Test"), image.fileName() }));
    QVERIFY(run(folder, QStringLiteral("hmount"), { image.fileName() }));
    // The second copy runs only if the first worked. It asks for ":Contacts" because the file on
    // the volume takes its name from the MacBinary header, not from "in.bin"; -m selects MacBinary
    // in both directions.
    const bool copied = run(folder, QStringLiteral("hcopy"), { QStringLiteral("-m"), QStringLiteral("in.bin"), QStringLiteral(":") })
        && run(folder, QStringLiteral("hcopy"), { QStringLiteral("-m"), QStringLiteral(":Contacts"), QStringLiteral("Contacts") });
    // The volume is unmounted whether or not the copies worked, and only then is their result
    // checked. A check before this line would leave the test early with the volume still mounted.
    run(folder, QStringLiteral("humount"), {});
    QVERIFY(copied);
    const QString out = dir.filePath(QStringLiteral("Contacts"));
    const ResourceFork::Forks forks = ResourceFork::read(out);
    QCOMPARE(int(forks.source), int(ResourceFork::Source::MacBinary));
    QCOMPARE(forks.dataFork, data);
    QCOMPARE(PlusFormat::fieldNamesOfFile(out), (QStringList { u"Name"_s, u"Phone"_s }));
}

// Every row carries the same three field names, so truncations() can compare all forms with one
// list. The form text selects the reader for the row.
void TestOldDatafileFormats::truncations_data()
{
    QTest::addColumn<QByteArray>("whole");
    QTest::addColumn<QString>("form");
    const QByteArray fork = OldFiles::resourceFork(
        { { "STR ", { "x" } }, { "Pfld", { OldFiles::pfld({ "Name", "Phone", "City" }) } } });
    const QByteArray data = OldFiles::plusRecords({ { "Ann", "555" } });
    QTest::newRow("resource fork") << fork << "fork";
    QTest::newRow("Pfld data") << OldFiles::pfld({ "Name", "Phone", "City" }) << "pfld";
    QTest::newRow("double form") << OldFiles::appleDouble(fork) << "double";
    QTest::newRow("single form") << OldFiles::appleSingle(data, fork) << "single";
    QTest::newRow("MacBinary") << OldFiles::macBinary("Contacts", data, fork) << "macbinary";
}

void TestOldDatafileFormats::truncations()
{
    // Run under AddressSanitizer too (see fuzz/README.md): no prefix may make a reader look past it.
    QFETCH(QByteArray, whole);
    QFETCH(QString, form);
    const QStringList all { u"Name"_s, u"Phone"_s, u"City"_s };
    // Both ends are included: length 0 tries an empty input, and the full length proves that the
    // untouched container does give all the names.
    for (qsizetype length = 0; length <= whole.size(); ++length) {
        // A copy of exactly that size, so that a read past it leaves the allocation.
        const QByteArray prefix(whole.constData(), length);
        QStringList names;
        if (form == QLatin1String("pfld")) {
            names = PlusFormat::fieldNames(prefix);
            // Field data without a container may be cut between names, so a prefix can give those
            // that are complete. They must be a leading part of the list, such as Name and Phone
            // when City is cut, never a shortened name.
            QVERIFY(all.mid(0, names.size()) == names);
            continue;
        }
        // Stays without a value when the container is refused. The names then stay empty, which is
        // what a cut container must give.
        std::optional<QByteArray> fork;
        if (form == QLatin1String("fork"))
            fork = prefix;
        else if (form == QLatin1String("macbinary")) {
            if (auto forks = ResourceFork::macBinary(prefix))
                fork = forks->resourceFork;
        } else {
            // In the AppleSingle and AppleDouble layout, entry 2 is the resource fork and entry 1
            // the data fork. Entry 1 is asked for below only for the reads it causes; its result
            // is dropped.
            fork = ResourceFork::appleEntry(prefix, 2);
            ResourceFork::appleEntry(prefix, 1);
        }
        if (fork)
            if (std::optional<QByteArray> pfld = ResourceFork::firstResourceOfType(*fork, Pfld))
                names = PlusFormat::fieldNames(*pfld);
        // Only the complete input must give all names; a shorter one must give none. MacBinary
        // differs because each fork is filled up to a multiple of 128 bytes: a cut inside that
        // filling leaves the fork itself complete.
        if (length == whole.size())
            QCOMPARE(names, all);
        else if (form == QLatin1String("macbinary")) // its last fork's padding may go
            QVERIFY(names.isEmpty() || names == all);
        else
            QVERIFY2(names.isEmpty(), qPrintable(QStringLiteral("names from %1 of %2 bytes").arg(length).arg(whole.size())));
    }
}

void TestOldDatafileFormats::recordLoop_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fields");
    QTest::addColumn<QStringList>("records");
    // Byte 06 ends a record. Text that is not followed by it belongs to no record, as the rows for
    // a missing separator and for trailing text show.
    const QString S(QChar(0x06));
    // Only a line that ends in a break fills a field. "A" has one and becomes the first value; "B"
    // runs up to the separator and so is the text, though two fields are still free.
    QTest::newRow("a line, then text without a break") << u"A\nB"_s + S << 3 << QStringList { u"A / B"_s };
    QTest::newRow("an empty line leaves its field empty")
        << u"X\n\nY\nZ"_s + S << 3 << QStringList { u"X|-|Y / Z"_s };
    // Once both fields are filled, the rest is text as it stands, including its line break:
    // "c\nd".
    QTest::newRow("more lines than fields") << u"a\nb\nc\nd"_s + S << 2 << QStringList { u"a|b / c\nd"_s };
    // CR and LF each end a line here, so "a\r\nb\r\nrest" gives a, empty, b, empty and uses up all
    // four fields before "rest".
    QTest::newRow("CR LF gives empty lines")
        << u"a\r\nb\r\nrest"_s + S << 4 << QStringList { u"a|-|b|- / rest"_s };
    QTest::newRow("CR alone is a line break") << u"a\rb\rc"_s + S << 2 << QStringList { u"a|b / c"_s };
    // The second separator closes a record with nothing in it. It still counts as a record and is
    // not skipped.
    QTest::newRow("two separators in a row") << u"a\n"_s + S + S << 1 << QStringList { u"a / "_s, u" / "_s };
    QTest::newRow("text after the last separator is ignored")
        << u"a\nb"_s + S + u"c\nd"_s << 1 << QStringList { u"a / b"_s };
    QTest::newRow("no fields: the whole text") << u"a\nb"_s + S << 0 << QStringList { u" / a\nb"_s };
    QTest::newRow("lines ending at the separator") << u"a\nb\n"_s + S << 3 << QStringList { u"a|b / "_s };
    QTest::newRow("no separator") << u"a\nb"_s << 2 << QStringList { u"<none>"_s };
    QTest::newRow("empty") << QString() << 2 << QStringList { u"<none>"_s };
}

void TestOldDatafileFormats::recordLoop()
{
    QFETCH(QString, text);
    QFETCH(int, fields);
    QFETCH(QStringList, records);
    PlusFormat::RecordReader reader(text, fields);
    QStringList got;
    if (!reader.hasRecords())
        got.append(QStringLiteral("<none>"));
    PlusFormat::Record record;
    while (reader.next(&record)) {
        got.append(describe(record));
        // A record may have fewer values than there are fields, since later lines may be absent,
        // but more would have no field to go to.
        QVERIFY(record.values.size() <= fields);
        // The loop has two ways out: next() returning false, or atEnd() straight after a record.
        // Both must lead to the same list.
        if (reader.atEnd())
            break;
    }
    QCOMPARE(got, records);
}

// A row without a value means the text is not a deck at all, which differs from a list of cards,
// even empty ones. In each text the first six characters are the header and are cut off before any
// splitting.
void TestOldDatafileFormats::deck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptionalText>("cards");
    QTest::newRow("no separator") << u"HEADERonly card"_s << OptionalText();
    QTest::newRow("cards by *\\rN") << u"HEADERfirst*\rNsecond*\rNthird"_s
                                      << OptionalText({ u"first"_s, u"second"_s, u"third"_s });
    // After "*" and CR the letters N, P and p separate cards. A small n does not, so in the next
    // row that whole sequence stays inside the card.
    QTest::newRow("*\\rP and *\\rp separate too") << u"HEADERa*\rPb*\rpc"_s << OptionalText({ u"a"_s, u"b"_s, u"c"_s });
    QTest::newRow("*\\rn does not") << u"HEADERa*\rnb*\rNc"_s << OptionalText({ u"a*\rnb"_s, u"c"_s });
    // The six characters "*\rN*\rN" look like two separators but are the header, so they produce
    // no empty cards. Splitting starts at "a".
    QTest::newRow("the header belongs to no card") << u"*\rN*\rNa*\rNb"_s << OptionalText({ u"a"_s, u"b"_s });
    // With the header gone the text begins with a separator, so the first card is empty and is
    // kept.
    QTest::newRow("a separator at the start of the cards")
        << u"HEADER*\rNa"_s << OptionalText({ u""_s, u"a"_s });
    QTest::newRow("empty cards kept") << u"HEADERa*\rN*\rNb"_s << OptionalText({ u"a"_s, u""_s, u"b"_s });
    QTest::newRow("CRs inside a card stay") << u"HEADERl1\rl2*\rNx"_s << OptionalText({ u"l1\rl2"_s, u"x"_s });
    // A separator at the very end closes the last card and does not open another, empty one.
    QTest::newRow("a final separator") << u"HEADERa*\rN"_s << OptionalText(QStringList { u"a"_s });
    // The header takes the whole text and nothing is left to split, so the "*\rN" at its start
    // does not count.
    QTest::newRow("six characters") << u"*\rNabc"_s << OptionalText();
    QTest::newRow("empty") << QString() << OptionalText();
}

void TestOldDatafileFormats::deck()
{
    QFETCH(QString, text);
    QFETCH(OptionalText, cards);
    QCOMPARE(CardDeck::split(text), cards);
}

void TestOldDatafileFormats::folderWalks_data()
{
    // A tree: "name/" a folder, "name -> target" a link (target relative to the top), else a file.
    // Each file handed on is "mirror|path from the top|count"; the mirror folders made follow.
    QTest::addColumn<FolderWalk::Kind>("kind");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("mirrors");
    using K = FolderWalk::Kind;
    const QStringList nested { u"top.zQ"_s, u"A.old/"_s, u"A.old/a1"_s, u"A.old/B/"_s, u"A.old/B/b1"_s, u"A.old/z1"_s, u".hidden"_s,
        u".dot/"_s, u".dot/x"_s, u"__MACOSX/"_s, u"__MACOSX/._top.zQ"_s, u"Notes.qu3"_s, u"Shop.quarl"_s, u"Store.QUARL"_s };
    // A mirror folder has only the last folder's name without its extension: A.old becomes A, and
    // A.old/B becomes B, not A/B. The count runs separately in each folder, so b1 has 1 and does
    // not disturb z1, which is 2 after a1. Hidden names and __MACOSX give nothing, and every other
    // name is handed on whatever its extension.
    QTest::newRow("Plus, nested") << K::PlusFolder << nested
                                  << QStringList { u"B|A.old/B/b1|1"_s, u"A|A.old/a1|1"_s, u"A|A.old/z1|2"_s,
                                         u"|Notes.qu3|1"_s, u"|Shop.quarl|2"_s, u"|Store.QUARL|3"_s, u"|top.zQ|4"_s }
                                  << QStringList { u"A"_s, u"B"_s };
    // The same tree gives the same files and counts, but the mirror is empty and no folder is
    // made.
    QTest::newRow("version 3, nested") << K::Quarl3Folder << nested
                                       << QStringList { u"|A.old/B/b1|1"_s, u"|A.old/a1|1"_s, u"|A.old/z1|2"_s,
                                              u"|Notes.qu3|1"_s, u"|Shop.quarl|2"_s, u"|Store.QUARL|3"_s, u"|top.zQ|4"_s }
                                       << QStringList {};
    // Here "._a.quarl" is handed on and even takes count 1, while "c.QUARL" is not: the extension
    // must be in lower case. The folder .dot is still left out.
    QTest::newRow("version 2, nested, hidden names tried")
        << K::Quarl2Folder
        << QStringList { u"a.quarl"_s, u"._a.quarl"_s, u"A/"_s, u"A/b.quarl"_s, u"A/c.QUARL"_s, u".dot/"_s, u".dot/x.quarl"_s }
        << QStringList { u"|._a.quarl|1"_s, u"|a.quarl|2"_s, u"A|A/b.quarl|1"_s } << QStringList { u"A"_s };
    const QStringList links { u"real/"_s, u"real/inner.zQ"_s, u"file.zQ"_s, u"alias -> file.zQ"_s, u"loop/"_s, u"loop/up -> ."_s,
        u"loop/f"_s, u"folderlink -> real"_s, u"broken -> missing"_s, u"datafiles -> DATAFILES"_s };
    // Names are taken in order: alias, broken, then file.zQ. The alias is handed on under its
    // target's path, so file.zQ appears with counts 1 and 3; the broken link keeps its own path
    // with count 2. The folder reached both as folderlink and as real is walked once, under the
    // name "real". The link back to the top and the one to the datafiles folder add nothing.
    QTest::newRow("Plus, links and a loop")
        << K::PlusFolder << links
        << QStringList { u"|broken|2"_s, u"|file.zQ|1"_s, u"|file.zQ|3"_s, u"loop|loop/f|1"_s, u"real|real/inner.zQ|1"_s }
        << QStringList { u"loop"_s, u"real"_s };
}

// Builds the row's tree on disk, walks it and compares the files handed on and the folders made in
// the datafiles folder.
void TestOldDatafileFormats::folderWalks()
{
    QFETCH(FolderWalk::Kind, kind);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, files);
    QFETCH(QStringList, mirrors);
    QTemporaryDir dir;
    const QString top = dir.filePath(QStringLiteral("top"));
    const QString datafiles = dir.filePath(QStringLiteral("datafiles"));
    QVERIFY(QDir().mkpath(top));
    // A folder that was there before must survive the walk. It is taken out of the listing at the
    // end, so that only folders made by the walk are compared.
    QVERIFY(QDir().mkpath(datafiles + QStringLiteral("/existing")));
    // Entries are made in list order, so a folder must come before anything inside it: "loop/"
    // before "loop/up -> .". A link's target need not exist yet, or at all.
    for (const QString &entry : std::as_const(tree)) {
        const QString path = top + QLatin1Char('/') + entry.section(QStringLiteral(" -> "), 0, 0);
        if (entry.contains(QStringLiteral(" -> "))) {
            QString target = entry.section(QStringLiteral(" -> "), 1);
            // The target is made absolute. A "." therefore becomes the top folder itself, which
            // gives the loop, and DATAFILES leads outside the tree.
            target = target == QLatin1String("DATAFILES") ? datafiles : top + QLatin1Char('/') + target;
            QVERIFY(QFile::link(target, path));
        } else if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(OldFiles::writeFile(path, "x"));
        }
    }
    FolderWalk walk(kind, datafiles);
    QStringList got;
    walk.onFile = [&](const FolderWalk::File &file) {
        // The relative path is measured from the top's canonical path, so a temporary folder that
        // is itself reached through a link does not change the expected names.
        QString relative = QDir(QFileInfo(top).canonicalFilePath()).relativeFilePath(file.path);
        got.append(file.mirrorFolder + QLatin1Char('|') + relative + QLatin1Char('|') + QString::number(file.count));
    };
    QVERIFY(walk.walk(top));
    // Both lists are sorted, so rows may list files in any order; the order within one folder is
    // still checked through the count.
    got.sort();
    files.sort();
    QCOMPARE(got, files);
    QStringList made = QDir(datafiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    made.removeOne(QStringLiteral("existing"));
    QCOMPARE(made, mirrors);
}

// Shows that a stop request ends the walk at once and that walk() then returns false. Two more
// walks return true without handing on a file.
void TestOldDatafileFormats::walkStops()
{
    QTemporaryDir dir;
    for (const char *name : { "top/a", "top/sub/b", "top/sub/c", "top/z" })
        QVERIFY(OldFiles::writeFile(dir.filePath(QLatin1String(name)), "x"));
    const QString datafiles = dir.filePath(QStringLiteral("datafiles"));
    QVERIFY(QDir().mkpath(datafiles));
    FolderWalk walk(FolderWalk::Kind::PlusFolder, datafiles);
    QStringList got;
    walk.onFile = [&](const FolderWalk::File &file) { got.append(QFileInfo(file.path).fileName()); };
    // The request becomes true after two files: "a", then "sub/b", since the folder is entered at
    // its place between "a" and "z". "sub/c" and "z" must not follow.
    walk.stopRequested = [&] { return got.size() == 2; };
    QVERIFY(!walk.walk(dir.filePath(QStringLiteral("top"))));
    QCOMPARE(got, (QStringList { u"a"_s, u"b"_s }));

    // The datafiles folder as the folder to walk gives nothing; so does no datafiles folder.
    got.clear();
    walk.stopRequested = {};
    QVERIFY(walk.walk(datafiles));
    FolderWalk without(FolderWalk::Kind::Quarl2Folder);
    // The callback is shared and still writes to the same list, so the one emptiness check below
    // covers both walks.
    without.onFile = walk.onFile;
    QVERIFY(without.walk(dir.filePath(QStringLiteral("top"))));
    QVERIFY(got.isEmpty());
}

void TestOldDatafileFormats::durableWrites_data()
{
    QTest::addColumn<DurableWriteBatch::Temporaries>("temporaries");
    QTest::newRow("unnamed files") << DurableWriteBatch::Temporaries::UnnamedWherePossible;
    QTest::newRow("named temporaries") << DurableWriteBatch::Temporaries::Named;
}

// Takes one batch through holding, refusal, commit and abandonment, then a second one through 600
// files. Each step is checked against a listing of the folder, because the promise is about which
// names exist at each moment.
void TestOldDatafileFormats::durableWrites()
{
    QFETCH(DurableWriteBatch::Temporaries, temporaries);
    QTemporaryDir dir;
    const auto path = [&dir](const QString &name) { return dir.filePath(name); };
    // An unreadable file gives "(missing)", so it cannot pass for one that is empty.
    const auto contents = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    const auto listing = [&dir](const QString &sub = QString()) {
        // Hidden names are listed to find temporary files, and QDir::System is needed for a link
        // whose target does not exist; without it Link.qmx would not show.
        return QDir(dir.filePath(sub)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDir::Name);
    };
    QVERIFY(QDir().mkpath(path(u"Sub"_s)));
    {
        DurableWriteBatch batch(temporaries);
        QVERIFY(batch.write(path(u"A.qmx"_s), "first"));
        QVERIFY(batch.write(path(u"Sub/B.qmx"_s), "second"));
        // A second write to a name the batch already holds is accepted, but the first contents
        // win: after the commit A.qmx holds "first".
        QVERIFY(batch.write(path(u"A.qmx"_s), "again"));
        QVERIFY(batch.write(path(u"Taken.qmx"_s), "mine?"));
        QVERIFY(batch.write(path(u"Link.qmx"_s), "through the link?"));
        QVERIFY(batch.holds(path(u"Sub/B.qmx"_s)) && !batch.holds(path(u"C.qmx"_s)));
        QString error;
        // The folder does not exist, so this write fails at once and gives its reason. The writes
        // already held are not affected and are still committed below.
        QVERIFY(!batch.write(path(u"Missing/C.qmx"_s), "nowhere", &error));
        QVERIFY(!error.isEmpty());
        // Until the commit no target exists: the files have no name yet, or a hidden temporary one.
        if (temporaries == DurableWriteBatch::Temporaries::Named)
            QCOMPARE(listing(u"Sub"_s).size(), 1);
        // With unnamed files this list may be empty; if the batch had to fall back to a named one,
        // that name must follow the same hidden pattern.
        for (const QString &name : listing(u"Sub"_s))
            QVERIFY2(name.startsWith(u".B.qmx."_s), qPrintable(name));
        QCOMPARE(listing().filter(QRegularExpression(u"^[^.]"_s)), QStringList { u"Sub"_s });
        // Names that appear meanwhile are kept: a file, and a link to a file outside.
        QVERIFY(OldFiles::writeFile(path(u"Taken.qmx"_s), "theirs"));
        // The link's target does not exist. A commit that wrote through the link would create
        // Outside, so the check further down that it is still absent proves the link's own name
        // counted as taken.
        QVERIFY(QFile::link(path(u"Outside"_s), path(u"Link.qmx"_s)));

        // Only the targets really placed are returned, in the order of writing. A.qmx appears
        // once, and the two names that were taken meanwhile are left out.
        QCOMPARE(batch.commit(), (QStringList { path(u"A.qmx"_s), path(u"Sub/B.qmx"_s) }));
        QCOMPARE(batch.size(), 0);
        QCOMPARE(contents(path(u"A.qmx"_s)), QByteArray("first"));
        QCOMPARE(contents(path(u"Sub/B.qmx"_s)), QByteArray("second"));
        QCOMPARE(contents(path(u"Taken.qmx"_s)), QByteArray("theirs"));
        QVERIFY(!QFileInfo::exists(path(u"Outside"_s)));
        QCOMPARE(listing(), (QStringList { u"A.qmx"_s, u"Link.qmx"_s, u"Sub"_s, u"Taken.qmx"_s }));
        QCOMPARE(listing(u"Sub"_s), QStringList { u"B.qmx"_s });
        // The commit emptied the batch, so a second one has nothing to place.
        QVERIFY(batch.commit().isEmpty());

        // A batch given up leaves nothing.
        QVERIFY(batch.write(path(u"Later.qmx"_s), "never placed"));
    }
    QCOMPARE(listing(), (QStringList { u"A.qmx"_s, u"Link.qmx"_s, u"Sub"_s, u"Taken.qmx"_s }));

    // A long batch: every file placed, in groups that keep no descriptor open.
    const auto openDescriptors = [] { return QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System).size(); };
    // Reading this folder opens a descriptor of its own, but both counts include it, so the
    // comparison below still holds.
    const qsizetype descriptors = openDescriptors();
    QVERIFY(QDir().mkpath(path(u"Many"_s)));
    DurableWriteBatch batch(temporaries);
    QStringList targets;
    for (int i = 0; i < 600; ++i) {
        targets.append(path(u"Many/%1.qmx"_s.arg(i)));
        QVERIFY(batch.write(targets.last(), QByteArray::number(i)));
    }
    QCOMPARE(batch.commit(), targets);
    // Checked while the batch still exists: the descriptors must have been closed by the commit,
    // not by the destructor.
    QCOMPARE(openDescriptors(), descriptors);
    QCOMPARE(listing(u"Many"_s).size(), 600);
    QCOMPARE(contents(targets.at(599)), QByteArray("599"));
}

QTEST_GUILESS_MAIN(TestOldDatafileFormats)
#include "tst_olddatafileformats.moc"
