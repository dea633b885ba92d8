/*
 * Drives the typed settings object that sits on top of a property-list dictionary: getters answer
 * from the dictionary or fall back to a default, setters store property-list types, and
 * dictionary() yields what goes into a file. A table pairs each key with its named getter, so the
 * tests of defaults, conversions and reading without side effects can loop over keys. A recurring
 * rule is that reading may not alter what is stored, even when the value has the wrong type or
 * comes from a newer format. Refusals of newer formats are recognised by their log text, which is
 * caught by redirecting standard error. The last tests repeat the main rules with fixture files
 * and let Python judge what was written.
 */
#include "datafile/DatafileSettingsData.h"
#include "datafile/SubsetSortCriteriaData.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXValue.h"
#include "plist_python.h"

#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <functional>
#include <unistd.h>

namespace {

using Getter = std::function<QVariant(const DatafileSettingsData &)>;

// Every named getter with the key it reads, so that the tests drive the names callers use.
const QHash<QString, Getter> &getters()
{
    // Built once, on first use, by a lambda that is called on the spot, and shared by all later
    // callers.
    static const QHash<QString, Getter> table = [] {
        QHash<QString, Getter> g;
        // The getter's result is converted to QVariant by the function type, so the variant keeps
        // the C++ type that the getter returns. That is what lets the tests tell a float from a
        // double or an int from a 64-bit integer.
        auto add = [&g](const char *key, Getter getter) { g.insert(QString::fromLatin1(key), std::move(getter)); };
        using S = const DatafileSettingsData &;
        add("DataVersion", [](S s) { return s.dataVersion(); });
        add("SyncID", [](S s) { return s.syncID(); });
        add("DeletedRecords", [](S s) { return s.deletedIdentifiers(); });
        add("PalmCompatible", [](S s) { return s.palmCompatible(); });
        add("Fields", [](S s) { return s.fields(); });
        add("TextName", [](S s) { return s.textName(); });
        add("TextColumnWidth", [](S s) { return s.textColumnWidth(); });
        add("TitleField", [](S s) { return s.titleField(); });
        add("URLField", [](S s) { return s.urlField(); });
        add("iPodFileNameField", [](S s) { return s.iPodFileNameField(); });
        add("iPodNoteLinkField", [](S s) { return s.iPodNoteLinkField(); });
        add("Mode", [](S s) { return s.mode(); });
        add("ListSplitHeight", [](S s) { return s.listSplitHeight(); });
        add("BasicSplitHeight", [](S s) { return s.basicSplitHeight(); });
        add("ListViewFrame", [](S s) { return s.listViewFrame(); });
        add("BasicViewFrame", [](S s) { return s.basicViewFrame(); });
        add("FieldWrapping", [](S s) { return s.fieldWrapping(); });
        add("LiveFieldWrapping", [](S s) { return s.liveFieldWrapping(); });
        // The key's name does not show it, but the getter answers a yes-or-no question, so the
        // table delivers a bool here.
        add("FieldWrappingCriteria", [](S s) { return s.fieldWrappingCriteriaIsSpeed(); });
        add("OpenToRecord", [](S s) { return s.openToRecord(); });
        add("OpenToLastRecord", [](S s) { return s.openToLastRecord(); });
        add("MostRecentRecord", [](S s) { return s.mostRecentRecord(); });
        add("NewRecordLocation", [](S s) { return s.newRecordLocation(); });
        add("AutoSaveChanges", [](S s) { return s.autoSaveChanges(); });
        add("AutoSaveMinutes", [](S s) { return s.autoSaveMinutes(); });
        add("ReadOnly", [](S s) { return s.readOnly(); });
        add("ReadOnlyWarning", [](S s) { return s.readOnlyWarning(); });
        add("NetworkShared", [](S s) { return s.networkShared(); });
        add("CustomSorting", [](S s) { return s.customSorting(); });
        add("Criteria", [](S s) { return s.criteriaDictionary(); });
        add("AutomaticallyEnableLinks", [](S s) { return s.automaticallyEnableLinks(); });
        add("PasteClipboard", [](S s) { return s.pasteClipboard(); });
        add("AutoPasteForURLs", [](S s) { return s.autoPasteForURLs(); });
        add("AllowEmbeddedImages", [](S s) { return s.allowEmbeddedImages(); });
        add("FieldsFontName", [](S s) { return s.fieldsFontName(); });
        add("FieldsFontSize", [](S s) { return s.fieldsFontSize(); });
        add("FindBoxFontName", [](S s) { return s.findBoxFontName(); });
        add("FindBoxFontSize", [](S s) { return s.findBoxFontSize(); });
        add("TextFontName", [](S s) { return s.textFontName(); });
        add("TextFontSize", [](S s) { return s.textFontSize(); });
        add("AutoAddContentFieldID", [](S s) { return s.autoAddContentFieldID(); });
        add("AutoAddPrefix", [](S s) { return s.autoAddPrefix(); });
        add("AutoAddSuffix", [](S s) { return s.autoAddSuffix(); });
        add("AutoAddNumber", [](S s) { return s.autoAddNumber(); });
        add("AutoAddDigitCount", [](S s) { return s.autoAddDigitCount(); });
        add("LastAutoAddInteger", [](S s) { return s.lastAutoAddInteger(); });
        add("AddressInText", [](S s) { return s.addressInText(); });
        add("AddressStartsAtLineNumber", [](S s) { return s.addressStartsAtLineNumber(); });
        add("AddressBlockStartingLine", [](S s) { return s.addressBlockStartingLine(); });
        add("AddressSpecialCharacter", [](S s) { return s.addressSpecialCharacter(); });
        add("AddressFixedLineCount", [](S s) { return s.addressFixedLineCount(); });
        add("AddressBlockLineCount", [](S s) { return s.addressBlockLineCount(); });
        add("AddressBlockLayout", [](S s) { return s.addressBlockLayout(); });
        add("HideMargins", [](S s) { return s.hideMargins(); });
        // The three keys from here on carry no view prefix, yet they are read by getters of the
        // basic view. The BV and LV prefixes start with the margin keys.
        add("DontPrintEmptyFields", [](S s) { return s.basicViewDontPrintEmptyFields(); });
        add("PrintBoldFieldNames", [](S s) { return s.basicViewPrintBoldFieldNames(); });
        add("PrintRecordNumbers", [](S s) { return s.basicViewPrintRecordNumbers(); });
        add("BVTopMargin", [](S s) { return s.basicViewPrintTopMargin(); });
        add("BVBottomMargin", [](S s) { return s.basicViewPrintBottomMargin(); });
        add("BVLeftMargin", [](S s) { return s.basicViewPrintLeftMargin(); });
        add("BVRightMargin", [](S s) { return s.basicViewPrintRightMargin(); });
        add("BVUseInches", [](S s) { return s.basicViewPrintUseInches(); });
        add("BVHeader", [](S s) { return s.basicViewPrintHeader(); });
        // Reports only whether a page layout could be read, as a bool, and not the layout itself.
        // The list view's entry does the same, which is why both expect false when nothing is
        // stored.
        add("BasicViewPrintInfo", [](S s) { return QVariant(s.basicViewPrintInfo().has_value()); });
        add("LVTopMargin", [](S s) { return s.listViewPrintTopMargin(); });
        add("LVBottomMargin", [](S s) { return s.listViewPrintBottomMargin(); });
        add("LVLeftMargin", [](S s) { return s.listViewPrintLeftMargin(); });
        add("LVRightMargin", [](S s) { return s.listViewPrintRightMargin(); });
        add("LVUseInches", [](S s) { return s.listViewPrintUseInches(); });
        add("LVHeader", [](S s) { return s.listViewPrintHeader(); });
        add("ListViewPrintInfo", [](S s) { return QVariant(s.listViewPrintInfo().has_value()); });
        return g;
    }();
    return table;
}

// Collects what the process writes to standard error (where the system log copies its messages).
class StandardErrorCapture
{
public:
    // Flushing first sends text that is already buffered to its old destination instead of into
    // the capture. The redirection works on the file descriptor, so it also catches writers that
    // do not go through Qt or the C stream. The old descriptor is kept in m_saved for the way
    // back.
    StandardErrorCapture()
    {
        m_file.open();
        fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    // A failing QVERIFY returns from the test early, so the destructor has to give standard error
    // back. The temporary file is still open at that moment, because members are destroyed only
    // after this body has run.
    ~StandardErrorCapture() { restore(); }
    // Ends the capture before it reads: whatever is written to standard error afterwards goes to
    // the normal place. A second call gives the same text again.
    QString text()
    {
        restore();
        // Writing through the duplicated descriptor moved the file offset they share to the end,
        // so reading must go back to the start.
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    // Can be called repeatedly, which matters because both text() and the destructor call it. The
    // flush comes before the switch, so that buffered text still lands in the file.
    void restore()
    {
        if (m_saved < 0)
            return;
        fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    // A negative value means that no redirection is in force.
    int m_saved = -1;
};

// The log text must match this wording exactly, down to the two spaces before the bracket.
// tooNewMessage(3, 1) names format 3 as the one found and 1 as the latest one known.
QString tooNewMessage(int format, int latest)
{
    return QStringLiteral("The data is too new for this version of the application.  (Data format is %1, latest the "
                          "app knowns about is format %2.)")
        .arg(format)
        .arg(latest);
}

} // namespace

// Qt Test calls init() before each row, and the class relies on it: several tests leave font
// preferences behind in the process-wide user defaults.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaults_data();
    void defaults();
    void readingNeverStoresADefault();
    void settersStorePropertyListTypes_data();
    void settersStorePropertyListTypes();
    void typedReadsFollowTheStringRules_data();
    void typedReadsFollowTheStringRules();
    void onlyGeometrySettersMarkTheSettingsChanged_data();
    void onlyGeometrySettersMarkTheSettingsChanged();
    void noneRemovesAKey();
    void fieldDefinitionsAndDeletedIdentifiers();
    void fontSizes_data();
    void fontSizes();
    void fontsFallBackToTheUserFont();
    void newerFormatIsRefusedWithTheLogMessage_data();
    void newerFormatIsRefusedWithTheLogMessage();
    void criteriaOfANewerFormat();
    void criteriaAreStoredStamped();
    void pageSetups();
    void fileRoundTripKeepsEverythingAsRead();
    void defaultsAreNeverWrittenIntoAFile();
    void newerFormatInAFileIsRefused();
};

void TestSettings::init()
{
    // The font getters consult these six preferences when the settings themselves hold no value. A
    // size of 14 or 15 left by one test would otherwise turn the expected 12 of another one into a
    // failure.
    auto &defaults = HXUserDefaults::standardUserDefaults();
    for (const char *key : { "DefaultFieldsFontName", "DefaultFieldsFontSize", "DefaultFindBoxFontName",
             "DefaultFindBoxFontSize", "DefaultTextFontName", "DefaultTextFontSize" })
        defaults.removeObjectForKey(QString::fromLatin1(key));
}

void TestSettings::defaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    // The key serves as the row's name too, so a failing default is reported under the key it
    // belongs to.
    auto row
        = [](const char *key, const QVariant &expected) { QTest::newRow(key) << QString::fromLatin1(key) << expected; };
    const QString empty = QStringLiteral("");
    const QString helvetica = QStringLiteral("Helvetica");
    // The literal's type is part of the expectation: 1 asks for an int, 300.0f for a float and
    // false for a bool, and the test compares types before values. Writing 300.0 instead would
    // make its row fail.
    row("DataVersion", 1);
    row("SyncID", empty);
    row("DeletedRecords", QStringList());
    row("PalmCompatible", false);
    row("Fields", QVariantList());
    row("TextName", QStringLiteral("Freeform Text Area"));
    row("TextColumnWidth", 300.0f);
    row("TitleField", QStringLiteral("Text"));
    row("URLField", QStringLiteral("Text"));
    row("iPodFileNameField", empty);
    row("iPodNoteLinkField", empty);
    row("Mode", QStringLiteral("Basic"));
    row("ListSplitHeight", -1.0f);
    row("BasicSplitHeight", -1.0f);
    row("ListViewFrame", empty);
    row("BasicViewFrame", empty);
    row("FieldWrapping", false);
    row("LiveFieldWrapping", false);
    row("FieldWrappingCriteria", false);
    row("OpenToRecord", 3);
    row("OpenToLastRecord", false);
    row("MostRecentRecord", empty);
    row("NewRecordLocation", 0);
    row("AutoSaveChanges", false);
    row("AutoSaveMinutes", empty);
    row("ReadOnly", false);
    row("ReadOnlyWarning", false);
    row("NetworkShared", false);
    row("CustomSorting", false);
    row("Criteria", QVariantMap());
    row("AutomaticallyEnableLinks", true);
    row("PasteClipboard", true);
    row("AutoPasteForURLs", true);
    row("AllowEmbeddedImages", true);
    // The font rows hold only while no user preference is set, since a preference takes precedence
    // over Helvetica and 12.
    row("FieldsFontName", helvetica);
    row("FieldsFontSize", 12);
    row("FindBoxFontName", helvetica);
    row("FindBoxFontSize", 12);
    row("TextFontName", helvetica);
    row("TextFontSize", 12);
    row("AutoAddContentFieldID", empty);
    row("AutoAddPrefix", empty);
    row("AutoAddSuffix", empty);
    row("AutoAddNumber", false);
    row("AutoAddDigitCount", 1);
    row("LastAutoAddInteger", 0);
    row("AddressInText", true);
    row("AddressStartsAtLineNumber", true);
    row("AddressBlockStartingLine", 1);
    row("AddressSpecialCharacter", QStringLiteral("~%"));
    row("AddressFixedLineCount", false);
    row("AddressBlockLineCount", 0);
    row("AddressBlockLayout", QByteArray());
    row("HideMargins", false);
    row("DontPrintEmptyFields", false);
    row("PrintBoldFieldNames", false);
    row("PrintRecordNumbers", false);
    row("BVTopMargin", 72.0f);
    row("BVBottomMargin", 72.0f);
    row("BVLeftMargin", 72.0f);
    row("BVRightMargin", 72.0f);
    row("BVUseInches", true);
    row("BVHeader", true);
    // Means that no page layout is stored; the margins above have defaults of their own and do not
    // depend on one.
    row("BasicViewPrintInfo", false);
    row("LVTopMargin", 36.0f);
    row("LVBottomMargin", 36.0f);
    row("LVLeftMargin", 72.0f);
    row("LVRightMargin", 72.0f);
    row("LVUseInches", true);
    row("LVHeader", true);
    row("ListViewPrintInfo", false);
}

void TestSettings::defaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    // Checked first because looking up an unknown key yields an empty function, and calling that
    // throws an exception.
    QVERIFY2(getters().contains(key), qPrintable(key));
    const auto settings = DatafileSettingsData::settings();
    const QVariant value = getters().value(key)(*settings);
    // QVariant equality converts between number types, so an int 1 would equal a 64-bit 1. The
    // separate type check closes that gap.
    QCOMPARE(value.typeId(), expected.typeId());
    QCOMPARE(value, expected);
}

void TestSettings::readingNeverStoresADefault()
{
    // Every key of the table has a named getter here, and reading them all stores nothing.
    const QVariantMap read { { QStringLiteral("Mode"), QStringLiteral("List") }, { QStringLiteral("Color"), 3.5 } };
    const auto settings = DatafileSettingsData::settingsWithDictionary(read);
    QVERIFY(settings);
    // The loop runs over the class's own key list, so a key added there without an entry in
    // getters() fails here and not silently elsewhere.
    for (const DatafileSettingsData::KeyInfo &info : DatafileSettingsData::keys()) {
        QVERIFY2(getters().contains(info.name), qPrintable(info.name));
        // The answer is of no interest; what counts is whether asking leaves a default behind in
        // the dictionary.
        getters().value(info.name)(*settings);
    }
    (void)settings->fieldsFont();
    (void)settings->criteriaAs<HXKeyedAccessorData>();
    QVariantMap expected = read;
    // The one addition that is allowed: dictionary() stamps the format number. Mode, Color and
    // this stamp make up the size of 3 below, and the unknown key Color has survived.
    expected.insert(QStringLiteral("DataFormat"), qint64(1));
    QVERIFY(HXPropertyList::strictEqual(settings->dictionary(), expected));
    QCOMPARE(settings->dictionary().size(), 3);

    const auto fresh = DatafileSettingsData::settings();
    // Has to come before dictionary() is called, since that call puts the format stamp into the
    // stored dictionary itself. Until then new settings hold nothing at all.
    QVERIFY(fresh->mutableDictionary().isEmpty());
    QCOMPARE(fresh->dictionary(), (QVariantMap { { QStringLiteral("DataFormat"), qint64(1) } }));
}

void TestSettings::settersStorePropertyListTypes_data()
{
    using Setter = std::function<void(DatafileSettingsData &)>;
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("bool") << Setter([](DatafileSettingsData &s) { s.setReadOnly(true); }) << QStringLiteral("ReadOnly")
                          << QVariant(true);
    // Integers are widened: the setter takes 4 and the dictionary holds a 64-bit 4, the type used
    // for integers in these property lists.
    QTest::newRow("integer") << Setter([](DatafileSettingsData &s) { s.setOpenToRecord(4); })
                             << QStringLiteral("OpenToRecord") << QVariant(qint64(4));
    // The float 0.1f becomes the double nearest to it, about 0.1000000015, and not the double 0.1.
    // The expected value is therefore built from the float too.
    QTest::newRow("real, single precision")
        << Setter([](DatafileSettingsData &s) { s.setBasicViewPrintTopMargin(0.1f); }) << QStringLiteral("BVTopMargin")
        << QVariant(double(0.1f));
    QTest::newRow("string") << Setter([](DatafileSettingsData &s) { s.setMode(QStringLiteral("List")); })
                            << QStringLiteral("Mode") << QVariant(QStringLiteral("List"));
    QTest::newRow("empty string is stored") << Setter([](DatafileSettingsData &s) { s.setSyncID(QStringLiteral("")); })
                                            << QStringLiteral("SyncID") << QVariant(QStringLiteral(""));
    QTest::newRow("data") << Setter([](DatafileSettingsData &s) { s.setAddressBlockLayout(QByteArray("\x04\x0b")); })
                          << QStringLiteral("AddressBlockLayout") << QVariant(QByteArray("\x04\x0b"));
    // The list is stored as a QVariantList and not as a QStringList, although the getter returns
    // strings. Adding the first identifier also has to create the key.
    QTest::newRow("deleted identifiers") << Setter([](DatafileSettingsData &s) {
        s.addDeletedIdentifier(QStringLiteral("R1"));
    }) << QStringLiteral("DeletedRecords")
                                         << QVariant(QVariantList { QStringLiteral("R1") });
}

void TestSettings::settersStorePropertyListTypes()
{
    using Setter = std::function<void(DatafileSettingsData &)>;
    QFETCH(Setter, setter);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    DatafileSettingsData settings;
    setter(settings);
    // Exactly one entry shows that a setter touches only its own key and that the format stamp is
    // not added until dictionary() is asked for.
    QCOMPARE(settings.mutableDictionary().size(), 1);
    QVERIFY(HXPropertyList::strictEqual(settings.mutableDictionary().value(key), stored));
    QCOMPARE(settings.mutableDictionary().value(key).typeId(), stored.typeId());
}

void TestSettings::typedReadsFollowTheStringRules_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("expected");
    // The ReadOnly rows expect true where the default is false, so the answer must come from the
    // stored value. The next row does the opposite with a key whose default is true.
    QTest::newRow("YES is true") << QStringLiteral("ReadOnly") << QVariant(QStringLiteral("YES")) << QVariant(true);
    QTest::newRow("no is false") << QStringLiteral("AutomaticallyEnableLinks") << QVariant(QStringLiteral("no"))
                                 << QVariant(false);
    QTest::newRow("integer 1 is true") << QStringLiteral("ReadOnly") << QVariant(qint64(1)) << QVariant(true);
    // The leading space is skipped and reading stops at the "t", which leaves 4. The column width
    // further down works the same way: "250.5px" gives 250.5.
    QTest::newRow("leading digits") << QStringLiteral("OpenToRecord") << QVariant(QStringLiteral(" 4th"))
                                    << QVariant(4);
    QTest::newRow("real truncated") << QStringLiteral("OpenToRecord") << QVariant(3.9) << QVariant(3);
    QTest::newRow("numeric string real") << QStringLiteral("TextColumnWidth") << QVariant(QStringLiteral("250.5px"))
                                         << QVariant(250.5f);
    QTest::newRow("number as string") << QStringLiteral("Mode") << QVariant(qint64(7)) << QVariant(QStringLiteral("7"));
    // A dictionary has no meaning as a string, a flag or a list, so the getters fall back to their
    // defaults. For PasteClipboard this must be true, which shows that a value that cannot be used
    // is not simply taken as false.
    QTest::newRow("dictionary as string")
        << QStringLiteral("Mode") << QVariant(QVariantMap()) << QVariant(QStringLiteral("Basic"));
    QTest::newRow("dictionary as bool") << QStringLiteral("PasteClipboard") << QVariant(QVariantMap())
                                        << QVariant(true);
    QTest::newRow("string as array") << QStringLiteral("Fields") << QVariant(QStringLiteral("x"))
                                     << QVariant(QVariantList());
}

void TestSettings::typedReadsFollowTheStringRules()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);
    const auto settings = DatafileSettingsData::settingsWithDictionary({ { key, stored } });
    QVERIFY(settings);
    const QVariant value = getters().value(key)(*settings);
    // The type must be right as well: a getter that passed the stored string or 64-bit integer
    // through unconverted would fail here.
    QCOMPARE(value.typeId(), expected.typeId());
    QCOMPARE(value, expected);
    // The stored value itself is untouched by the read.
    QVERIFY(HXPropertyList::strictEqual(settings->dictionary().value(key), stored));
}

// The first four rows are window geometry, the split heights and frames, and they mark the
// settings as changed. The remaining rows store their value without setting the flag, so code that
// changes such a setting cannot rely on the flag to notice it.
void TestSettings::onlyGeometrySettersMarkTheSettingsChanged_data()
{
    using Setter = std::function<void(DatafileSettingsData &)>;
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<bool>("marks");
    QTest::newRow("list split") << Setter([](DatafileSettingsData &s) { s.setListSplitHeight(200); }) << true;
    QTest::newRow("basic split") << Setter([](DatafileSettingsData &s) { s.setBasicSplitHeight(200); }) << true;
    QTest::newRow("list frame") << Setter([](DatafileSettingsData &s) {
        s.setListViewFrame(QStringLiteral("0 0 1 1"));
    }) << true;
    QTest::newRow("basic frame") << Setter([](DatafileSettingsData &s) {
        s.setBasicViewFrame(QStringLiteral("0 0 1 1"));
    }) << true;
    QTest::newRow("mode") << Setter([](DatafileSettingsData &s) { s.setMode(QStringLiteral("List")); }) << false;
    QTest::newRow("fields") << Setter([](DatafileSettingsData &s) { s.setFields({}); }) << false;
    QTest::newRow("font size") << Setter([](DatafileSettingsData &s) { s.setTextFontSize(14); }) << false;
    QTest::newRow("criteria") << Setter([](DatafileSettingsData &s) { s.setCriteriaDictionary({}); }) << false;
    QTest::newRow("deleted") << Setter([](DatafileSettingsData &s) { s.addDeletedIdentifier(QStringLiteral("R")); })
                             << false;
}

void TestSettings::onlyGeometrySettersMarkTheSettingsChanged()
{
    using Setter = std::function<void(DatafileSettingsData &)>;
    QFETCH(Setter, setter);
    QFETCH(bool, marks);
    DatafileSettingsData settings;
    QVERIFY(!settings.datafileSettingsDidChange());
    setter(settings);
    QCOMPARE(settings.datafileSettingsDidChange(), marks);
    // The flag can also be set by hand, whatever the setter did, so that the check below runs with
    // the flag on in every row.
    settings.setDatafileSettingsDidChange(true);
    QVERIFY(settings.datafileSettingsDidChange());
    // The flag is never stored.
    QVERIFY(!settings.dictionary().contains(QStringLiteral("datafileSettingsDidChange")));
    // The call one line above has already put the format stamp into the live dictionary, so both
    // sizes include it. A flag added only to the written form would make them differ.
    QCOMPARE(settings.dictionary().size(), settings.mutableDictionary().size());
}

void TestSettings::noneRemovesAKey()
{
    DatafileSettingsData settings;
    settings.setSyncID(QStringLiteral("PAIR"));
    settings.setAddressBlockLayout(QByteArray("x"));
    settings.setCriteriaDictionary({ { QStringLiteral("SubsetSelectAll"), true } });
    // A null string, a null byte array and a null pointer each mean "none" and take the key out,
    // instead of storing an empty value under it. Afterwards the getters answer with their
    // defaults again.
    settings.setSyncID(QString());
    settings.setAddressBlockLayout(QByteArray());
    settings.setCriteria(nullptr);
    QVERIFY(settings.mutableDictionary().isEmpty());
    QCOMPARE(settings.syncID(), QString());
}

void TestSettings::fieldDefinitionsAndDeletedIdentifiers()
{
    const QVariantMap field = DatafileSettingsData::newFieldDefinition(QStringLiteral("Phone"));
    // The identifier is generated and has the 36 characters of a UUID with hyphens.
    QCOMPARE(field.value(QStringLiteral("Identifier")).toString().size(), 36);
    QCOMPARE(field.value(QStringLiteral("Name")), QVariant(QStringLiteral("Phone")));
    QVERIFY(HXPropertyList::strictEqual(field.value(QStringLiteral("Width")), 150.0));
    // A new definition has no Show entry, and a missing entry counts as shown. Only an explicit
    // false hides a field, so code that looks for the key directly would get this case wrong.
    QVERIFY(!field.contains(QStringLiteral("Show")));
    QVERIFY(DatafileSettingsData::fieldIsShown(field));
    QVERIFY(!DatafileSettingsData::fieldIsShown({ { QStringLiteral("Show"), false } }));
    QVERIFY(DatafileSettingsData::fieldIsShown({ { QStringLiteral("Show"), true } }));

    DatafileSettingsData settings;
    settings.setFields({ field });
    // fields() is a copy: a change reaches the settings when stored back.
    QVariantList fields = settings.fields();
    // Two levels of copying are involved: the list is a copy, and so is the map taken from it. The
    // changed map goes back into the list and the list back into the settings; until then the
    // stored width stays 150.
    QVariantMap first = fields.first().toMap();
    first.insert(QStringLiteral("Width"), 90.0);
    fields[0] = first;
    QCOMPARE(settings.fields().first().toMap().value(QStringLiteral("Width")), QVariant(150.0));
    settings.setFields(fields);
    QCOMPARE(settings.fields().first().toMap().value(QStringLiteral("Width")), QVariant(90.0));

    settings.addDeletedIdentifier(QStringLiteral("R1"));
    // Identifiers are appended, so the list keeps the order in which they were added. Setting an
    // empty list clears it.
    settings.addDeletedIdentifier(QStringLiteral("R2"));
    QCOMPARE(settings.deletedIdentifiers(), (QStringList { QStringLiteral("R1"), QStringLiteral("R2") }));
    settings.setDeletedIdentifiers({});
    QCOMPARE(settings.deletedIdentifiers(), QStringList());
}

// A size counts only when it is above zero. The stored size is tried first, then the user default,
// then 12: a stored 0 with a user default of 14 gives 14, and a stored -3 with no user default
// gives 12.
void TestSettings::fontSizes_data()
{
    QTest::addColumn<QVariant>("userDefault");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("unset") << QVariant() << QVariant() << 12;
    QTest::newRow("user default 0") << QVariant(qint64(0)) << QVariant() << 12;
    QTest::newRow("user default 14") << QVariant(qint64(14)) << QVariant() << 14;
    QTest::newRow("stored wins") << QVariant(qint64(14)) << QVariant(qint64(9)) << 9;
    QTest::newRow("stored 0 reads as missing") << QVariant(qint64(14)) << QVariant(qint64(0)) << 14;
    QTest::newRow("stored negative reads as missing") << QVariant() << QVariant(qint64(-3)) << 12;
}

void TestSettings::fontSizes()
{
    QFETCH(QVariant, userDefault);
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    // An invalid value leaves the preference unset, which is certain only because init() removed
    // it before this row.
    if (userDefault.isValid())
        HXUserDefaults::standardUserDefaults().setObject(userDefault, QStringLiteral("DefaultTextFontSize"));
    QVariantMap dictionary;
    if (stored.isValid())
        dictionary.insert(QStringLiteral("TextFontSize"), stored);
    const auto settings = DatafileSettingsData::settingsWithDictionary(dictionary);
    QCOMPARE(settings->textFontSize(), expected);
    // The size is applied in pixels and not in points, so pointSize() would not give this number.
    QCOMPARE(settings->textFont().pixelSize(), expected);
    // Each font has a preference of its own: changing the text font's size must not reach the
    // fields font.
    QCOMPARE(settings->fieldsFontSize(), 12);
}

void TestSettings::fontsFallBackToTheUserFont()
{
    const QStringList families = QFontDatabase::families();
    QVERIFY(!families.isEmpty());
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // A family that is installed on the machine is chosen at run time, so the font can really be
    // found and its name can be compared without depending on one particular font.
    defaults.setString(families.first(), QStringLiteral("DefaultFindBoxFontName"));

    DatafileSettingsData settings;
    QCOMPARE(settings.findBoxFontName(), families.first());
    QCOMPARE(settings.findBoxFont().family(), families.first());
    // An unknown family gives the system's general font, but the size set with it is kept at 17.
    // The family and the size fall back independently of each other.
    settings.setFieldsFontName(QStringLiteral("No Such Font Anywhere"));
    settings.setFieldsFontSize(17);
    QCOMPARE(settings.fieldsFont().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QCOMPARE(settings.fieldsFont().pixelSize(), 17);
}

void TestSettings::newerFormatIsRefusedWithTheLogMessage_data()
{
    QTest::addColumn<QVariant>("format");
    QTest::addColumn<bool>("accepted");
    // A missing format and a 0 are accepted like the current 1; anything above 1 is refused. The
    // last row shows that the number is read by the usual string rules, so the string "7" counts
    // as 7.
    QTest::newRow("missing") << QVariant() << true;
    QTest::newRow("1") << QVariant(qint64(1)) << true;
    QTest::newRow("0") << QVariant(qint64(0)) << true;
    QTest::newRow("2") << QVariant(qint64(2)) << false;
    QTest::newRow("string 7") << QVariant(QStringLiteral("7")) << false;
}

void TestSettings::newerFormatIsRefusedWithTheLogMessage()
{
    QFETCH(QVariant, format);
    QFETCH(bool, accepted);
    QVariantMap dictionary { { QStringLiteral("Mode"), QStringLiteral("List") } };
    if (format.isValid())
        dictionary.insert(QStringLiteral("DataFormat"), format);

    // Wraps only the one call under test, and text() ends the redirection before the checks, so
    // messages from Qt Test itself still reach the terminal.
    StandardErrorCapture capture;
    const auto settings = DatafileSettingsData::settingsWithDictionary(dictionary);
    const QString logged = capture.text();
    // Refusal is reported as a null pointer, so callers must test the result before they use it.
    QCOMPARE(bool(settings), accepted);
    if (accepted) {
        QVERIFY2(!logged.contains(QStringLiteral("too new")), qPrintable(logged));
        QCOMPARE(settings->mode(), QStringLiteral("List"));
    } else {
        const int number = int(HXValue::toInteger(format));
        // The line break is part of the search, so the message has to end there and may not carry
        // on with more text.
        QVERIFY2(logged.contains(tooNewMessage(number, 1) + QLatin1Char('\n')), qPrintable(logged));
    }
}

void TestSettings::criteriaOfANewerFormat()
{
    const QVariantMap criteria { { QStringLiteral("DataFormat"), qint64(3) },
        { QStringLiteral("SortKey"), QStringLiteral("x") } };
    // The outer dictionary has no format of its own and is accepted. The newer format inside
    // Criteria does not matter until the criteria are asked for as an object.
    const auto settings = DatafileSettingsData::settingsWithDictionary({ { QStringLiteral("Criteria"), criteria } });
    QVERIFY(settings);

    StandardErrorCapture capture;
    const auto typed = settings->criteriaAs<HXKeyedAccessorData>();
    const QString logged = capture.text();
    QVERIFY2(logged.contains(tooNewMessage(3, 1)), qPrintable(logged));
    // A fresh default object, never none; the stored dictionary stays as it was.
    QVERIFY(typed);
    QVERIFY(typed->mutableDictionary().isEmpty());
    // The typed criteria fall back in the same way, and fresh criteria select all records.
    const auto selection = settings->criteria();
    QVERIFY(selection);
    QVERIFY(selection->selectAllRecords());
    // Guards against data loss: although the program could not use the newer criteria, they must
    // still be there when the settings are saved.
    QVERIFY(HXPropertyList::strictEqual(settings->criteriaDictionary(), criteria));
    QVERIFY(HXPropertyList::strictEqual(settings->dictionary().value(QStringLiteral("Criteria")), criteria));
}

void TestSettings::criteriaAreStoredStamped()
{
    DatafileSettingsData settings;
    auto criteria = settings.criteriaAs<HXKeyedAccessorData>();
    QVERIFY(criteria);
    criteria->setBool(true, QStringLiteral("SubsetSelectAll"));
    // A nested accessor is a separate object until it is stored back.
    QVERIFY(!settings.settingExistsForKey(QStringLiteral("Criteria")));
    // Stores the criteria's dictionary with the current format number added, so the nested object
    // carries its own stamp, separate from that of the settings.
    settings.setCriteria(criteria.get());
    const QVariantMap expected { { QStringLiteral("DataFormat"), qint64(1) },
        { QStringLiteral("SubsetSelectAll"), true } };
    QVERIFY(HXPropertyList::strictEqual(settings.criteriaDictionary(), expected));
    // Storing took a snapshot. Changing the same object again has no effect on the settings until
    // setCriteria() is called once more.
    criteria->setBool(false, QStringLiteral("SubsetSelectAll"));
    QVERIFY(HXPropertyList::strictEqual(settings.criteriaDictionary(), expected));
    QCOMPARE(settings.criteriaAs<HXKeyedAccessorData>()->boolForKey(QStringLiteral("SubsetSelectAll"), false), true);
}

void TestSettings::pageSetups()
{
    DatafileSettingsData settings;
    // Uses landscape, millimetres and four different margins, so a round trip that drops the
    // orientation or unit, or swaps two sides, does not compare equal.
    const QPageLayout a4(
        QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 20, 30, 40), QPageLayout::Millimeter);
    settings.setBasicViewPrintInfo(a4);
    QCOMPARE(settings.basicViewPrintInfo(), std::optional<QPageLayout>(a4));
    // A size that is given by its measures in points and not by a standard name, so the archive
    // has to carry the dimensions themselves.
    const QPageLayout custom(QPageSize(QSizeF(300, 500), QPageSize::Point, QStringLiteral("Card")),
        QPageLayout::Portrait, QMarginsF(1, 2, 3, 4), QPageLayout::Point);
    settings.setListViewPrintInfo(custom);
    QCOMPARE(settings.listViewPrintInfo()->pageSize().size(QPageSize::Point), QSizeF(300, 500));
    QCOMPARE(settings.listViewPrintInfo()->margins(), QMarginsF(1, 2, 3, 4));
    // An empty optional removes the key, in the same way as the null values of the other setters
    // do.
    settings.setListViewPrintInfo(std::nullopt);
    QVERIFY(!settings.settingExistsForKey(QStringLiteral("ListViewPrintInfo")));

    // An archive of the original platform reads as none and its bytes stay.
    const QByteArray typedStream = QByteArray::fromHex("040b73747265616d747970656481e803840140848484");
    // Neither value can be read as a page setup: one is data in a foreign format, the other is a
    // string where data is expected. Both getters answer with none, and the bytes must be written
    // back as they came.
    const auto read
        = DatafileSettingsData::settingsWithDictionary({ { QStringLiteral("BasicViewPrintInfo"), typedStream },
            { QStringLiteral("ListViewPrintInfo"), QStringLiteral("x") } });
    QVERIFY(!read->basicViewPrintInfo());
    QVERIFY(!read->listViewPrintInfo());
    QVERIFY(HXPropertyList::strictEqual(read->dictionary().value(QStringLiteral("BasicViewPrintInfo")), typedStream));
    // An archive that is one byte short is rejected as a whole; no layout is pieced together from
    // the part that is left.
    QVERIFY(!DatafileSettingsData::unarchivePageSetup(DatafileSettingsData::archivePageSetup(a4).chopped(1)));
}

namespace {

// Returns null only when the settings class refuses the dictionary. An unreadable file gives a
// warning and then an empty dictionary, which is accepted, so a missing fixture shows up as
// settings full of defaults and not as a null pointer.
std::shared_ptr<DatafileSettingsData> readSettings(const QString &name)
{
    HXPropertyList::ReadError error;
    const QVariant root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/datafile/") + name, &error);
    if (!root.isValid())
        qWarning("%s: %s", qPrintable(name), qPrintable(error.message));
    return DatafileSettingsData::settingsWithDictionary(root.toMap());
}

// Provokes whatever reading could leave behind, before a test writes the settings out. It expects
// a getter for every key in the class's list, because calling an empty one throws.
void readEveryKey(const DatafileSettingsData &settings)
{
    for (const DatafileSettingsData::KeyInfo &info : DatafileSettingsData::keys())
        getters().value(info.name)(settings);
    (void)settings.fieldsFont();
    (void)settings.textFont();
    (void)settings.criteriaAs<HXKeyedAccessorData>();
}

} // namespace

void TestSettings::fileRoundTripKeepsEverythingAsRead()
{
    if (PlistPython::python().isEmpty())
        QSKIP("python3 is not installed");
    // Supplies a size that the fixture does not store. The getter has to answer 15, and the
    // comparison with the original file below shows that this 15 was not saved into it.
    HXUserDefaults::standardUserDefaults().setInteger(15, QStringLiteral("DefaultFieldsFontSize"));
    const auto settings = readSettings(QStringLiteral("settings.plist"));
    QVERIFY(settings);
    QVERIFY(settings->readOnly());
    QCOMPARE(settings->openToRecord(), 4);
    QCOMPARE(settings->fieldsFontSize(), 15);
    QCOMPARE(settings->textFontSize(), 9);
    QCOMPARE(settings->mode(), QStringLiteral("List"));
    QCOMPARE(settings->listSplitHeight(), 212.0f);
    QCOMPARE(settings->deletedIdentifiers(), QStringList { QStringLiteral("R-1") });
    const QVariantList fields = settings->fields();
    QCOMPARE(fields.size(), 2);
    QVERIFY(DatafileSettingsData::fieldIsShown(fields.at(0).toMap()));
    QVERIFY(!DatafileSettingsData::fieldIsShown(fields.at(1).toMap()));
    QVERIFY(!settings->basicViewPrintInfo());
    QCOMPARE(settings->addressBlockLayout().left(2), QByteArray("\x04\x0b"));
    // Reading all keys includes the typed criteria, which have format 3 in this file. The log
    // message proves that the fallback really took place before the settings are written.
    StandardErrorCapture capture;
    readEveryKey(*settings);
    QVERIFY(capture.text().contains(tooNewMessage(3, 1)));

    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("settings.plist"));
    QVERIFY(HXPropertyList::writeFile(written, settings->dictionary()));
    // Compares both files as Python sees them, value by value with types, so differences in layout
    // between the two XML texts do not count.
    QCOMPARE(
        PlistPython::read(written), PlistPython::read(QStringLiteral(QUARL_FIXTURES_DIR "/datafile/settings.plist")));

    // Changes through the live dictionary and a live stored object reach the file.
    settings->dictionary().insert(QStringLiteral("Color"), QStringLiteral("green"));
    // objectForKey() returns a reference to the stored value, so assigning to it replaces the
    // value in the settings without a setter. The default passed along is not used here, since the
    // fixture has the key.
    settings->objectForKey(QStringLiteral("FutureOption"), QVariant()) = QVariantList { QStringLiteral("replaced") };
    QVERIFY(HXPropertyList::writeFile(written, settings->dictionary()));
    const QHash<QString, QString> after = PlistPython::read(written);
    QCOMPARE(after.value(QStringLiteral("Color")), QStringLiteral("str 'green'"));
    QCOMPARE(after.value(QStringLiteral("FutureOption")), QStringLiteral("[str 'replaced']"));
    // The newer criteria have come through two writes with their format 3 and their unknown Future
    // entry intact, rather than being stamped down to 1.
    QCOMPARE(after.value(QStringLiteral("Criteria")),
        QStringLiteral("{DataFormat: int 3, Future: {x: int 1}, SortKey: str 'F-NAME'}"));
}

void TestSettings::defaultsAreNeverWrittenIntoAFile()
{
    if (PlistPython::python().isEmpty())
        QSKIP("python3 is not installed");
    const auto settings = readSettings(QStringLiteral("settings-sparse.plist"));
    QVERIFY(settings);
    // Asks for everything the sparse file leaves out, and the next line sets the changed flag, so
    // both kinds of stray entry would show up in the count below.
    readEveryKey(*settings);
    settings->setDatafileSettingsDidChange(true);

    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("settings.plist"));
    QVERIFY(HXPropertyList::writeFile(written, settings->dictionary()));
    const QHash<QString, QString> after = PlistPython::read(written);
    // Only Mode and the format number may be in the file, despite all the defaults that were
    // handed out in between.
    QCOMPARE(after.size(), 2);
    QCOMPARE(after.value(QStringLiteral("Mode")), QStringLiteral("str 'List'"));
    QCOMPARE(after.value(QStringLiteral("DataFormat")), QStringLiteral("int 1"));
}

void TestSettings::newerFormatInAFileIsRefused()
{
    StandardErrorCapture capture;
    // Since an unreadable file would give usable settings and not null, this passes only if the
    // file was read and its format refused.
    QVERIFY(!readSettings(QStringLiteral("settings-newer.plist")));
    const QString logged = capture.text();
    // The refusal must be the last thing logged, with format 2 as the one found and nothing after
    // its line break.
    QVERIFY2(logged.endsWith(tooNewMessage(2, 1) + QLatin1Char('\n')), qPrintable(logged));
}

// The font tests need QFontDatabase, which requires a GUI application, so this main is used here
// and not the one without a GUI. As the class is declared in this source file, its moc output is
// included below.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
