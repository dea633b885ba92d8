// What the record operations, imports, synchronisation and dialing rely on of the datafile model, the
// shell and the editor window: one contract per group, on a real datafile window.

#include "categories/HXArrayCategories.h"
#include "categories/HXStringCategories.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SortCriteriaData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXWorkspace.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// These identifiers must match the people.qmx fixture: CityId is the field named City, while
// FirstId and SecondId are the records at catalog positions 0 and 1.
const QString CityId = u"F1000000-0000-4000-8000-000000000002"_s;
const QString FirstId = u"B0000000-0000-4000-8000-000000000001"_s;
const QString SecondId = u"B0000000-0000-4000-8000-000000000002"_s;
} // namespace

// Each test that needs a datafile calls open() to load its own copy of the fixture, so edits and
// omissions in one test can't reach the next. The settings, criteria, categories and helpPages
// tests work without a window.
class TestServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditorTestSupport::setUpEditorTests(); }
    void init();
    // Qt Test runs this even after a failed check has returned early from a test, so no document
    // stays open into the next one.
    void cleanup() { EditorTestSupport::closeAllDocuments(); }

    void document();
    void settings();
    void catalog();
    void criteria();
    void categories();
    void editor();
    void fieldFormatNotification();
    void helpPages();

private:
    // Returns null when the copy, the opening or the window lookup fails, so callers check the
    // result before using it.
    EditorWindowController *open();
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestServices::init()
{
    // Assigning a new directory deletes the previous one with its contents. By then cleanup() has
    // closed the documents that were opened from it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

EditorWindowController *TestServices::open()
{
    m_path = m_dir->filePath(u"people.qmx"_s);
    // QFile::copy refuses to overwrite an existing file. This works because init() supplies an
    // empty directory, and a second open() within one test would return null.
    if (!QFile::copy(QStringLiteral(QUARL_FIXTURES_DIR "/editor/people.qmx"), m_path))
        return nullptr;
    // The copy takes over the fixture's permissions, so a read-only source tree would give a
    // read-only datafile. Writing is enabled before opening because document() expects
    // openedReadOnly() to be false.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(m_path, true, &error));
    // value(0) gives null for an empty list, so a document without windows ends in the same null
    // result as a failed open.
    return document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

void TestServices::document()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    DatafileDocument *document = window->datafileDocument();
    // The window shows the document's own catalog object.
    QCOMPARE(window->catalog(), document->datafileCatalog().get());
    QCOMPARE(document->datafileRecords()->count(), 8);
    QCOMPARE(window->settings(), document->datafileSettings().get());
    QVERIFY(!document->openedReadOnly());
    // Only the datafile type is written.
    QString error;
    QVERIFY(!document->writeToFile(m_dir->filePath(u"other.txt"_s), u"Plain Text"_s, &error));
    // A refused write must also leave no empty or partial file at the target path.
    QVERIFY(!QFile::exists(m_dir->filePath(u"other.txt"_s)));
    QVERIFY(document->writeToFile(m_dir->filePath(u"copy.qmx"_s), u"Quarl Mobile Datafile"_s, &error));
    const QVariantMap root = HXPropertyList::readFile(m_dir->filePath(u"copy.qmx"_s)).toMap();
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical whatever the order
    // in the file.
    QCOMPARE(QStringList(root.keys()), (QStringList { u"Catalog"_s, u"Records"_s, u"Settings"_s }));
    QCOMPARE(root.value(u"Settings"_s).toMap().value(u"DataFormat"_s), QVariant(qint64(1)));
    // Replacing the settings and the catalog: the document owns the new objects.
    auto settings = std::make_shared<DatafileSettingsData>();
    document->setDatafileSettings(settings);
    // Comparing shared pointers checks identity: the document must hold this very object, not an
    // equal copy.
    QCOMPARE(document->datafileSettings(), settings);
    auto catalog = std::static_pointer_cast<SubsetSortedData>(
        SubsetSortedData::catalogWithSortedArray(QVariantList(), nullptr, nullptr, nullptr));
    QVERIFY(catalog);
    QCOMPARE(catalog->count(), 0);
    document->setDatafileCatalog(catalog);
    QCOMPARE(document->datafileCatalog(), catalog);
}

void TestServices::settings()
{
    DatafileSettingsData settings;
    QCOMPARE(settings.textName(), u"Freeform Text Area"_s);
    QCOMPARE(settings.mode(), u"Basic"_s);
    QVERIFY(!settings.networkShared());
    QCOMPARE(settings.syncID(), QString());
    QVERIFY(settings.deletedIdentifiers().isEmpty());
    settings.addDeletedIdentifier(FirstId);
    settings.addDeletedIdentifier(SecondId);
    // Deleted identifiers come back in the order they were added.
    QCOMPARE(settings.deletedIdentifiers(), (QStringList { FirstId, SecondId }));
    QCOMPARE(settings.newRecordLocation(), 0);
    QVERIFY(!settings.autoSaveChanges());
    QCOMPARE(settings.autoAddDigitCount(), 1);
    QCOMPARE(settings.autoAddContentFieldID(), QString());
    QCOMPARE(settings.basicViewPrintTopMargin(), 72.0f);
    QCOMPARE(settings.listViewPrintTopMargin(), 36.0f);
    QCOMPARE(settings.listViewPrintLeftMargin(), 72.0f);
    QVERIFY(settings.basicViewPrintUseInches());
    QVERIFY(!settings.hideMargins());
    QVERIFY(settings.fields().isEmpty());
    // The criteria are a fresh object each time: changing one stores nothing until setCriteria.
    auto criteria = settings.criteria();
    criteria->setWhereField1(u"x"_s);
    QCOMPARE(settings.criteria()->whereField1(), QString());
    // setCriteria stores the values as they are at the call. The later change to y on the same
    // object therefore leaves x in the settings.
    settings.setCriteria(criteria.get());
    criteria->setWhereField1(u"y"_s);
    QCOMPARE(settings.criteria()->whereField1(), u"x"_s);
}

void TestServices::catalog()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    SubsetSortedData *catalog = window->catalog();
    QCOMPARE(catalog->count(), 8);
    QCOMPARE(catalog->countSelected(), 8);
    QCOMPARE(catalog->selectedIdentifierAtIndex(1), SecondId);
    QCOMPARE(catalog->indexOfSelectedIdentifier(u"nope"_s), EditorWindowController::NotFound);
    // Nothing keeps omitting from emptying the selection.
    for (int i = 0; i < 8; ++i)
        catalog->omitIdentifier(catalog->selectedIdentifierAtIndex(0), true);
    QCOMPARE(catalog->countSelected(), 0);
    // A single call brings back all eight records, not just the one omitted last.
    QVERIFY(catalog->revertToPrevious());
    QCOMPARE(catalog->countSelected(), 8);
    // With the full selection restored there is nothing omitted to switch to, which the call
    // reports by returning false.
    QVERIFY(!catalog->switchToOmitted());
    // Appending does not rebuild the selection list; the rebuild does.
    catalog->insertIdentifierAtEnd(u"C0000000-0000-4000-8000-000000000009"_s);
    QCOMPARE(catalog->count(), 9);
    QCOMPARE(catalog->countSelected(), 8);
    QCOMPARE(catalog->rebuildSelectedIdentifiers().size(), 9);
    // Removing the extra record returns the catalog to the fixture's eight, which the count of 7
    // at the end depends on.
    catalog->deleteIdentifier(u"C0000000-0000-4000-8000-000000000009"_s);
    // A column sort by a field reorders the full order and keeps the flags.
    catalog->omitIdentifier(FirstId, true);
    auto sort = SortCriteriaData::criteria();
    sort->setPrimaryFieldIdentifier(CityId);
    catalog->setCriteria(sort);
    QVERIFY(catalog->sort());
    QVERIFY(!catalog->isSelectedIdentifier(FirstId));
    QCOMPARE(catalog->countSelected(), 7);
}

void TestServices::criteria()
{
    auto sort = SortCriteriaData::criteria();
    QCOMPARE(sort->primaryFieldIdentifier(), u"Text"_s);
    QCOMPARE(sort->compareSelector(), 1);
    QVERIFY(!sort->caseSensitive());
    QVERIFY(!sort->descending());
    sort->setSecondaryFieldIdentifier(CityId);
    QVERIFY(sort->dictionary().contains(u"SortSecondaryFieldIdentifier"_s));
    // Setting an empty identifier removes the key instead of storing an empty string, so the
    // dictionary holds the key only while a secondary field is chosen.
    sort->setSecondaryFieldIdentifier(QString());
    QVERIFY(!sort->dictionary().contains(u"SortSecondaryFieldIdentifier"_s));
    sort->setDescending(true);
    QCOMPARE(sort->dictionary().value(u"HXSortDescending"_s), QVariant(true));

    auto subset = SubsetSortCriteriaData::criteria();
    QVERIFY(subset->selectAllRecords());
    QCOMPARE(subset->basedOnPopup1(), 0);
    QCOMPARE(subset->basedOnIdentifier2(), QString());
    QCOMPARE(subset->wherePopup2(), 0);
    QVERIFY(!subset->andSelect() && !subset->orSelect());
    subset->setBasedOnIdentifier1(CityId);
    // The key is matched letter for letter, including its double i, so changing the spelling here
    // alone would make this check fail.
    QVERIFY(subset->dictionary().contains(u"SubsetBasedOnIdentifiier1"_s));
    subset->setBasedOnIdentifier1(QString());
    QVERIFY(!subset->dictionary().contains(u"SubsetBasedOnIdentifiier1"_s));
}

void TestServices::categories()
{
    const QString a = HXStringCategories::universallyUniqueIdentifier();
    // The usual text form of a UUID: 32 hexadecimal digits and 4 hyphens.
    QCOMPARE(a.size(), 36);
    QVERIFY(a != HXStringCategories::universallyUniqueIdentifier());
    QList<int> list { 1, 2, 3 };
    // Positions outside the list are clamped and the one actually used is returned: 7 becomes 3,
    // the end of a three-item list, and -1 becomes 0.
    QCOMPARE(HXArrayCategories::insertObject(list, 9, 7, true), qsizetype(3));
    QCOMPARE(HXArrayCategories::insertObject(list, 8, -1, false), qsizetype(0));
    QCOMPARE(list, (QList<int> { 8, 1, 2, 3, 9 }));
    QList<int> order { 0, 1, 2, 3 };
    // The target position counts in the list before the move. Taking out 0 and 1, which both stand
    // before position 3, leaves {2, 3} and shifts the target to 1, giving {2, 0, 1, 3}.
    HXArrayCategories::insertOrMoveObjectsFromArray(order, QList<int> { 0, 1 }, 3);
    QCOMPARE(order, (QList<int> { 2, 0, 1, 3 }));
}

void TestServices::editor()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    QCOMPARE(window->currentRecordNumberOfFields(), 4);
    // Eight records give valid indexes 0 to 7; either side of that range yields null.
    QVERIFY(!window->recordAtIndex(8));
    QVERIFY(!window->recordAtIndex(-1));
    QCOMPARE(window->recordAtIndex(1)->identifier(), SecondId);
    QCOMPARE(window->recordAtCatalogIndex(0)->identifier(), FirstId);
    QCOMPARE(window->fieldNameForIdentifier(CityId), u"City"_s);
    QCOMPARE(window->fieldNameForIdentifier(u"missing"_s), QString());
    QVERIFY(!window->hasSyncID());
    // False while all records are selected; it turns true below once one of them is omitted.
    QVERIFY(!window->haveCurrentSelection());
    window->catalog()->omitIdentifier(SecondId, true);
    QVERIFY(window->haveCurrentSelection());
    // The lookup covers the selection only, so an omitted record is not found although it is still
    // in the catalog.
    QCOMPARE(window->indexOfRecordWithIdentifier(SecondId), EditorWindowController::NotFound);
    auto empty = RecordData::record();
    QVERIFY(EditorWindowController::isEmpty(empty.get()));
    // Even a single space counts as content.
    empty->setTextString(u" "_s);
    QVERIFY(!EditorWindowController::isEmpty(empty.get()));
    window->setLastHitField(2);
    window->freshenWindowContentSettings();
    QCOMPARE(window->lastHitField(), -1);
    // focusWidget() reports the widget that would receive focus within this window, so the check
    // doesn't depend on the window being active.
    QCOMPARE(window->mainWindow()->focusWidget(), window->searchField());
    QCOMPARE(window->editorSearchController(), window->searchController());
    // Not while syncing: marking changed does nothing there.
    window->setNowSyncing(true);
    window->setDatafileChanged();
    // This also requires that neither the omission nor the refresh above has marked the document
    // as edited.
    QVERIFY(!window->document()->isDocumentEdited());
    window->setNowSyncing(false);
    window->setDatafileChanged();
    QVERIFY(window->document()->isDocumentEdited());
}

void TestServices::fieldFormatNotification()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    // This list is a separate copy, so dropping the last field takes effect only through
    // setFields.
    QVariantList fields = window->settings()->fields();
    fields.removeLast();
    window->settings()->setFields(fields);
    // The document is passed as the notification's object. The checks follow without running the
    // event loop, so the window must have reacted by the time post returns, going from 4 fields to
    // 3.
    HXNotificationCenter::defaultCenter().post(u"DatafileFieldFormatChangedNotification"_s, window->datafileDocument());
    QVERIFY(window->document()->isDocumentEdited());
    QCOMPARE(window->currentRecordNumberOfFields(), 3);
}

void TestServices::helpPages()
{
    const QUrl page = HXWorkspace::helpPageURL(u"EditFields.html"_s, u"Transfer_Text_Elements"_s);
    QVERIFY(page.isLocalFile());
    QCOMPARE(page.fileName(), u"EditFields.html"_s);
    QCOMPARE(page.fragment(), u"Transfer_Text_Elements"_s);
    // toLocalFile() leaves out the fragment, so this tests for the page file itself.
    QVERIFY(QFile::exists(page.toLocalFile()));
    QCOMPARE(HXWorkspace::helpPageURL(u"EditSort.html"_s).fragment(), QString());
}

// Creates the application object that widgets need, then runs the private slots. The moc include
// after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestServices)
#include "tst_services.moc"
