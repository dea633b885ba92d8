// The older-datafile commands on real windows, through their real panels: the version-3 and version-2
// copies, the Plus-format and card-deck imports with their reports, and the three folder conversions on
// trees built here, each result read back by Python's plistlib.

#include "app/MainController.h"
#include "app/MainMenu.h"
#include "categories/HXTextReading.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportDataFileController.h"
#include "import/ImportFolderOfQuarl3Datafiles.h"
#include "import/ImportQuarlDatafilesFolder.h"
#include "import/formats/PlusFormat.h"
#include "olddatafiles_helpers.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"
#include "platform/HXSystemInfo.h"
#include "platform/HXUserDefaults.h"

#include "Fifos.h"
#include "FileCapabilities.h"
#include "FilePanels.h"

#include <QAbstractProxyModel>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the import commands as a user would and answers the dialogs they open. Each command blocks
// in a modal panel, so a test first queues its answers; a timer then tries the front one until it
// finds its panel, acts and is removed. Every test row gets a new temporary folder, with the user
// default under this key pointing at the datafiles folder in it. What a command wrote is read back
// by a separate Python process, so the program's own property-list code does not judge itself.
const QString FolderKey = QStringLiteral("DatafilesFolderPath");

// Returns the first visible top-level widget of the wanted type that the filter accepts, or null.
// Queued answers take null to mean "not shown yet" and are tried again.
template <class T> T *shown(const std::function<bool(T *)> &accept = {})
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible() && (!accept || accept(found)))
            return found;
    return nullptr;
}

/// Python's plistlib on `path`: the printed value of `expression` over the root `d`.
QString readBack(const QString &path, const QString &expression)
{
    // The path goes in as a program argument and needs no quoting; only the expression becomes
    // Python source. If Python cannot load the file, nothing reaches standard output and the
    // result is an empty string.
    QProcess python;
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import plistlib,sys\nd=plistlib.load(open(sys.argv[1],'rb'))\nprint(%1)").arg(expression),
            path });
    python.waitForFinished(30000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

/// The records of a datafile file in catalog order: the values of its fields in field order, then its text.
QString recordsOf(const QString &path)
{
    // The catalog gives the order and the identifier by which each record is found. "-" stands for
    // a field the record does not store, so "Bob|-|no phone" has no phone entry. Without fields a
    // record is just its text.
    return readBack(path,
        QStringLiteral("'; '.join('|'.join([d['Records'][e['Identifier']]['Fields'].get(f['Identifier'],'-') for f in "
                       "d['Settings'].get('Fields',[])]+[d['Records'][e['Identifier']]['TextString']]) for e in d['Catalog'])"));
}

QString fieldNamesOf(const QString &path)
{
    return readBack(path, QStringLiteral("'|'.join(f['Name'] for f in d['Settings'].get('Fields',[]))"));
}

/// Writes a datafile property list with Python, binary or XML, from a fixture datafile with `settings` merged.
bool writeOldDatafile(const QString &path, const QString &settings, bool binary, bool withSettings = true)
{
    // `settings` is the source of a Python dictionary, such as {'SyncID':'PAIRED'}. When
    // `withSettings` is false the whole Settings entry is deleted after the merge, so the merged
    // values go with it. The result is true only if Python ended without an error.
    QDir().mkpath(QFileInfo(path).path());
    QProcess python;
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import plistlib,sys\nd=plistlib.load(open(sys.argv[1],'rb'))\nd['Settings'].update(%1)\n"
                           "%2\nplistlib.dump(d,open(sys.argv[2],'wb'),fmt=plistlib.%3)")
                .arg(settings, withSettings ? QString() : QStringLiteral("del d['Settings']"),
                    binary ? QStringLiteral("FMT_BINARY") : QStringLiteral("FMT_XML")),
            QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"), path });
    return python.waitForFinished(30000) && python.exitCode() == 0;
}

// Lists all files below a folder as sorted relative paths, hidden ones included. The iterator does
// not follow links to folders, so the trees with loops below can be listed without running
// forever.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

/// A datafile's contents with its identifiers (random UUIDs) replaced by numbers in order of first use,
/// fields first, then the catalog, and the user's login name by "USER", written again by the codec: two
/// conversions of one input then compare equal byte for byte. Empty when the file does not read.
QByteArray withNumberedIdentifiers(const QString &path)
{
    // Works in two passes: the first gives each identifier a number, the second rebuilds the whole
    // tree with the numbers in place. With two fields and one record, the fields become ID-1 and
    // ID-2 and the record ID-3.
    const QVariantMap root = HXPropertyList::readFile(path).toMap();
    if (root.isEmpty())
        return {};
    QHash<QString, QString> numbers;
    const auto number = [&numbers](const QVariant &identifier) {
        // Only the first sight of an identifier assigns a number. The map's size grows by one each
        // time, so the numbers have no gaps.
        if (!numbers.contains(identifier.toString()))
            numbers.insert(identifier.toString(), QStringLiteral("ID-%1").arg(numbers.size() + 1));
    };
    for (const QVariant &field : root.value(u"Settings"_s).toMap().value(u"Fields"_s).toList())
        number(field.toMap().value(u"Identifier"_s));
    for (const QVariant &entry : root.value(u"Catalog"_s).toList())
        number(entry.toMap().value(u"Identifier"_s));
    // Copies the value recursively. A string changes only if it is exactly a known identifier;
    // everything else is passed through.
    const std::function<QVariant(const QVariant &)> renumbered = [&](const QVariant &value) -> QVariant {
        switch (value.typeId()) {
        case QMetaType::QString:
            return numbers.value(value.toString(), value.toString());
        case QMetaType::QVariantList: {
            QVariantList list;
            for (const QVariant &item : value.toList())
                list.append(renumbered(item));
            return list;
        }
        case QMetaType::QVariantMap: {
            QVariantMap map;
            const QVariantMap old = value.toMap();
            for (auto i = old.cbegin(); i != old.cend(); ++i) {
                // Records name the user who made them.
                const bool user = i.key().endsWith(u"By"_s) && i.value().toString() == HXSystemInfo::userName();
                // Keys are translated as well, because records are stored under their identifiers.
                // The map sorts its keys again by the new names, so the output no longer depends
                // on how the random identifiers happened to sort.
                map.insert(numbers.value(i.key(), i.key()), user ? QVariant(u"USER"_s) : renumbered(i.value()));
            }
            return map;
        }
        default:
            return value;
        }
    };
    return HXPropertyList::writeXml(renumbered(root));
}

} // namespace

// Qt Test calls initTestCase() once, and init() and cleanup() around every test and every row of
// its data. The private members carry the queue of answers and the folder and controller of the
// running test.
class TestOldDatafileImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openPanel_data();
    void openPanel();
    void copies_data();
    void copies();
    void copyCancelledOrUnreadable();
    void copyWriteFails();
    void copyOfUnreadableFileSaysWhy_data();
    void copyOfUnreadableFileSaysWhy();
    void plusImport_data();
    void plusImport();
    void plusImportReports_data();
    void plusImportReports();
    void plusImportOfACutMacBinaryFile();
    void deckImport();
    void deckReports_data();
    void deckReports();
    void plusFolder();
    void plusFolderWithoutItsName();
    void plusFolderFiles();
    void plusFolderReadsMacRoman();
    void quarl3Folder();
    void quarl2Offer_data();
    void quarl2Offer();

private:
    /// Answers the next panel or alert: `answer` is tried every few milliseconds until it says it answered.
    void expect(std::function<bool()> answer) { m_answers.push_back(std::move(answer)); }
    void answerOpenPanel(const QString &path);
    void answerSavePanel(const QString &path, QString *proposed = nullptr);
    MainController *launch();
    /// A menu command as the user chooses it: validated (every import command is always enabled), then run.
    bool runCommand(const QString &name);
    // Returns the last window in the controllers' list, or null when there is none.
    static EditorWindowController *newestEditor();
    QString datafiles() const { return m_base->filePath(QStringLiteral("Quarl 3 Datafiles")); }

    // Replaced for every test; destroying the old object deletes its folder tree.
    std::unique_ptr<QTemporaryDir> m_base;
    // Set only by launch(). Tests that call the import classes directly leave it null, and
    // cleanup() allows for that.
    std::unique_ptr<MainController> m_controller;
    // Answers in the order their dialogs will appear. Only the front one is tried, so one queued
    // in the wrong order holds up all those after it.
    std::deque<std::function<bool()>> m_answers;
    QTimer m_answerer;
};

void TestOldDatafileImport::initTestCase()
{
    // The document type and its window class must be in place before any test opens a datafile.
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXActionRouter::sharedRouter().route(new QAction(this)); // the router follows which window is main
    // The timer also fires inside the event loop of a modal dialog, which is how an answer can run
    // while the test itself is blocked in the command that opened it.
    connect(&m_answerer, &QTimer::timeout, this, [this] {
        if (!m_answers.empty() && m_answers.front()())
            m_answers.pop_front();
    });
    m_answerer.start(10);
}

// Gives each row its own folder, named "Quarl 3 Datafiles" because the folders of older datafiles
// are looked for beside it. Answers left over from a test that failed are dropped here.
void TestOldDatafileImport::init()
{
    m_base = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(datafiles()));
    HXUserDefaults::standardUserDefaults().setObject(datafiles(), FolderKey);
    m_answers.clear();
}

// Takes down whatever the test left open. The order matters: dialogs first, then documents and
// their windows, then the controller that serves as the application's delegate.
void TestOldDatafileImport::cleanup()
{
    // The loop closes one box after another, since several may be open at once.
    while (QMessageBox *box = shown<QMessageBox>())
        box->done(0);
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // Closed windows are deleted through posted events; delivering these now removes the windows
    // while the controller still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HXDocumentController::setSavePanelHook({});
    if (m_controller) {
        // The delegate is cleared before the controller is destroyed, so that the application is
        // not left with a pointer to a deleted object.
        HXApplication::sharedApplication()->setDelegate(nullptr);
        m_controller.reset();
    }
    HXUserDefaults::standardUserDefaults().removeObjectForKey(FolderKey);
    // An answer still in the queue means its dialog never came, which fails the test even if all
    // its other checks passed.
    QVERIFY2(m_answers.empty(), "a panel or alert that was expected did not show");
}

// Does the application's start by hand: the controller is initialised and set as delegate before
// finishLaunching(), which then finds it in place. cleanup() undoes this.
MainController *TestOldDatafileImport::launch()
{
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    HXApplication::sharedApplication()->setDelegate(m_controller.get());
    HXApplication::sharedApplication()->finishLaunching({});
    return m_controller.get();
}

bool TestOldDatafileImport::runCommand(const QString &name)
{
    QAction *command = m_controller->mainMenu()->action(name);
    // An unknown name or a command that is not enabled gives false. A triggered command may block
    // in a panel, so its answers must already be queued.
    if (!command || !HXActionRouter::sharedRouter().validate(command))
        return false;
    command->trigger();
    return true;
}

EditorWindowController *TestOldDatafileImport::newestEditor()
{
    const QList<EditorWindowController *> all = EditorWindowController::allControllers();
    return all.isEmpty() ? nullptr : all.last();
}

// Queues the answer for the import panel, recognised by its object name. An empty path means that
// the user cancels. The path is copied into the answer because it runs after this method has
// returned.
void TestOldDatafileImport::answerOpenPanel(const QString &path)
{
    expect([path] {
        auto *panel = shown<QFileDialog>(
            [](QFileDialog *p) { return p->objectName() == QLatin1String("ImportDatafilePanel"); });
        if (!panel)
            return false;
        if (path.isEmpty()) {
            panel->reject();
            return true;
        }
        // The panel is moved to the file's folder first, so that the name is then chosen in the
        // folder that is showing.
        panel->setDirectory(QFileInfo(path).path());
        TestSupport::chooseInPanel(panel, path);
        // Accepting is queued rather than called directly, so this answer returns and leaves the
        // queue before the panel closes and the import goes on to its next dialog.
        QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
        return true;
    });
}

// Queues the answer for a save panel; an empty path cancels it. If `proposed` is given it must
// outlive the answer, which holds for a local variable of a test that blocks in the import.
void TestOldDatafileImport::answerSavePanel(const QString &path, QString *proposed)
{
    expect([path, proposed] {
        auto *panel = shown<QFileDialog>([](QFileDialog *p) { return p->acceptMode() == QFileDialog::AcceptSave; });
        if (!panel)
            return false;
        // Recorded as "title|folder|name" before a file is chosen, because choosing overwrites the
        // name the program suggested.
        if (proposed)
            if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                *proposed = panel->windowTitle() + u'|' + panel->directory().absolutePath() + u'|' + name->text();
        if (path.isEmpty()) {
            panel->reject();
            return true;
        }
        TestSupport::chooseInPanel(panel, path);
        QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
        return true;
    });
}

// Each row names the files its panel may show out of the nine made in the test. Extensions count
// by case: version 3 lists g.qu3 but not h.QU3, Plus lists a.zQ but not b.zq. Plus and card decks
// also list "c", which has no extension, and "sub" shows everywhere because folders stay open to
// browsing.
void TestOldDatafileImport::openPanel_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("listed");
    const QStringList all { u"a.zQ"_s, u"b.zq"_s, u"c"_s, u"d.txt"_s, u"e.YV"_s, u"f.yv"_s, u"g.qu3"_s, u"h.QU3"_s, u"i.quarl"_s, u"sub"_s };
    QTest::newRow("version 3") << 0 << "Select an Quarl 3 Datafile to Import"
                               << QStringList { u"g.qu3"_s, u"sub"_s };
    QTest::newRow("version 2") << 1 << "Select an Quarl 2 Datafile to Import"
                               << QStringList { u"i.quarl"_s, u"sub"_s };
    QTest::newRow("Plus") << 2 << "Select a Datafile to Import"
                          << QStringList { u"a.zQ"_s, u"c"_s, u"sub"_s };
    QTest::newRow("card deck") << 3 << "Select a Card Deck to Import"
                               << QStringList { u"c"_s, u"e.YV"_s, u"sub"_s };
}

void TestOldDatafileImport::openPanel()
{
    // The datafiles folder's name in another case: the older folders are found all the same.
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QStringList, listed);
    const QString current = m_base->filePath(QStringLiteral("QUARL 3 DATAFILES"));
    QVERIFY(QDir().mkpath(current));
    HXUserDefaults::standardUserDefaults().setObject(current, FolderKey);
    // Version 3 starts in the datafiles folder itself. Version 2 starts in "Quarl 2 Datafiles"
    // beside it, and the other two kinds in "Quarl Datafiles".
    const QString start = m_base->filePath(kind == 0 ? QStringLiteral("QUARL 3 DATAFILES")
            : kind == 1                           ? QStringLiteral("Quarl 2 Datafiles")
                                                  : QStringLiteral("Quarl Datafiles"));
    for (const char *name : { "a.zQ", "b.zq", "c", "d.txt", "e.YV", "f.yv", "g.qu3", "h.QU3", "i.quarl" })
        QVERIFY(OldFiles::writeFile(start + u'/' + QLatin1String(name), "x"));
    QVERIFY(QDir().mkpath(start + QStringLiteral("/sub")));
    QStringList seen;
    QString seenTitle, seenFolder;
    bool nonNative = false;
    expect([&] {
        auto *panel = shown<QFileDialog>(
            [](QFileDialog *p) { return p->objectName() == QLatin1String("ImportDatafilePanel"); });
        if (!panel)
            return false;
        // The panel filters its list through a proxy model, so the names a user sees are the
        // proxy's rows. The folder's index in the file system model has to be mapped to the proxy
        // first.
        auto *proxy = qobject_cast<QAbstractProxyModel *>(panel->proxyModel());
        if (!proxy)
            return false;
        auto *model = qobject_cast<QFileSystemModel *>(proxy->sourceModel());
        const QModelIndex root = proxy->mapFromSource(model->index(panel->directory().absolutePath()));
        // The file system model loads in the background. The answer waits until all ten entries,
        // nine files and one folder, have arrived; the rows are then read in full, so an entry too
        // many is noticed as well.
        if (proxy->rowCount(root) < listed.size() || model->rowCount(model->index(panel->directory().absolutePath())) < 10)
            return false; // still listing
        for (int row = 0; row < proxy->rowCount(root); ++row)
            seen.append(proxy->index(row, 0, root).data().toString());
        seenTitle = panel->windowTitle();
        seenFolder = panel->directory().absolutePath();
        nonNative = panel->testOption(QFileDialog::DontUseNativeDialog);
        panel->reject();
        return true;
    });
    // Returns only after the panel is dismissed, so the answer may write to local variables of
    // this test by reference.
    ImportDataFileController::importDatafile(kind, this);
    QCOMPARE(ImportDataFileController::sender(), static_cast<QObject *>(this));
    // The panel must be Qt's own, since a native one would not be reachable as a widget.
    QVERIFY(nonNative);
    seen.sort();
    QCOMPARE(seen, listed);
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenFolder, start);
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
}

void TestOldDatafileImport::copies_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<bool>("withSettings");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("syncID");
    QTest::newRow("version 3 paired: SyncID emptied") << 0 << "Address.QU3" << true << true << "Address.qmx" << "";
    QTest::newRow("version 3, two extensions") << 0 << "a.qu3.qu3" << false << true << "a.qmx.qmx" << "";
    QTest::newRow("version 3 without settings") << 0 << "Bare.qu3" << false << false << "Bare.qmx" << "<none>";
    QTest::newRow("version 2 keeps its SyncID") << 1 << "Shop.Quarl" << true << true << "Shop.qmx" << "PAIRED";
}

void TestOldDatafileImport::copies()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(bool, binary);
    QFETCH(bool, withSettings);
    QFETCH(QString, proposed);
    QFETCH(QString, syncID);
    const QString source = m_base->filePath(u"old/"_s + name);
    QVERIFY(QDir().mkpath(QFileInfo(source).path()));
    // Every source starts with the SyncID "PAIRED", so a row's expected value shows what the copy
    // did to it. "Kept" proves that other settings are carried over.
    QVERIFY(writeOldDatafile(source, u"{'SyncID':'PAIRED','Kept':'yes'}"_s, binary, withSettings));
    const QString target = datafiles() + u'/' + proposed;
    QString panel;
    answerOpenPanel(source);
    answerSavePanel(target, &panel);
    // This alert comes after the two panels, so its answer is queued third.
    if (!withSettings) // written as it was, it is no datafile the program opens
        expect([] {
            auto *box = shown<QMessageBox>();
            if (box)
                box->buttons().first()->click();
            return box != nullptr;
        });
    ImportDataFileController::importDatafile(kind, this);

    QCOMPARE(panel, u"Import Quarl Desk Datafile|"_s + datafiles() + u'|' + proposed);
    const QString settings = u"d.get('Settings',{})"_s;
    QCOMPARE(readBack(target, settings + u".get('SyncID','<none>')"_s), syncID);
    QCOMPARE(readBack(target, settings + u".get('Kept','<none>')"_s),
        withSettings ? QStringLiteral("yes") : QStringLiteral("<none>"));
    // The copy changes at most the SyncID, so the number, order and contents of the records must
    // match the source.
    QCOMPARE(readBack(target, u"len(d['Records'])"_s), readBack(source, u"len(d['Records'])"_s));
    QCOMPARE(recordsOf(target), recordsOf(source));
    // A source without Settings must not gain an entry by being copied, so the top-level keys are
    // compared too.
    if (!withSettings)
        QCOMPARE(readBack(target, u"sorted(d.keys())"_s), readBack(source, u"sorted(d.keys())"_s));
    // Opened and shown.
    HXDocument *opened = HXDocumentController::sharedDocumentController().documentForFileName(target);
    if (withSettings) {
        QVERIFY(opened);
        QVERIFY(opened->windowForSheet() && opened->windowForSheet()->isVisible());
    }
}

// Goes through three ways an import ends early: the save panel cancelled, a file that is no
// property list, and the open panel cancelled. None may leave a file or an open document.
void TestOldDatafileImport::copyCancelledOrUnreadable()
{
    const QString source = m_base->filePath(QStringLiteral("Notes.qu3"));
    QVERIFY(writeOldDatafile(source, u"{}"_s, false));
    answerOpenPanel(source);
    answerSavePanel(QString());
    ImportDataFileController::importDatafile(ImportDataFileController::Quarl3, this);
    QVERIFY(filesUnder(datafiles()).isEmpty());
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());

    // Not a property list: told, no save panel, nothing made.
    const QString bad = m_base->filePath(QStringLiteral("Bad.qu3"));
    QVERIFY(OldFiles::writeFile(bad, "not a property list"));
    answerOpenPanel(bad);
    QString told;
    expect([&] {
        auto *box = shown<QMessageBox>();
        if (!box)
            return false;
        told = box->text();
        box->buttons().first()->click();
        return true;
    });
    ImportDataFileController::importDatafile(ImportDataFileController::Quarl3, this);
    // The alert may be shown after importDatafile() has returned, so events are processed until
    // its answer has run.
    QTRY_VERIFY(m_answers.empty());
    QCOMPARE(told, u"The file \"Bad.qu3\" cannot be read."_s);
    // Gives a save panel that should not come 50 milliseconds to appear; checking at once could
    // miss it.
    QTest::qWait(50);
    QVERIFY(!shown<QFileDialog>());
    QVERIFY(filesUnder(datafiles()).isEmpty());

    // The open panel cancelled.
    answerOpenPanel(QString());
    ImportDataFileController::importDatafile(ImportDataFileController::Quarl2, this);
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
}

void TestOldDatafileImport::copyWriteFails()
{
    // A failed write is told, and nothing is opened (a path under a regular file cannot be written).
    const QString source = m_base->filePath(QStringLiteral("Shop.quarl"));
    QVERIFY(writeOldDatafile(source, u"{}"_s, false));
    QVERIFY(OldFiles::writeFile(m_base->filePath(QStringLiteral("plain")), "x"));
    // The hook supplies the path in place of the save panel, which could not be used to pick a
    // name below a regular file. cleanup() removes the hook.
    HXDocumentController::setSavePanelHook(
        [this](const HXSavePanelRequest &) { return m_base->filePath(QStringLiteral("plain/Shop.qmx")); });
    QString told;
    answerOpenPanel(source);
    expect([&] {
        auto *box = shown<QMessageBox>();
        if (!box)
            return false;
        told = box->text();
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->buttons().first()->click();
        return true;
    });
    ImportDataFileController::importDatafile(ImportDataFileController::Quarl2, this);
    QCOMPARE(told, QStringLiteral("The datafile “Shop.qmx” could not be written."));
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
}

// Where the reason is left empty, the test asks the property-list reader for its message and
// expects the alert to show the same words. The other rows give the exact text.
void TestOldDatafileImport::copyOfUnreadableFileSaysWhy_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("source"); // how the chosen file cannot be read
    QTest::addColumn<QString>("reason"); // the system's; empty: the reader's own
    const std::pair<const char *, int> kinds[]
        = { { "version 3", ImportDataFileController::Quarl3 }, { "version 2", ImportDataFileController::Quarl2 } };
    for (const auto &[name, kind] : kinds) {
        QTest::addRow("%s: truncated", name) << kind << "truncated" << QString();
        QTest::addRow("%s: no read permission", name) << kind << "locked" << u"Permission denied"_s;
    }
    QTest::newRow("version 3: empty") << int(ImportDataFileController::Quarl3) << "empty" << QString();
    QTest::newRow("version 2: nested too deeply") << int(ImportDataFileController::Quarl2) << "deep" << QString();
    QTest::newRow("version 3: a FIFO") << int(ImportDataFileController::Quarl3) << "fifo" << u"Not a regular file"_s;
}

void TestOldDatafileImport::copyOfUnreadableFileSaysWhy()
{
    // Before any save panel an alert names the file and the reason; nothing is written or opened.
    QFETCH(int, kind);
    QFETCH(QString, source);
    QFETCH(QString, reason);
    const QString path = m_base->filePath(kind == ImportDataFileController::Quarl3 ? u"Notes.qu3"_s : u"Notes.quarl"_s);
    std::optional<TestSupport::FifoWithWatchdog> fifo;
    if (source == u"fifo"_s) {
        fifo.emplace(path);
        QVERIFY(fifo->made());
    } else if (source == u"empty"_s) {
        QVERIFY(OldFiles::writeFile(path, QByteArray()));
    } else if (source == u"deep"_s) {
        // The XML is well formed, with 100000 arrays inside one another, so the depth alone is
        // what makes it unreadable.
        QVERIFY(OldFiles::writeFile(path,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                + QByteArray("<array>").repeated(100000) + QByteArray("</array>").repeated(100000) + "\n</plist>\n"));
    } else {
        // A valid file is written and cut in half. For "locked" it is written again in full before
        // its permissions are removed, so that the permission is the only reason it cannot be
        // read.
        QVERIFY(writeOldDatafile(path, u"{}"_s, false));
        QFile file(path);
        QVERIFY(file.resize(file.size() / 2));
        if (source == u"locked"_s) {
            QVERIFY(writeOldDatafile(path, u"{}"_s, false));
            QVERIFY(file.setPermissions(QFileDevice::Permissions()));
        }
    }
    if (reason.isEmpty()) {
        HXPropertyList::ReadError error;
        // Confirms first that the file really does not read, then takes over the message. An empty
        // message would make the comparison below meaningless.
        QVERIFY(!HXPropertyList::readFile(path, &error).isValid());
        reason = error.message;
        QVERIFY(!reason.isEmpty());
    }
    QString title;
    QString text;
    QStringList buttons;
    answerOpenPanel(path);
    expect([&] {
        auto *box = shown<QMessageBox>();
        if (!box)
            return false;
        title = box->text();
        text = box->informativeText();
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text());
        box->buttons().first()->click();
        return true;
    });
    {
        // The block keeps this object alive only for the import; the checks that follow run after
        // it is gone.
        TestSupport::WithoutFileCapabilities asAnotherUser;
        // A user whom mode 000 does not stop would see no error, so the row is skipped instead of
        // failing.
        if (source == u"locked"_s && QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this user reads files of mode 000 all the same");
        ImportDataFileController::importDatafile(kind, this);
        QTRY_VERIFY(m_answers.empty());
    }
    QCOMPARE(title, u"The file \"%1\" cannot be read."_s.arg(QFileInfo(path).fileName()));
    QCOMPARE(text, path + u": "_s + reason);
    QCOMPARE(buttons, QStringList { u"OK"_s });
    if (fifo)
        QVERIFY(!fifo->released());
    QVERIFY(filesUnder(datafiles()).isEmpty());
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
}

void TestOldDatafileImport::plusImport_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("records");
    // The literal is split after \x06 because a hex escape takes in every hex digit that follows,
    // and the B of "Bob" is one. "tail" has no separator after it and is dropped. Bob's empty
    // second line is not stored as a phone number, hence the "-".
    QTest::newRow("names and records") << 2 << QList<QByteArray> { "Name", "Phone" }
                                       << QByteArray("Ann\r555\rfirst note\rsecond\x06" "Bob\r\rno phone\x06tail")
                                       << "Name|Phone" << "Ann|555|first note\nsecond; Bob|-|no phone";
    // In Mac OS Roman the bytes 8E, 8F and 9F are é, è and ü. Names and records both have to be
    // decoded that way.
    QTest::newRow("Velmora, Mac OS Roman") << 2 << QList<QByteArray> { "Caf\x8e" }
                                           << QByteArray("cr\x8fme\rb\x9fr\x06") << u"Café"_s << u"crème|bür"_s;
    // With no field to fill, both lines become the text and the CR between them a line feed.
    QTest::newRow("count 1: no fields") << 2 << QList<QByteArray> {} << QByteArray("a\rb\x06")
                                        << "" << "a\nb";
}

// Imports a Plus file through both panels and checks the saved datafile, then the window left
// open: its progress panel is hidden and its first record is current.
void TestOldDatafileImport::plusImport()
{
    QFETCH(int, kind);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QByteArray, data);
    QFETCH(QString, fields);
    QFETCH(QString, records);
    const QString plus = m_base->filePath(QStringLiteral("Quarl Datafiles/Contacts"));
    QVERIFY(OldFiles::writePlusFile(plus, names, data));
    const QString target = datafiles() + QStringLiteral("/Contacts.qmx");
    answerOpenPanel(plus);
    answerSavePanel(target);
    ImportDataFileController::importDatafile(kind, this);
    // Saving may finish after the call returns, so the file is waited for before Python reads it.
    QTRY_VERIFY(QFileInfo::exists(target));
    QCOMPARE(fieldNamesOf(target), fields);
    QCOMPARE(recordsOf(target), records);
    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    QVERIFY(!window->progressPanel()->isVisible());
    QCOMPARE(window->currentRecord(), window->recordAtIndex(0));
}

void TestOldDatafileImport::plusImportReports_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("datafileMade");
    QTest::newRow("empty data fork: no datafile") << QByteArray() << false;
    QTest::newRow("no record separator: the datafile stays, unsaved") << QByteArray("just text\r") << true;
}

// Imports a file that gives no records and checks the alert. No save panel is answered, because
// none may be needed: nothing is written to the datafiles folder in either row.
void TestOldDatafileImport::plusImportReports()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, datafileMade);
    const QString plus = m_base->filePath(QStringLiteral("Quarl Datafiles/Empty.zQ"));
    QVERIFY(OldFiles::writePlusFile(plus, { "Name" }, data));
    QString report;
    bool sheetGone = false;
    answerOpenPanel(plus);
    expect([&] {
        auto *box = shown<QMessageBox>();
        if (!box)
            return false;
        report = box->text() + u'|' + box->informativeText();
        EditorWindowController *window = newestEditor();
        // Looked at while the alert is showing, because the progress panel must be gone before the
        // user is told. No window at all counts as gone, which is the case when no datafile was
        // made.
        sheetGone = !window || !window->progressPanel()->isVisible();
        box->done(0);
        return true;
    });
    ImportDataFileController::importDatafile(ImportDataFileController::QuarlPlus, this);
    QTRY_VERIFY(!report.isEmpty());
    QCOMPARE(report, QStringLiteral("No records were imported.|Either the file was empty, or it had the wrong format."));
    QVERIFY(sheetGone);
    const auto &documents = HXDocumentController::sharedDocumentController().documents();
    QCOMPARE(documents.size(), datafileMade ? 1 : 0);
    if (datafileMade) {
        // An empty file name means the document was never saved. It holds the one record that a
        // new datafile has.
        QVERIFY(documents.first()->fileName().isEmpty());
        QCOMPARE(newestEditor()->catalog()->countSelected(), 1);
    }
    QVERIFY(filesUnder(datafiles()).isEmpty());
}

void TestOldDatafileImport::plusImportOfACutMacBinaryFile()
{
    if (QStandardPaths::findExecutable(u"python3"_s).isEmpty())
        QSKIP("python3 is not installed: the file is read back with its plistlib");
    // A MacBinary file cut short is no container: the whole file is the data fork, its header (NUL
    // bytes and other controls) in the first record's first line, and 0x04 in the record's text.
    const QByteArray data = OldFiles::plusRecords({ { "Ann", "no\x04te" }, { "Bob", "second" } });
    const QByteArray whole = OldFiles::macBinary("Contacts", data, OldFiles::plusFork({ "Name" }));
    // Keeps the 128-byte header and the data up to and including the first separator. The first
    // record is thus complete, while the second record and the resource fork are cut off. The
    // field name comes from the ._ file written beside it.
    const QByteArray cut = whole.left(128 + data.indexOf('\x06') + 1);
    const QString plus = m_base->filePath(QStringLiteral("Quarl Datafiles/Contacts"));
    QVERIFY(OldFiles::writeFile(plus, cut));
    QVERIFY(OldFiles::writeFile(m_base->filePath(QStringLiteral("Quarl Datafiles/._Contacts")),
        OldFiles::appleDouble(OldFiles::plusFork({ "Name" }))));
    // Everything before the first CR, the header followed by "Ann", becomes the value of the field
    // "Name".
    const QByteArray firstLine = cut.left(cut.indexOf('\r'));
    // Counts the control characters in that value which XML does not allow. Tab and line feed are
    // allowed and not counted, and CR cannot occur because the line was cut there. Each one
    // counted must come back as one U+FFFD.
    const qsizetype controls = std::count_if(
        firstLine.cbegin(), firstLine.cend(), [](char c) { return uchar(c) < 0x20 && c != '\t' && c != '\n'; });
    // Makes sure of the conditions the test rests on: the line does hold NUL bytes, and the header
    // has no byte 06, which would end a record too early.
    QVERIFY(firstLine.contains('\0') && !cut.left(128).contains('\x06'));

    const QString target = datafiles() + QStringLiteral("/Contacts.qmx");
    answerOpenPanel(plus);
    answerSavePanel(target);
    ImportDataFileController::importDatafile(ImportDataFileController::QuarlPlus, this);
    QTRY_VERIFY(QFileInfo::exists(target));

    // Python's plistlib and xmllint take the file; each such character is U+FFFD there.
    const QString record = u"list(d['Records'].values())[0]"_s;
    QCOMPARE(readBack(target, u"len(d['Records'])"_s), u"1"_s);
    QCOMPARE(readBack(target, record + u"['TextString'] == 'no\\ufffdte'"_s), u"True"_s);
    QCOMPARE(readBack(target, u"list(%1['Fields'].values())[0].count('\\ufffd')"_s.arg(record)),
        QString::number(controls));
    // No control character below 32 may remain in the text or the fields, other than tab, line
    // feed and CR.
    QCOMPARE(readBack(target,
                 u"any(ord(c) < 32 and c not in '\\t\\n\\r' for c in %1['TextString'] + ''.join(%1['Fields'].values()))"_s
                     .arg(record)),
        u"False"_s);
    QProcess xmllint;
    xmllint.start(u"xmllint"_s, { u"--noout"_s, target });
    QVERIFY(xmllint.waitForFinished(30000));
    // A second, independent XML parser must accept the file too; its messages are shown if it does
    // not.
    QVERIFY2(xmllint.exitCode() == 0, xmllint.readAllStandardError().constData());
}

void TestOldDatafileImport::deckImport()
{
    const QString deck = m_base->filePath(QStringLiteral("Quarl Datafiles/Deck.YV"));
    // After the six header characters there are three cards, separated once by N and once by p.
    // The CR inside the first card is kept as it is, and byte 8A is ä in Mac OS Roman.
    QVERIFY(OldFiles::writeFile(deck, "HEADERfirst card\rline 2*\rNsecond*\rpthird \x8a"));
    const QString target = datafiles() + QStringLiteral("/Deck.qmx");
    answerOpenPanel(deck);
    answerSavePanel(target);
    ImportDataFileController::importDatafile(ImportDataFileController::Tandrix, this);
    QTRY_VERIFY(QFileInfo::exists(target));
    QCOMPARE(fieldNamesOf(target), QString());
    QCOMPARE(readBack(target, u"'; '.join(d['Records'][e['Identifier']]['TextString'] for e in d['Catalog'])"_s),
        u"first card\rline 2; second; third ä"_s);
    QCOMPARE(readBack(target, u"len(d['Records'])"_s), QStringLiteral("3"));
}

// An unreadable path, an empty file and a text without a separator must all lead to the same
// report.
void TestOldDatafileImport::deckReports_data()
{
    QTest::addColumn<QByteArray>("deck");
    QTest::addColumn<bool>("exists");
    QTest::newRow("cannot be read") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("no separator") << QByteArray("HEADERone card only") << true;
}

// Calls the conversion directly, without an open panel. The window is already there when the alert
// shows, even if the file could not be read.
void TestOldDatafileImport::deckReports()
{
    QFETCH(QByteArray, deck);
    QFETCH(bool, exists);
    const QString path = m_base->filePath(QStringLiteral("deck"));
    if (exists)
        QVERIFY(OldFiles::writeFile(path, deck));
    bool sheetGone = false;
    QString report;
    expect([&] {
        auto *box = shown<QMessageBox>();
        if (!box)
            return false;
        report = box->text();
        sheetGone = !newestEditor()->progressPanel()->isVisible();
        box->done(0);
        return true;
    });
    ImportDataFileController::convertTandrix2File(path);
    QTRY_VERIFY(!report.isEmpty());
    QCOMPARE(report, QStringLiteral("No records were imported."));
    QVERIFY(sheetGone);
    // The new datafile stays open, unsaved, with its one empty record.
    QCOMPARE(newestEditor()->catalog()->countSelected(), 1);
    QVERIFY(newestEditor()->datafileDocument()->fileName().isEmpty());
}

// Converts a tree that holds each special case at once and compares the complete list of files
// afterwards, so both a lost and a surplus datafile would show.
void TestOldDatafileImport::plusFolder()
{
    launch();
    const QString plus = m_base->filePath(QStringLiteral("Quarl Datafiles"));
    QVERIFY(OldFiles::writePlusFile(plus + u"/Contacts.zQ"_s, { "Name", "Phone" }, "Ann\r555\r\x06" "Bob\r666\r\x06"));
    QVERIFY(OldFiles::writePlusFile(plus + u"/A.old/a1"_s, { "X" }, "one\x06"));
    // A nested folder is mirrored by its last name alone, so this file ends up as B/b1.qmx. z1
    // comes after B in the walk and must still go to A, not to B.
    QVERIFY(OldFiles::writePlusFile(plus + u"/A.old/B/b1"_s, {}, "in b\x06"));
    QVERIFY(OldFiles::writePlusFile(plus + u"/A.old/z1"_s, {}, "after b\x06"));
    QVERIFY(OldFiles::writeFile(plus + u"/Plain text"_s, "no separator, no fork"));
    QVERIFY(OldFiles::writeFile(plus + u"/Empty"_s, ""));
    QVERIFY(OldFiles::writeFile(plus + u"/.hidden"_s, "x\x06"));
    QVERIFY(OldFiles::writePlusFile(m_base->filePath(u"elsewhere/Real.zQ"_s), { "N" }, "linked\x06"));
    // The datafile is named after the link's target, Real.zQ.qmx, and not after Alias.
    QVERIFY(QFile::link(m_base->filePath(u"elsewhere/Real.zQ"_s), plus + u"/Alias"_s));
    QVERIFY(QFile::link(plus, plus + u"/A.old/Up"_s)); // a loop
    QVERIFY(QFile::link(datafiles(), plus + u"/Datafiles link"_s));
    // A datafile that already has the target's name is kept, so work done in it since an earlier
    // conversion is not lost.
    QVERIFY(OldFiles::writeFile(datafiles() + u"/Edited.zQ.qmx"_s, "edited since"));
    QVERIFY(OldFiles::writePlusFile(plus + u"/Edited.zQ"_s, { "N" }, "again\x06"));

    QVERIFY(runCommand(u"convertAllPlusDatafiles:"_s));
    // The name keeps its old extension and gets .qmx behind it. Empty, .hidden and the ._ files
    // produce nothing, and neither do the link back to the top and the one to the datafiles
    // folder.
    QCOMPARE(filesUnder(datafiles()),
        (QStringList { u"A/a1.qmx"_s, u"A/z1.qmx"_s, u"B/b1.qmx"_s, u"Contacts.zQ.qmx"_s, u"Edited.zQ.qmx"_s, u"Plain text.qmx"_s,
            u"Real.zQ.qmx"_s }));
    QCOMPARE(fieldNamesOf(datafiles() + u"/Contacts.zQ.qmx"_s), QStringLiteral("Name|Phone"));
    QCOMPARE(recordsOf(datafiles() + u"/Contacts.zQ.qmx"_s), QStringLiteral("Ann|555|; Bob|666|"));
    QCOMPARE(recordsOf(datafiles() + u"/B/b1.qmx"_s), QStringLiteral("in b"));
    // "linked" is not followed by a line break, so it is text and leaves the field N without a
    // value.
    QCOMPARE(recordsOf(datafiles() + u"/Real.zQ.qmx"_s), QStringLiteral("-|linked"));
    // Not in the format: no fields and the one empty record.
    QCOMPARE(recordsOf(datafiles() + u"/Plain text.qmx"_s), QString());
    QCOMPARE(readBack(datafiles() + u"/Plain text.qmx"_s, u"len(d['Records'])"_s), QStringLiteral("1"));
    QFile edited(datafiles() + u"/Edited.zQ.qmx"_s);
    QVERIFY(edited.open(QIODevice::ReadOnly));
    QCOMPARE(edited.readAll(), QByteArray("edited since"));
    QVERIFY(!m_controller->progressPanel()->isVisible());
    // The conversion's documents may be closed a little after the command returns, so this is
    // waited for.
    QTRY_VERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
    // The menu shows the converted datafiles.
    QStringList menu;
    for (QAction *item : m_controller->datafilesMenu()->actions())
        menu.append(item->text());
    QVERIFY2(menu.join(u',').contains(u"Contacts.zQ"_s), qPrintable(menu.join(u',')));
}

void TestOldDatafileImport::plusFolderWithoutItsName()
{
    // A datafiles folder not named "Quarl 3 Datafiles" has no sibling: nothing is walked, least of all itself.
    launch();
    const QString other = m_base->filePath(QStringLiteral("My Datafiles"));
    QVERIFY(OldFiles::writePlusFile(other + u"/Inside.zQ"_s, { "N" }, "x\x06"));
    HXUserDefaults::standardUserDefaults().setObject(other, FolderKey);
    ImportQuarlDatafilesFolder::controller()->importQuarlDatafilesFolder();
    // Ends the question about version-2 datafiles directly, without showing it, to try that
    // conversion on the same folder.
    m_controller->convertAllOldDatafilesDidEnd(1);
    // Only the source and its ._ file are there, as written: nothing was converted in place.
    QCOMPARE(filesUnder(other), (QStringList { u"._Inside.zQ"_s, u"Inside.zQ"_s }));

    // No Plus folder: nothing, and nothing shown.
    HXUserDefaults::standardUserDefaults().setObject(datafiles(), FolderKey);
    ImportQuarlDatafilesFolder::controller()->importQuarlDatafilesFolder();
    // The progress panel may never have been created, so a null pointer passes as well as a hidden
    // panel.
    QVERIFY(!m_controller->progressPanel() || !m_controller->progressPanel()->isVisible());
    QVERIFY(filesUnder(datafiles()).isEmpty());
}

void TestOldDatafileImport::plusFolderFiles()
{
    // What the conversion writes, compared with datafiles written by the document on its own (the
    // expected files) and with the same conversion made one file at a time.
    launch();
    // Datafiles store dates, so the clock is fixed to make them equal to those in the expected
    // files. The real time is restored at the end.
    HXClock::setNow(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
    const QString plus = m_base->filePath(QStringLiteral("Quarl Datafiles"));
    QVERIFY(OldFiles::writePlusFile(plus + u"/Contacts.zQ"_s, { "Name", "Phone", "Caf\x8e" },
        OldFiles::plusRecords({ { "Ann", "555-1", "", "line one", "line two" }, { "Bob", "", "Z\x9frich" } })));
    QVERIFY(OldFiles::writePlusFile(plus + u"/Sub.d/Notes"_s, {}, "only text\x06"));
    QVERIFY(OldFiles::writeFile(plus + u"/Plain"_s, "no separator"));
    const QStringList converted { u"Contacts.zQ.qmx"_s, u"Plain.qmx"_s, u"Sub/Notes.qmx"_s };

    // The mask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QVERIFY(runCommand(u"convertAllPlusDatafiles:"_s));
    // Nothing else is left in the folder: no temporary file.
    QCOMPARE(filesUnder(datafiles()), converted);
    QTRY_VERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());

    const QString single = m_base->filePath(QStringLiteral("single"));
    QVERIFY(QDir().mkpath(single));
    for (const QString &name : converted) {
        const QString path = datafiles() + u'/' + name;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The bytes are exactly what the codec writes of what they hold.
        QCOMPARE(HXPropertyList::writeXml(HXPropertyList::readFile(path)), bytes);
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The file must have the permissions of any newly created file: with a mask of 022, 0666
        // becomes 0644. One placed from a private temporary file could be left readable by its
        // owner only. The mask 07777 drops the file type bits.
        QCOMPARE(info.st_mode & 07777, 0666 & ~mask);

        // The expected files lie in one flat folder, so Sub/Notes.qmx is compared with Notes.qmx.
        QFile expected(QStringLiteral(QUARL_FIXTURES_DIR "/import/plusfolder/expected/") + QFileInfo(name).fileName());
        QVERIFY2(expected.open(QIODevice::ReadOnly), qPrintable(expected.fileName()));
        QCOMPARE(withNumberedIdentifiers(path), expected.readAll());

        // The same file converted on its own, written in place by the document.
        const QString source = plus + u'/' + QString(name).replace(u"Sub/"_s, u"Sub.d/"_s).chopped(4);
        const QString alone = single + u'/' + QFileInfo(name).fileName();
        QFile sourceFile(source);
        QVERIFY(sourceFile.open(QIODevice::ReadOnly));
        // Gives the single conversion the names and text of the same source, read through the same
        // readers. Identifiers are random in both results, so only the numbered forms can be
        // compared.
        ImportQuarlDatafilesFolder::controller()->createNewImportedDatafile(
            PlusFormat::fieldNamesOfFile(source), *HXTextReading::decodeUtf8OrMacRoman(sourceFile.readAll()), alone);
        QCOMPARE(withNumberedIdentifiers(alone), withNumberedIdentifiers(path));
    }
    HXClock::reset();
}

void TestOldDatafileImport::plusFolderReadsMacRoman()
{
    // A data fork that ICU's detector ranks windows-1250 as high as windows-1252 (84 each): Plus files are
    // Mac OS Roman or UTF-8, so "Caf\x8e" is "Café", as the single Plus import reads it, never "CafŽ".
    launch();
    const QString plus = m_base->filePath(QStringLiteral("Quarl Datafiles"));
    // The literal is split after \x06 because the C that follows is a hex digit and would become
    // part of the escape.
    const QByteArray records = "Caf\x8e de la Gare\rParis\r\x06" "Caf\x8e Central\rLyon\r\x06";
    QVERIFY(OldFiles::writePlusFile(plus + u"/Cafes"_s, { "Name", "City" }, records));
    // C3 A9 is é in UTF-8 and must not be taken for two Mac OS Roman characters. The lone 8E in
    // the other file is not valid UTF-8, so that one is read as Mac OS Roman.
    QVERIFY(OldFiles::writePlusFile(plus + u"/Unicode"_s, { "Name" }, "Caf\xc3\xa9\r\x06"));
    QVERIFY(runCommand(u"convertAllPlusDatafiles:"_s));
    QTRY_VERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
    QCOMPARE(recordsOf(datafiles() + u"/Cafes.qmx"_s), u"Café de la Gare|Paris|; Café Central|Lyon|"_s);
    QCOMPARE(recordsOf(datafiles() + u"/Unicode.qmx"_s), u"Café|"_s);

    // The single import of the same file reads the same.
    const QString single = m_base->filePath(QStringLiteral("single.qmx"));
    // Here the records are decoded as Mac OS Roman outright, so equal results show that the folder
    // conversion chose the same encoding by itself.
    ImportQuarlDatafilesFolder::controller()->createNewImportedDatafile(PlusFormat::fieldNamesOfFile(plus + u"/Cafes"_s),
        PlusFormat::fromMacRoman(records), single);
    QCOMPARE(recordsOf(single), recordsOf(datafiles() + u"/Cafes.qmx"_s));
}

// Converts a folder in place: each new file appears beside its source. Of all the files set up
// here only Fresh.qu3 and Inner.qu3 are to be converted.
void TestOldDatafileImport::quarl3Folder()
{
    launch();
    const QString chosen = m_base->filePath(QStringLiteral("Chosen"));
    QVERIFY(writeOldDatafile(chosen + u"/Fresh.qu3"_s, u"{'SyncID':'PAIRED'}"_s, true));
    QVERIFY(writeOldDatafile(chosen + u"/Notes.qu3"_s, u"{}"_s, false));
    // This name is already taken, so Notes.qu3 must be passed over and these bytes stay.
    QVERIFY(OldFiles::writeFile(chosen + u"/Notes.qmx"_s, "already converted"));
    QVERIFY(writeOldDatafile(chosen + u"/Upper.QU3"_s, u"{}"_s, false));
    QVERIFY(writeOldDatafile(chosen + u"/.Hidden.qu3"_s, u"{}"_s, false));
    // The folder's own name contains .qu3, and only the file's extension may change: the result is
    // old.qu3.d/Inner.qmx, in the same folder.
    QVERIFY(writeOldDatafile(chosen + u"/old.qu3.d/Inner.qu3"_s, u"{}"_s, false));
    QVERIFY(writeOldDatafile(chosen + u"/.git/Skipped.qu3"_s, u"{}"_s, false));
    // No alert is answered for this file: it must simply give no copy and not hold up the others.
    QVERIFY(OldFiles::writeFile(chosen + u"/Broken.qu3"_s, "not a property list"));
    QVERIFY(QFile::link(chosen, chosen + u"/old.qu3.d/Loop"_s));
    // Taken before the conversion, so that the expected list is everything there was plus two new
    // names.
    const QStringList before = filesUnder(chosen);

    QString title, prompt;
    bool directoriesOnly = false;
    expect([&] {
        auto *panel = shown<QFileDialog>(
            [](QFileDialog *p) { return p->objectName() == QLatin1String("Quarl3FolderPanel"); });
        if (!panel)
            return false;
        title = panel->windowTitle();
        prompt = panel->labelText(QFileDialog::Accept);
        directoriesOnly = panel->fileMode() == QFileDialog::Directory;
        // The panel is first moved to the parent folder, where the wanted folder is an entry that
        // can be chosen.
        panel->setDirectory(m_base->path());
        TestSupport::chooseInPanel(panel, chosen);
        QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
        return true;
    });
    QVERIFY(runCommand(u"convertFolderOfQuarl3Datafiles:"_s));
    QCOMPARE(title, QStringLiteral("Select Folder of Quarl 3 Datafiles to Import"));
    QCOMPARE(prompt, QStringLiteral("Select"));
    QVERIFY(directoriesOnly);
    QStringList expected = before;
    expected << u"Fresh.qmx"_s << u"old.qu3.d/Inner.qmx"_s;
    expected.sort();
    QCOMPARE(filesUnder(chosen), expected);
    // The copy's SyncID is emptied while the source keeps "PAIRED": the conversion must not write
    // to the old file.
    QCOMPARE(readBack(chosen + u"/Fresh.qmx"_s, u"d['Settings']['SyncID']"_s), QString());
    QCOMPARE(readBack(chosen + u"/Fresh.qu3"_s, u"d['Settings']['SyncID']"_s), QStringLiteral("PAIRED"));
    QCOMPARE(recordsOf(chosen + u"/Fresh.qmx"_s), recordsOf(chosen + u"/Fresh.qu3"_s));
    QFile twin(chosen + u"/Notes.qmx"_s);
    QVERIFY(twin.open(QIODevice::ReadOnly));
    QCOMPARE(twin.readAll(), QByteArray("already converted"));
    QVERIFY(!m_controller->progressPanel()->isVisible());
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
}

void TestOldDatafileImport::quarl2Offer_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("declined") << false;
}

// Answers the offer to import version-2 datafiles either way. Accepting converts the tree into the
// datafiles folder; declining must leave that folder exactly as it was.
void TestOldDatafileImport::quarl2Offer()
{
    QFETCH(bool, accept);
    launch();
    const QString old = m_base->filePath(QStringLiteral("Quarl 2 Datafiles"));
    QVERIFY(writeOldDatafile(old + u"/Shop.quarl"_s, u"{'SyncID':'PAIRED'}"_s, true));
    QVERIFY(writeOldDatafile(old + u"/Upper.QUARL"_s, u"{}"_s, false));
    // The walk for version 2 also tries hidden names, so this file is handed on. It is no property
    // list and must give no datafile, nor get in the way of Shop.quarl.
    QVERIFY(OldFiles::writeFile(old + u"/._Shop.quarl"_s, OldFiles::appleDouble(OldFiles::plusFork({ "N" }))));
    QVERIFY(writeOldDatafile(old + u"/A/a.quarl"_s, u"{}"_s, false));
    QVERIFY(writeOldDatafile(old + u"/A/B.d/b.quarl"_s, u"{}"_s, false));
    QVERIFY(writeOldDatafile(old + u"/A/z.quarl"_s, u"{}"_s, false));
    QVERIFY(writeOldDatafile(old + u"/Kept.quarl"_s, u"{}"_s, false));
    // Takes the name that Kept.quarl would get. It must keep its contents in both rows.
    QVERIFY(OldFiles::writeFile(datafiles() + u"/Kept.qmx"_s, "mine"));
    QVERIFY(QFile::link(old, old + u"/A/Loop"_s));

    QString offer;
    expect([&] {
        auto *box = shown<QMessageBox>();
        if (!box)
            return false;
        // Default and escape button are recorded by their text, so the check also fixes which one
        // answers Enter and which one Escape.
        offer = box->text() + u'|' + box->informativeText() + u'|' + box->defaultButton()->text() + u'|'
            + box->escapeButton()->text();
        (accept ? box->defaultButton() : qobject_cast<QPushButton *>(box->escapeButton()))->click();
        return true;
    });
    QVERIFY(runCommand(u"convertAllOldDatafiles:"_s));
    // The offer may appear only after the command has returned, so the test waits until it has
    // been read.
    QTRY_VERIFY(!offer.isEmpty());
    QCOMPARE(offer,
        QStringLiteral("If you have not yet done so, Quarl Desk can import all of your Quarl 2 datafiles.|"
                       "Quarl will place the converted datafiles into the new \"Quarl 3 Datafiles\" folder.|"
                       "Import Quarl 2 Files|Don't Import"));
    if (!accept) {
        QCOMPARE(filesUnder(datafiles()), QStringList { u"Kept.qmx"_s });
        return;
    }
    // After the offer is accepted the conversion may still be running; the hidden progress panel
    // marks its end.
    QTRY_VERIFY(!m_controller->progressPanel()->isVisible());
    QCOMPARE(filesUnder(datafiles()), (QStringList { u"A/a.qmx"_s, u"A/z.qmx"_s, u"B/b.qmx"_s, u"Kept.qmx"_s, u"Shop.qmx"_s }));
    // Unlike a version-3 copy, a version-2 copy keeps its SyncID.
    QCOMPARE(readBack(datafiles() + u"/Shop.qmx"_s, u"d['Settings']['SyncID']"_s), QStringLiteral("PAIRED"));
    QCOMPARE(recordsOf(datafiles() + u"/Shop.qmx"_s), recordsOf(old + u"/Shop.quarl"_s));
    // The controller's folder name is empty again when the walk is over, though the last files
    // came from subfolders.
    QCOMPARE(m_controller->directoryName(), QString());
    QFile kept(datafiles() + u"/Kept.qmx"_s);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("mine"));
}

int main(int argc, char *argv[])
{
    // The tests need the program's own application class, so the usual main macro is not used. The
    // application is made first and therefore destroyed last, after the test object with its timer
    // and controller.
    HXApplication application(argc, argv);
    TestOldDatafileImport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_olddatafileimport.moc"
