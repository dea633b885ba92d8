// The address-book import: the vCard reader and the address book over a folder of cards, the
// entries and field names of the importer, and the whole import on real windows from a folder made
// by khard, python3-vobject and the original platform's export form, read back from its saved file.

#include "AddressBookFixture.h"
#include "importwindow_helpers.h"

#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportAddressBookController.h"
#include "import/formats/AddressBook.h"
#include "import/formats/VCardReader.h"
#include "platform/HXUserDefaults.h"

#include <QDir>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace ImportWindowTest;
using namespace Qt::StringLiterals;
using Entry = ImportAddressBookController::Entry;
using Values = QMap<QString, QString>;
using AddressBookFixture::fixtureFieldNames;
using AddressBookFixture::fixtureRecords;

Q_DECLARE_METATYPE(ImportAddressBookController::Entry)

namespace {
const QString Book = QStringLiteral(QUARL_FIXTURES_DIR "/import/addressbook/book");

/// A record's non-empty fields by name, and its text under "(text)".
Values recordValues(EditorWindowController *window, int index)
{
    // Empty fields are left out, so an expected map lists just what a record holds, and an
    // unexpected value shows up as an extra key.
    Values values;
    const std::shared_ptr<RecordData> record = window->recordAtIndex(index);
    for (const QVariant &field : window->settings()->fields()) {
        const QVariantMap definition = field.toMap();
        const QString value = record->fieldValue(definition.value(u"Identifier"_s).toString());
        if (!value.isEmpty())
            values.insert(definition.value(u"Name"_s).toString(), value);
    }
    if (!record->textString().isEmpty())
        values.insert(u"(text)"_s, record->textString());
    return values;
}

/// One property line of a card, read alone.
VCardReader::Property readProperty(const QByteArray &line)
{
    // The line gets a card around it because lines outside cards are ignored. Both value(0) calls
    // fall back to an empty property, so a rejected line fails a comparison instead of stopping
    // the run.
    const QList<VCardReader::Card> cards = VCardReader::read("BEGIN:VCARD\r\n" + line + "\r\nEND:VCARD\r\n");
    return cards.value(0).properties.value(0);
}

} // namespace

// Goes from the small parts to the whole: bytes to card properties, label and field-name rules,
// persons to entries, then complete imports that end in an editor window or an alert. The import
// tests choose their address book through the "AddressBookFolder" default, which cleanup() removes
// again.
class TestAddressBookImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Windows::initTestCase(this); }
    void init() { m_windows.init(); }
    void cleanup();

    void vcardLines_data();
    void vcardLines();
    void vcardCards();
    void fieldNameForLabel_data();
    void fieldNameForLabel();
    void reorderFieldNameList_data();
    void reorderFieldNameList();
    void entriesForValues();
    void rfc6350Dates_data();
    void rfc6350Dates();
    void uriPhoneNumbers();
    void folderDefault();

    void importFixtureBook();
    void emptyBook_data();
    void emptyBook();
    void cutCardsLoseNothing();

private:
    // One object serves the whole run; its folder and list of saved paths are renewed before each
    // test.
    Windows m_windows;
};

void TestAddressBookImport::cleanup()
{
    // The default belongs to the process, not to a test. Left in place, it would point later tests
    // at the wrong folder, and folderDefault() expects to start without it.
    HXUserDefaults::standardUserDefaults().removeObjectForKey(u"AddressBookFolder"_s);
    m_windows.cleanup();
}

void TestAddressBookImport::vcardLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("value");
    // Both type parameters are gathered into one list in lower case, while the group stays apart
    // from the property name.
    QTest::newRow("group and label types") << QByteArray("item1.TEL;type=HOME;type=pref:555") << u"item1"_s << u"TEL"_s
                                           << QStringList { u"home"_s, u"pref"_s } << u"555"_s;
    // Version 2.1 allows types without "type=". The name is matched without regard to case and
    // reported in capitals.
    QTest::newRow("2.1 bare types") << QByteArray("tel;WORK;FAX:1") << QString() << u"TEL"_s
                                    << QStringList { u"work"_s, u"fax"_s } << u"1"_s;
    // The colon inside the quotes of X-NOTE must not start the value, and the quoted TYPE list is
    // still split at its comma.
    QTest::newRow("quoted list with a colon")
        << QByteArray("EMAIL;TYPE=\"work,internet\";X-NOTE=\"a:b\":x@example.org") << QString() << u"EMAIL"_s
        << QStringList { u"work"_s, u"internet"_s } << u"x@example.org"_s;
    // Unfolding removes the line break and the one space or tab after it, so the words join
    // without a gap.
    QTest::newRow("folded with a space and a tab")
        << QByteArray("NOTE:one\r\n two\n\tthree") << QString() << u"NOTE"_s << QStringList() << u"onetwothree"_s;
    // An "=" at the end of a line joins it with the next. =FC and =DF are decoded by the charset
    // to ü and ß, and the encoded CR LF stays in the value as two characters.
    QTest::newRow("quoted-printable with soft breaks and charset")
        << QByteArray("NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Gr=FC=\r\n=DFe =3D=0D=0Aok") << QString()
        << u"NOTE"_s << QStringList() << u"Grüße =\r\nok"_s;
    // Bytes 0x93 and 0x94 are curly quotes in windows-1252 but control characters in ISO-8859-1,
    // so this row tells the two apart.
    QTest::newRow("windows-1252 charset") << QByteArray("FN;CHARSET=windows-1252:\x93Quoted\x94") << QString()
                                          << u"FN"_s << QStringList() << u"\u201cQuoted\u201d"_s;
    // 0xE9 at the end of the value is not valid UTF-8, so the reader has to fall back to a Latin
    // charset.
    QTest::newRow("Latin bytes without a charset")
        << QByteArray("FN:Caf\xe9") << QString() << u"FN"_s << QStringList() << u"Café"_s;
    // The reader leaves backslashes alone because components() needs them later to tell an escaped
    // separator from a real one.
    QTest::newRow("escapes stay in the value")
        << QByteArray("NOTE:a\\nb\\, c\\;") << QString() << u"NOTE"_s << QStringList() << u"a\\nb\\, c\\;"_s;
}

void TestAddressBookImport::vcardLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(QStringList, types);
    QFETCH(QString, value);
    const VCardReader::Property property = readProperty(line);
    QCOMPARE(property.group, group);
    QCOMPARE(property.name, name);
    QCOMPARE(property.types(), types);
    QCOMPARE(property.value, value);
}

void TestAddressBookImport::vcardCards()
{
    // Structured values split at separators that are not escaped.
    QCOMPARE(VCardReader::components(u"Doe;John\\;Jr;;Dr\\, Prof;"_s),
        QStringList({ u"Doe"_s, u"John;Jr"_s, QString(), u"Dr, Prof"_s, QString() }));
    // Both \n and \N mean a line break and a doubled backslash gives one. An unknown escape such
    // as \q keeps its backslash.
    QCOMPARE(VCardReader::unescaped(u"a\\nb\\Nc\\\\d\\qe"_s), u"a\nb\nc\\d\\qe"_s);

    // A base64 photo (2.1 form, folded, ended by a blank line) gives bytes.
    const QList<VCardReader::Card> photo
        = VCardReader::read("BEGIN:VCARD\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\n  SGVs\n  bG8=\n\nFN:P\nEND:VCARD\n");
    QCOMPARE(photo.size(), 1);
    // The blank line closes the base64 data; without that rule FN would be taken into the photo
    // and only one property would remain.
    QCOMPARE(photo.first().properties.size(), 2);
    // The two folded pieces decode as one text: SGVs gives "Hel" and bG8= gives "lo".
    QCOMPARE(photo.first().properties.first().data, QByteArray("Hello"));

    // Lines outside cards are ignored; a BEGIN inside a card ends it; a card cut short keeps its lines.
    const QList<VCardReader::Card> cards = VCardReader::read(
        "junk\nBEGIN:VCARD\nFN:One\nBEGIN:VCARD\nFN:Two\nEND:VCARD\nFN:outside\nbegin:vcard\nFN:Thr");
    // "One" is ended by the next BEGIN, "Two" by its END and "Thr" by the end of the input. The
    // third BEGIN is in lower case and still counts.
    QCOMPARE(cards.size(), 3);
    QCOMPARE(cards.at(0).properties.first().value, u"One"_s);
    // A single property here shows that "FN:outside" was not added to the card that had just
    // ended.
    QCOMPARE(cards.at(1).properties.size(), 1);
    QCOMPARE(cards.at(2).properties.first().value, u"Thr"_s);

    // A card in UTF-16 with its byte-order mark, as an export may be.
    QByteArray wide("\xFF\xFE", 2);
    // The mark FF FE means low byte first, so ë (U+00EB) is written as EB 00.
    for (QChar c : u"BEGIN:VCARD\r\nFN:Zoë\r\nEND:VCARD\r\n"_s)
        wide.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QCOMPARE(VCardReader::read(wide).value(0).properties.value(0).value, u"Zoë"_s);

    QVERIFY(VCardReader::read(QByteArray()).isEmpty());
    QVERIFY(VCardReader::read("BEGIN:VCARD\n:no name\n;;;\nEND:VCARD").value(0).properties.isEmpty());
}

void TestAddressBookImport::fieldNameForLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("name");
    // The markers around a standard label are removed before the property name is added.
    QTest::newRow("standard label") << u"_$!<Home>!$_"_s << u"Phone"_s << u"Home Phone"_s;
    QTest::newRow("custom label") << u"cottage"_s << u"Phone"_s << u"cottage Phone"_s;
    // The label's own trailing space serves as the separator; no second one may appear in the
    // field name.
    QTest::newRow("custom label ending in a space") << u"cottage "_s << u"Phone"_s << u"cottage Phone"_s;
    // Without a label the property name stands alone, with no leading space.
    QTest::newRow("no label") << QString() << u"Email"_s << u"Email"_s;
    QTest::newRow("address") << u"_$!<Work>!$_"_s << u"Address"_s << u"Work Address"_s;
}

void TestAddressBookImport::fieldNameForLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, property);
    QFETCH(QString, name);
    QCOMPARE(ImportAddressBookController::fieldNameForLabel(label, property), name);
}

void TestAddressBookImport::reorderFieldNameList_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("reordered");
    // The expected list has three zones after the blank placeholder: names with a fixed place in
    // front, from Title to Organization; Phone and Email in the order they were added; then
    // Creation, Modification and UID at the end.
    QTest::newRow("all leading and trailing names")
        << QStringList { u"   "_s, u"UID"_s, u"Phone"_s, u"First"_s, u"Modification"_s, u"Organization"_s, u"Last"_s,
               u"Creation"_s, u"Title"_s, u"Email"_s, u"JobTitle"_s, u"Middle"_s, u"Nickname"_s, u"ABDepartment"_s }
        << QStringList { u"   "_s, u"Title"_s, u"First"_s, u"Middle"_s, u"Last"_s, u"Nickname"_s, u"JobTitle"_s,
               u"ABDepartment"_s, u"Organization"_s, u"Phone"_s, u"Email"_s, u"Creation"_s, u"Modification"_s,
               u"UID"_s };
    // Names without a fixed place keep their order between the two zones, and fixed names that are
    // absent leave no gap.
    QTest::newRow("only some") << QStringList { u"   "_s, u"Home Phone"_s, u"UID"_s, u"Last"_s, u"Note x"_s }
                               << QStringList { u"   "_s, u"Last"_s, u"Home Phone"_s, u"Note x"_s, u"UID"_s };
    QTest::newRow("placeholder alone") << QStringList { u"   "_s } << QStringList { u"   "_s };
}

void TestAddressBookImport::reorderFieldNameList()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, reordered);
    const std::unique_ptr<ImportAddressBookController> importer = ImportAddressBookController::controller();
    // Names go in through the importer's own method, so the test also covers how the list is
    // filled.
    for (const QString &name : names)
        importer->addEntryToFieldNameList(name);
    importer->addEntryToFieldNameList(names.first()); // each name once
    importer->reorderFieldNameList();
    QCOMPARE(importer->fieldNameList(), reordered);
}

void TestAddressBookImport::rfc6350Dates_data()
{
    // The forms of RFC 6350 section 4.3 (its own examples among them), and vCard 3's extended ones.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("description");
    // The zone is kept and not converted: 14:30 at -0500 remains 14:30 in the description.
    QTest::newRow("date-time with a zone") << QByteArray("20090808T1430-0500") << u"2009-08-08 14:30:00 -0500"_s;
    // Missing parts get defaults: year 1604, month and day 1, time 00:00:00 and zone +0000. 1604
    // is a leap year, so 29 February exists in it.
    QTest::newRow("hour only") << QByteArray("T14") << u"1604-01-01 14:00:00 +0000"_s;
    QTest::newRow("time in UTC") << QByteArray("T143000Z") << u"1604-01-01 14:30:00 +0000"_s;
    QTest::newRow("month and day") << QByteArray("--0808") << u"1604-08-08 00:00:00 +0000"_s;
    QTest::newRow("basic date") << QByteArray("19850412") << u"1985-04-12 00:00:00 +0000"_s;
    QTest::newRow("year and month") << QByteArray("1985-04") << u"1985-04-01 00:00:00 +0000"_s;
    QTest::newRow("year") << QByteArray("1985") << u"1985-01-01 00:00:00 +0000"_s;
    QTest::newRow("month") << QByteArray("--04") << u"1604-04-01 00:00:00 +0000"_s;
    // Hyphens stand for the parts left out. Two replace the year, as in --04 for April; a third
    // replaces the month, so 12 is the day here.
    QTest::newRow("day") << QByteArray("---12") << u"1604-01-12 00:00:00 +0000"_s;
    QTest::newRow("day and hour") << QByteArray("---22T14") << u"1604-01-22 14:00:00 +0000"_s;
    QTest::newRow("month, day and time") << QByteArray("--1022T1400") << u"1604-10-22 14:00:00 +0000"_s;
    // The hyphen after T replaces the hour, so 2200 is 22 minutes and 0 seconds, not ten in the
    // evening.
    QTest::newRow("minute and second") << QByteArray("T-2200") << u"1604-01-01 00:22:00 +0000"_s;
    QTest::newRow("second") << QByteArray("T--05") << u"1604-01-01 00:00:05 +0000"_s;
    QTest::newRow("zone in hours") << QByteArray("19961022T140000+05") << u"1996-10-22 14:00:00 +0500"_s;
    // The fraction .250 is accepted but does not appear in the description.
    QTest::newRow("extended, fraction, zone with colon")
        << QByteArray("1996-04-15T23:10:00.250-08:00") << u"1996-04-15 23:10:00 -0800"_s;
    QTest::newRow("extended UTC") << QByteArray("1953-10-15T23:10:00Z") << u"1953-10-15 23:10:00 +0000"_s;
}

void TestAddressBookImport::rfc6350Dates()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, description);
    // The same value is given to both properties, so each form is tried as a single date and as a
    // labelled one.
    const QList<AddressBook::Person> people = AddressBook::peopleFromVCards(
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nBDAY:" + value + "\r\nANNIVERSARY:" + value + "\r\nEND:VCARD\r\n");
    QCOMPARE(people.size(), 1);
    const QVariant birthday = people.first().valueForProperty(u"Birthday"_s);
    // The type is checked first because toDateTime() on a text variant could convert it and hide
    // that the value was never read as a date.
    QCOMPARE(birthday.typeId(), QMetaType::QDateTime);
    QCOMPARE(AddressBook::description(birthday.toDateTime()), description);
    // An anniversary read as a date is a multi-value date: no "Anniversary ABDate" text field.
    const std::unique_ptr<ImportAddressBookController> importer = ImportAddressBookController::controller();
    QStringList names;
    for (const Entry &entry : importer->entriesForPerson(people.first()))
        names.append(entry.fieldName);
    // FN supplies First. The anniversary adds no name, since a date under a label makes no entry.
    QCOMPARE(names, (QStringList { u"First"_s, u"Birthday"_s }));
}

void TestAddressBookImport::uriPhoneNumbers()
{
    // The first two numbers carry the "tel:" scheme in different case and with VALUE before or
    // after TYPE; the third is plain text. The birthday is marked as text and cannot be read as a
    // date.
    const QList<AddressBook::Person> people
        = AddressBook::peopleFromVCards("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\n"
                                        "TEL;VALUE=uri;TYPE=home:tel:+1-555-0100\r\n"
                                        "TEL;TYPE=work;VALUE=uri:TEL:+1-555-0101;ext=7\r\n"
                                        "TEL;TYPE=cell:555-0102\r\n"
                                        "BDAY;VALUE=text:circa 1800\r\nEND:VCARD\r\n");
    QCOMPARE(people.size(), 1);
    const std::unique_ptr<ImportAddressBookController> importer = ImportAddressBookController::controller();
    const QList<Entry> entries = importer->entriesForPerson(people.first());
    QStringList got;
    for (const Entry &entry : entries)
        got.append(entry.fieldName + u'=' + entry.fieldContent);
    // The scheme is gone, but ";ext=7" stays part of the number. Birthday comes before the phones
    // although the card has it last, so the order is the importer's and not the card's.
    QCOMPARE(got,
        (QStringList { u"First=Ann"_s, u"Birthday=circa 1800"_s, u"Home Phone=+1-555-0100"_s,
            u"Work Phone=+1-555-0101;ext=7"_s, u"Mobile Phone=555-0102"_s }));
}

void TestAddressBookImport::entriesForValues()
{
    // The person is filled by hand, without a card, so value types can be tried that a card would
    // not easily give.
    AddressBook::Person person;
    person.setValue(u"First"_s, u"Ann"_s);
    person.setValue(u"Last"_s, QString()); // empty: no entry
    // The offset is in seconds: -5 * 3600 appears as -0500 in the expected entry.
    person.setValue(u"Birthday"_s, QDateTime(QDate(1990, 5, 1), QTime(12, 30), Qt::OffsetFromUTC, -5 * 3600));
    // Neither the photo's bytes nor the flags below may produce an entry.
    person.setValue(u"Photo"_s, QByteArray("\x89PNG"));
    person.setValue(u"ABPersonFlags"_s, qint64(1));
    person.setValue(u"Note"_s, u"A note"_s);
    person.setValue(u"Modification"_s, qint64(42)); // a number: its description
    // A date under a label is left out, unlike the single Birthday date above.
    person.addValue(u"ABDate"_s, u"_$!<Anniversary>!$_"_s, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    person.addValue(u"Phone"_s, u"_$!<Home>!$_"_s, u"1"_s);
    // A second value with the same label is kept as an entry of its own, though both share one
    // field name.
    person.addValue(u"Phone"_s, u"_$!<Home>!$_"_s, u"2"_s);
    person.addValue(u"Phone"_s, u"_$!<Work>!$_"_s, QString());
    AddressBook::Dictionary address;
    // Each filled part of an address becomes an entry named after label, property and part. The
    // empty City is skipped, and the numeric ZIP gives the fixed text "Something else", whereas
    // the number under Modification is described as 42.
    address.entries = { { u"Street"_s, u"1 Road"_s }, { u"City"_s, QString() }, { u"ZIP"_s, qint64(12345) } };
    person.addValue(u"Address"_s, u"cottage"_s, QVariant::fromValue(address));

    const std::unique_ptr<ImportAddressBookController> importer = ImportAddressBookController::controller();
    const QList<Entry> entries = importer->entriesForPerson(person);
    // Last, Photo, ABPersonFlags, ABDate and the empty work phone are absent. Modification comes
    // after the address although it was set earlier.
    const QList<Entry> expected {
        { u"First"_s, u"Ann"_s },
        { u"Birthday"_s, u"1990-05-01 12:30:00 -0500"_s },
        { u"Home Phone"_s, u"1"_s },
        { u"Home Phone"_s, u"2"_s },
        { u"cottage Address: Street"_s, u"1 Road"_s },
        { u"cottage Address: ZIP"_s, u"Something else"_s },
        { u"Note"_s, u"A note"_s },
        { u"Modification"_s, u"42"_s },
    };
    // The sizes are compared first, since the loop indexes both lists with at(), which needs a
    // valid index.
    QCOMPARE(entries.size(), expected.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.at(i).fieldName, expected.at(i).fieldName);
        QCOMPARE(entries.at(i).fieldContent, expected.at(i).fieldContent);
    }
    // The note makes no field; each name once.
    QCOMPARE(importer->fieldNameList(),
        QStringList({ u"First"_s, u"Birthday"_s, u"Home Phone"_s, u"cottage Address: Street"_s,
            u"cottage Address: ZIP"_s, u"Modification"_s }));
}

void TestAddressBookImport::folderDefault()
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    // This holds only while the default is not set, so it is checked before the first setObject().
    QCOMPARE(AddressBook::folderPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/contacts"_s);
    defaults.setObject(u"~/Cards"_s, u"AddressBookFolder"_s);
    // A leading ~ is replaced by the home folder; the path need not exist for that.
    QCOMPARE(AddressBook::folderPath(), QDir::homePath() + u"/Cards"_s);
    defaults.setObject(Book, u"AddressBookFolder"_s);
    QCOMPARE(AddressBook::folderPath(), Book);
    // Reading the fixture folder gives one person for each expected record, which
    // importFixtureBook() relies on when it compares by index.
    QCOMPARE(AddressBook::people(Book).size(), fixtureRecords().size());
}

void TestAddressBookImport::importFixtureBook()
{
    HXUserDefaults::standardUserDefaults().setObject(Book, u"AddressBookFolder"_s);
    ImportAddressBookController::controller()->importAddressBookFile(this);

    // The window is looked up straight after the call, so the import has to be finished when
    // importAddressBookFile() returns.
    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    QCOMPARE(window->fieldNames(), fixtureFieldNames());
    // The note is the record's text and not a field, which is why recordValues() reports it under
    // "(text)".
    QCOMPARE(window->settings()->textName(), u"Note"_s);
    QList<Values> expected = fixtureRecords();
    // Used for the fresh window and again for the saved file. A failed comparison leaves only this
    // lambda; the test function goes on, already marked as failed.
    const auto check = [&](EditorWindowController *w) {
        QCOMPARE(w->catalog()->count(), int(expected.size()));
        for (int i = 0; i < int(expected.size()); ++i) {
            Values values = recordValues(w, i);
            if (i == 2) { // khard stamps the time it wrote the card
                // take() returns the changing time and removes it from the map, so the rest can be
                // compared exactly. The pattern accepts years from 2000 to 2999 in UTC.
                QVERIFY(QRegularExpression(u"^2\\d{3}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$"_s)
                            .match(values.take(u"Modification"_s))
                            .hasMatch());
            }
            QCOMPARE(values, expected.at(i));
        }
    };
    check(window);
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    QVERIFY(window->recordAtIndex(0)->needsSync());
    // One import asks for one save, and the path noted by the hook is needed below for reading
    // back.
    QCOMPARE(m_windows.savedTo().size(), 1);
    // The document counts as unedited because its records are already in the saved file.
    QVERIFY(!window->datafileDocument()->isDocumentEdited());

    // Closing first makes the next open read the file from disk instead of finding the document
    // still open. `window` must not be used after this.
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    EditorWindowController *readBack
        = editor(HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
            m_windows.savedTo().first(), true));
    QVERIFY(readBack);
    QCOMPARE(readBack->fieldNames(), fixtureFieldNames());
    check(readBack);
}

void TestAddressBookImport::emptyBook_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("missing folder") << u"missing"_s;
    QTest::newRow("no vCard file") << u"empty"_s;
    QTest::newRow("vCard file without cards") << u"nocards"_s;
}

void TestAddressBookImport::emptyBook()
{
    QFETCH(QString, folder);
    QDir dir(m_windows.dir().path());
    // For "missing" the folder is never made, so the default set below names a path that does not
    // exist.
    if (folder != u"missing"_s)
        dir.mkdir(folder);
    // The text file holds a valid card, so the alert shows that files are chosen by their suffix
    // and not by their content.
    if (folder == u"empty"_s)
        m_windows.writeFile(folder + u"/notes.txt"_s, "BEGIN:VCARD\nFN:x\nEND:VCARD\n");
    // Here the suffix is right but no BEGIN line is found, so the reader returns no cards.
    if (folder == u"nocards"_s)
        m_windows.writeFile(folder + u"/x.vcf"_s, "just text\n");
    HXUserDefaults::standardUserDefaults().setObject(dir.filePath(folder), u"AddressBookFolder"_s);
    ImportAddressBookController::controller()->importAddressBookFile(this);
    // The alert may appear after the call has returned, so this runs the event loop until it is
    // visible or the time is up.
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), u"No records were imported."_s);
    QCOMPARE(shownAlert()->informativeText(), u"Either the file was empty, or it had the wrong format."_s);
    // A failed import leaves neither an editor window nor a saved file. The first check also
    // depends on cleanup() having deleted the windows of earlier tests.
    QVERIFY(EditorWindowController::allControllers().isEmpty());
    QVERIFY(m_windows.savedTo().isEmpty());
}

void TestAddressBookImport::cutCardsLoseNothing()
{
    // A card without END, a value cut inside a quoted-printable escape and an upper-case file name.
    QDir(m_windows.dir().path()).mkdir(u"cut"_s);
    // The second card ends in "=4", half an escape, with no END. The reader has to keep both
    // characters as they stand. N lists the family name first, so "One;Ann" gives First "Ann" and
    // Last "One".
    m_windows.writeFile(u"cut/A.VCF"_s,
        "BEGIN:VCARD\nN:One;Ann\nEND:VCARD\nBEGIN:VCARD\nN:Two;Bob\nNOTE;ENCODING=QUOTED-PRINTABLE:x=4");
    // A person with nothing to import (a photo only) takes no record of its own: the next one fills it.
    m_windows.writeFile(
        u"cut/b.vcf"_s, "BEGIN:VCARD\nPHOTO;ENCODING=b:AAAA\nEND:VCARD\nBEGIN:VCARD\nN:Three;Cy\nEND:VCARD\n");
    HXUserDefaults::standardUserDefaults().setObject(m_windows.dir().filePath(u"cut"_s), u"AddressBookFolder"_s);
    ImportAddressBookController::controller()->importAddressBookFile(this);
    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    // The note goes to the record's text and the photo is not imported, so two fields remain.
    QCOMPARE(window->fieldNames(), QStringList({ u"First"_s, u"Last"_s }));
    // Cy is the fourth person read but has index 2, because the person with just a photo left its
    // record unused.
    QCOMPARE(recordValues(window, 2), Values({ { u"First"_s, u"Cy"_s }, { u"Last"_s, u"Three"_s } }));
    QCOMPARE(recordValues(window, 0), Values({ { u"First"_s, u"Ann"_s }, { u"Last"_s, u"One"_s } }));
    QCOMPARE(recordValues(window, 1),
        Values({ { u"First"_s, u"Bob"_s }, { u"Last"_s, u"Two"_s }, { u"(text)"_s, u"x=4"_s } }));
    // Four persons give three records, so no empty one is left behind.
    QCOMPARE(window->catalog()->count(), 3);
}

// The macro supplies main() with the application object that real windows need. The .moc include
// must follow the class, since Q_OBJECT is used in a .cpp file here.
QTEST_MAIN(TestAddressBookImport)
#include "tst_addressbookimport.moc"
