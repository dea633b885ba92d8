// Address blocks: the free-form block's line rules, the marker line, the field layout with its
// collapsing of empty lines, and the stored form of a layout (read back by plistlib as well).

#include "datafile/AddressBlock.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "plist_python.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString NameId = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString StreetId = QStringLiteral("F0000000-0000-4000-8000-000000000002");
const QString CityId = QStringLiteral("F0000000-0000-4000-8000-000000000003");
const QString StateId = QStringLiteral("F0000000-0000-4000-8000-000000000004");

// Gives the four definitions in a fixed order. Another streetName renames the field while its
// identifier, and the record's value under it, stay as they are; that is how the renamed-field row
// leaves the layout's token with a name no field has.
QVariantList fieldDefinitions(const QString &streetName = QStringLiteral("Street"))
{
    QVariantList fields;
    const QList<std::pair<QString, QString>> names { { NameId, QStringLiteral("Name") }, { StreetId, streetName },
        { CityId, QStringLiteral("City") }, { StateId, QStringLiteral("State") } };
    for (const auto &[id, name] : names)
        fields.append(QVariantMap { { QStringLiteral("Identifier"), id }, { QStringLiteral("Name"), name },
            { QStringLiteral("Width"), 150.0 } });
    return fields;
}

/// Name; Street; City, State on three lines.
AddressBlockLayout threeLineLayout()
{
    // Line feeds and the comma are plain text runs between the tokens, seven runs in all, so an
    // empty field leaves its separators behind and the block has to drop them.
    AddressBlockLayout layout;
    layout.appendToken(NameId, QStringLiteral("Name"));
    layout.appendText(QStringLiteral("\n"));
    layout.appendToken(StreetId, QStringLiteral("Street"));
    layout.appendText(QStringLiteral("\n"));
    layout.appendToken(CityId, QStringLiteral("City"));
    layout.appendText(QStringLiteral(", "));
    layout.appendToken(StateId, QStringLiteral("State"));
    return layout;
}
} // namespace

// Qt Test runs a test slot once for each row of the slot with the same name and _data at its end;
// a slot without one runs once.
class TestAddressBlock : public QObject
{
    Q_OBJECT

private slots:
    void lineFollowingMarker_data();
    void lineFollowingMarker();
    void freeformBlock_data();
    void freeformBlock();
    void fieldBasedBlock_data();
    void fieldBasedBlock();
    void contentOfField();
    void layoutStoredForm();
    void undecodableLayouts_data();
    void undecodableLayouts();
};

void TestAddressBlock::lineFollowingMarker_data()
{
    // Lines count from 1, and 0 stands for no line to start from: the marker is absent, empty or
    // on the last line.
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::newRow("middle") << "~%" << "a\n~%\nb" << 3;
    QTest::newRow("first line") << "~%" << "~% here\nb" << 2;
    QTest::newRow("inside a line") << "X" << "aXb\nc" << 2;
    QTest::newRow("last line") << "~%" << "a\n~%" << 0;
    // A line feed that ends the marker's line opens no further line, so the answer stays 0 and not
    // 3.
    QTest::newRow("last line, ended") << "~%" << "a\n~%\n" << 0;
    QTest::newRow("absent") << "~%" << "abc\ndef" << 0;
    QTest::newRow("empty marker") << "" << "a\nb" << 0;
    QTest::newRow("case differs") << "ab" << "AB\nc" << 0;
    QTest::newRow("CRLF is one end") << "~%" << "a\r\n~%\r\nb" << 3;
    QTest::newRow("CR") << "~%" << "a\r~%\rb" << 3;
    QTest::newRow("U+2028") << "~%" << QStringLiteral("a\u2028~%\u2028b") << 3;
    QTest::newRow("U+2029") << "~%" << QStringLiteral("~%\u2029b") << 2;
    QTest::newRow("U+0085") << "~%" << QStringLiteral("a\u0085~%\u0085b") << 3;
}

void TestAddressBlock::lineFollowingMarker()
{
    QFETCH(QString, marker);
    QFETCH(QString, text);
    QFETCH(int, line);
    QCOMPARE(AddressBlock::lineFollowingLineWithString(marker, text), line);
}

void TestAddressBlock::freeformBlock_data()
{
    // atLineNumber chooses between startLine and the line after the marker; fixed chooses between
    // count lines and a block that runs to the first empty line. A 0 in startLine or count is
    // filler where the other way is chosen.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("atLineNumber");
    QTest::addColumn<int>("startLine");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("block");

    // The expected block has plain line feeds whatever line ends the text had. With the ends
    // normalised, the empty line after Town is two line feeds in a row, and the notes are left
    // out.
    QTest::newRow("CRLF text to the empty line")
        << "Ann\r\nMain St 1\r\nTown\r\n\r\nnotes" << true << 1 << false << 0 << "Ann\nMain St 1\nTown";
    QTest::newRow("CR-only text") << "Ann\rMain St 1\rTown\r\rnotes" << true << 1 << false << 0
                                  << "Ann\nMain St 1\nTown";
    // The marker string is not set by the test, so the rows with ~% rely on the one new settings
    // carry.
    QTest::newRow("after the marker line") << "notes\n~%\nAnn\nTown\n\nmore" << false << 0 << false << 0
                                           << "Ann\nTown";
    QTest::newRow("marker absent: line 1") << "Ann\nTown\n\nmore" << false << 0 << false << 0 << "Ann\nTown";
    QTest::newRow("marker on the last line: line 1") << "Ann\nTown\n~%" << false << 0 << false << 0
                                                     << "Ann\nTown\n~%";
    QTest::newRow("fixed 2 from line 2") << "a\nb\nc\nd" << true << 2 << true << 2 << "b\nc";
    QTest::newRow("fixed count past the end") << "a\nb" << true << 1 << true << 5 << "a\nb";
    QTest::newRow("fixed CRLF lines") << "a\r\nb\r\nc" << true << 2 << true << 1 << "b";
    QTest::newRow("fixed 0") << "a\nb\nc" << true << 1 << true << 0 << "";
    QTest::newRow("fixed negative") << "a\nb\nc" << true << 1 << true << -3 << "";
    QTest::newRow("start beyond the end") << "a\nb" << true << 5 << false << 0 << "";
    QTest::newRow("start below 1 counts as 1") << "a\nb" << true << -2 << false << 0 << "a\nb";
    QTest::newRow("empty start line, empty next") << "x\n\n\nAnn" << true << 2 << false << 0 << "";
    QTest::newRow("empty start line, text next") << "x\n\nAnn\nTown\n\nmore" << true << 2 << false << 0
                                                 << "\nAnn\nTown";
    QTest::newRow("one character") << "A" << true << 1 << false << 0 << "";
    QTest::newRow("empty") << "" << true << 1 << false << 0 << "";
    QTest::newRow("final line feed dropped once") << "Ann\nTown\n" << true << 1 << false << 0 << "Ann\nTown";
    // Lines end at U+2028 too, but only two line feeds end the block.
    QTest::newRow("U+2028 start line") << QStringLiteral("Ann\u2028Main\u2028Town\n\nx") << true << 2 << false << 0
                                       << QStringLiteral("Main\u2028Town");
    // The separator that ends the last fixed line stays in the block, unlike the line feed in the
    // fixed CRLF row, which is dropped.
    QTest::newRow("U+2028 fixed lines") << QStringLiteral("a\u2028b\u2028c") << true << 1 << true << 2
                                        << QStringLiteral("a\u2028b\u2028");
    QTest::newRow("U+2028 marker") << QStringLiteral("notes\u2028~%\u2028Ann\u2028Town") << false << 0 << false << 0
                                   << QStringLiteral("Ann\u2028Town");
}

void TestAddressBlock::freeformBlock()
{
    QFETCH(QString, text);
    QFETCH(bool, atLineNumber);
    QFETCH(int, startLine);
    QFETCH(bool, fixed);
    QFETCH(int, count);
    QFETCH(QString, block);
    DatafileSettingsData settings;
    settings.setAddressStartsAtLineNumber(atLineNumber);
    settings.setAddressBlockStartingLine(startLine);
    settings.setAddressFixedLineCount(fixed);
    settings.setAddressBlockLineCount(count);
    const QString original = text;
    QCOMPARE(AddressBlock::freeformAddressBlock(settings, text), block);
    QCOMPARE(text, original); // normalised in a copy

    // The same block has to come out by way of the record. setAddressInText is not called, so this
    // also relies on new settings taking the address from the text.
    RecordData record;
    record.setTextString(text);
    QCOMPARE(AddressBlock::addressBlockForRecord(settings, &record), block);
}

void TestAddressBlock::fieldBasedBlock_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("streetName");
    QTest::addColumn<QString>("block");
    const QVariantMap all { { NameId, QStringLiteral("Ann") }, { StreetId, QStringLiteral("Main St 1") },
        { CityId, QStringLiteral("Town") }, { StateId, QStringLiteral("ST") } };
    QVariantMap noStreet = all;
    noStreet.remove(StreetId);
    QVariantMap noStreetNoCity = noStreet;
    noStreetNoCity.insert(CityId, QString());

    QTest::newRow("every value") << all << "Street" << "Ann\nMain St 1\nTown, ST";
    QTest::newRow("street empty") << noStreet << "Street" << "Ann\nTown, ST";
    // Filled in as it stands, the layout would read Ann, two line feeds, a comma and ST; the block
    // keeps one line feed and loses the comma along with the city.
    QTest::newRow("street and city empty") << noStreetNoCity << "Street" << "Ann\nST";
    QTest::newRow("nothing") << QVariantMap() << "Street" << "";
    // Tokens resolve by name: a renamed field's token gives nothing.
    QTest::newRow("renamed field") << all << "Road" << "Ann\nTown, ST";
}

void TestAddressBlock::fieldBasedBlock()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, streetName);
    QFETCH(QString, block);
    DatafileSettingsData settings;
    // The definitions take the row's street name, but threeLineLayout writes Street into its token
    // in every row, so with Road the token finds no field.
    settings.setFields(fieldDefinitions(streetName));
    // Off makes addressBlockForRecord take the field layout; fieldBasedAddressBlock is called
    // directly as well, and the two have to agree.
    settings.setAddressInText(false);
    settings.setAddressBlockLayout(threeLineLayout().encode());
    RecordData record;
    record.setFields(values);
    QCOMPARE(AddressBlock::fieldBasedAddressBlock(settings, &record), block);
    QCOMPARE(AddressBlock::addressBlockForRecord(settings, &record), block);
}

void TestAddressBlock::contentOfField()
{
    RecordData record;
    record.setFields({ { NameId, QStringLiteral("Ann") }, { StreetId, QString() } });
    QVariantList fields = fieldDefinitions();
    // The first field of the name counts.
    fields.append(QVariantMap { { QStringLiteral("Identifier"), CityId }, { QStringLiteral("Name"), QStringLiteral("Name") } });
    // The appended definition also says Name but points at the city, which has no value; taking
    // the last match would give nullopt.
    QCOMPARE(AddressBlock::contentOfField(fields, QStringLiteral("Name"), &record), std::optional<QString>(QStringLiteral("Ann")));
    QCOMPARE(AddressBlock::contentOfField(fields, QStringLiteral("Street"), &record), std::nullopt);
    QCOMPARE(AddressBlock::contentOfField(fields, QStringLiteral("City"), &record), std::nullopt);
    QCOMPARE(AddressBlock::contentOfField(fields, QStringLiteral("Nobody"), &record), std::nullopt);
    QCOMPARE(AddressBlock::contentOfField(fields, QStringLiteral("name"), &record), std::nullopt);

    // Leading line feeds: one is removed; more collapse first. A final line feed stays.
    DatafileSettingsData settings;
    settings.setFields(fieldDefinitions());
    AddressBlockLayout layout;
    // The runs make line feed, space, line feed, Ann, line feed. The line holding only a space
    // collapses, the one line feed left in front goes, and Ann with its final line feed remains.
    layout.appendText(QStringLiteral("\n \n"));
    layout.appendToken(NameId, QStringLiteral("Name"));
    layout.appendText(QStringLiteral("\n"));
    settings.setAddressBlockLayout(layout.encode());
    QCOMPARE(AddressBlock::fieldBasedAddressBlock(settings, &record), QStringLiteral("Ann\n"));
    settings.setAddressBlockLayout(QByteArray());
    QCOMPARE(AddressBlock::fieldBasedAddressBlock(settings, &record), QString());
}

void TestAddressBlock::layoutStoredForm()
{
    const AddressBlockLayout layout = threeLineLayout();
    const QByteArray data = layout.encode();
    QVERIFY(data.startsWith("<?xml"));
    QCOMPARE(AddressBlockLayout::decode(data), std::optional<AddressBlockLayout>(layout));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.plist"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    // Closing writes out what QFile still buffers; the Python process opens the path on its own
    // and could otherwise see an incomplete file.
    file.close();
    // When python3 or plistlib fails the result is empty, so the comparisons below fail rather
    // than pass unnoticed.
    const QHash<QString, QString> read = PlistPython::read(path);
    QCOMPARE(read.value(QStringLiteral("HXAddressBlockLayout")), QStringLiteral("int 1"));
    // A token is stored as a dictionary with identifier and name, and plain text as a bare string.
    // The line feeds read as a backslash and an n because strings are printed in their quoted
    // form.
    QCOMPARE(read.value(QStringLiteral("Runs")),
        QStringLiteral("[{FieldIdentifier: str '%1', FieldName: str 'Name'}, str '\\n', "
                       "{FieldIdentifier: str '%2', FieldName: str 'Street'}, str '\\n', "
                       "{FieldIdentifier: str '%3', FieldName: str 'City'}, str ', ', "
                       "{FieldIdentifier: str '%4', FieldName: str 'State'}]")
            .arg(NameId, StreetId, CityId, StateId));
}

void TestAddressBlock::undecodableLayouts_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("none") << QByteArray();
    QTest::newRow("typed-stream archive") << QByteArray("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84", 20);
    QTest::newRow("newer layout format")
        << QByteArray("<plist><dict><key>HXAddressBlockLayout</key><integer>2</integer><key>Runs</key><array/></dict></plist>");
    QTest::newRow("not a dictionary") << QByteArray("<plist><array/></plist>");
    // The format must be a number: the string 1 is not converted.
    QTest::newRow("format as a string")
        << QByteArray("<plist><dict><key>HXAddressBlockLayout</key><string>1</string><key>Runs</key><array/></dict></plist>");
    // One run that is neither a dictionary nor a string makes the whole layout unreadable; the odd
    // run is not skipped.
    QTest::newRow("run of another type")
        << QByteArray("<plist><dict><key>HXAddressBlockLayout</key><integer>1</integer><key>Runs</key><array><integer>3</integer></array></dict></plist>");
}

void TestAddressBlock::undecodableLayouts()
{
    QFETCH(QByteArray, data);
    QVERIFY(!AddressBlockLayout::decode(data));
    DatafileSettingsData settings;
    settings.setAddressInText(false);
    settings.setAddressBlockLayout(data);
    RecordData record;
    QCOMPARE(AddressBlock::fieldBasedAddressBlock(settings, &record), QString());
    QCOMPARE(settings.addressBlockLayout(), data); // reading changed nothing
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAddressBlock)
#include "tst_addressblock.moc"
