/*
 * Checks how datafiles are read from and written to disk, and what is left on disk when a read is
 * refused or a write fails. A typical test builds a root dictionary with the helpers at the top,
 * stores it in a temporary folder, reads it through DatafileFile into settings, records and
 * catalog, writes those back, and compares raw dictionaries or bytes. The tests share that one
 * folder, so files of earlier tests and rows are still there when later ones run. The text tests
 * also hand their files to xmllint or Python's plistlib, so the result does not rest on the
 * program's own reader alone. The executable has a second mode in which it only writes a big
 * datafile, so that a test can kill it in the middle of the write.
 */
#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"

#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// "Fields" is present even when no fields are given; it is then an empty dictionary, not a missing
// key.
QVariantMap recordDictionary(const QString &identifier, const QString &text, const QVariantMap &fields = {})
{
    return QVariantMap { { u"RecordIdentifier"_s, identifier }, { u"TextString"_s, text }, { u"Fields"_s, fields } };
}

// "PreviouslySelected" is true whatever `selected` is, so the two flags differ in an entry made
// with false.
QVariantMap catalogEntry(const QString &identifier, bool selected)
{
    return QVariantMap { { u"Identifier"_s, identifier }, { u"CurrentlySelected"_s, selected },
        { u"PreviouslySelected"_s, true } };
}

// Three records whose free-form texts sort as A-apple, B-banana, C-cherry, case-insensitively.
QVariantMap threeRecords()
{
    // QVariantMap keeps its keys sorted, so the order B, A, C given here is lost and a walk over
    // the records meets A, B, C. That is also their ascending text order, so only an expected
    // order other than A, B, C can tell a catalog's own order from key order.
    return QVariantMap { { u"B"_s, recordDictionary(u"B"_s, u"banana"_s) },
        { u"A"_s, recordDictionary(u"A"_s, u"Apple"_s) }, { u"C"_s, recordDictionary(u"C"_s, u"cherry"_s) } };
}

QVariantMap datafileRoot(const QVariantMap &settings, const QVariantMap &records)
{
    return QVariantMap { { u"Settings"_s, settings }, { u"Records"_s, records } };
}

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with bytes known not to be empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. The file is closed when this returns, so the caller can read
// the bytes back at once. A failed check leaves only this helper: QtTest records the failure, but
// the calling test runs on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Reads the identifiers by index from 0 to countSelected() - 1, so the list has the catalog's own
// order and can be compared directly with an expected one.
QStringList selectedOrder(const SubsetSortedData &catalog)
{
    QStringList order;
    for (int i = 0; i < catalog.countSelected(); ++i)
        order.append(catalog.selectedIdentifierAtIndex(i));
    return order;
}

// A datafile of `count` records of ten fields and a paragraph each, as a root dictionary.
QVariantMap bigDatafile(int count)
{
    QVariantList fieldDefinitions;
    for (int f = 0; f < 10; ++f)
        fieldDefinitions.append(QVariantMap {
            { u"Identifier"_s, u"F%1"_s.arg(f) }, { u"Name"_s, u"Field %1"_s.arg(f) }, { u"Width"_s, 150.0 } });
    // The sentence is 80 characters long with its final space, so eight of them give each record
    // 640 characters of text. With 3000 records that is 1,920,000 characters before fields and
    // markup are added.
    const QString paragraph
        = u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor. "_s.repeated(8);
    QVariantMap records;
    for (int i = 0; i < count; ++i) {
        // Padding to eight digits makes the text order of the keys equal to their number order:
        // 1500 becomes "00001500", which sorts after "00000999".
        const QString identifier = u"%1"_s.arg(i, 8, 10, QLatin1Char('0'));
        QVariantMap fields;
        for (int f = 0; f < 10; ++f)
            fields.insert(u"F%1"_s.arg(f), u"value %1 of record %2"_s.arg(f).arg(i));
        records.insert(identifier, recordDictionary(identifier, paragraph, fields));
    }
    return datafileRoot(QVariantMap { { u"Fields"_s, fieldDefinitions } }, records);
}

// Whether the process has a file in `folder` open that already holds data. The atomic write's temporary
// file may have no name (O_TMPFILE), so look at the process's open files rather than the folder.
bool childIsWritingInto(qint64 pid, const QString &folder)
{
    // Each entry of this folder is a link to a file the process has open. Once the process has
    // ended nothing is listed, and the answer is false.
    const QString fds = u"/proc/%1/fd"_s.arg(pid);
    const QStringList entries = QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QString link = fds + QLatin1Char('/') + entry;
        // The link text of a file without a name still begins with its folder, so the prefix test
        // finds it too; the added slash keeps out a sibling folder whose name merely starts the
        // same way. The size is taken through the link from the open file itself, and one that is
        // still empty does not count as being written.
        if (QFile::symLinkTarget(link).startsWith(folder + QLatin1Char('/')) && QFileInfo(link).size() > 0)
            return true;
    }
    return false;
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row. A new test has to be
// declared here to be run.
class TestDatafileFile : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test and again before each row of a table, so it must not
    // assume an empty folder.
    void init();

    void refusesWhatIsNotADatafile_data();
    void refusesWhatIsNotADatafile();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void readsWhatTheCodecReads_data();
    void readsWhatTheCodecReads();
    void largeDatafileReadsAsItsDictionaryDoes_data();
    void largeDatafileReadsAsItsDictionaryDoes();
    void missingCatalogIsRebuiltAndSorted_data();
    void missingCatalogIsRebuiltAndSorted();
    void storedCatalogKeepsItsOrder();
    void foreignCatalogElementsAreKeptInPlace();
    void fullWriteHasExactlyTheThreeRootKeys();
    void failedWriteKeepsThePreviousFile_data();
    void failedWriteKeepsThePreviousFile();
    void killedWriteKeepsThePreviousFile();
    void writeKeepsTheFilesOwnerModeAndAttributes();
    void settingsOnlyWriteKeepsTheDiskRecords();
    void settingsOnlyWriteNeedsTheDiskRecords_data();
    void settingsOnlyWriteNeedsTheDiskRecords();
    void enteredTextHoldsWhatXmlAllows_data();
    void enteredTextHoldsWhatXmlAllows();
    void writerWritesWhatXmlAllows_data();
    void writerWritesWhatXmlAllows();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // One folder for the whole run, removed with its contents when the test object in main is
    // destroyed. Names may be used again only where the file is simply overwritten; "missing.qmx"
    // must never be created, because one row relies on its absence.
    QTemporaryDir m_dir;
};

void TestDatafileFile::init()
{
    QVERIFY(m_dir.isValid());
}

void TestDatafileFile::refusesWhatIsNotADatafile_data()
{
    // From the third row on, a row lacks or spoils one part and leaves the rest well formed, so a
    // refusal can only come from that part.
    QTest::addColumn<QByteArray>("bytes");
    auto xml = [](const QVariantMap &root) { return HXPropertyList::writeXml(root); };
    const QVariantMap settings { { u"Mode"_s, u"List"_s } };
    QTest::newRow("plain text") << QByteArray("Dear diary,\nnot a property list.\n");
    QTest::newRow("root is an array") << HXPropertyList::writeXml(QVariantList { 1, 2 });
    QTest::newRow("no Settings") << xml({ { u"Records"_s, threeRecords() } });
    QTest::newRow("no Records") << xml({ { u"Settings"_s, settings } });
    QTest::newRow("Settings a string") << xml({ { u"Settings"_s, u"x"_s }, { u"Records"_s, threeRecords() } });
    QTest::newRow("Records an array") << xml({ { u"Settings"_s, settings }, { u"Records"_s, QVariantList { 1 } } });
    // Three good records stay beside the bad one: a single value that is no dictionary must refuse
    // the whole file rather than be passed over.
    QVariantMap badRecords = threeRecords();
    badRecords.insert(u"D"_s, u"not a record"_s);
    QTest::newRow("a record a string") << xml(datafileRoot(settings, badRecords));
    // The program writes DataFormat 1, as fullWriteHasExactlyTheThreeRootKeys checks, so 2 stands
    // for a format newer than it knows.
    QTest::newRow("DataFormat 2") << xml(datafileRoot({ { u"DataFormat"_s, 2 } }, threeRecords()));
}

void TestDatafileFile::refusesWhatIsNotADatafile()
{
    QFETCH(QByteArray, bytes);
    const QString file = path(u"refused.qmx"_s);
    writeBytes(file, bytes);
    DatafileFile::Contents contents;
    QString error;
    QVERIFY(!DatafileFile::read(file, &contents, &error));
    QVERIFY2(!error.isEmpty(), "a refused file must say why");
    // A refused read must leave all three pointers null, so a caller never gets settings without
    // records or any other half-made result.
    QVERIFY(!contents.settings && !contents.records && !contents.catalog);
    // Reading must not touch a file it refuses; the user may want to open it with something else.
    QCOMPARE(fileBytes(file), bytes);
}

void TestDatafileFile::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder named .qmx") << u"folder"_s;
    QTest::newRow("a named pipe named .qmx") << u"pipe"_s; // would wait for a writer for ever
    QTest::newRow("a link to a device") << u"device"_s; // would never end
    QTest::newRow("a missing file") << u"missing"_s;
}

void TestDatafileFile::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    // The row's kind is also the file name, which keeps the rows apart in the shared folder:
    // mkfifo and QFile::link both fail when the name is already taken. The "missing" row matches
    // none of the branches below, so nothing is created for it.
    const QString file = path(kind + u".qmx"_s);
    if (kind == u"folder"_s)
        QVERIFY(QDir().mkpath(file));
    else if (kind == u"pipe"_s)
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (kind == u"device"_s)
        QVERIFY(QFile::link(u"/dev/zero"_s, file));
    DatafileFile::Contents contents;
    QString error;
    QVERIFY(!DatafileFile::read(file, &contents, &error));
    // The message has to name the path, which is more than the other refusal test asks.
    QVERIFY2(error.contains(file), qPrintable(error));
}

void TestDatafileFile::readsWhatTheCodecReads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("records");
    // The first column is a path only in the binary row. An empty string and "UTF-16" are marks
    // that tell the test to make the file itself.
    QTest::newRow("empty Records") << QString() << 0;
    // Written by Python's plistlib in the binary form, with a "Catalog" that is not an array.
    QTest::newRow("binary") << QStringLiteral(QUARL_FIXTURES_DIR "/datafile/binary.qmx") << 2;
    // Its NUL bytes are no file of zeros: the character after the byte-order mark is read.
    QTest::newRow("UTF-16 with its byte-order mark") << u"UTF-16"_s << 3;
}

void TestDatafileFile::readsWhatTheCodecReads()
{
    QFETCH(QString, file);
    QFETCH(int, records);
    if (file.isEmpty()) {
        file = path(u"empty.qmx"_s);
        QVERIFY(HXPropertyList::writeFile(file, datafileRoot({}, {})));
    } else if (file == u"UTF-16"_s) {
        file = path(u"wide.qmx"_s);
        QVERIFY(HXPropertyList::writeFile(file, datafileRoot({}, threeRecords())));
        // The writer produces UTF-8, so the declaration has to be changed along with the bytes, or
        // it would contradict the encoding. The check after it fails if the writer ever words its
        // declaration differently and the replacement finds nothing.
        const QString xml = QString::fromUtf8(fileBytes(file)).replace(u"encoding=\"UTF-8\""_s, u"encoding=\"UTF-16\""_s);
        QVERIFY(xml.contains(u"encoding=\"UTF-16\""_s));
        // In this encoding each ASCII character is followed by a zero byte: "<" becomes 3C 00. The
        // flag is needed because the byte-order mark is written only on request.
        QStringEncoder wide(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        writeBytes(file, wide(xml));
        QVERIFY(fileBytes(file).startsWith("\xFF\xFE<\0?\0"));
    }
    DatafileFile::Contents contents;
    QString error;
    QVERIFY2(DatafileFile::read(file, &contents, &error), qPrintable(error));
    QCOMPARE(contents.records->count(), records);
    QCOMPARE(contents.catalog->count(), records);
    // The two files made here have no Catalog, so their entries are built from the records, and an
    // entry built that way counts as selected. With three records both counts are 3.
    QCOMPARE(contents.catalog->countSelected(), records);
}

void TestDatafileFile::largeDatafileReadsAsItsDictionaryDoes_data()
{
    QTest::addColumn<QString>("damage");
    // An empty damage leaves the file well formed. The other two rows are refused, and both ways
    // of reading must then agree on that and on the message.
    QTest::newRow("sound") << QString();
    QTest::newRow("a record that is not a dictionary") << u"record"_s;
    QTest::newRow("newer format") << u"format"_s;
}

void TestDatafileFile::largeDatafileReadsAsItsDictionaryDoes()
{
    // Large enough to be read in pieces, whose records and catalog entries are made as they are read:
    // what is built, written back, is what the dictionary read builds, and the file written unchanged.
    // The stamps a record without them is given come from one moment for every reading.
    QFETCH(QString, damage);
    HXClock::setNow(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15), Qt::UTC));
    // The guard also runs when a failed check or the early return below leaves the function;
    // otherwise later tests would run with the clock standing still.
    const auto resetClock = qScopeGuard([] { HXClock::reset(); });
    QVariantMap root = bigDatafile(3000);
    QVariantMap records = root.value(u"Records"_s).toMap();
    // Values of unexpected types: a number as a field value, a string for NeedsSync, and a key
    // nobody knows holding a list. Both readings must treat them alike, or the files written at
    // the end would differ.
    QVariantMap odd = recordDictionary(u"ODD"_s, u"odd"_s, { { u"F1"_s, qint64(4) } });
    odd.insert(u"NeedsSync"_s, u"YES"_s);
    odd.insert(u"ZUnknown"_s, QVariantList { true });
    records.insert(u"ODD"_s, odd);
    // This record says nothing about its own identifier, so it can be found later only by the key
    // it is stored under.
    records.insert(u"NOID"_s, QVariantMap { { u"TextString"_s, u"no identifier"_s } });
    // This key sorts directly after "00001500", so in key order 1501 good records come before it.
    // The reader has then built about half the records when it meets the bad one, and must still
    // give up all of them.
    if (damage == u"record"_s)
        records.insert(u"00001500X"_s, u"junk"_s);
    root.insert(u"Records"_s, records);
    QVariantList catalog;
    // Prepending turns the key order round: the catalog starts with ODD, NOID, 00002999. A reader
    // that sorted the entries or followed the records would give another order.
    for (auto it = records.constKeyValueBegin(); it != records.constKeyValueEnd(); ++it)
        catalog.prepend(catalogEntry(it->first, true));
    // Index 10 falls among the real entries, between 00002992 and 00002991, so the foreign element
    // has to be carried along in the middle of the list.
    catalog.insert(10, u"foreign"_s);
    root.insert(u"Catalog"_s, catalog);
    // "Settings" sorts after "Catalog" and "Records", so in key order the newer format is met only
    // when all the records have gone by.
    if (damage == u"format"_s)
        root.insert(u"Settings"_s, QVariantMap { { u"DataFormat"_s, qint64(2) } });
    const QString file = path(u"large.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(file, root));
    // Guards the purpose of the test: if the sample data ever shrank, the file might no longer be
    // read in pieces and the comparison would prove nothing.
    QVERIFY(QFileInfo(file).size() > 2 * 1024 * 1024);

    QVariantMap read;
    QString wholeError;
    DatafileFile::Contents whole;
    // The reference result, made in two steps: the whole file as a dictionary, then the contents
    // from that. makeContents runs only if the first step worked, so wholeError holds the message
    // of the step that failed.
    const bool wholeRead = DatafileFile::readContentsDictionary(file, &read, &wholeError)
        && DatafileFile::makeContents(read, &whole, &wholeError);
    DatafileFile::Contents made;
    QString madeError;
    // The direct read must succeed or fail just as the two steps did, and with the same message,
    // whichever way the file is damaged.
    QCOMPARE(DatafileFile::read(file, &made, &madeError), wholeRead);
    QCOMPARE(madeError, wholeError);
    if (!wholeRead)
        return;
    // 3000 numbered records, plus ODD and NOID.
    QCOMPARE(made.records->count(), 3002);
    // The identifiers are compared here and the full contents below, through the files written
    // from them.
    QCOMPARE(selectedOrder(*made.catalog), selectedOrder(*whole.catalog));
    QCOMPARE(made.records->recordForIdentifier(u"NOID"_s)->textString(), u"no identifier"_s);
    QString error;
    const QString fromWhole = path(u"whole.qmx"_s), fromMade = path(u"made.qmx"_s);
    QVERIFY(DatafileFile::write(fromWhole, *whole.settings, *whole.records, *whole.catalog, &error));
    QVERIFY(DatafileFile::write(fromMade, *made.settings, *made.records, *made.catalog, &error));
    QVERIFY(fileBytes(fromMade) == fileBytes(fromWhole));
    // A datafile as the program writes it is written back byte for byte.
    DatafileFile::Contents again;
    QVERIFY(DatafileFile::read(fromMade, &again, &error));
    QVERIFY(DatafileFile::write(file, *again.settings, *again.records, *again.catalog, &error));
    QVERIFY(fileBytes(file) == fileBytes(fromMade));
}

void TestDatafileFile::missingCatalogIsRebuiltAndSorted_data()
{
    QTest::addColumn<QVariant>("catalog");
    QTest::addColumn<QVariantMap>("criteria");
    QTest::addColumn<QStringList>("order");
    const QStringList ascending { u"A"_s, u"B"_s, u"C"_s };
    // An invalid QVariant means that the root gets no Catalog key at all, which is a different
    // case from the empty list in the next row.
    QTest::newRow("no Catalog, default criteria") << QVariant() << QVariantMap() << ascending;
    QTest::newRow("empty Catalog") << QVariant(QVariantList()) << QVariantMap() << ascending;
    QTest::newRow("Catalog a string") << QVariant(u"junk"_s) << QVariantMap() << ascending;
    // The strings name real records in the order C, B, but only dictionaries count as entries, so
    // the catalog is rebuilt and sorted as if it were missing.
    QTest::newRow("Catalog of strings") << QVariant(QVariantList { u"C"_s, u"B"_s }) << QVariantMap() << ascending;
    // The only row whose order differs from the key order of the records, so it is the one that
    // shows the stored criteria are used.
    QTest::newRow("stored criteria descending")
        << QVariant() << QVariantMap { { u"HXSortDescending"_s, true } } << QStringList { u"C"_s, u"B"_s, u"A"_s };
}

void TestDatafileFile::missingCatalogIsRebuiltAndSorted()
{
    QFETCH(QVariant, catalog);
    QFETCH(QVariantMap, criteria);
    QFETCH(QStringList, order);
    QVariantMap settings;
    // Without criteria the settings get no Criteria key, rather than an empty one, so that the
    // defaults are put to the test.
    if (!criteria.isEmpty())
        settings.insert(u"Criteria"_s, criteria);
    QVariantMap root = datafileRoot(settings, threeRecords());
    if (catalog.isValid())
        root.insert(u"Catalog"_s, catalog);
    const QString file = path(u"catalog.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(file, root));

    DatafileFile::Contents contents;
    QString error;
    QVERIFY2(DatafileFile::read(file, &contents, &error), qPrintable(error));
    QCOMPARE(contents.catalog->count(), 3);
    QCOMPARE(selectedOrder(*contents.catalog), order);
}

void TestDatafileFile::storedCatalogKeepsItsOrder()
{
    QVariantMap root = datafileRoot({}, threeRecords());
    // C, A, B is neither ascending nor descending, so any sorting on read would show.
    root.insert(u"Catalog"_s,
        QVariantList { catalogEntry(u"C"_s, true), catalogEntry(u"A"_s, false), catalogEntry(u"B"_s, true) });
    const QString file = path(u"stored.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(file, root));
    DatafileFile::Contents contents;
    QVERIFY(DatafileFile::read(file, &contents, nullptr));
    // A is stored with CurrentlySelected false and is still expected in its place: reading a
    // datafile selects it along with the others.
    QCOMPARE(selectedOrder(*contents.catalog), (QStringList { u"C"_s, u"A"_s, u"B"_s }));
}

void TestDatafileFile::foreignCatalogElementsAreKeptInPlace()
{
    QVariantMap root = datafileRoot({}, threeRecords());
    const QVariantMap noIdentifier { { u"CurrentlySelected"_s, true } };
    // Two elements are no usable entries: a string at index 1 and a dictionary without an
    // identifier at index 3. The real entries are all stored as selected, because reading selects
    // entries and the list could not come back equal otherwise.
    const QVariantList stored { catalogEntry(u"C"_s, true), u"junk"_s, catalogEntry(u"A"_s, true), noIdentifier,
        catalogEntry(u"B"_s, true) };
    root.insert(u"Catalog"_s, stored);
    const QString file = path(u"foreign.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(file, root));
    DatafileFile::Contents contents;
    QString error;
    QVERIFY2(DatafileFile::read(file, &contents, &error), qPrintable(error));
    // The foreign elements do not count as selected entries, so the selection is C, A, B without
    // gaps.
    QCOMPARE(selectedOrder(*contents.catalog), (QStringList { u"C"_s, u"A"_s, u"B"_s }));
    QVERIFY2(
        DatafileFile::write(file, *contents.settings, *contents.records, *contents.catalog, &error), qPrintable(error));
    QVariantMap written;
    // Reads the plain dictionary instead of contents, since the foreign elements can be seen only
    // in the raw list.
    QVERIFY(DatafileFile::readContentsDictionary(file, &written, &error));
    QVERIFY(HXPropertyList::strictEqual(written.value(u"Catalog"_s), QVariant(stored)));
}

void TestDatafileFile::fullWriteHasExactlyTheThreeRootKeys()
{
    QVariantMap records = threeRecords();
    QVariantMap withColor = records.value(u"A"_s).toMap();
    // An unknown key inside a record must survive the round trip, while the unknown key added to
    // the root below is dropped.
    withColor.insert(u"Color"_s, u"red"_s);
    records.insert(u"A"_s, withColor);
    QVariantMap root = datafileRoot({ { u"Mode"_s, u"List"_s } }, records);
    root.insert(u"Unknown"_s, u"dropped on write"_s);
    const QString file = path(u"roundtrip.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(file, root));

    DatafileFile::Contents contents;
    QVERIFY(DatafileFile::read(file, &contents, nullptr));
    QString error;
    QVERIFY2(
        DatafileFile::write(file, *contents.settings, *contents.records, *contents.catalog, &error), qPrintable(error));

    QVariantMap written;
    QVERIFY(DatafileFile::readContentsDictionary(file, &written, &error));
    // keys() gives sorted keys, so the expected list is alphabetical and says nothing about the
    // order in the file.
    QCOMPARE(written.keys(), (QStringList { u"Catalog"_s, u"Records"_s, u"Settings"_s }));
    const QVariantMap settings = written.value(u"Settings"_s).toMap();
    // The source had no DataFormat; the write adds it, and as an integer.
    QVERIFY(HXPropertyList::strictEqual(settings.value(u"DataFormat"_s), QVariant(qint64(1))));
    QCOMPARE(settings.value(u"Mode"_s), QVariant(u"List"_s));
    const QVariantMap recordA = written.value(u"Records"_s).toMap().value(u"A"_s).toMap();
    QCOMPARE(recordA.value(u"Color"_s), QVariant(u"red"_s));
    QCOMPARE(written.value(u"Catalog"_s).toList().size(), 3);
    // "Text" sort by default: the rebuilt catalog was written in that order.
    QCOMPARE(written.value(u"Catalog"_s).toList().first().toMap().value(u"Identifier"_s), QVariant(u"A"_s));
}

void TestDatafileFile::failedWriteKeepsThePreviousFile_data()
{
    QTest::addColumn<bool>("underRegularFile");
    QTest::newRow("folder is a regular file") << true;
    QTest::newRow("disk full while writing") << false;
}

void TestDatafileFile::failedWriteKeepsThePreviousFile()
{
    QFETCH(bool, underRegularFile);
    const QString original = path(u"original.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(original, datafileRoot({}, threeRecords())));
    const QByteArray before = fileBytes(original);
    DatafileFile::Contents contents;
    QVERIFY(DatafileFile::read(original, &contents, nullptr));

    QString target = original;
    // The target lies below "x", which is a regular file and not a folder, so no file can be
    // created there. The original is not the target in this row, but must come through unchanged
    // as well.
    if (underRegularFile) {
        writeBytes(path(u"x"_s), "a regular file");
        target = path(u"x/file.qmx"_s);
    }
    // A file-size limit below the new file's size stands for a full disk (tests run as root, so
    // permissions stop nothing).
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
    // the write call fails with an error instead, and that is the failure to be tested.
    auto *previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (!underRegularFile) {
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the saved value can
        // be put back afterwards.
        small.rlim_cur = 200;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    QString error;
    // The result is kept and checked later. A check that failed here would leave the function with
    // the limit and the signal handler still changed, and later tests could not write their files.
    const bool written = DatafileFile::write(target, *contents.settings, *contents.records, *contents.catalog, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QVERIFY2(!error.isEmpty(), "a failed write must give its reason");
    QCOMPARE(fileBytes(original), before);
    // The old file must still open as a datafile, not just have the same bytes.
    QVERIFY(DatafileFile::read(original, &contents, nullptr));
    QCOMPARE(contents.records->count(), 3);
}

void TestDatafileFile::killedWriteKeepsThePreviousFile()
{
    const QString file = path(u"killed.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(file, datafileRoot({}, threeRecords())));
    const QByteArray before = fileBytes(file);

    // The child (this executable in its writer mode) writes a big datafile over the file; it is killed
    // as soon as the new contents have begun to reach the disk.
    bool killedMidWrite = false;
    // At most three tries, with 40000, 80000 and 160000 records. Each doubling lengthens the write
    // and so the time in which it can be caught.
    for (int records = 40000; records <= 160000 && !killedMidWrite; records *= 2) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { u"--write-datafile"_s, file, QString::number(records) });
        QVERIFY(child.waitForStarted());
        // The child speaks only when its records are built and the write is next, so the long
        // preparation is not mistaken for the write.
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("writing"));
        QElapsedTimer waited;
        waited.start();
        // The loop looks again without a pause, because a short write could begin and end between
        // two looks. The time limit keeps the test from hanging if the write is never seen.
        while (!killedMidWrite && child.state() == QProcess::Running && waited.elapsed() < 60000) {
            if (childIsWritingInto(child.processId(), m_dir.path())) {
                ::kill(pid_t(child.processId()), SIGKILL);
                killedMidWrite = true;
            }
        }
        // Waits until the child is really gone, so that it cannot change the folder while the file
        // is compared or written anew.
        child.waitForFinished();
        if (!killedMidWrite) // the write finished before the kill: start again from the old file
            QVERIFY(HXPropertyList::writeFile(file, datafileRoot({}, threeRecords())));
    }
    QVERIFY2(killedMidWrite, "the child was never caught in the middle of its write");
    // The new contents were going into a temporary file, so the old one must have kept every byte.
    QCOMPARE(fileBytes(file), before);
    DatafileFile::Contents contents;
    QVERIFY(DatafileFile::read(file, &contents, nullptr));
    QCOMPARE(contents.records->count(), 3);
}

void TestDatafileFile::writeKeepsTheFilesOwnerModeAndAttributes()
{
    const QString file = path(u"private.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(file, datafileRoot({}, threeRecords())));
    const QByteArray name = QFile::encodeName(file);
    // Owner may read and write, group may read. This is set explicitly, so the result does not
    // depend on the umask of the run.
    QCOMPARE(::chmod(name.constData(), 0640), 0);
    uid_t owner = ::getuid();
    gid_t group = ::getgid();
    // Only root may give a file away. For any other user, the owner and group expected below are
    // those of the process.
    if (owner == 0) { // give the file to another user, as when root edits someone's datafile
        // getpwnam returns storage that a later call may overwrite, so both numbers are copied out
        // at once.
        const passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        owner = nobody->pw_uid;
        group = nobody->pw_gid;
        QCOMPARE(::chown(name.constData(), owner, group), 0);
    }
    const QByteArray comment("call back on Monday");
    // Extended attributes depend on the file system. Without them the test is skipped here, before
    // the write, so the owner and mode are not checked either.
    if (::setxattr(name.constData(), "user.xdg.comment", comment.constData(), size_t(comment.size()), 0) != 0)
        QSKIP("this file system keeps no extended attributes");

    DatafileFile::Contents contents;
    QVERIFY(DatafileFile::read(file, &contents, nullptr));
    QString error;
    QVERIFY2(
        DatafileFile::write(file, *contents.settings, *contents.records, *contents.catalog, &error), qPrintable(error));

    struct stat info = {};
    QCOMPARE(::stat(name.constData(), &info), 0);
    // The mask drops the file type from st_mode and leaves the permission bits with set-user,
    // set-group and sticky.
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(info.st_uid, owner);
    QCOMPARE(info.st_gid, group);
    QByteArray kept(64, '\0');
    const ssize_t size = ::getxattr(name.constData(), "user.xdg.comment", kept.data(), size_t(kept.size()));
    QVERIFY2(size >= 0, "the extended attribute was lost");
    // getxattr returns the length and adds no closing NUL, so only that many of the 64 bytes are
    // compared; the comment has 19.
    QCOMPARE(kept.left(size), comment);
}

void TestDatafileFile::settingsOnlyWriteKeepsTheDiskRecords()
{
    QVariantMap disk
        = datafileRoot({ { u"Mode"_s, u"Basic"_s }, { u"DeletedRecords"_s, QVariantList { u"X"_s } } }, threeRecords());
    // B is stored as not selected. Had the catalog gone through a normal read and write it would
    // come back selected, so this entry shows whether the list on disk was copied untouched.
    disk.insert(u"Catalog"_s,
        QVariantList { catalogEntry(u"C"_s, true), catalogEntry(u"A"_s, true), catalogEntry(u"B"_s, false) });
    disk.insert(u"Unknown"_s, 1);
    const QString file = path(u"declined.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(file, disk));

    DatafileFile::Contents contents;
    QVERIFY(DatafileFile::read(file, &contents, nullptr));
    // In memory: a settings change to keep, and a declined deletion of record A.
    contents.settings->setMode(u"List"_s);
    contents.settings->addDeletedIdentifier(u"A"_s);
    // From here on memory and disk disagree: A is gone from the records in memory and listed as
    // deleted, while the file still has it.
    contents.records->removeRecordForIdentifier(u"A"_s);
    QString error;
    QVERIFY2(DatafileFile::writeSettingsOnly(file, *contents.settings, &error), qPrintable(error));

    QVariantMap written;
    QVERIFY(DatafileFile::readContentsDictionary(file, &written, &error));
    // The unknown root key is dropped here too, just as in a full write.
    QCOMPARE(written.keys(), (QStringList { u"Catalog"_s, u"Records"_s, u"Settings"_s }));
    // Record A must still be in the file, although it was removed in memory before the write.
    QVERIFY(HXPropertyList::strictEqual(written.value(u"Records"_s), disk.value(u"Records"_s)));
    QVERIFY(HXPropertyList::strictEqual(written.value(u"Catalog"_s), disk.value(u"Catalog"_s)));
    const QVariantMap settings = written.value(u"Settings"_s).toMap();
    QCOMPARE(settings.value(u"Mode"_s), QVariant(u"List"_s));
    // The list of deleted records belongs to the records and so comes from disk: X stays and the A
    // added in memory is left out. Writing A here would mark as deleted a record that the file
    // still holds.
    QCOMPARE(settings.value(u"DeletedRecords"_s).toList(), (QVariantList { u"X"_s }));
}

void TestDatafileFile::settingsOnlyWriteNeedsTheDiskRecords_data()
{
    QTest::addColumn<QByteArray>("disk");
    QTest::addColumn<bool>("writes");
    QTest::addColumn<QStringList>("rootKeys");
    // A missing Catalog does not stop the write and is not made up either: the file ends with two
    // root keys, and the next read rebuilds the catalog.
    QTest::newRow("disk without Catalog") << HXPropertyList::writeXml(datafileRoot({}, threeRecords())) << true
                                          << QStringList { u"Records"_s, u"Settings"_s };
    // The other rows must not be written. Their records cannot be taken over, and a file with new
    // settings alone would lose whatever is there.
    QTest::newRow("disk without Records")
        << HXPropertyList::writeXml(QVariantMap { { u"Settings"_s, QVariantMap() } }) << false << QStringList();
    QTest::newRow("disk unreadable") << QByteArray("<plist><dict><key>") << false << QStringList();
    QTest::newRow("disk of a newer format")
        << HXPropertyList::writeXml(datafileRoot({ { u"DataFormat"_s, 2 } }, threeRecords())) << false << QStringList();
}

void TestDatafileFile::settingsOnlyWriteNeedsTheDiskRecords()
{
    QFETCH(QByteArray, disk);
    QFETCH(bool, writes);
    QFETCH(QStringList, rootKeys);
    const QString file = path(u"disk.qmx"_s);
    writeBytes(file, disk);
    // These settings are new and not read from the file, so the Mode found at the end can only
    // come from this write.
    auto settings = DatafileSettingsData::settings();
    settings->setMode(u"List"_s);
    QString error;
    QCOMPARE(DatafileFile::writeSettingsOnly(file, *settings, &error), writes);
    if (!writes) {
        QVERIFY(!error.isEmpty());
        // Refusing means leaving the disk as it was, even if what is there cannot be read.
        QCOMPARE(fileBytes(file), disk);
        return;
    }
    QVariantMap written;
    QVERIFY(DatafileFile::readContentsDictionary(file, &written, &error));
    QCOMPARE(written.keys(), rootKeys);
    QCOMPARE(written.value(u"Settings"_s).toMap().value(u"Mode"_s), QVariant(u"List"_s));
}

void TestDatafileFile::enteredTextHoldsWhatXmlAllows_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("stored");
    const QString r(QChar::ReplacementCharacter);
    QTest::newRow("NUL") << u"a"_s + QChar(0) + u"b"_s << u"a"_s + r + u"b"_s;
    // Seven control characters give seven replacement characters: each is replaced on its own,
    // none is dropped and a run is not merged into one.
    QTest::newRow("C0 controls") << QString::fromUtf16(u"\x01\x04\x08\x0B\x0C\x1B\x1F") << r.repeated(7);
    QTest::newRow("U+FFFE and U+FFFF") << QString::fromUtf16(u"x\uFFFE\uFFFFy") << u"x"_s + r + r + u"y"_s;
    // Of the control characters below U+0020, XML allows just these three.
    QTest::newRow("tab, line feed and carriage return stay") << u"a\tb\nc\r\nd"_s << u"a\tb\nc\r\nd"_s;
    // U+1F600 takes two surrogates in a QString and must stay whole. U+007F and U+0080 look like
    // controls, but XML 1.0 allows them.
    const QString others = QString::fromUtf16(u"\u00E9\uFFFD\u2028\U0001F600\u0080\u007F");
    QTest::newRow("every other character stays") << others << others;
}

void TestDatafileFile::enteredTextHoldsWhatXmlAllows()
{
    QFETCH(QString, entered);
    QFETCH(QString, stored);
    // Text given to a record, by any path that fills one.
    RecordData record;
    // First way in: the setters replace the characters at once, so the record never holds what
    // cannot be written.
    record.setTextString(entered);
    record.setFields({ { u"F1"_s, entered }, { u"F2"_s, u"plain"_s } });
    QCOMPARE(record.textString(), stored);
    QCOMPARE(record.fields().value(u"F1"_s).toString(), stored);
    QCOMPARE(record.fields().value(u"F2"_s).toString(), u"plain"_s);

    // A datafile an import copies whole: its field names, field values and texts.
    const QVariantList definitions { QVariantMap { { u"Identifier"_s, u"F1"_s }, { u"Name"_s, entered } } };
    const QVariantMap held = datafileRoot(QVariantMap { { u"Fields"_s, definitions } },
        QVariantMap { { u"R"_s, recordDictionary(u"R"_s, entered, { { u"F1"_s, entered } }) } });
    QVariantMap copied = held;
    // Second way in: the dictionary is changed in place, without any RecordData being made.
    DatafileFile::makeStorable(copied);
    const QVariantMap copiedRecord = copied.value(u"Records"_s).toMap().value(u"R"_s).toMap();
    QCOMPARE(copiedRecord.value(u"TextString"_s).toString(), stored);
    QCOMPARE(copiedRecord.value(u"Fields"_s).toMap().value(u"F1"_s).toString(), stored);
    QCOMPARE(copiedRecord.value(u"RecordIdentifier"_s).toString(), u"R"_s);
    const QVariantList copiedFields = copied.value(u"Settings"_s).toMap().value(u"Fields"_s).toList();
    QCOMPARE(copiedFields.value(0).toMap().value(u"Name"_s).toString(), stored);

    // What is written of it is XML that another reader takes.
    const QString written = path(u"written.qmx"_s);
    QVERIFY(DatafileFile::writeContentsDictionary(written, copied, nullptr));
    QProcess xmllint;
    xmllint.start(u"xmllint"_s, { u"--noout"_s, written });
    // A missing xmllint makes this check fail; the test is not skipped for it.
    QVERIFY(xmllint.waitForFinished(30000));
    QVERIFY2(xmllint.exitCode() == 0, xmllint.readAllStandardError().constData());

    // A datafile that already holds such characters, as writers of the past left them (a NUL written as
    // "&#0;", controls and U+FFFE raw), opens with its records as they are.
    const QString marker = u"MARKER-FOR-THE-ENTERED-TEXT"_s;
    const QVariantList markedDefinitions { QVariantMap { { u"Identifier"_s, u"F1"_s }, { u"Name"_s, marker } } };
    QByteArray oldForm;
    QString run;
    // Builds the bytes piece by piece. NUL and carriage return become references, and what lies
    // between is encoded as one run, which keeps surrogate pairs together. "a\tb\nc\r\nd" gives
    // the run up to "c", then "&#13;", then the line feed and "d". A raw carriage return would be
    // read back as a line feed. Nothing is escaped here, so a row with "<" or "&" would make the
    // file malformed.
    for (const QChar c : entered) {
        if (c.unicode() == 0 || c == u'\r') {
            oldForm += run.toUtf8() + (c.unicode() == 0 ? "&#0;" : "&#13;");
            run.clear();
        } else {
            run += c;
        }
    }
    oldForm += run.toUtf8();
    const QString old = path(u"old.qmx"_s);
    writeBytes(old,
        HXPropertyList::writeXml(datafileRoot(QVariantMap { { u"Fields"_s, markedDefinitions } },
                                     QVariantMap { { u"R"_s, recordDictionary(u"R"_s, marker, { { u"F1"_s, marker } }) } }))
            .replace(marker.toUtf8(), oldForm));
    DatafileFile::Contents contents;
    QString error;
    QVERIFY2(DatafileFile::read(old, &contents, &error), qPrintable(error));
    const std::shared_ptr<RecordData> read = contents.records->recordForIdentifier(u"R"_s);
    QVERIFY(read);
    // The expected value is what was entered, not what would be stored: opening an old datafile
    // replaces nothing, and the characters are changed only when text is entered or written.
    QCOMPARE(read->textString(), entered);
    QCOMPARE(read->fieldValue(u"F1"_s), entered);
}

void TestDatafileFile::writerWritesWhatXmlAllows_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("written");
    const QString r(QChar::ReplacementCharacter);
    // Both ends are included, so 0x0E to 0x1F gives 18 characters. The three ranges below U+0020
    // leave out exactly tab, line feed and carriage return.
    const auto range = [](int first, int last) {
        QString s;
        for (int c = first; c <= last; ++c)
            s += QChar(char16_t(c));
        return s;
    };
    QTest::newRow("U+0000 to U+0008") << range(0x00, 0x08) << r.repeated(9);
    QTest::newRow("U+000B and U+000C") << range(0x0B, 0x0C) << r.repeated(2);
    QTest::newRow("U+000E to U+001F") << range(0x0E, 0x1F) << r.repeated(18);
    QTest::newRow("U+FFFE and U+FFFF") << range(0xFFFE, 0xFFFF) << r.repeated(2);
    // D83D followed by DE00 is the pair for U+1F600 and stays. Either half alone, or the two in
    // the wrong order, is no character, and each half is replaced by itself.
    QTest::newRow("a lone high surrogate") << QString(QChar(0xD83D)) << r;
    QTest::newRow("a lone low surrogate") << QString(QChar(0xDE00)) << r;
    QTest::newRow("a low surrogate before a high one") << (QChar(0xDE00) + QString(QChar(0xD83D))) << r + r;
    // A parser turns a raw carriage return into a line feed, so this row can come back unchanged
    // only if the writer writes it as a reference.
    QTest::newRow("tab, line feed and carriage return stay") << u"\t\n\r\r\n"_s << u"\t\n\r\r\n"_s;
    // U+D7FF and U+E000 are the direct neighbours of the surrogates, and U+FFFD is the last
    // character before U+FFFE, so a range that is off by one shows here.
    const QString others = QString::fromUtf16(u"\u00E9\uFFFD\uFFFC\u2028\U0001F600\u0080\u007F\uD7FF\uE000");
    QTest::newRow("every other character stays") << others << others;
}

void TestDatafileFile::writerWritesWhatXmlAllows()
{
    QFETCH(QString, held);
    QFETCH(QString, written);
    // Values built in code, never made storable: the writer alone keeps the file readable. Each character
    // stands inside a long run of plain text (read eight at a time), at the end of a value, and alone.
    const auto inText = [](const QString &c) { return u"plain text before "_s + c + u" and plain text after "_s + c; };
    const QVariantList definitions { QVariantMap { { u"Identifier"_s, u"F1"_s }, { u"Name"_s, inText(held) } },
        QVariantMap { { u"Identifier"_s, u"F2"_s }, { u"Name"_s, held } } };
    const QVariantMap root = datafileRoot(QVariantMap { { u"Fields"_s, definitions } },
        QVariantMap { { u"R"_s,
            recordDictionary(u"R"_s, inText(held), { { u"F1"_s, inText(held) }, { u"F2"_s, held }, { u"K"_s + held, held } }) } });
    const QString file = path(u"written.qmx"_s);
    QString error;
    QVERIFY2(DatafileFile::writeContentsDictionary(file, root, &error), qPrintable(error));

    QProcess xmllint;
    xmllint.start(u"xmllint"_s, { u"--noout"_s, file });
    QVERIFY(xmllint.waitForFinished(30000));
    QVERIFY2(xmllint.exitCode() == 0, xmllint.readAllStandardError().constData());

    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    // Well-formedness has been checked by now, so without Python only the comparison of the values
    // is skipped.
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    QProcess plistlib;
    // The script prints one JSON list: the text, F1, F2, the two field names in their stored
    // order, then the key that starts with K. json.dumps writes characters beyond ASCII as
    // escapes, so the output does not depend on the locale of the run.
    plistlib.start(python,
        { u"-c"_s,
            u"import json, plistlib, sys\n"
            "root = plistlib.load(open(sys.argv[1], 'rb'))\n"
            "record = root['Records']['R']\n"
            "names = [d['Name'] for d in root['Settings']['Fields']]\n"
            "print(json.dumps([record['TextString'], record['Fields']['F1'], record['Fields']['F2']] + names"
            " + sorted(k for k in record['Fields'] if k.startswith('K'))))"_s,
            file });
    QVERIFY(plistlib.waitForFinished(30000));
    QVERIFY2(plistlib.exitCode() == 0, plistlib.readAllStandardError().constData());
    const QJsonArray read = QJsonDocument::fromJson(plistlib.readAllStandardOutput()).array();
    // The order must follow the script's list. `written` stands where the held text was, in the
    // middle and at the end of the long values, alone, and after the K of the key.
    QCOMPARE(read.toVariantList(),
        (QVariantList { inText(written), inText(written), written, inText(written), written, u"K"_s + written }));
}

// Writer mode for killedWriteKeepsThePreviousFile: builds a big datafile, says "writing", writes it.
static int writeDatafileForParent(const QString &path, int records)
{
    // The records are built before the message is sent, so that the parent starts looking close to
    // the beginning of the write.
    const QVariantMap root = bigDatafile(records);
    std::fputs("writing\n", stdout);
    // Output into a pipe is buffered. Without the flush the parent would get the word only when
    // this process ends, after the write it wants to interrupt.
    std::fflush(stdout);
    QString error;
    return DatafileFile::writeContentsDictionary(path, root, &error) ? 0 : 1;
}

int main(int argc, char *argv[])
{
    // The program's name, the switch, the path and the number of records make four arguments. This
    // is decided before QtTest sees them, because it would take the switch for one of its own
    // options.
    if (argc == 4 && qstrcmp(argv[1], "--write-datafile") == 0) {
        QCoreApplication app(argc, argv);
        return writeDatafileForParent(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestDatafileFile test;
    // qExec returns the number of failed tests, so the exit code is 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datafilefile.moc"
