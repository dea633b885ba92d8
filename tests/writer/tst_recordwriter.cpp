// The writer of records without any window: this program links the datafile model, the importers'
// formats and the kit's foundation only, never Qt Widgets or the kit's widget library. It imports a
// mailbox, a tab-delimited file and a folder of vCards and merges a datafile through the writer, and
// checks who may write while another writes.

#include "AddressBookFixture.h"
#include "MappedLibraries.h"

#include "categories/HXTextReading.h"
#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/DatafileWriter.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "import/formats/AddressBook.h"
#include "import/formats/MailMessage.h"
#include "import/formats/RecordImports.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

#include <tuple>

using namespace Qt::StringLiterals;
using Writing = DatafileWriter::Writing;
using Rows = QList<QStringList>;

// QTest stores a data column by its metatype, so the enum is declared as one for the addColumn and
// QFETCH calls of oneWriterAtATime.
Q_DECLARE_METATYPE(DatafileWriter::Writing)

namespace {

// Ends in a slash, so the tests append a path relative to the import fixtures directly.
const QString Fixtures = QStringLiteral(QUARL_FIXTURES_DIR "/import/");

/// A new datafile's model with fields of these names, and its writer.
struct Model
{
    // The order matters: the catalog is built over the records and the settings, so the fields are
    // set first, and the writer gets its model only when all three parts exist. The catalog starts
    // from an empty list, so a new Model holds no records.
    explicit Model(const QStringList &fieldNames)
        : settings(DatafileSettingsData::settings())
        , records(DatafileRecordsData::makeCollection())
    {
        settings->setFields(DatafileWriter::fieldDefinitions(fieldNames));
        catalog = SubsetSortedData::catalogWithSortedArray(QVariantList(), records, nullptr, settings);
        writer.setModel(settings, records, catalog);
    }

    /// The selected records in catalog order, each as its values in field order, then its text.
    Rows rows() const
    {
        // A row is as long as the field list, plus one when the record has text. With the eight
        // mailbox fields the message is therefore at index 8, while a record without text gives no
        // extra empty cell.
        Rows rows;
        const QVariantList fields = settings->fields();
        for (int i = 0; i < catalog->countSelected(); ++i) {
            const std::shared_ptr<RecordData> record = records->recordForIdentifier(catalog->selectedIdentifierAtIndex(i));
            QStringList row;
            for (const QVariant &field : fields)
                row.append(record->fieldValue(field.toMap().value(u"Identifier"_s).toString()));
            if (!record->textString().isEmpty())
                row.append(record->textString());
            rows.append(row);
        }
        return rows;
    }

    /// The selected records' values by field name, the text under "(text)".
    QList<AddressBookFixture::Values> values() const
    {
        QList<AddressBookFixture::Values> all;
        for (int i = 0; i < catalog->countSelected(); ++i) {
            const std::shared_ptr<RecordData> record = records->recordForIdentifier(catalog->selectedIdentifierAtIndex(i));
            AddressBookFixture::Values values;
            for (const QVariant &field : settings->fields()) {
                const QVariantMap definition = field.toMap();
                const QString value = record->fieldValue(definition.value(u"Identifier"_s).toString());
                // Empty values are left out rather than stored as empty strings, so a record's map
                // has keys only for what it really holds, and a comparison with the fixture maps
                // also shows fields that should have stayed empty.
                if (!value.isEmpty())
                    values.insert(definition.value(u"Name"_s).toString(), value);
            }
            if (!record->textString().isEmpty())
                values.insert(u"(text)"_s, record->textString());
            all.append(values);
        }
        return all;
    }

    // The names in the order of the settings, which is also the order of the cells in rows().
    QStringList fieldNames() const
    {
        QStringList names;
        for (const QVariant &field : settings->fields())
            names.append(field.toMap().value(u"Name"_s).toString());
        return names;
    }

    // These three are declared before the writer, so they are made before it and outlive it when
    // the Model is destroyed.
    std::shared_ptr<DatafileSettingsData> settings;
    std::shared_ptr<DatafileRecordsData> records;
    std::shared_ptr<SubsetSortedData> catalog;
    DatafileWriter writer;
};

// One cell of each row, top to bottom. A row too short for the index gives an empty string instead
// of an assertion, so the list has as many entries as there are rows.
QStringList column(const Rows &rows, int index)
{
    QStringList values;
    for (const QStringList &row : rows)
        values.append(row.value(index));
    return values;
}

// A file that cannot be opened gives an empty array, just as an empty file does. The tests check
// for that before importing, so a missing fixture fails there and not as a wrong record count.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Records the writer's calls to a window.
struct Window : DatafileWriter::Observer
{
    // The calls go into one list with removals, so a test can check their order as well as their
    // number.
    void writerWillSelectAllRecords() override { calls.append(u"store"_s); }
    void writerDidSelectAllRecords() override { calls.append(u"load"_s); }
    void writerDidRemoveRecords(const QStringList &identifiers) override
    {
        calls.append(u"removed %1"_s.arg(identifiers.size()));
    }
    // The state that was left is kept, not the one entered: a begin on a free writer adds None,
    // and the matching end adds the kind of writing that had held it.
    void writerDidChangeWriting(Writing previous) override { changes.append(previous); }
    QStringList calls;
    QList<Writing> changes;
};

} // namespace

// The tests keep nothing in members: those that need a datafile build their own Model, so they can
// run singly or in any order.
class TestRecordWriter : public QObject
{
    Q_OBJECT

private slots:
    void linkedWithoutWidgets();
    void oneWriterAtATime_data();
    void oneWriterAtATime();
    void holdEndsWithItsScope();
    void mailbox();
    void tabDelimited_data();
    void tabDelimited();
    void vCardFolder();
    void mergeDatafile_data();
    void mergeDatafile();
    void mergeRefusals();
};

void TestRecordWriter::linkedWithoutWidgets()
{
    // The list is taken from the running process, so it also shows libraries pulled in indirectly
    // by another library.
    const QStringList mapped = MappedLibraries::of(QCoreApplication::applicationPid());
    QVERIFY(!mapped.isEmpty());
    // Finding QtCore exactly once shows that the names have the form the patterns expect. Without
    // this check, the empty result below could also come from a pattern that matches nothing.
    QVERIFY2(mapped.filter(QRegularExpression(u"^libQt6Core\\."_s)).size() == 1, qPrintable(mapped.join(u' ')));
    QCOMPARE(mapped.filter(QRegularExpression(u"^lib(Qt6Widgets|HXKit)\\."_s)), QStringList());
}

void TestRecordWriter::oneWriterAtATime_data()
{
    QTest::addColumn<Writing>("holder");
    QTest::addColumn<Writing>("other");

    QTest::newRow("no exchange during an import") << Writing::Import << Writing::WiFiExchange;
    QTest::newRow("no online-disk exchange during an import") << Writing::Import << Writing::OnlineDiskExchange;
    QTest::newRow("no exchange during a merge") << Writing::Merge << Writing::WiFiExchange;
    QTest::newRow("no import during an exchange") << Writing::WiFiExchange << Writing::Import;
    QTest::newRow("no merge during an exchange") << Writing::OnlineDiskExchange << Writing::Merge;
    // Holder and other are the same here: a hold is not counted or nested, so a second begin of
    // the same kind is refused too.
    QTest::newRow("no second import") << Writing::Import << Writing::Import;
}

void TestRecordWriter::oneWriterAtATime()
{
    QFETCH(Writing, holder);
    QFETCH(Writing, other);
    Model model({ u"Name"_s });
    Window window;
    // The observer is registered by address and lives on the stack, so it is taken off again at
    // the end of the test.
    model.writer.addObserver(&window);

    // Asking does not take the writer: the begin of the other kind on the next line still
    // succeeds.
    QVERIFY(model.writer.mayBegin(other));
    QVERIFY(model.writer.begin(holder));
    QCOMPARE(model.writer.writing(), holder);
    QVERIFY(!model.writer.mayBegin(other));
    QVERIFY(!model.writer.begin(other));
    QCOMPARE(model.writer.writing(), holder);
    // Only the holder gives the writer back.
    if (other != holder) {
        model.writer.end(other);
        QCOMPARE(model.writer.writing(), holder);
    }
    model.writer.end(holder);
    QCOMPARE(model.writer.writing(), Writing::None);
    QVERIFY(model.writer.begin(other));
    // Three changes only: begin(holder) left None, end(holder) left the holder, begin(other) left
    // None. The refused begin and the end by a non-holder report nothing.
    QCOMPARE(window.changes, QList<Writing>({ Writing::None, holder, Writing::None }));
    // The exchange's merged records are taken under its own hold, never under an import's or a merge's.
    const bool exchange = other == Writing::WiFiExchange || other == Writing::OnlineDiskExchange;
    QCOMPARE(model.writer.takeExchangeRecords([] { return 1; }).has_value(), exchange);
    model.writer.end(other);
    // With nobody writing, the call takes a Wi-Fi exchange hold for itself: the function sees that
    // state while it runs, its result comes back in the optional, and the writer is free again
    // afterwards.
    QCOMPARE(model.writer.takeExchangeRecords([&model] { return model.writer.writing(); }),
        std::optional<Writing>(Writing::WiFiExchange));
    QCOMPARE(model.writer.writing(), Writing::None);
    model.writer.removeObserver(&window);
}

void TestRecordWriter::holdEndsWithItsScope()
{
    Model model({ u"Name"_s });
    {
        const DatafileWriter::Hold importing(&model.writer, Writing::Import);
        QVERIFY(importing.held());
        // Refused because the import holds the writer. This object is destroyed first, and having
        // held nothing it must not be taken for the owner of the import's hold.
        const DatafileWriter::Hold exchange(&model.writer, Writing::WiFiExchange);
        QVERIFY(!exchange.held());
        QVERIFY(!model.writer.takeExchangeRecords([] { return 1; }).has_value());
    }
    QCOMPARE(model.writer.writing(), Writing::None);
}

void TestRecordWriter::mailbox()
{
    const QStringList fields { u"Subject"_s, u"Date"_s, u"From"_s, u"Reply to"_s, u"To"_s, u"cc"_s, u"File Name"_s,
        u"References"_s };
    // The importer fills fields by position, so the order of this list decides which header lands
    // in which column.
    Model model(fields);
    const QByteArray bytes = contents(Fixtures + u"mail/python.mbox"_s);
    QVERIFY(!bytes.isEmpty());
    int added = 0;
    RecordImports::Steps steps;
    // Overwritten at each call, not summed: 4 at the end means that the last call passed the
    // running total.
    steps.recordAdded = [&](int count) { added = count; };
    QCOMPARE(RecordImports::importMailbox(model.writer, bytes, MailMessage::OldAppleMail, steps), 4);
    QCOMPARE(added, 4);
    Window window;
    // Finishing is a step of its own after the import. False keeps duplicates, so the observer
    // hears of the selection being stored and loaded but of no removal.
    model.writer.finishImport(false, &window);
    QCOMPARE(window.calls, QStringList({ u"store"_s, u"load"_s }));

    // In file order, values by position, the message as the text.
    const Rows rows = model.rows();
    // The blank at the start of each value is expected: the importer keeps what follows the
    // header's colon as it stands.
    QCOMPARE(column(rows, 0), QStringList({ u" Base64 text"_s, u" Alternative"_s, u" Zürich Straße"_s,
                                  u" Forwarded note"_s }));
    // The dates run 3, 4, 2, 1 March, so this order can only be that of the file, not one sorted
    // by date.
    QCOMPARE(column(rows, 1), QStringList({ u" Tue, 03 Mar 2020 09:00:00 +0000"_s, u" Wed, 04 Mar 2020 09:00:00 +0000"_s,
                                  u" Mon, 02 Mar 2020 09:00:00 +0000"_s, u" Sun, 01 Mar 2020 09:00:00 +0000"_s }));
    QCOMPARE(rows.at(1).value(8), u"Plain part, line one.\nPlain part, line two.\n\n"_s);
    QVERIFY(model.records->recordForIdentifier(model.catalog->selectedIdentifierAtIndex(0))->needsSync());

    // Merging the same mailbox keeps one copy of each message.
    QCOMPARE(RecordImports::importMailbox(model.writer, bytes, MailMessage::OldAppleMail), 4);
    // Forget the first import's calls, so that the comparison sees only those of the second
    // finish.
    window.calls.clear();
    // Four messages were there and four came in, making eight. True removes the four repeats,
    // which are reported after the selection has been loaded again.
    model.writer.finishImport(true, &window);
    QCOMPARE(window.calls, QStringList({ u"store"_s, u"load"_s, u"removed 4"_s }));
    QCOMPARE(model.records->count(), 4);
    QCOMPARE(model.catalog->countSelected(), 4);
}

void TestRecordWriter::tabDelimited_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("names");
    QTest::addColumn<Rows>("expected");
    QTest::addColumn<bool>("malformed");

    QTest::newRow("names in the first line") << contents(Fixtures + u"tools/sqlite-tabs.txt"_s)
                                             << QStringList({ u"Name"_s, u"Phone"_s, u"Email"_s }) << true
                                             << Rows({ { u"Ada Lovelace"_s, u"555-0101"_s, u"London"_s },
                                                    { u"Grace \"Amazing\" Hopper"_s, u"555-0102"_s, u""_s },
                                                    { u"Alan Turing"_s, u""_s, u"Wilmslow"_s } })
                                             << false;
    // Five lines make five records. The empty ones count too, the lone f is filled up with an
    // empty value, and c, d, e has one value too many for two fields: the e is dropped and the
    // text reported as malformed.
    QTest::newRow("too many tabs") << QByteArray("a\tb\n\nc\td\te\nf\n\n") << QStringList({ u"1"_s, u"2"_s }) << false
                                   << Rows({ { u"a"_s, u"b"_s }, { u""_s, u""_s }, { u"c"_s, u"d"_s }, { u"f"_s, u""_s },
                                          { u""_s, u""_s } })
                                   << true;
}

void TestRecordWriter::tabDelimited()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, fields);
    QFETCH(bool, names);
    QFETCH(Rows, expected);
    QFETCH(bool, malformed);
    QVERIFY(!content.isEmpty());
    const QString text = QString::fromUtf8(content);
    Model model(fields);
    bool wasMalformed = false;
    // The count is of records made, so a first line holding names is not in it, while blank lines
    // are.
    QCOMPARE(RecordImports::importTabDelimited(model.writer, text, names, &wasMalformed), int(expected.size()));
    model.writer.finishImport(false);
    QCOMPARE(model.rows(), expected);
    QCOMPARE(wasMalformed, malformed);

    // Merged twice: one copy of each record is left.
    for (int round = 0; round < 2; ++round) {
        RecordImports::importTabDelimited(model.writer, text, names, nullptr);
        model.writer.finishImport(true);
    }
    // The second example has five records but four different ones, as its two blank lines are
    // equal. The first merging round brings ten records down to four, the second nine down to
    // four.
    const QSet<QStringList> unique(expected.cbegin(), expected.cend());
    QCOMPARE(model.catalog->count(), int(unique.size()));
    QCOMPARE(model.records->count(), int(unique.size()));
}

void TestRecordWriter::vCardFolder()
{
    const QList<AddressBook::Person> people = AddressBook::people(Fixtures + u"addressbook/book"_s);
    QCOMPARE(people.size(), AddressBookFixture::fixtureRecords().size());
    RecordImports::AddressBookImport import;
    // Collecting comes before the Model because it finds out which fields the people need:
    // fieldNameList() is read after it, and the entries are then written into a datafile with
    // those fields.
    const std::optional<QList<QList<RecordImports::AddressBookImport::Entry>>> entries = import.collect(people);
    QVERIFY(entries);
    Model model(import.fieldNameList());
    QCOMPARE(import.fillRecords(model.writer, *entries), int(people.size()));
    model.writer.finishImport(false);

    QCOMPARE(model.fieldNames(), AddressBookFixture::fixtureFieldNames());
    // A copy that can be changed: the time stamp is checked by its form and taken out of the third
    // record, so that the rest can be compared exactly. The size is checked before that record is
    // reached.
    QList<AddressBookFixture::Values> values = model.values();
    QCOMPARE(values.size(), AddressBookFixture::fixtureRecords().size());
    // khard stamps the time it wrote the card.
    QVERIFY(QRegularExpression(u"^2\\d{3}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$"_s)
                .match(values[2].take(u"Modification"_s))
                .hasMatch());
    QCOMPARE(values, AddressBookFixture::fixtureRecords());

    // Stopped at once: nothing collected, nothing made.
    RecordImports::AddressBookImport stopped;
    // A stopped collection gives no value at all, which keeps it apart from an address book
    // without people.
    QVERIFY(!stopped.collect(people, [] { return true; }).has_value());
}

void TestRecordWriter::mergeDatafile_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("added");

    // Mode 0: after the records here, duplicates (the same values and text) removed; mode 1: before
    // them, duplicates kept.
    QTest::newRow("after, duplicates removed") << 0 << QStringList({ u"Ada"_s, u"Alan"_s, u"Grace"_s }) << 2;
    // Three records come in before the one already here, so Ada appears twice and all three count
    // as added. In mode 0 the incoming Ada equals the one here, which leaves three records and two
    // added.
    QTest::newRow("before, duplicates kept") << 1 << QStringList({ u"Grace"_s, u"Ada"_s, u"Alan"_s, u"Ada"_s }) << 3;
}

void TestRecordWriter::mergeDatafile()
{
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    QFETCH(int, added);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // The other datafile: its own field identifiers, values going over by position, a number as text,
    // records in its catalog order.
    Model source({ u"Who"_s, u"Phone"_s });
    for (const auto &[name, phone, note] : { std::tuple(u"Grace"_s, QVariant(qint64(5550102)), u"Navy"_s),
             std::tuple(u"Ada"_s, QVariant(u"555-0101"_s), u"Engines"_s),
             std::tuple(u"Alan"_s, QVariant(u"555-0103"_s), u"Ada's reader"_s) }) {
        std::shared_ptr<RecordData> record = source.writer.addImportedRecord();
        const QVariantList fields = source.settings->fields();
        record->setFieldText(fields.at(0).toMap().value(u"Identifier"_s).toString(), name);
        // Put in as a variant, not through setFieldText, so that Grace's phone number is written
        // to the file as a number.
        record->fields().insert(fields.at(1).toMap().value(u"Identifier"_s).toString(), phone);
        record->setTextString(note);
    }
    const QString path = dir.filePath(u"other.qmx"_s);
    QString error;
    QVERIFY2(DatafileFile::write(path, *source.settings, *source.records, *source.catalog, &error), qPrintable(error));

    Model model({ u"Name"_s, u"Number"_s });
    QVERIFY(RecordImports::importTabDelimited(model.writer, u"Ada\t555-0101"_s, false, nullptr) == 1);
    // Duplicates are compared by values and text, so this record needs the same text as the
    // incoming Ada. With another text, mode 0 would keep both and add three.
    model.records->recordForIdentifier(model.catalog->identifierAtIndex(0))->setTextString(u"Engines"_s);
    model.writer.finishImport(false);

    // The last argument is the path of the datafile merged into. It need not exist, but it must
    // differ from the source's path, or the merge is refused.
    const DatafileWriter::MergeResult result = model.writer.mergeDatafile(path, mode, dir.filePath(u"own.qmx"_s));
    QCOMPARE(result.refusal, DatafileWriter::MergeSource::None);
    QCOMPARE(result.added, added);
    const Rows rows = model.rows();
    QStringList names = column(rows, 0);
    if (mode == 0)
        names.sort(); // in whole-record order after duplicates go
    // In mode 1 the names are compared unsorted, so the incoming records must stand first and in
    // their own catalog order.
    QCOMPARE(names, expected);
    // The number has become text, and Phone has gone into Number: only the position of a field
    // counts, not its name or identifier.
    QVERIFY(rows.contains(QStringList({ u"Grace"_s, u"5550102"_s, u"Navy"_s })));
    QCOMPARE(model.records->count(), int(expected.size()));
}

void TestRecordWriter::mergeRefusals()
{
    QTemporaryDir dir;
    Model source({ u"Only"_s });
    // One record is enough to show, by the zero count at the end, that a refused merge takes
    // nothing over.
    source.writer.addImportedRecord();
    const QString path = dir.filePath(u"one.qmx"_s);
    QVERIFY(DatafileFile::write(path, *source.settings, *source.records, *source.catalog, nullptr));

    Model model({ u"Name"_s, u"Number"_s });
    // The field counts differ here as well, one against two, so this also fixes which refusal is
    // given when both apply.
    QCOMPARE(model.writer.mergeDatafile(path, 0, path).refusal, DatafileWriter::MergeSource::IntoItself);
    // Reads and checks the source without merging it. On a difference both counts are filled in,
    // the source's and the model's own.
    const DatafileWriter::MergeSource differs = model.writer.readMergeSource(path, QString());
    QCOMPARE(differs.refusal, DatafileWriter::MergeSource::FieldCountDiffers);
    QCOMPARE(differs.sourceFieldCount, 1);
    QCOMPARE(differs.ownFieldCount, 2);
    // A file that cannot be read is refused with an error text in the result, unlike the refusals
    // above, which are told by their kind.
    const DatafileWriter::MergeResult missing = model.writer.mergeDatafile(dir.filePath(u"missing.qmx"_s), 0);
    QCOMPARE(missing.refusal, DatafileWriter::MergeSource::CannotRead);
    QVERIFY(!missing.error.isEmpty());
    QCOMPARE(model.records->count(), 0);
}

// Runs the tests under a QCoreApplication. The other test mains may create a GUI or widget
// application, which this program must do without.
QTEST_GUILESS_MAIN(TestRecordWriter)
#include "tst_recordwriter.moc"
