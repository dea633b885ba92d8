// The datafile settings sheet on a real window: every box and group round-trips to the settings,
// Cancel changes nothing, the same-field rule, the auto-open list, the address-block controls and
// tokens, the font displays, the pooled sheet's open-to-last-record box, an undecodable layout kept
// byte for byte, and Save writing settings confirmed without record changes.

#include "controllers/HXDocumentController.h"
#include "datafile/AddressBlock.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/SettingsSheetController.h"
#include "editor/SettingsTextAttachmentCell.h"
#include "editor_helpers.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cmath>

namespace {
// These identifiers belong to the contacts.qmx fixture, where NameField is row 0 of the field
// popups and PhoneField is row 1. Tests select by row and compare by identifier, so reordering the
// fixture's fields breaks them.
const QString NameField = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString PhoneField = QStringLiteral("F0000000-0000-4000-8000-000000000002");
// This list lives in the user defaults, not in a datafile, so it outlives a closed document.
// init() removes it to keep one test's paths out of the next.
const QString AutoOpenKey = QStringLiteral("AutoOpenDatafilePaths");
// The start of an archive the original platform wrote: this version cannot decode it.
const QByteArray TypedStream("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x12NSAttributedString", 38);

// Reads the file from disk, so assertions on the result concern what was written and not the
// document in memory. A root that is not a map gives an empty map, which shows up later as missing
// values.
QVariantMap readRoot(const QString &path)
{
    return HXPropertyList::readFile(path).toMap();
}

// Searches the whole widget tree below `window`. A dismissed message box can remain a child while
// hidden, so visibility decides. Null means no alert is showing; tests use that both to assert
// absence and to poll with QTRY_VERIFY.
QMessageBox *shownAlert(QWidget *window)
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}
} // namespace

// The usual path through a test is makeDatafile(), open(), editor() and openSheet(), then clicks
// or direct edits on named outlets, then clickOk() or cancel(), and last a comparison against the
// document's settings. Each test writes its own datafile or starts an untitled one, so the fixture
// on disk is not modified.
class TestSettingsSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the `_data` slot of the same name plus suffix and runs it once per
    // row. Renaming one without the other leaves QFETCH without its columns.
    void checkBoxRoundTrips_data();
    void checkBoxRoundTrips();
    void groupRoundTrips_data();
    void groupRoundTrips();
    void enablingRules();
    void cancelChangesNothing();
    void sameFieldRefused();
    void removedTitleFieldSelectsText();
    void autoOpenList();
    void untitledLeavesAutoOpenAlone();
    void withoutFieldsFreeformOnly();
    void fontDisplays();
    void fontDialogAndDefaults();
    void fieldClickInsertsToken();
    void freeformAddressSettings();
    void undecodableLayoutKept();
    void poolKeepsEachOpenToLastRecord();
    void warningOnlyForLockedDatafile();
    void saveWritesConfirmedSettings();
    void windowAddressBlock();

private:
    QString makeDatafile(const QVariantMap &settings = {}, const QString &name = QStringLiteral("contacts.qmx"));
    DatafileDocument *open(const QString &path);
    static EditorWindowController *editor(DatafileDocument *document);
    /// Opens the settings sheet of `window` through its menu command.
    static SettingsSheetController *openSheet(EditorWindowController *window);
    /// Shows the tab holding `control` and clicks it.
    static void click(SettingsSheetController *sheet, const char *control);
    static void clickOk(SettingsSheetController *sheet);

    // Holds the datafiles of the running test. It is replaced in init() rather than reset in
    // cleanup(), so the files still exist while cleanup() closes the documents opened from them.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsSheet::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
}

// Runs before each test function and also before each data row, so rows of the same table do not
// share files or the auto-open list.
void TestSettingsSheet::init()
{
    // Assigning the new directory destroys the previous one, which deletes the last test's files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    HXUserDefaults::standardUserDefaults().removeObjectForKey(AutoOpenKey);
}

// Also runs after a failed check, which returns from the test early and may leave the sheet open.
// The sheets are cancelled before the documents they belong to are closed.
void TestSettingsSheet::cleanup()
{
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    EditorTestSupport::closeAllDocuments();
}

// Writes a copy of the fixture whose settings are overlaid with `settings`; keys not named keep
// the fixture's values. The result is the new path, or an empty string if writing fails. Calls
// with the same name target the same path, so a test needing two datafiles must name them
// differently.
QString TestSettingsSheet::makeDatafile(const QVariantMap &settings, const QString &name)
{
    QVariantMap root = readRoot(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"));
    QVariantMap merged = root.value(QStringLiteral("Settings")).toMap();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        // An invalid QVariant means "remove this key", which an ordinary value cannot express. For
        // example, { "Fields", QVariant() } produces a datafile without any Fields setting, while
        // { "AddressInText", false } stores false.
        if (it.value().isValid())
            merged.insert(it.key(), it.value());
        else
            merged.remove(it.key());
    }
    root.insert(QStringLiteral("Settings"), merged);
    const QString path = m_dir->filePath(name);
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

// Opens the datafile with its window. The result is null if opening fails or gives a document of
// another class.
DatafileDocument *TestSettingsSheet::open(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (document && document->windowForSheet()) {
        document->windowForSheet()->activateWindow();
        // Focus checks and key input depend on an active window. A timeout only warns, so tests
        // that do not need focus can still run on a platform that refuses activation.
        if (!QTest::qWaitForWindowActive(document->windowForSheet()))
            qWarning("window not active");
    }
    return document;
}

// Takes the first window controller. value(0) gives null for an empty list and the cast passes
// null on, so a document that failed to open ends as a null result here and not as a crash.
EditorWindowController *TestSettingsSheet::editor(DatafileDocument *document)
{
    return document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

// The result is looked up by controller class, not by window. Since sheets are pooled, two windows
// can get the same object in turn, and a pointer kept from an earlier call may now show another
// document.
SettingsSheetController *TestSettingsSheet::openSheet(EditorWindowController *window)
{
    window->mainWindow()->activateWindow();
    QAction *command = nullptr;
    // The command is recognised by its routed action name, so a changed menu title does not
    // matter. The loop does not stop at a match, so the last matching action is used.
    for (QAction *action : window->mainWindow()->findChildren<QAction *>())
        if (HXActionRouter::actionName(action) == QLatin1String("editDatafileSettings:"))
            command = action;
    // Falls back to calling the window's method directly when the menu has no such action or it is
    // disabled. A test that passes therefore does not prove that the menu command was enabled.
    if (command && command->isEnabled())
        command->trigger();
    else
        window->editDatafileSettings();
    return HXSheetController::findControllerForObject<SettingsSheetController>();
}

// The QVERIFY calls record a failure but return only from this helper; the calling test carries on
// with its next line.
void TestSettingsSheet::click(SettingsSheetController *sheet, const char *control)
{
    auto *widget = sheet->outlet<QWidget>(control);
    QVERIFY(widget);
    auto *tabs = sheet->outlet<QTabWidget>("tabView");
    // A widget on a hidden tab page is not visible and would fail the check below, so its page is
    // brought forward first. A control outside the tab view matches no page and leaves the current
    // tab alone.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(widget))
            tabs->setCurrentIndex(i);
    QVERIFY2(widget->isVisible() && widget->isEnabled(), control);
    // Aims 6 pixels from the left edge at mid height, where a check box or radio button draws its
    // indicator. The default position is the centre, which in a widget stretched wider than its
    // label can fall outside the part that reacts to clicks.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
}

// Makes no claim that the sheet closes, because OK can be refused; sameFieldRefused() relies on
// that. Tests that need it closed check isVisible() themselves.
void TestSettingsSheet::clickOk(SettingsSheetController *sheet)
{
    QTest::mouseClick(sheet->outlet<QPushButton>("okayButton"), Qt::LeftButton);
}

// `box` names the outlet, `key` the stored setting and `start` the settings needed before the box
// can be clicked.
void TestSettingsSheet::checkBoxRoundTrips_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantMap>("start");
    const QVariantMap none;
    QTest::newRow("save changes") << "saveChangesCheck" << "AutoSaveChanges" << none;
    QTest::newRow("open to last record") << "openToLastRecordCheck" << "OpenToLastRecord" << none;
    QTest::newRow("custom sorting") << "customSortingCheck" << "CustomSorting" << none;
    QTest::newRow("read-only") << "readOnlyCheck" << "ReadOnly" << none;
    // The warning box is enabled only while read-only is on, and click() insists on an enabled
    // control, so this row starts with ReadOnly set. The live wrapping row sets FieldWrapping for
    // the same reason.
    QTest::newRow("read-only warning") << "readOnlyWarningCheck" << "ReadOnlyWarning"
                                       << QVariantMap { { QStringLiteral("ReadOnly"), true } };
    QTest::newRow("network shared") << "networkSharedCheck" << "NetworkShared" << none;
    QTest::newRow("hide margins") << "hideMarginsDialogCheck" << "HideMargins" << none;
    QTest::newRow("links (default on)") << "automaticallyEnableLinksCheck" << "AutomaticallyEnableLinks" << none;
    QTest::newRow("paste clipboard (default on)") << "pasteClipboardCheck" << "PasteClipboard" << none;
    QTest::newRow("field wrapping") << "fieldWrappingCheck" << "FieldWrapping" << none;
    QTest::newRow("live wrapping") << "liveFieldWrappingCheck" << "LiveFieldWrapping"
                                   << QVariantMap { { QStringLiteral("FieldWrapping"), true } };
    QTest::newRow("no empty fields") << "dontPrintEmptyFieldsCheck" << "DontPrintEmptyFields" << none;
    QTest::newRow("bold names") << "printBoldFieldNamesCheck" << "PrintBoldFieldNames" << none;
    QTest::newRow("record numbers") << "printRecordNumbersCheck" << "PrintRecordNumbers" << none;
}

void TestSettingsSheet::checkBoxRoundTrips()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    QFETCH(QVariantMap, start);
    DatafileDocument *document = open(makeDatafile(start));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    // Translates the stored name into its enum key by scanning the settings' own key table.
    // KeyCount serves as "not found", so a misspelt name in the data table fails at the check
    // below instead of testing another setting.
    const DatafileSettingsData::Key settingsKey = [&] {
        for (const auto &info : DatafileSettingsData::keys())
            if (info.name == key)
                return info.key;
        return DatafileSettingsData::Key::KeyCount;
    }();
    QVERIFY(settingsKey != DatafileSettingsData::Key::KeyCount);
    // Read through boolValue() and not from the dictionary, so that a setting with no stored value
    // still gives its effective default. This lets the default-on and default-off rows share one
    // test.
    const bool before = document->settings()->boolValue(settingsKey);

    // Toggles twice. If the setting starts false, the first pass expects false on opening and
    // stores true; the second expects true and stores false. The second pass thus also proves that
    // the sheet loads what the first one saved.
    for (const bool expected : { !before, before }) {
        SettingsSheetController *sheet = openSheet(window);
        QVERIFY(sheet && sheet->isVisible());
        auto *check = sheet->outlet<QCheckBox>(box.toLatin1().constData());
        QCOMPARE(check->isChecked(), !expected);
        click(sheet, box.toLatin1().constData());
        QCOMPARE(check->isChecked(), expected);
        clickOk(sheet);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(document->settings()->dictionary().value(key), QVariant(expected));
        // The flag must also be set after the second pass, although the value is then back where
        // it started.
        QVERIFY(document->settings()->datafileSettingsDidChange());
    }
}

// `stored` is the value the setting must hold once the radio is chosen. The groups differ in kind:
// record locations are stored as numbers, the either-or choices as booleans. Each row must name a
// radio that is not already selected on opening, or the first check of the test fails.
void TestSettingsSheet::groupRoundTrips_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("new record first") << "newRecordFirstRadio" << "NewRecordLocation" << QVariant(1);
    QTest::newRow("new record last") << "newRecordLastRadio" << "NewRecordLocation" << QVariant(2);
    QTest::newRow("open to last") << "openToLastRadio" << "OpenToRecord" << QVariant(4);
    QTest::newRow("open to most recent") << "openToRecentRadio" << "OpenToRecord" << QVariant(0);
    QTest::newRow("wrapping by speed") << "fieldWrappingSpeedRadio" << "FieldWrappingCriteria" << QVariant(true);
    QTest::newRow("address after the marker") << "addressStartMarkerRadio" << "AddressStartsAtLineNumber"
                                              << QVariant(false);
    QTest::newRow("address fixed line count") << "addressFreeformEndLinesRadio" << "AddressFixedLineCount"
                                              << QVariant(true);
}

void TestSettingsSheet::groupRoundTrips()
{
    QFETCH(QString, radio);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    // Field wrapping is turned on for every row because the criteria radios are disabled without
    // it. The other rows are unaffected.
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("FieldWrapping"), true } }));
    EditorWindowController *window = editor(document);
    SettingsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    // Kept in a variable because its character data is used in several statements; a temporary
    // would be gone after the first.
    const QByteArray name = radio.toLatin1();
    QVERIFY(!sheet->outlet<QRadioButton>(name.constData())->isChecked());
    click(sheet, name.constData());
    clickOk(sheet);
    QVERIFY(HXPropertyList::strictEqual(document->settings()->dictionary().value(key), stored));

    // Opening again checks the loading direction: the stored value must select the same radio.
    sheet = openSheet(window);
    QVERIFY(sheet->outlet<QRadioButton>(name.constData())->isChecked());
    sheet->cancel();
}

// The enabled states must follow each click at once, before OK. The clicks build on one another
// within a single sheet, so their order matters.
void TestSettingsSheet::enablingRules()
{
    DatafileDocument *document = open(makeDatafile());
    SettingsSheetController *sheet = openSheet(editor(document));
    auto *readOnly = sheet->outlet<QCheckBox>("readOnlyCheck");
    auto *warning = sheet->outlet<QCheckBox>("readOnlyWarningCheck");
    auto *shared = sheet->outlet<QCheckBox>("networkSharedCheck");
    QCOMPARE(sheet->outlet<QTabWidget>("tabView")->currentIndex(), 0);
    QVERIFY(!warning->isEnabled());
    QVERIFY(shared->isEnabled());
    // One click has opposite effects on the two dependent boxes: read-only enables the warning and
    // disables network sharing.
    click(sheet, "readOnlyCheck");
    QVERIFY(readOnly->isChecked());
    QVERIFY(warning->isEnabled());
    QVERIFY(!shared->isEnabled());

    auto *wrapping = sheet->outlet<QCheckBox>("fieldWrappingCheck");
    auto *live = sheet->outlet<QCheckBox>("liveFieldWrappingCheck");
    QVERIFY(!wrapping->isChecked());
    QVERIFY(!live->isEnabled());
    QVERIFY(!sheet->outlet<QRadioButton>("fieldWrappingSpeedRadio")->isEnabled());
    click(sheet, "fieldWrappingCheck");
    QVERIFY(live->isEnabled());
    QVERIFY(sheet->outlet<QRadioButton>("fieldWrappingSpeedRadio")->isEnabled());

    // Address block, free-form mode: the start group picks the field that is enabled.
    auto *startLine = sheet->outlet<QLineEdit>("addressFreeformStartField");
    auto *marker = sheet->outlet<QLineEdit>("addressSpecialCharacterField");
    auto *lineCount = sheet->outlet<QLineEdit>("addressFreeformEndLinesField");
    QVERIFY(sheet->outlet<QRadioButton>("addressModeFreeformRadio")->isChecked());
    QVERIFY(startLine->isEnabled());
    QVERIFY(!marker->isEnabled());
    QVERIFY(!lineCount->isEnabled());
    QVERIFY(!sheet->outlet<QListWidget>("addressFieldNameList")->isEnabled());
    QVERIFY(sheet->outlet<QTextEdit>("addressBlockText")->isReadOnly());
    click(sheet, "addressStartMarkerRadio");
    QVERIFY(!startLine->isEnabled());
    QVERIFY(marker->isEnabled());
    click(sheet, "addressFreeformEndLinesRadio");
    QVERIFY(lineCount->isEnabled());
    // The two clicks before this enabled the marker and line count fields. Both go off again here,
    // which shows that the address mode overrides the start and end choices.
    click(sheet, "addressModeFieldsRadio");
    QVERIFY(!sheet->outlet<QRadioButton>("addressModeFreeformRadio")->isChecked());
    QVERIFY(!marker->isEnabled());
    QVERIFY(!lineCount->isEnabled());
    QVERIFY(sheet->outlet<QListWidget>("addressFieldNameList")->isEnabled());
    QVERIFY(!sheet->outlet<QTextEdit>("addressBlockText")->isReadOnly());
    sheet->cancel();
}

// Touches the boxes, radios, popups, text, fonts and address layout before cancelling, so that a
// control writing its setting straight away is caught by the comparison at the end.
void TestSettingsSheet::cancelChangesNothing()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    const QVariantMap before = document->settings()->dictionary();
    // Compared with its earlier value and not with false, so the test holds whatever state opening
    // the datafile leaves the flag in.
    const bool changedBefore = document->settings()->datafileSettingsDidChange();
    SettingsSheetController *sheet = openSheet(window);
    // The order matters: readOnlyCheck must come after networkSharedCheck, because turning
    // read-only on disables the sharing box and click() would then fail on it.
    for (const char *box : { "saveChangesCheck", "openToLastRecordCheck", "customSortingCheck", "networkSharedCheck",
             "hideMarginsDialogCheck", "automaticallyEnableLinksCheck", "pasteClipboardCheck", "fieldWrappingCheck",
             "dontPrintEmptyFieldsCheck", "printBoldFieldNamesCheck", "printRecordNumbersCheck", "readOnlyCheck",
             "newRecordLastRadio", "openToLastRadio", "addressStartMarkerRadio", "addressModeFieldsRadio" })
        click(sheet, box);
    click(sheet, "autoOpenCheck");
    sheet->outlet<QLineEdit>("textName")->setText(QStringLiteral("Other"));
    sheet->outlet<QComboBox>("titleFieldPopup")->setCurrentIndex(0);
    click(sheet, "fieldsFontButton");
    sheet->fontDialog()->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 20));
    sheet->fontDialog()->accept();
    // The dialog was given a font of 20 points and the sheet holds it as 20 pixels: the number is
    // kept and the unit changes.
    QCOMPARE(sheet->fieldsFont().pixelSize(), 20);
    // Calls the list's handler directly for row 0, which puts a token into the layout that Cancel
    // must then discard.
    sheet->addressFieldNamesHit(0);
    QTest::mouseClick(sheet->outlet<QPushButton>("cancelButton"), Qt::LeftButton);
    QVERIFY(!sheet->isVisible());

    QVERIFY(HXPropertyList::strictEqual(document->settings()->dictionary(), before));
    QCOMPARE(document->settings()->datafileSettingsDidChange(), changedBefore);
    // init() removed the key and the auto-open box was clicked above, so a valid object here would
    // mean the click had written the list before OK.
    QVERIFY(!HXUserDefaults::standardUserDefaults().objectForKey(AutoOpenKey).isValid());
}

// Title and URL may not share a field, but both may point at the free-form text. The refused
// attempt must leave the sheet open and the settings as they were.
void TestSettingsSheet::sameFieldRefused()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    const QVariantMap before = document->settings()->dictionary();
    SettingsSheetController *sheet = openSheet(window);
    auto *title = sheet->outlet<QComboBox>("titleFieldPopup");
    auto *url = sheet->outlet<QComboBox>("urlFieldPopup");
    // One item per field, then the free-form text under its name.
    QCOMPARE(title->count(), 4);
    QCOMPARE(title->itemText(3), QStringLiteral("Notes"));
    QCOMPARE(title->itemData(3).toString(), QStringLiteral("Text"));
    // Each item carries two values: the identifier that is stored, and under UserRole + 1 a
    // number. For Phone, row 1, that number is 1; for the free-form text it is 1000 instead of its
    // row, 3.
    QCOMPARE(title->itemData(3, Qt::UserRole + 1).toInt(), 1000);
    QCOMPARE(title->itemData(1).toString(), PhoneField);
    QCOMPARE(title->itemData(1, Qt::UserRole + 1).toInt(), 1);
    QCOMPARE(title->currentIndex(), 3);

    // Row 1 in both popups is the Phone field, which creates the conflict.
    title->setCurrentIndex(1);
    url->setCurrentIndex(1);
    clickOk(sheet);
    QVERIFY(sheet->isVisible());
    // The alert need not be up when the click returns, so its appearance is polled, and so is its
    // disappearance after the button is pressed.
    QTRY_VERIFY(shownAlert(sheet));
    QMessageBox *alert = shownAlert(sheet);
    QCOMPARE(alert->text(), QStringLiteral("The Title field and the URL field are the same. Please change one of them."));
    QCOMPARE(alert->informativeText(), QStringLiteral("The title and the URL cannot both be put into the same field."));
    // Uses the first button if the box has no standard OK button, so the alert is dismissed in
    // either case.
    alert->button(QMessageBox::Ok) ? alert->button(QMessageBox::Ok)->click() : alert->buttons().first()->click();
    QTRY_VERIFY(!shownAlert(sheet));
    QVERIFY(HXPropertyList::strictEqual(document->settings()->dictionary(), before));

    // The free-form text may take both.
    title->setCurrentIndex(3);
    url->setCurrentIndex(3);
    clickOk(sheet);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(document->settings()->dictionary().value(QStringLiteral("TitleField")), QVariant(QStringLiteral("Text")));
    QCOMPARE(document->settings()->dictionary().value(QStringLiteral("URLField")), QVariant(QStringLiteral("Text")));

    // Two different fields are accepted: row 0 stores the Name identifier and row 2 that of the
    // third field.
    sheet = openSheet(window);
    sheet->outlet<QComboBox>("titleFieldPopup")->setCurrentIndex(0);
    sheet->outlet<QComboBox>("urlFieldPopup")->setCurrentIndex(2);
    clickOk(sheet);
    QCOMPARE(document->settings()->titleField(), NameField);
    QCOMPARE(document->settings()->urlField(), QStringLiteral("F0000000-0000-4000-8000-000000000003"));
}

// The title setting "gone" matches no field, so the popup falls back to row 3, the free-form text.
// Pressing OK without touching it then replaces the stale identifier with "Text", while the valid
// URL field is kept.
void TestSettingsSheet::removedTitleFieldSelectsText()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("TitleField"), QStringLiteral("gone") },
        { QStringLiteral("URLField"), PhoneField } }));
    SettingsSheetController *sheet = openSheet(editor(document));
    QCOMPARE(sheet->outlet<QComboBox>("titleFieldPopup")->currentIndex(), 3);
    QCOMPARE(sheet->outlet<QComboBox>("urlFieldPopup")->currentIndex(), 1);
    clickOk(sheet);
    QCOMPARE(document->settings()->titleField(), QStringLiteral("Text"));
    QCOMPARE(document->settings()->urlField(), PhoneField);
}

void TestSettingsSheet::autoOpenList()
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    const QString other = QStringLiteral("/elsewhere/other.qmx");
    // An entry for another datafile is already present, so the test can tell adding and removing
    // one path from rewriting the whole list.
    defaults.setObject(QVariantList { other }, AutoOpenKey);
    const QString path = makeDatafile();
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    SettingsSheetController *sheet = openSheet(window);
    auto *box = sheet->outlet<QCheckBox>("autoOpenCheck");
    QVERIFY(box->isEnabled());
    QVERIFY(!box->isChecked());
    click(sheet, "autoOpenCheck");
    clickOk(sheet);
    // The new path is appended after the existing entry. It is compared with the document's own
    // fileName(), since that is the form expected in the list.
    QCOMPARE(defaults.stringArrayForKey(AutoOpenKey), QStringList({ other, document->fileName() }));

    // On and left on: the path is not added twice.
    sheet = openSheet(window);
    QVERIFY(sheet->outlet<QCheckBox>("autoOpenCheck")->isChecked());
    clickOk(sheet);
    QCOMPARE(defaults.stringArrayForKey(AutoOpenKey), QStringList({ other, document->fileName() }));

    // Turning the box off removes only this datafile's path and leaves the other one.
    sheet = openSheet(window);
    click(sheet, "autoOpenCheck");
    clickOk(sheet);
    QCOMPARE(defaults.stringArrayForKey(AutoOpenKey), QStringList { other });
}

// An untitled document has no path to list, so the box is disabled and off. OK must then skip the
// list altogether, and the existing entry survives.
void TestSettingsSheet::untitledLeavesAutoOpenAlone()
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setObject(QVariantList { QStringLiteral("/a.qmx") }, AutoOpenKey);
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openUntitledDocumentOfType(QString(), true));
    QVERIFY(document);
    SettingsSheetController *sheet = openSheet(editor(document));
    QVERIFY(sheet);
    QVERIFY(!sheet->outlet<QCheckBox>("autoOpenCheck")->isEnabled());
    QVERIFY(!sheet->outlet<QCheckBox>("autoOpenCheck")->isChecked());
    clickOk(sheet);
    QCOMPARE(defaults.stringArrayForKey(AutoOpenKey), QStringList { QStringLiteral("/a.qmx") });
}

// The stored AddressInText false asks for field mode, but with no fields to insert the sheet shows
// free-form mode and disables the other radio. OK then stores true, so the setting changes
// although nothing was clicked.
void TestSettingsSheet::withoutFieldsFreeformOnly()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("Fields"), QVariant() },
        { QStringLiteral("AddressInText"), false } }));
    SettingsSheetController *sheet = openSheet(editor(document));
    QVERIFY(sheet->outlet<QRadioButton>("addressModeFreeformRadio")->isChecked());
    QVERIFY(!sheet->outlet<QRadioButton>("addressModeFieldsRadio")->isChecked());
    QVERIFY(!sheet->outlet<QRadioButton>("addressModeFieldsRadio")->isEnabled());
    QVERIFY(!sheet->outlet<QListWidget>("addressFieldNameList")->isEnabled());
    QCOMPARE(sheet->outlet<QListWidget>("addressFieldNameList")->count(), 0);
    // With no fields, the free-form text is the only choice left.
    QCOMPARE(sheet->outlet<QComboBox>("titleFieldPopup")->count(), 1);
    clickOk(sheet);
    QCOMPARE(document->settings()->dictionary().value(QStringLiteral("AddressInText")), QVariant(true));
}

void TestSettingsSheet::fontDisplays()
{
    // Only the text size is overridden. The fields font keeps size 13, which gives a small display
    // to compare with the large one.
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("TextFontSize"), 48 } }));
    SettingsSheetController *sheet = openSheet(editor(document));
    auto *text = sheet->outlet<QLabel>("textFontStat");
    auto *fields = sheet->outlet<QLabel>("fieldsFontStat");
    QCOMPARE(text->text(), QStringLiteral("DejaVu Sans 48"));
    QCOMPARE(fields->text(), QStringLiteral("DejaVu Sans 13"));
    QCOMPARE(text->font().pixelSize(), 48);
    // The label grows with its font up to a limit of 70 pixels, so a large font cannot push the
    // rest of the sheet away.
    QVERIFY(text->height() <= 70);
    QVERIFY(text->height() > fields->height());
    QFont huge = text->font();
    huge.setPixelSize(90);
    // A 90-pixel font would need more than the limit, so the height is cut to exactly 70.
    QCOMPARE(SettingsSheetController::fontStatHeight(huge), 70);
    // Below the limit the height is that of "Tg", a capital and a descender, plus 6, rounded up. A
    // bounding height of 15.2 would give 21.2 and so 22; rounding down could clip the text.
    QCOMPARE(SettingsSheetController::fontStatHeight(fields->font()),
        int(std::ceil(QFontMetricsF(fields->font()).boundingRect(QStringLiteral("Tg")).height() + 6.0)));
    sheet->cancel();
}

void TestSettingsSheet::fontDialogAndDefaults()
{
    // If the family is missing, Qt substitutes another font and the name comparisons below would
    // fail for a reason unrelated to the sheet.
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Serif")))
        QSKIP("needs the DejaVu Serif font (fonts-dejavu-core)");
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    DatafileDocument *document = open(makeDatafile());
    SettingsSheetController *sheet = openSheet(editor(document));
    click(sheet, "textFontButton");
    QFontDialog *dialog = sheet->fontDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->currentFont().family(), QStringLiteral("DejaVu Sans"));
    // The sheet's fonts are sized in pixels, but the dialog works in points, so the stored number
    // 13 is handed over as 13 points.
    QCOMPARE(int(dialog->currentFont().pointSizeF()), 13);
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSizeF(17);
    dialog->setCurrentFont(chosen);
    dialog->accept();
    QCOMPARE(sheet->outlet<QLabel>("textFontStat")->text(), QStringLiteral("DejaVu Serif 17"));
    QFont fractional = chosen;
    fractional.setPointSizeF(17.6); // sizes are truncated
    // Passes the font directly to the handler. 17.6 must become 17; rounding would show 18.
    sheet->changeFont(fractional);
    QCOMPARE(sheet->outlet<QLabel>("textFontStat")->text(), QStringLiteral("DejaVu Serif 17"));

    // Use for New Datafiles writes the user defaults at once, also when the sheet is cancelled.
    click(sheet, "applyTextFontButton");
    QCOMPARE(defaults.stringForKey(QStringLiteral("DefaultTextFontName")), QStringLiteral("DejaVu Serif"));
    QCOMPARE(defaults.integerForKey(QStringLiteral("DefaultTextFontSize")), 17);
    sheet->cancel();
    // The button wrote only the user defaults. The document keeps its own text font because the
    // sheet was cancelled.
    QCOMPARE(document->settings()->textFontName(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(defaults.integerForKey(QStringLiteral("DefaultTextFontSize")), 17);

    sheet = openSheet(editor(document));
    click(sheet, "findBoxFontButton");
    sheet->fontDialog()->setCurrentFont(chosen);
    sheet->fontDialog()->accept();
    clickOk(sheet);
    QCOMPARE(document->settings()->findBoxFontName(), QStringLiteral("DejaVu Serif"));
    // The size goes into the settings as an integer, although the dialog's point size is a
    // floating-point value.
    QCOMPARE(document->settings()->dictionary().value(QStringLiteral("FindBoxFontSize")), QVariant(qint64(17)));
    QCOMPARE(document->settings()->textFontName(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(editor(document)->searchField()->font().family(), QStringLiteral("DejaVu Serif"));
    // Closing the sheet must give keyboard focus back to the search field. This holds only if the
    // window is active.
    QVERIFY(editor(document)->searchField()->hasFocus());
    // init() clears only the auto-open list, so the font defaults written here have to be removed
    // by hand or later tests would create documents with them.
    defaults.removeObjectForKey(QStringLiteral("DefaultTextFontName"));
    defaults.removeObjectForKey(QStringLiteral("DefaultTextFontSize"));
}

void TestSettingsSheet::fieldClickInsertsToken()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    SettingsSheetController *sheet = openSheet(window);
    auto *list = sheet->outlet<QListWidget>("addressFieldNameList");
    auto *layoutView = sheet->outlet<QTextEdit>("addressBlockText");
    QCOMPARE(list->count(), 3);
    QVERIFY(sheet->outlet<QRadioButton>("addressModeFreeformRadio")->isChecked());
    // A click in free-form mode switches to field mode and inserts the token at the caret.
    sheet->addressFieldNamesHit(0);
    QVERIFY(sheet->outlet<QRadioButton>("addressModeFieldsRadio")->isChecked());
    QVERIFY(!layoutView->isReadOnly());
    // The key goes in after the token just inserted, so this also checks that the caret ends up
    // behind it. Return appears in the layout as a plain "\n".
    QTest::keyClick(layoutView, Qt::Key_Return);
    sheet->addressFieldNamesHit(1);
    QTest::keyClicks(layoutView, QStringLiteral(" (home)"));
    // The list has three rows, 0 to 2. An index beyond them must neither insert anything nor fail.
    sheet->addressFieldNamesHit(7); // no such row: nothing
    clickOk(sheet);

    DatafileSettingsData *settings = document->settings();
    QCOMPARE(settings->dictionary().value(QStringLiteral("AddressInText")), QVariant(false));
    // Decoding gives an empty optional for data it cannot read, so the result is checked before it
    // is dereferenced.
    const std::optional<AddressBlockLayout> layout = AddressBlockLayout::decode(settings->addressBlockLayout());
    QVERIFY(layout);
    // Built from the same steps as the clicks above: token, line break, token, text. Comparing
    // layouts and not bytes keeps the test independent of the encoding.
    AddressBlockLayout expected;
    expected.appendToken(NameField, QStringLiteral("Name"));
    expected.appendText(QStringLiteral("\n"));
    expected.appendToken(PhoneField, QStringLiteral("Phone"));
    expected.appendText(QStringLiteral(" (home)"));
    QCOMPARE(*layout, expected);
    // The window fills each token with the current record's value and copies the text between
    // them: Name gives "Alice Archer", Phone gives "555-0101", and " (home)" follows unchanged.
    QCOMPARE(window->addressBlockText(), QStringLiteral("Alice Archer\n555-0101 (home)"));

    // The layout comes back into the view, tokens and all, in field mode.
    sheet = openSheet(window);
    QVERIFY(sheet->outlet<QRadioButton>("addressModeFieldsRadio")->isChecked());
    // The view is converted back into a layout for the comparison, since its plain text alone
    // would not show whether the tokens are still tokens.
    QCOMPARE(SettingsTextAttachmentCell::layoutFromDocument(sheet->outlet<QTextEdit>("addressBlockText")->document()),
        expected);
    QVERIFY(!sheet->outlet<QLineEdit>("addressFreeformStartField")->isEnabled());
    sheet->cancel();
}

void TestSettingsSheet::freeformAddressSettings()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    SettingsSheetController *sheet = openSheet(window);
    QCOMPARE(sheet->outlet<QLineEdit>("addressFreeformStartField")->text(), QStringLiteral("1"));
    QCOMPARE(sheet->outlet<QLineEdit>("addressSpecialCharacterField")->text(), QStringLiteral("~%"));
    // Number fields are read by their leading digits: "2x" is stored as 2 and "lots", having none,
    // as 0. No alert or refusal is expected.
    sheet->outlet<QLineEdit>("addressFreeformStartField")->setText(QStringLiteral("2x"));
    click(sheet, "addressFreeformEndLinesRadio");
    sheet->outlet<QLineEdit>("addressFreeformEndLinesField")->setText(QStringLiteral("lots"));
    click(sheet, "addressStartMarkerRadio");
    sheet->outlet<QLineEdit>("addressSpecialCharacterField")->setText(QStringLiteral("#"));
    clickOk(sheet);
    DatafileSettingsData *settings = document->settings();
    // The starting line is stored even though choosing the marker has since disabled its field, so
    // switching back later does not lose the number.
    QCOMPARE(settings->dictionary().value(QStringLiteral("AddressBlockStartingLine")), QVariant(qint64(2)));
    QCOMPARE(settings->dictionary().value(QStringLiteral("AddressBlockLineCount")), QVariant(qint64(0)));
    QCOMPARE(settings->addressSpecialCharacter(), QStringLiteral("#"));
    QVERIFY(!settings->addressStartsAtLineNumber());
    QVERIFY(settings->addressFixedLineCount());
    QVERIFY(settings->addressInText());
    // A count of 0 gives no block.
    QCOMPARE(window->addressBlockText(), QString());
}

// The view cannot show this layout and stays empty. OK must not take that empty view for an edit,
// or changing an unrelated box would erase the stored address block.
void TestSettingsSheet::undecodableLayoutKept()
{
    const QString path = makeDatafile({ { QStringLiteral("AddressBlockLayout"), TypedStream },
        { QStringLiteral("AddressInText"), false } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    // A layout that cannot be decoded gives no address text in the window.
    QCOMPARE(window->addressBlockText(), QString());
    SettingsSheetController *sheet = openSheet(window);
    QVERIFY(sheet->outlet<QRadioButton>("addressModeFieldsRadio")->isChecked());
    QVERIFY(sheet->outlet<QTextEdit>("addressBlockText")->document()->isEmpty());
    // Changes another setting so that saving has something to write; the layout then has to
    // survive both OK and the trip to disk.
    click(sheet, "saveChangesCheck");
    clickOk(sheet);
    QCOMPARE(document->settings()->addressBlockLayout(), TypedStream);
    QVERIFY(document->saveDocument());
    // Read back from the file, because the bytes could be right in memory and still be altered on
    // writing.
    const QVariantMap settings = readRoot(path).value(QStringLiteral("Settings")).toMap();
    QCOMPARE(settings.value(QStringLiteral("AddressBlockLayout")).toByteArray(), TypedStream);
    QCOMPARE(settings.value(QStringLiteral("AutoSaveChanges")), QVariant(true));
}

// Both documents use one sheet object, so a box left over from the first could be stored into the
// second. Opening the sheet must reload it from the document it is shown for.
void TestSettingsSheet::poolKeepsEachOpenToLastRecord()
{
    DatafileDocument *first = open(makeDatafile({ { QStringLiteral("OpenToLastRecord"), true } }, QStringLiteral("a.qmx")));
    DatafileDocument *second = open(makeDatafile({}, QStringLiteral("b.qmx")));
    SettingsSheetController *sheet = openSheet(editor(first));
    QVERIFY(sheet->outlet<QCheckBox>("openToLastRecordCheck")->isChecked());
    sheet->cancel();
    SettingsSheetController *again = openSheet(editor(second));
    QCOMPARE(again, sheet); // the pooled sheet is reused
    QVERIFY(!again->outlet<QCheckBox>("openToLastRecordCheck")->isChecked());
    clickOk(again);
    // OK stores an explicit false for the second document, and the first keeps its true.
    QCOMPARE(second->settings()->dictionary().value(QStringLiteral("OpenToLastRecord")), QVariant(false));
    QCOMPARE(first->settings()->dictionary().value(QStringLiteral("OpenToLastRecord")), QVariant(true));
}

void TestSettingsSheet::warningOnlyForLockedDatafile()
{
    // Read-only by its own setting, network shared: the settings are written back, so no warning.
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("ReadOnly"), true },
        { QStringLiteral("NetworkShared"), true } }));
    SettingsSheetController *sheet = openSheet(editor(document));
    // Absence cannot be polled for, so the test allows 50 ms in which a delayed alert would
    // appear.
    QTest::qWait(50);
    QVERIFY(!shownAlert(sheet));
    sheet->cancel();
    // Ends the first half with its window closed, so only the locked datafile is open in the
    // second.
    EditorTestSupport::closeAllDocuments();

    const QString path = makeDatafile({ { QStringLiteral("NetworkShared"), true } }, QStringLiteral("locked.qmx"));
    // The lock file sits beside the datafile with the same base name and names another copy as
    // holder. It must exist before open() for the document to count as locked.
    QFile lock(m_dir->filePath(QStringLiteral("locked.lock")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write("/another/copy");
    lock.close();
    document = open(path);
    QVERIFY(document->lockedByAnotherCopy());
    // The window's own locked warning comes first; answer it.
    QTRY_VERIFY(shownAlert(editor(document)->mainWindow()));
    shownAlert(editor(document)->mainWindow())->buttons().first()->click();
    sheet = openSheet(editor(document));
    QTRY_VERIFY(shownAlert(sheet));
    QMessageBox *alert = shownAlert(sheet);
    QCOMPARE(alert->text(), QStringLiteral("Changes to Datafile Settings will not be saved"));
    QCOMPARE(alert->informativeText(), QStringLiteral("This datafile has been opened as read-only, so no changes can be saved."));
    alert->buttons().first()->click();
    // The alert only informs: after it is answered the sheet stays open and can still be looked
    // through.
    QVERIFY(sheet->isVisible());
    sheet->cancel();
}

// Confirmed settings do not mark the document as edited, so saving must look at the settings' own
// change flag as well. Otherwise a save with no record changes could skip the file and lose them.
void TestSettingsSheet::saveWritesConfirmedSettings()
{
    const QString path = makeDatafile();
    DatafileDocument *document = open(path);
    SettingsSheetController *sheet = openSheet(editor(document));
    click(sheet, "printRecordNumbersCheck");
    sheet->outlet<QLineEdit>("textName")->setText(QStringLiteral("Remarks"));
    clickOk(sheet);
    QVERIFY(!document->isDocumentEdited());
    QVERIFY(document->saveDocument());
    // A successful save clears the flag, so the same settings do not count as unsaved again.
    QVERIFY(!document->settings()->datafileSettingsDidChange());
    const QVariantMap settings = readRoot(path).value(QStringLiteral("Settings")).toMap();
    QCOMPARE(settings.value(QStringLiteral("PrintRecordNumbers")), QVariant(true));
    QCOMPARE(settings.value(QStringLiteral("TextName")), QVariant(QStringLiteral("Remarks")));
    // The List view's text column and the field menus use the new name.
    QCOMPARE(editor(document)->settings()->textName(), QStringLiteral("Remarks"));
}

void TestSettingsSheet::windowAddressBlock()
{
    const QString path = makeDatafile({ { QStringLiteral("AddressStartsAtLineNumber"), true },
        { QStringLiteral("AddressBlockStartingLine"), 2 } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    QCOMPARE(window->addressBlockText(), QStringLiteral("Second line."));
    // The block is split at line breaks only: the no-break spaces and the U+2028 separator come
    // through as they are, and the last line follows a plain "\n".
    QCOMPARE(document->addressBlockAtIndex(1), QStringLiteral("ends here\nand a\u00a0no-break\u00a0space\u2028after a line separator\nold Mac line"));
    // An index past the last record gives an empty string, not an error.
    QCOMPARE(document->addressBlockAtIndex(99), QString());
    QCOMPARE(document->contentOfField(QStringLiteral("Phone"), 1), std::optional<QString>(QStringLiteral("555-0102")));
    // The optional separates "no content" from a value: Phone of this record holds a string, Email
    // yields nullopt.
    QCOMPARE(document->contentOfField(QStringLiteral("Email"), 1), std::nullopt);
}

// Supplies main() with the application object that the widgets need before any can be created.
QTEST_MAIN(TestSettingsSheet)
#include "tst_settingssheet.moc"
