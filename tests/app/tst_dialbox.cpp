// The Dialbox pane as the application loads it: the built plugin from the bundle's PreferencePanes,
// shown in the real preferences window, driven through its controls.

#undef QT_NO_CAST_FROM_ASCII // plain literals keep the tables readable

#include "app/MainController.h"
#include "controllers/HXPreferencePane.h"
#include "controllers/HXPreferencesController.h"
#include "controllers/HXSound.h"
#include "platform/HXBundle.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {
// Used both to select the pane and to look up its loaded object, and compared with the identifier
// the preferences window reports.
const QString DialboxId = QStringLiteral("com.quarl.QuarlDesk.Dialbox");

// The shared store that the tests seed and then read back. Values outlive a single test here,
// which is why init() removes the keys first.
HXUserDefaults &defaults()
{
    return HXUserDefaults::standardUserDefaults();
}

// One entry in the form kept under "DialingSetList". The suffix is left empty, so the expected
// rows need to name just name, prefix and default mark.
QVariantMap set(const QString &name, const QString &prefix, bool isDefault)
{
    return { { "SetName", name }, { "Prefix", prefix }, { "Suffix", QString() }, { "IsDefault", isDefault } };
}

// The table as the user reads it: "name" or "name D" per row.
QStringList tableRows(QTableWidget *table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The mark column may have no item for a row. A missing item and an empty text both count
        // as "not the default", so the row reads "Basic" and not "Basic ".
        const QString mark = table->item(row, 1) ? table->item(row, 1)->text() : QString();
        rows.append(table->item(row, 0)->text() + (mark.isEmpty() ? QString() : QStringLiteral(" ") + mark));
    }
    return rows;
}

// The stored list in the same form, with prefixes: "name/prefix[ D]".
QStringList storedRows()
{
    QStringList rows;
    // Read from the defaults and not from the table, so a test can tell what is shown from what is
    // stored. An entry that is not a map turns into an empty one and reads as "/".
    for (const QVariant &entry : defaults().arrayForKey("DialingSetList")) {
        const QVariantMap map = entry.toMap();
        rows.append(map.value("SetName").toString() + "/" + map.value("Prefix").toString()
            + (map.value("IsDefault").toBool() ? " D" : ""));
    }
    return rows;
}
} // namespace

// Stands in for the desktop's file handler. QDesktopServices calls the slot by its name through
// the meta-object, so open() has to stay a slot taking one QUrl.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each test
// and each data row. The main controller lives for the whole run, while the preferences controller
// is dropped after each test, so a pane is loaded afresh from whatever the defaults hold then.
class TestDialbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pluginLinksNothingOfTheApplication();
    void firstShowAndHooks();
    void keysWrittenAsEdited();
    void setCommands_data();
    void setCommands();
    void selectingASetShowsIt();
    void tabGoesRoundThePane();
    void dialMenuFollowsOnUnselect();

private:
    QWidget *showPane();
    // Finds a control of the pane by its object name. The result is null before showPane() has
    // succeeded, for an unknown name, or when the widget is of another class than W.
    template <class W> W *control(const char *name) const
    {
        return m_view ? m_view->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }

    std::unique_ptr<MainController> m_controller;
    // Guarded, because the view can be destroyed with the preferences controller in cleanup(). The
    // pointer then becomes null and control() returns null instead of searching a dead widget.
    QPointer<QWidget> m_view;
    // Notices in the order they arrived, written as text by the observer in init(). Tests clear
    // the list just before the step they want to watch.
    QStringList m_notes;
};

void TestDialbox::initTestCase()
{
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    // The launch's steps: the Dial menu and its observer of "DialingSetChanged" (the datafiles folder
    // is one that exists, so that no folder question comes up).
    QDir().mkpath(QDir::home().filePath("Datafiles"));
    defaults().setString(QDir::home().filePath("Datafiles"), "DatafilesFolderPath");
    m_controller->finishLaunchingStuff();
}

void TestDialbox::init()
{
    // Removing the stored values brings back the registered ones. Without this, a bracket or
    // speaker choice written by one test would be the starting state of the next.
    for (const char *key : { "DialingSetList", "PhoneNumberTemplates", "PhoneNumberBracket", "UsePhoneNumberBracket",
             "ShowNowDialing", "UseSpeakerDialing" })
        defaults().removeObjectForKey(QString::fromLatin1(key));
    // Has to follow the removal above, which took the stored sets away, and comes before the
    // observer is added, so nothing posted here gets into m_notes.
    m_controller->setupDialMenu(); // stores the two built-in sets, as the launch does
    m_notes.clear();
    auto &center = HXNotificationCenter::defaultCenter();
    // The null sender lets notices from different objects through. Which one sent a notice is
    // worked out in the callback.
    for (const char *name : { "PreferencesWindowNotification", "DialingSetChanged" })
        center.addObserver(this, QString::fromLatin1(name), nullptr, [this](const HXNotification &note) {
            const bool fromWindow = note.object == &HXPreferencesController::sharedInstance();
            // Builds the name, then " window" if the user info has that key, then the sender:
            // "(window)" for the preferences controller, "(pane)" for another object, nothing when
            // there is none. A switch reported by the window reads "PreferencesWindowNotification
            // window (window)".
            m_notes.append(note.name + (note.userInfo.contains("window") ? " window" : "")
                + (fromWindow ? " (window)" : note.object ? " (pane)" : ""));
        });
}

void TestDialbox::cleanup()
{
    // The observer goes first: its callback holds this object and asks for the shared preferences
    // controller, which the next line takes down.
    HXNotificationCenter::defaultCenter().removeObserver(this);
    HXPreferencesController::resetSharedInstance();
}

// Opens the window and switches to Dialbox. Seed the defaults before calling it, as the pane takes
// its contents from them. Null means the switch did not happen, so QVERIFY(showPane()) stops the
// test before a control is used.
QWidget *TestDialbox::showPane()
{
    auto &preferences = HXPreferencesController::sharedInstance();
    preferences.showPreferences();
    preferences.selectPreferencePaneByIdentifier(DialboxId);
    if (preferences.currentPaneIdentifier() != DialboxId)
        return nullptr;
    // Taken after the switch, since the window shows another pane first and its content view would
    // be the wrong place to look for controls.
    m_view = preferences.contentView();
    return m_view;
}

void TestDialbox::pluginLinksNothingOfTheApplication()
{
    // The library inside the bundle is examined as a file, without loading it, so what the running
    // test program itself provides cannot hide a dependency.
    const QString plugin = HXBundle::preferencePanesPath() + "/Dialbox/Contents/libDialbox.so";
    QVERIFY(QFileInfo::exists(plugin));
    QProcess readelf;
    readelf.start("readelf", { "-d", "-W", plugin });
    QVERIFY(readelf.waitForFinished());
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    // Picks the name out of the brackets: a line ending in "(NEEDED) Shared library:
    // [libHXKit.so]" gives "libHXKit.so".
    QRegularExpression needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    QStringList libraries;
    for (auto it = needed.globalMatch(dynamic); it.hasNext();)
        libraries.append(it.next().captured(1));
    // Also guards the loop below, which would pass without checking anything if no library had
    // been read.
    QVERIFY(libraries.contains("libHXKit.so"));
    // The dots in "libc." and "libm." matter: "libc.so.6" passes, but a name such as
    // "libcrypto.so" does not slip in under the shorter prefix. A failure prints the library's
    // name.
    for (const QString &library : libraries)
        QVERIFY2(library.startsWith("libHX") || library.startsWith("libQt6") || library.startsWith("libstdc++")
                || library.startsWith("libc.") || library.startsWith("libm.") || library.startsWith("libgcc_s"),
            qPrintable(library));
    // Nor does it expect the application's classes to be there.
    QProcess nm;
    // A plugin may leave symbols to be resolved by the program that loads it, and these do not
    // show up as needed libraries. The undefined ones are therefore listed too, demangled by -C so
    // that class names can be searched as plain text.
    nm.start("nm", { "-D", "--undefined-only", "-C", plugin });
    QVERIFY(nm.waitForFinished());
    const QString undefined = QString::fromUtf8(nm.readAllStandardOutput());
    for (const char *name : { "MainController", "EditorWindowController", "DialingSet::", "DatafileDocument" })
        QVERIFY2(!undefined.contains(QString::fromLatin1(name)), name);
}

void TestDialbox::firstShowAndHooks()
{
    // The built-in templates are in force from the launch, but only registered: nothing is stored.
    const QString templates = "nnn-nnnn\nnnn-nnn-nnnn\nnnn nnn-nnnn\n(nnn)nnn-nnnn\n(nnn) nnn-nnnn";
    QVERIFY(!defaults().hasPersistentValue("PhoneNumberTemplates"));
    QCOMPARE(defaults().registeredDefaults().value("PhoneNumberTemplates").toString(), templates);
    QWidget *view = showPane();
    QVERIFY(view);
    auto &preferences = HXPreferencesController::sharedInstance();
    QCOMPARE(preferences.window()->windowTitle(), QStringLiteral("Dialing"));
    // The window with the pane, its menus and toolbar fits an 800-pixel-high screen with its title bar.
    QVERIFY2(preferences.window()->height() <= 720, qPrintable(QString::number(preferences.window()->height())));
    // The five templates, shown and stored before anything is touched.
    QVERIFY(defaults().hasPersistentValue("PhoneNumberTemplates"));
    QCOMPARE(defaults().persistentDomain().value("PhoneNumberTemplates").toString(), templates);
    QCOMPARE(control<QTextEdit>("phoneNumberTemplatesText")->toPlainText(), templates);
    QCOMPARE(tableRows(control<QTableWidget>("dialingSetTable")), (QStringList { "Basic D", "Long Distance" }));
    // The C++ literal is a single backslash, the bracket shown when none has been stored.
    QCOMPARE(control<QLineEdit>("bracketText")->text(), QStringLiteral("\\"));
    QVERIFY(control<QRadioButton>("modemRadio")->isChecked());
    // The pane's own notice as its view loaded, then the window's after the switch.
    // (The window opened on the software-update pane first.)
    QCOMPARE(m_notes.mid(m_notes.size() - 2),
        (QStringList { "PreferencesWindowNotification (pane)", "PreferencesWindowNotification window (window)" }));
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus check has to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(preferences.window()));
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>("dialingSetName"));
    // Unselecting stores the list and announces it; nothing is asked first.
    m_notes.clear();
    // Leaves Dialbox without closing the window: the switch to another pane is what unselects it.
    // The set notice must come before the window's, so the list is already announced when the
    // switch is reported.
    preferences.showAll();
    QCOMPARE(m_notes, (QStringList { "DialingSetChanged", "PreferencesWindowNotification window (window)" }));
    QCOMPARE(preferences.currentPaneIdentifier(), QStringLiteral("com.quarl.QuarlDesk.Freshbox"));
}

// The controls store at different moments: the bracket field when its edit ends, check boxes and
// radio buttons on the click, and the templates while they are being typed.
void TestDialbox::keysWrittenAsEdited()
{
    QVERIFY(showPane());
    auto *bracket = control<QLineEdit>("bracketText");
    bracket->setFocus();
    // Selecting first makes the typed "#" replace the backslash. Otherwise the field would hold
    // both.
    bracket->selectAll();
    QTest::keyClicks(bracket, "#");
    QCOMPARE(defaults().stringForKey("PhoneNumberBracket"), QStringLiteral("\\")); // not while typing
    QTest::keyClick(bracket, Qt::Key_Return); // the edit ends
    QCOMPARE(defaults().stringForKey("PhoneNumberBracket"), QStringLiteral("#"));
    control<QCheckBox>("bracketCheck")->click();
    QCOMPARE(defaults().objectForKey("UsePhoneNumberBracket"), QVariant(true));
    control<QCheckBox>("showNowDialingCheck")->click();
    QCOMPARE(defaults().objectForKey("ShowNowDialing"), QVariant(true));
    control<QRadioButton>("speakerRadio")->click();
    QCOMPARE(defaults().objectForKey("UseSpeakerDialing"), QVariant(true));
    // Both radio buttons write the same key. Going back to the modem stores false and does not
    // remove the value.
    control<QRadioButton>("modemRadio")->click();
    QCOMPARE(defaults().objectForKey("UseSpeakerDialing"), QVariant(false));
    auto *templates = control<QTextEdit>("phoneNumberTemplatesText");
    templates->setFocus();
    // Return at the very end starts a sixth line, so "nn" becomes a template of its own after
    // "(nnn) nnn-nnnn".
    templates->moveCursor(QTextCursor::End);
    QTest::keyClick(templates, Qt::Key_Return);
    QTest::keyClicks(templates, "nn");
    // Focus has not left the text here, so this fails if storing is put off until the edit ends.
    QVERIFY(defaults().stringForKey("PhoneNumberTemplates").endsWith("(nnn) nnn-nnnn\nnn"));
    // The Help button has no mnemonic; F1 presses it and the pane's help page opens.
    QVERIFY(control<QPushButton>("helpButton")->text().indexOf('&') < 0);
    UrlRecorder recorder;
    // Catches file links so that no browser opens. The handler is set for the whole process and
    // the recorder is local, so it must be unset before this function returns.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    QVERIFY(QTest::qWaitForWindowActive(HXPreferencesController::sharedInstance().window()));
    control<QLineEdit>("dialingSetName")->setFocus();
    // The key goes to the name field and not to the button, which shows that F1 works from
    // elsewhere in the pane.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(recorder.opened.size(), 1);
    QVERIFY(recorder.opened.first().toLocalFile().endsWith("/Qu3PrefsDialing.html"));
}

// Each row seeds the stored list, selects a row, fills the fields and gives one command. It then
// states the table, the stored list and the beeps straight after, and the stored list once the
// window has closed.
void TestDialbox::setCommands_data()
{
    QTest::addColumn<QVariantList>("before");
    QTest::addColumn<int>("row"); // -1: none selected
    QTest::addColumn<QStringList>("fields"); // name, prefix, suffix typed after selecting
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("table");
    // Because an empty list means "unchanged", a row cannot use this column to expect a list that
    // was stored empty.
    QTest::addColumn<QStringList>("storedAtOnce"); // empty: the stored list unchanged
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QStringList>("storedOnUnselect");

    const QVariantList three { set("Basic", "", true), set("Long Distance", "1", false), set("Work", "9", false) };
    // The default is in second place here, because the first set can be neither removed nor
    // changed, and the rows about losing or keeping the mark need one that can.
    const QVariantList defaultSecond { set("Basic", "", false), set("Office", "8", true), set("Work", "9", false) };
    // Nothing is stored at once: "Home" is in the table immediately, but reaches the stored list
    // when the pane is left.
    QTest::newRow("add") << three << -1 << QStringList { "Home", "7", "" } << "add"
                         << QStringList { "Basic D", "Long Distance", "Work", "Home" } << QStringList {} << 0
                         << QStringList { "Basic/ D", "Long Distance/1", "Work/9", "Home/7" };
    QTest::newRow("add to an empty list: the default") << QVariantList {} << -1 << QStringList { "Home", "", "" } << "add"
                                                       << QStringList { "Home D" } << QStringList {} << 0
                                                       << QStringList { "Home/ D" };
    // Row 1 is selected, then its name is emptied. The refusal must leave "Long Distance/1" as it
    // was, without taking over the typed prefix 5.
    QTest::newRow("add without a name beeps") << three << 1 << QStringList { "", "5", "" } << "add"
                                              << QStringList { "Basic D", "Long Distance", "Work" } << QStringList {} << 1
                                              << QStringList { "Basic/ D", "Long Distance/1", "Work/9" };
    QTest::newRow("remove") << three << 1 << QStringList {} << "remove" << QStringList { "Basic D", "Work" }
                            << QStringList {} << 0 << QStringList { "Basic/ D", "Work/9" };
    QTest::newRow("remove the first beeps") << three << 0 << QStringList {} << "remove"
                                            << QStringList { "Basic D", "Long Distance", "Work" } << QStringList {} << 1
                                            << QStringList { "Basic/ D", "Long Distance/1", "Work/9" };
    QTest::newRow("remove with none selected beeps") << three << -1 << QStringList {} << "remove"
                                                     << QStringList { "Basic D", "Long Distance", "Work" }
                                                     << QStringList {} << 1
                                                     << QStringList { "Basic/ D", "Long Distance/1", "Work/9" };
    // Removing "Office" would leave no default, so "Basic" takes the mark. The moved mark is what
    // makes this stored at once, unlike the plain removal above.
    QTest::newRow("remove the default: the first takes the mark, stored")
        << defaultSecond << 1 << QStringList {} << "remove" << QStringList { "Basic D", "Work" }
        << QStringList { "Basic/ D", "Work/9" } << 0 << QStringList { "Basic/ D", "Work/9" };
    // The changed set leaves row 1 and is appended after "Work". The prefix "01" keeps its leading
    // zero because it is handled as text.
    QTest::newRow("change moves the set to the end") << three << 1 << QStringList { "Far", "01", "" } << "change"
                                                     << QStringList { "Basic D", "Work", "Far" } << QStringList {} << 0
                                                     << QStringList { "Basic/ D", "Work/9", "Far/01" };
    // Moves to the end like any change, but the set carries its mark along, and as the default is
    // affected the list is stored at once.
    QTest::newRow("change the default keeps its mark") << defaultSecond << 1 << QStringList { "Office", "88", "" }
                                                       << "change" << QStringList { "Basic", "Work", "Office D" }
                                                       << QStringList { "Basic/", "Work/9", "Office/88 D" } << 0
                                                       << QStringList { "Basic/", "Work/9", "Office/88 D" };
    QTest::newRow("change without a name beeps") << three << 2 << QStringList { "", "9", "" } << "change"
                                                 << QStringList { "Basic D", "Long Distance", "Work" } << QStringList {}
                                                 << 1 << QStringList { "Basic/ D", "Long Distance/1", "Work/9" };
    QTest::newRow("change the first beeps") << three << 0 << QStringList { "Other", "", "" } << "change"
                                            << QStringList { "Basic D", "Long Distance", "Work" } << QStringList {} << 1
                                            << QStringList { "Basic/ D", "Long Distance/1", "Work/9" };
    QTest::newRow("make default stores at once") << three << 2 << QStringList {} << "makeDefault"
                                                 << QStringList { "Basic", "Long Distance", "Work D" }
                                                 << QStringList { "Basic/", "Long Distance/1", "Work/9 D" } << 0
                                                 << QStringList { "Basic/", "Long Distance/1", "Work/9 D" };
    // Not refused and no beep: the mark is taken from "Basic" and given to no other set, and that
    // state is stored.
    QTest::newRow("make default with none selected: no default") << three << -1 << QStringList {} << "makeDefault"
                                                                 << QStringList { "Basic", "Long Distance", "Work" }
                                                                 << QStringList { "Basic/", "Long Distance/1", "Work/9" }
                                                                 << 0
                                                                 << QStringList { "Basic/", "Long Distance/1", "Work/9" };
    // The string is dropped, while the map with just a name is kept with an empty prefix and no
    // mark. The stored list still has the junk entry after the add, and loses it when the pane is
    // left.
    QTest::newRow("entries that are no sets are dropped")
        << QVariantList { set("Basic", "", true), QVariant("junk"), QVariantMap { { "SetName", "Bare" } } } << -1
        << QStringList { "New", "", "" } << "add" << QStringList { "Basic D", "Bare", "New" } << QStringList {} << 0
        << QStringList { "Basic/ D", "Bare/", "New/" };
}

void TestDialbox::setCommands()
{
    QFETCH(QVariantList, before);
    QFETCH(int, row);
    QFETCH(QStringList, fields);
    QFETCH(QString, command);
    QFETCH(QStringList, table);
    QFETCH(QStringList, storedAtOnce);
    QFETCH(int, beeps);
    QFETCH(QStringList, storedOnUnselect);
    defaults().setObject(before, "DialingSetList");
    // Taken in the same text form before the pane loads, so it also shows if merely opening the
    // pane rewrites the list.
    const QStringList storedBefore = storedRows();
    QVERIFY(showPane());
    auto *list = control<QTableWidget>("dialingSetTable");
    QVERIFY(list->editTriggers() == QAbstractItemView::NoEditTriggers);
    // The row comes before the fields because selecting a set fills them. The other way round, the
    // typed values would be overwritten.
    if (row >= 0)
        list->selectRow(row);
    else
        list->clearSelection();
    // With no values given, the fields keep what the selection put there.
    if (!fields.isEmpty()) {
        control<QLineEdit>("dialingSetName")->setText(fields.at(0));
        control<QLineEdit>("dialingPrefix")->setText(fields.at(1));
        control<QLineEdit>("dialingSuffix")->setText(fields.at(2));
    }
    // Add follows the name field as it is typed.
    QCOMPARE(control<QPushButton>("addItemButton")->isEnabled(), !control<QLineEdit>("dialingSetName")->text().isEmpty());
    m_notes.clear();
    // The counter runs on through the whole program, so only the difference belongs to this
    // command.
    const int beepsBefore = HXSound::beepCount();
    const auto *pane = HXPreferencesController::sharedInstance().loadedPane(DialboxId);
    QVERIFY(pane);
    // The buttons may be disabled (an empty name); the command's own refusal is what is tested.
    QMetaObject::invokeMethod(const_cast<HXPreferencePane *>(pane), [&] {
        // "add", "remove" and "change" give names such as "addItemButton". The default button does
        // not follow that pattern and is looked up separately.
        QPushButton *button = control<QPushButton>(qPrintable(command + "ItemButton"));
        if (command == "makeDefault")
            button = control<QPushButton>("makeDefaultButton");
        const bool enabled = button->isEnabled();
        // click() does nothing on a disabled button, so it is enabled for the moment of the click.
        button->setEnabled(true);
        button->click();
        // Ends enabled only if it was so before and the command did not disable it, so the forced
        // state does not stay behind.
        button->setEnabled(enabled && button->isEnabled());
    });
    QCOMPARE(tableRows(list), table);
    QCOMPARE(HXSound::beepCount() - beepsBefore, beeps);
    QCOMPARE(storedRows(), storedAtOnce.isEmpty() ? storedBefore : storedAtOnce);
    QVERIFY(m_notes.isEmpty()); // nothing announced while the pane is shown
    // Closing the window unselects the pane, which stores the list and announces it. One notice is
    // expected even after a refused command.
    QVERIFY(HXPreferencesController::sharedInstance().window()->close());
    QCOMPARE(storedRows(), storedOnUnselect);
    QCOMPARE(m_notes.count("DialingSetChanged"), 1);
    // Written to disk, not only kept in memory.
    const QVariantMap file = HXPropertyList::readFile(defaults().storePath()).toMap();
    QCOMPARE(file.value("DialingSetList").toList().size(), storedOnUnselect.size());
}

void TestDialbox::selectingASetShowsIt()
{
    QVERIFY(showPane());
    auto *table = control<QTableWidget>("dialingSetTable");
    auto *name = control<QLineEdit>("dialingSetName");
    auto *prefix = control<QLineEdit>("dialingPrefix");
    const auto shown = [&] { return QStringList { name->text(), prefix->text() }; };
    // A click on the row shows the set; the arrow keys walk the list.
    auto *change = control<QPushButton>("changeItemButton");
    auto *remove = control<QPushButton>("removeItemButton");
    // Cells are drawn in the table's viewport, and the item's rectangle is in viewport
    // coordinates, so the click is sent there.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(1, 0)).center());
    QCOMPARE(shown(), (QStringList { "Long Distance", "1" }));
    QVERIFY(change->isEnabled() && remove->isEnabled());
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Up);
    QCOMPARE(shown(), (QStringList { "Basic", "" }));
    // The first set can be neither changed nor removed, and its buttons say so.
    QVERIFY(!change->isEnabled() && !remove->isEnabled());
    QVERIFY(control<QPushButton>("makeDefaultButton")->isEnabled());
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(shown(), (QStringList { "Long Distance", "1" }));
    // Renamed: the prefix shown is the one stored.
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "LD");
    // The change moves the set to the end, which is where row 1 of two already is, so the order
    // stays. The fields must still show the renamed set afterwards.
    control<QPushButton>("changeItemButton")->click();
    QCOMPARE(tableRows(table), (QStringList { "Basic D", "LD" }));
    QCOMPARE(shown(), (QStringList { "LD", "1" }));
    QVERIFY(HXPreferencesController::sharedInstance().window()->close());
    QCOMPARE(storedRows(), (QStringList { "Basic/ D", "LD/1" }));
}

void TestDialbox::tabGoesRoundThePane()
{
    QVERIFY(showPane());
    QWidget *window = HXPreferencesController::sharedInstance().window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *name = control<QLineEdit>("dialingSetName");
    name->setFocus();
    QCOMPARE(QApplication::focusWidget(), name);
    // Tab from the name field must reach every control below the table and come back round.
    QStringList reached;
    // The limit turns a focus chain that never comes back into a failed comparison below instead
    // of an endless loop.
    for (int press = 0; press < 60; ++press) {
        // Sent to whichever widget has the focus now. The templates field and the table must pass
        // Tab on: a text edit that inserted a tab character would hold the focus until the limit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        if (focus == name)
            break;
        // Widgets outside the pane, such as those of the window itself, are passed through but not
        // recorded.
        if (focus && m_view->isAncestorOf(focus) && !reached.contains(focus->objectName()))
            reached.append(focus->objectName());
    }
    QCOMPARE(QApplication::focusWidget(), name);
    for (const char *wanted : { "dialingSetTable", "bracketCheck", "bracketText", "phoneNumberTemplatesText",
             "showNowDialingCheck", "helpButton" })
        QVERIFY2(reached.contains(QLatin1String(wanted)), wanted);
    // Tab enters a group of exclusive radio buttons at the checked one, so either name will do.
    QVERIFY(reached.contains("modemRadio") || reached.contains("speakerRadio"));
    QVERIFY(window->close());
}

void TestDialbox::dialMenuFollowsOnUnselect()
{
    QMenu *dial = m_controller->dialMenu();
    QVERIFY(showPane());
    control<QLineEdit>("dialingSetName")->setText("Work");
    control<QLineEdit>("dialingPrefix")->setText("9");
    control<QPushButton>("addItemButton")->click();
    // No row is selected by the test: the mark lands on "Work", so adding a set must leave it
    // selected.
    control<QPushButton>("makeDefaultButton")->click();
    // Stored at once, but the menu stays as it was until the pane is left.
    QCOMPARE(storedRows(), (QStringList { "Basic/", "Long Distance/1", "Work/9 D" }));
    QCOMPARE(dial->actions().size(), 2);
    QCOMPARE(dial->actions().at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    // Closing posts "DialingSetChanged", on which the main controller brings the menu up to date.
    // That gives the third entry and moves Ctrl+D from "Basic" to "Work".
    QVERIFY(HXPreferencesController::sharedInstance().window()->close());
    QCOMPARE(dial->actions().size(), 3);
    QCOMPARE(dial->actions().at(2)->text(), QStringLiteral("Work"));
    QCOMPARE(dial->actions().at(2)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    // The old default must give the shortcut up, since Qt treats one key sequence on two enabled
    // actions as ambiguous and triggers neither.
    QVERIFY(dial->actions().at(0)->shortcut().isEmpty());
}

// Creates the QApplication that the widgets need before the test object. The moc include after it
// is required because the classes with Q_OBJECT are defined in a source file and not in a header.
QTEST_MAIN(TestDialbox)
#include "tst_dialbox.moc"
