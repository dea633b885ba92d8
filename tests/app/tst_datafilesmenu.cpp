/*
 * Runs the application's launch and its datafiles menu against real folders under the home folder
 * and real user defaults, then compares menus, stored settings and open documents with what is
 * expected. A test usually lays out files and defaults first and then calls launch(), because the
 * menu, the first-launch question and the auto-open list are all handled there. Dialogs that come
 * up meanwhile are answered from timers. The application, the defaults and the home folder are
 * shared by the tests, so cleanup() has to put them back after each data row.
 */
#include "app/DatafileFolderController.h"
#include "app/MainController.h"
#include "app/MainMenu.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocument.h"
#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXUserDefaults.h"

#include "FilePanels.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The defaults entry for the datafiles folder. cleanup() spells the same key out, so the two must
// change together.
const QString folderKey = QStringLiteral("DatafilesFolderPath");
// Plain files in the test trees are copies of this, so a test that triggers a menu item opens a
// real datafile.
const QString fixture = QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx");

// Builds a tree under `root` from specs: "a/b.qmx" a file, "a/" a folder, "name -> target" a
// symbolic link (target as written, relative to the link's folder).
void makeTree(const QString &root, const QStringList &entries)
{
    QDir().mkpath(root);
    for (const QString &entry : entries) {
        // Looked for before the trailing slash, since a link's target may end in one too.
        if (entry.contains(QStringLiteral(" -> "))) {
            const QStringList parts = entry.split(QStringLiteral(" -> "));
            const QString link = root + u'/' + parts[0];
            QDir().mkpath(QFileInfo(link).path());
            // The target is stored as written, so it need not exist: "../missing.qmx" makes a
            // broken link on purpose. A failed check here leaves this helper only; the calling
            // test goes on.
            QVERIFY(QFile::link(parts[1], link));
        } else if (entry.endsWith(u'/')) {
            QDir().mkpath(root + u'/' + entry);
        } else {
            const QString path = root + u'/' + entry;
            QDir().mkpath(QFileInfo(path).path());
            // QFile::copy does not overwrite, so a file left in place by an earlier test or run
            // stays as it is.
            QFile::copy(fixture, path);
        }
    }
}

// The menu as text: "Title[key]=path relative to root" per item, "Title{…}" per submenu.
QStringList render(QMenu *menu, const QString &root, int from)
{
    QStringList out;
    const QList<QAction *> items = menu->actions();
    // `from` skips a menu's fixed items: callers pass 2 for the application's menu, while submenus
    // start at 0 because they have none.
    for (qsizetype i = from; i < items.size(); ++i) {
        QAction *item = items.at(i);
        if (QMenu *submenu = item->menu()) {
            out.append(item->text() + u'{' + render(submenu, root, 0).join(u',') + u'}');
            continue;
        }
        QString text = item->text();
        if (!item->shortcut().isEmpty())
            text += u'[' + item->shortcut().toString(QKeySequence::PortableText) + u']';
        const QString path = item->data().toString();
        // With the root ".../row0", ".../row0/Datafiles/A.qmx" becomes "Datafiles/A.qmx". The
        // added slash keeps ".../row10" from passing for something under ".../row1", and a path
        // outside the root stays whole, so it shows up in a failed comparison.
        text += u'=' + (path.startsWith(root + u'/') ? path.mid(root.size() + 1) : path);
        out.append(text);
    }
    return out;
}

QVariantMap hotKey(const QString &path, const QString &key)
{
    // The mode follows the digit, with 10 for "0": key "2" gives mode 2, key "0" gives mode 10.
    return { { QStringLiteral("Mode"), qint64(key.toInt() == 0 ? 10 : key.toInt()) }, { QStringLiteral("Path"), path },
        { QStringLiteral("KeyEquivalent"), key } };
}

// Finds a dialog the tested code raised itself and to which the test has no pointer. Only visible
// widgets count, since a closed dialog may still exist; the result is null when none matches.
template <class T> T *findTopLevel(const QString &objectName = QString())
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(w);
            found && found->isVisible() && (objectName.isEmpty() || found->objectName() == objectName))
            return found;
    return nullptr;
}

// Answers the datafiles-folder dialog (and the folder panel and alert that may follow) as it comes up.
struct DialogAnswers
{
    int choice = 0; // 0 cancel, 1 default, 2 choose
    QString folder; // for choice 2; "" cancels the panel
    // Lets a test tell a dialog that was answered from one that never came up.
    bool dialogShown = false;
    QString alertText;

    // To be called before launch(), which does not return until the dialog has been answered. The
    // timers hold a plain pointer to this object, so it must stay alive until the last of them has
    // fired.
    void arm()
    {
        QTimer::singleShot(0, [this] { answerDialog(); });
    }
    void answerDialog()
    {
        auto *dialog = findTopLevel<DatafileFolderController>();
        if (!dialog) {
            // The dialog may not be up yet when the timer fires, so look again every 5 ms.
            QTimer::singleShot(5, [this] { answerDialog(); });
            return;
        }
        dialogShown = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Datafiles Folder"));
        QVERIFY(dialog->isModal());
        QVERIFY(dialog->useDefaultCheck()->isChecked());
        if (choice == 0) {
            dialog->cancelButton()->click();
            return;
        }
        (choice == 1 ? dialog->useDefaultCheck() : dialog->letMeSelectCheck())->setChecked(true);
        // Queued before the click, because the click may not return until the panel or alert it
        // brings up has been closed.
        QTimer::singleShot(0, [this] { choice == 2 ? answerPanel() : answerAlert(); });
        dialog->okayButton()->click();
    }
    void answerPanel()
    {
        // The object name tells this panel from another file dialog that might be open.
        auto *panel = findTopLevel<QFileDialog>(QStringLiteral("SelectQuarlFolderPanel"));
        if (!panel) {
            QTimer::singleShot(5, [this] { answerPanel(); });
            return;
        }
        QCOMPARE(panel->windowTitle(), QStringLiteral("Select the Quarl Folder"));
        QCOMPARE(panel->labelText(QFileDialog::Accept), QStringLiteral("Select"));
        QCOMPARE(panel->fileMode(), QFileDialog::Directory);
        // Cancelling creates no folder, so there is no alert to wait for.
        if (folder.isEmpty()) {
            panel->reject();
            return;
        }
        // Shows the parent, so that the wanted folder is an entry that can be selected: for
        // "Old/Quarl 3 Datafiles" the panel stands in "Old".
        panel->setDirectory(QFileInfo(folder).path());
        TestSupport::chooseInPanel(panel, folder);
        // As with the first dialog, the answer to a possible alert has to be queued before the
        // panel is accepted.
        QTimer::singleShot(0, [this] { answerAlert(); });
        // QFileDialog::accept() is protected; going through the meta-object reaches it all the
        // same.
        QMetaObject::invokeMethod(panel, "accept");
    }
    void answerAlert()
    {
        // Only a failed creation shows one; if none comes, nothing waits for it.
        if (auto *box = findTopLevel<QMessageBox>()) {
            // Both texts are kept, so a test can look for the folder's path without knowing which
            // of them carries it.
            alertText = box->text() + u'\n' + box->informativeText();
            // A box without an OK button gets its first button clicked, so that it cannot stay
            // open and hold up the launch.
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->buttons().first()->click();
        }
    }
};

} // namespace

class TestDatafilesMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void mirrorsTheFolder_data();
    void mirrorsTheFolder();
    void itemDictionariesAndFixedItems();
    void firstLaunch_data();
    void firstLaunch();
    void noDialogWhileAWindowIsActive();
    void firstLaunchWithADatafileAsksNothing();
    void opensFromTheMenuAndByHotKey();
    void autoOpen();

private:
    // The controller returned belongs to `m_controller` and is gone after the next launch() or
    // cleanup().
    MainController *launch(const QStringList &files = {});
    std::unique_ptr<MainController> m_controller;
    // Goes up by one for each row of mirrorsTheFolder() and names that row's folder, so folder
    // names depend on the order in which rows run.
    int m_row = 0;
};

void TestDatafilesMenu::initTestCase()
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
}

// Plays a program start, with `files` as the datafiles named on it. The controller becomes the
// delegate before finishLaunching() so that the launch reaches it. A test that launches twice must
// call cleanup() in between, or the old controller would be destroyed while still the delegate.
MainController *TestDatafilesMenu::launch(const QStringList &files)
{
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    HXApplication::sharedApplication()->setDelegate(m_controller.get());
    HXApplication::sharedApplication()->finishLaunching(files);
    return m_controller.get();
}

void TestDatafilesMenu::cleanup()
{
    // Documents close while the controller is still there, and the delegate is cleared before the
    // controller is destroyed, so the application is never left pointing at a dead object.
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    HXApplication::sharedApplication()->setDelegate(nullptr);
    m_controller.reset();
    auto &defaults = HXUserDefaults::standardUserDefaults();
    for (const char *key : { "DatafilesFolderPath", "HotKeySettings", "AutoOpenDatafilePaths" })
        defaults.removeObjectForKey(QString::fromLatin1(key));
    // Some tests delete Documents. Without the default folder the next launch would raise the
    // folder dialog, and a test that expects no question has nothing to answer it.
    QDir().mkpath(QDir::homePath() + QStringLiteral("/Documents/Quarl/Quarl 3 Datafiles"));
    // Turns the event loop once, so that deferred deletions are done before the next test starts.
    QTest::qWait(1);
}

void TestDatafilesMenu::mirrorsTheFolder_data()
{
    QTest::addColumn<QStringList>("tree"); // under the row's root; the datafiles folder is "Datafiles"
    QTest::addColumn<QVariantList>("hotKeys");
    QTest::addColumn<QStringList>("menu");

    // "row3" is the fourth row below, counting from 0 as `m_row` does. A row added before the
    // hot-key row, or that row run on its own, would make these paths name the wrong folder.
    const QString home = QStringLiteral("~/trees/row3/");
    // The order ignores case: "b" stands before "C", which a plain character comparison would turn
    // round. The suffix does not: "Upper.QMX" is left out.
    QTest::newRow("datafiles by name, other files and empty folders left out")
        << QStringList { u"Datafiles/b.qmx"_s, u"Datafiles/A.qmx"_s, u"Datafiles/C.qmx"_s, u"Datafiles/notes.txt"_s,
               u"Datafiles/Empty/"_s, u"Datafiles/Upper.QMX"_s }
        << QVariantList {} << QStringList { u"A=Datafiles/A.qmx"_s, u"b=Datafiles/b.qmx"_s, u"C=Datafiles/C.qmx"_s };
    // A leading dot hides a folder but not a datafile. "Archive.old" loses its suffix in the
    // title, and "Tools.app" counts as a package, so the datafile inside it is not listed.
    QTest::newRow("folders, hidden folders, dot files and packages")
        << QStringList { u"Datafiles/Work/Clients.qmx"_s, u"Datafiles/.hidden/Secret.qmx"_s, u"Datafiles/.dot.qmx"_s,
               u"Datafiles/Archive.old/Old.qmx"_s, u"Datafiles/Tools.app/Inside.qmx"_s,
               u"Datafiles/Work/Deeper/Deep.qmx"_s }
        << QVariantList {}
        << QStringList { u".dot=Datafiles/.dot.qmx"_s, u"Archive{Old=Datafiles/Archive.old/Old.qmx}"_s,
               u"Work{Clients=Datafiles/Work/Clients.qmx,Deeper{Deep=Datafiles/Work/Deeper/Deep.qmx}}"_s };
    // An item has the link's name but the target's path, and "Chain" is followed through "Alias"
    // to the end. "Back" and "Up" lead to a folder already being scanned; following them would
    // never end.
    QTest::newRow("links: to a datafile elsewhere, back to the folder, broken")
        << QStringList { u"elsewhere/Target.qmx"_s, u"Datafiles/Alias -> ../elsewhere/Target.qmx"_s,
               u"Datafiles/Back -> ../Datafiles"_s, u"Datafiles/Broken.qmx -> ../missing.qmx"_s,
               u"Datafiles/Work/Note.qmx"_s, u"Datafiles/Work/Up -> .."_s, u"Datafiles/Work/Chain -> ../Alias"_s }
        << QVariantList {}
        << QStringList { u"Alias=elsewhere/Target.qmx"_s,
               u"Work{Chain=elsewhere/Target.qmx,Note=Datafiles/Work/Note.qmx}"_s };
    // "A" has settings for 1 and 2 and gets Ctrl+1. The setting that goes through "Linked" still
    // finds "Sub/C.qmx", because both paths lead to the same file, and the one for "Gone.qmx" adds
    // no item.
    QTest::newRow("hot keys: ~ paths, links, the first of two settings for one path")
        << QStringList { u"Datafiles/A.qmx"_s, u"Datafiles/B.qmx"_s, u"Datafiles/Sub/C.qmx"_s,
               u"Linked -> Datafiles"_s }
        << QVariantList { hotKey(home + u"Datafiles/A.qmx"_s, u"1"_s), hotKey(home + u"Datafiles/A.qmx"_s, u"2"_s),
               hotKey(home + u"Linked/Sub/C.qmx"_s, u"0"_s), hotKey(home + u"Datafiles/Gone.qmx"_s, u"3"_s) }
        << QStringList { u"A[Ctrl+1]=Datafiles/A.qmx"_s, u"B=Datafiles/B.qmx"_s,
               u"Sub{C[Ctrl+0]=Datafiles/Sub/C.qmx}"_s };
}

void TestDatafilesMenu::mirrorsTheFolder()
{
    QFETCH(QStringList, tree);
    QFETCH(QVariantList, hotKeys);
    QFETCH(QStringList, menu);
    // Launched with the default folder still in force; the row's folder and hot keys are set
    // afterwards and reach the menu through the explicit rebuild.
    MainController *controller = launch();
    // Each row in a folder of its own, named so that hot keys can name it in "~" form.
    const QString base = QDir::homePath() + QStringLiteral("/trees/row") + QString::number(m_row++);
    // Files left by an earlier run would turn up in the menu.
    QDir(base).removeRecursively();
    makeTree(base, tree);
    auto &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setObject(hotKeys, QStringLiteral("HotKeySettings"));
    defaults.setString(base + QStringLiteral("/Datafiles"), folderKey);
    controller->setupDatafilesMenu();
    QCOMPARE(render(controller->datafilesMenu(), base, 2), menu);
    // With this context a hot key works from whichever of the application's windows is active, not
    // just the one that carries the menu.
    for (QAction *item : controller->datafilesMenu()->actions())
        if (!item->shortcut().isEmpty())
            QCOMPARE(item->shortcutContext(), Qt::ApplicationShortcut);
    // A rebuild gives the same menu, not a second copy.
    controller->setupDatafilesMenu();
    QCOMPARE(render(controller->datafilesMenu(), base, 2), menu);
}

// Calls scanDirectory() on a menu of the test's own, to see what it keeps, what it replaces and
// which dictionaries it hands back.
void TestDatafilesMenu::itemDictionariesAndFixedItems()
{
    MainController *controller = launch();
    const QString base = QDir::homePath() + QStringLiteral("/trees/dictionaries");
    makeTree(base, { u"Datafiles/A.qmx"_s, u"Datafiles/Work/B.qmx"_s });
    QMenu menu;
    menu.addAction(QStringLiteral("first"));
    menu.addSeparator();
    // Stands in third place, where an item from an earlier scan would be.
    menu.addAction(QStringLiteral("stale"));
    QVariantList array;
    QCOMPARE(controller->scanDirectory(base + QStringLiteral("/Datafiles"), &menu, array), 2);
    QCOMPARE(menu.actions().first()->text(), QStringLiteral("first"));
    QVERIFY(menu.actions().at(1)->isSeparator());
    // The four are "first", the separator, "A" and "Work".
    QCOMPARE(menu.actions().size(), 4); // "stale" went
    // A datafile has a name and an absolute path. A folder has no path: it is marked by the string
    // "YES", not a boolean, and holds its own entries under "Items".
    const QVariantList expected = {
        QVariantMap { { QStringLiteral("Name"), QStringLiteral("A") },
            { QStringLiteral("Path"), base + QStringLiteral("/Datafiles/A.qmx") } },
        QVariantMap { { QStringLiteral("Name"), QStringLiteral("Work") },
            { QStringLiteral("IsGroup"), QStringLiteral("YES") },
            { QStringLiteral("Items"),
                QVariantList { QVariantMap { { QStringLiteral("Name"), QStringLiteral("B") },
                    { QStringLiteral("Path"), base + QStringLiteral("/Datafiles/Work/B.qmx") } } } } },
    };
    QCOMPARE(array, expected);
    // The application's menu keeps its own two first items.
    QCOMPARE(controller->datafilesMenu()->actions().first()->objectName(), QStringLiteral("editDatafileHotKeys:"));
}

void TestDatafilesMenu::firstLaunch_data()
{
    QTest::addColumn<QString>("missing"); // what of ~/Documents/Quarl/Quarl 3 Datafiles is missing
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("chosen"); // for choice 2, relative to home
    QTest::addColumn<QString>("stored"); // relative to home; "" when nothing is stored
    QTest::addColumn<bool>("alert");

    const QString folder = QStringLiteral("Documents/Quarl/Quarl 3 Datafiles");
    // Removing "Documents" takes the whole default path away; the later rows remove less of it, to
    // check that creation can start at any level.
    QTest::newRow("cancel") << u"Documents"_s << 0 << u""_s << u""_s << false;
    QTest::newRow("default, no Documents") << u"Documents"_s << 1 << u""_s << folder << false;
    QTest::newRow("default, no Quarl") << u"Documents/Quarl"_s << 1 << u""_s << folder << false;
    QTest::newRow("default, no datafiles folder") << folder << 1 << u""_s << folder << false;
    // The datafiles folder is made inside the chosen one.
    QTest::newRow("choose a folder") << u"Documents"_s << 2 << u"Mine"_s << u"Mine/Quarl 3 Datafiles"_s << false;
    // A chosen folder that already has the right name is used as it is, with no second "Quarl 3
    // Datafiles" inside it.
    QTest::newRow("choose the datafiles folder itself")
        << u"Documents"_s << 2 << u"Old/Quarl 3 Datafiles"_s << u"Old/Quarl 3 Datafiles"_s << false;
    QTest::newRow("choose, then cancel the panel") << u"Documents"_s << 2 << u""_s << u""_s << false;
    // "=file" puts a plain file where the folder should be, so that nothing can be created below
    // it.
    QTest::newRow("default cannot be created") << u"Documents=file"_s << 1 << u""_s << u""_s << true;
}

// With the default folder gone and no path stored, the launch has to ask. Each row gives one
// answer and checks what was stored, what was created and whether an alert came.
void TestDatafilesMenu::firstLaunch()
{
    QFETCH(QString, missing);
    QFETCH(int, choice);
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    QFETCH(bool, alert);
    const QString home = QDir::homePath();
    const bool asFile = missing.endsWith(QLatin1String("=file"));
    missing.remove(QStringLiteral("=file"));
    QDir(home + u'/' + missing).removeRecursively();
    if (asFile) {
        // Opening for writing creates the empty file, and leaving the block closes it.
        QFile blocker(home + u'/' + missing);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    if (!chosen.isEmpty())
        QDir().mkpath(home + u'/' + chosen);
    const QString datafilesFolder = home + QStringLiteral("/Documents/Quarl/Quarl 3 Datafiles");
    // A datafile where the menu would show it, so that a created folder's menu can be seen.
    DialogAnswers answers;
    answers.choice = choice;
    answers.folder = chosen.isEmpty() ? QString() : home + u'/' + chosen;
    answers.arm();
    MainController *controller = launch();
    QVERIFY(answers.dialogShown);
    auto &defaults = HXUserDefaults::standardUserDefaults();
    if (stored.isEmpty()) {
        // Looks for the key itself, so that even an empty value written after a cancel would be
        // noticed.
        QVERIFY(!defaults.persistentDomain().contains(folderKey)); // unchanged
        QVERIFY(!controller->needToConvertOldDatafiles());
    } else {
        QCOMPARE(defaults.stringForKey(folderKey), home + u'/' + stored);
        QVERIFY(QFileInfo(home + u'/' + stored).isDir());
        QVERIFY(controller->needToConvertOldDatafiles()); // the conversion is offered at the end of launch
    }
    QCOMPARE(!answers.alertText.isEmpty(), alert);
    if (alert) {
        QVERIFY2(answers.alertText.contains(datafilesFolder), qPrintable(answers.alertText));
        QVERIFY(!QFileInfo(datafilesFolder).isDir());
    }
    // Just the two fixed items: the folder is either not there or still empty.
    QCOMPARE(controller->datafilesMenu()->actions().size(), 2);
    // Has to go before cleanup(), which cannot create the default folder below a plain file.
    if (asFile)
        QFile::remove(home + u'/' + missing);
}

void TestDatafilesMenu::noDialogWhileAWindowIsActive()
{
    // Launched while the default folder is still there, so that no question comes at this point;
    // the folder is removed only afterwards.
    MainController *controller = launch();
    const int items = controller->datafilesMenu()->actions().size();
    QDir(QDir::homePath() + QStringLiteral("/Documents")).removeRecursively();
    QWidget window;
    window.show();
    window.activateWindow();
    // Activation is up to the window system and may come late; going on too soon would test the
    // case without an active window.
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QVERIFY(!DatafileFolderController::controller());
    controller->setupDatafilesMenu(); // asks nothing, changes nothing
    // The old items stay even though their folder is gone: a build that may not ask leaves the
    // menu alone.
    QCOMPARE(controller->datafilesMenu()->actions().size(), items);
    QVERIFY(!findTopLevel<DatafileFolderController>());
    QVERIFY(!HXUserDefaults::standardUserDefaults().persistentDomain().contains(folderKey));
}

void TestDatafilesMenu::firstLaunchWithADatafileAsksNothing()
{
    // A file manager's "Open with" on a first launch: the datafile's window is shown but, on a real
    // display, not active yet when the menu is built.
    QDir(QDir::homePath() + QStringLiteral("/Documents")).removeRecursively();
    QTemporaryDir elsewhere;
    const QString path = elsewhere.filePath(QStringLiteral("Contacts.qmx"));
    QVERIFY(QFile::copy(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"), path));
    int asked = 0;
    // Without it, a dialog that wrongly came up would block the launch and the test would hang
    // instead of failing.
    QTimer answer; // cancels the dialog should it come up
    answer.setInterval(5);
    connect(&answer, &QTimer::timeout, this, [&asked] {
        if (auto *dialog = findTopLevel<DatafileFolderController>()) {
            ++asked;
            dialog->cancelButton()->click();
        }
    });
    answer.start();
    MainController *controller = launch({ path });
    QCOMPARE(asked, 0);
    HXDocument *document = HXDocumentController::sharedDocumentController().documentForFileName(path);
    QVERIFY(document && document->windowForSheet() && document->windowForSheet()->isVisible());
    QVERIFY(!HXUserDefaults::standardUserDefaults().persistentDomain().contains(folderKey));
    QCOMPARE(controller->datafilesMenu()->actions().size(), 2);
    // Once no datafile window is left, the next build asks.
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // The application's own window may become active once the datafile's is closed, and it does
    // not keep the question from being asked.
    QTRY_VERIFY(!QApplication::activeWindow() || QApplication::activeWindow() == controller->applicationWindow());
    // The timer is still running and cancels this dialog, which lets the call return and brings
    // the count to 1.
    controller->setupDatafilesMenu();
    QCOMPARE(asked, 1);
}

void TestDatafilesMenu::opensFromTheMenuAndByHotKey()
{
    const QString folder = QDir::homePath() + QStringLiteral("/Documents/Quarl/Quarl 3 Datafiles");
    // Laid out before the launch, which builds the menu from it.
    makeTree(folder, { u"Contacts.qmx"_s, u"Work/Clients.qmx"_s });
    HXUserDefaults::standardUserDefaults().setObject(
        QVariantList {
            hotKey(QStringLiteral("~/Documents/Quarl/Quarl 3 Datafiles/Work/Clients.qmx"), QStringLiteral("2")) },
        QStringLiteral("HotKeySettings"));
    MainController *controller = launch();
    auto &documents = HXDocumentController::sharedDocumentController();
    // The first item after the two fixed ones. The pointer is used again at the end of the test,
    // which relies on the menu not being rebuilt in between.
    QAction *contacts = controller->datafilesMenu()->actions().at(2);
    QCOMPARE(contacts->text(), QStringLiteral("Contacts"));
    QVERIFY(controller->applicationWindow()->isVisible());
    contacts->trigger();
    QCOMPARE(documents.documents().size(), 1);
    contacts->trigger(); // already open: it comes forward, nothing more opens
    QCOMPARE(documents.documents().size(), 1);
    // The datafile windows keep the application's count: the window that carries the menus goes.
    QCOMPARE(controller->openDatafileCount(), 1);
    // The controller and the window class each report a count, and the two must agree.
    QCOMPARE(EditorWindowController::openDatafileCount(), 1);
    QTRY_VERIFY(!controller->applicationWindow()->isVisible());

    // Ctrl+2 from the datafile's window opens the one given that hot key.
    QWidget *window = documents.documents().first()->windowControllers().first()->window();
    window->activateWindow();
    // The key press below counts as a shortcut only once the window is active.
    QTRY_COMPARE(QApplication::activeWindow(), window);
    // The setting above gave key "2" to "Work/Clients.qmx", which has not been opened yet.
    QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
    QTRY_COMPARE(documents.documents().size(), 2);
    QCOMPARE(QFileInfo(documents.documents().last()->fileName()).fileName(), QStringLiteral("Clients.qmx"));

    // A datafile gone since the build is passed over without a message.
    QFile::remove(folder + QStringLiteral("/Contacts.qmx"));
    // With the last datafile window gone, the application's window has to come back, as nothing
    // else would carry the menus.
    documents.closeAllDocuments();
    QCOMPARE(controller->openDatafileCount(), 0);
    QTRY_VERIFY(controller->applicationWindow()->isVisible());
    contacts->trigger();
    QCOMPARE(documents.documents().size(), 0);
    QVERIFY(!findTopLevel<QMessageBox>());
}

void TestDatafilesMenu::autoOpen()
{
    const QString folder = QDir::homePath() + QStringLiteral("/Documents/Quarl/Quarl 3 Datafiles");
    makeTree(folder, { u"Auto.qmx"_s, u"Named.qmx"_s });
    // The missing path comes first, to show that it does not stop the ones after it.
    HXUserDefaults::standardUserDefaults().setObject(
        QVariantList { QStringLiteral("~/gone.qmx"), QStringLiteral("~/Documents/Quarl/Quarl 3 Datafiles/Auto.qmx") },
        QStringLiteral("AutoOpenDatafilePaths"));
    launch();
    auto &documents = HXDocumentController::sharedDocumentController();
    QCOMPARE(documents.documents().size(), 1); // the missing one passed over without a message
    QCOMPARE(QFileInfo(documents.documents().first()->fileName()).fileName(), QStringLiteral("Auto.qmx"));
    QVERIFY(!findTopLevel<QMessageBox>());
    // Called by hand so that the second launch starts afresh. It also removes the auto-open list,
    // which is why the list is set again below.
    cleanup();

    // A datafile named at launch is open already: the list is ignored.
    HXUserDefaults::standardUserDefaults().setObject(
        QVariantList { QStringLiteral("~/Documents/Quarl/Quarl 3 Datafiles/Auto.qmx") },
        QStringLiteral("AutoOpenDatafilePaths"));
    launch({ folder + QStringLiteral("/Named.qmx") });
    QCOMPARE(documents.documents().size(), 1);
    QCOMPARE(QFileInfo(documents.documents().first()->fileName()).fileName(), QStringLiteral("Named.qmx"));
}

// Written out because the tests need an HXApplication, where QTEST_MAIN would make a plain
// QApplication. The application is declared first, so it outlives the test object and the
// controller that object may still hold.
int main(int argc, char *argv[])
{
    HXApplication application(argc, argv);
    TestDatafilesMenu test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_datafilesmenu.moc"
