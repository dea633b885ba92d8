// Links in the free-form text: the address detector and activation rules (shared with the table cells,
// which stop at "[" and "]"), links on real windows (on load, the commands, the text left as stored)
// and what a click on a link does.

#include "app/MainMenu.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorFreeformTextView.h"
#include "editor/EditorLinks.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {
// These are the keys of the fixture's records, and the tests step through the records in this
// order: A is shown on opening, then B, C, D and E. The constants are initialised from top to
// bottom, so they have to stay above the texts that are built from them.
const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdB = QStringLiteral("A0000000-0000-4000-8000-000000000002");
const QString IdC = QStringLiteral("A0000000-0000-4000-8000-000000000003");
const QString IdD = QStringLiteral("A0000000-0000-4000-8000-000000000004");
const QString IdE = QStringLiteral("A0000000-0000-4000-8000-000000000005");
// No record of the fixture has this identifier, so a link to it finds nothing to show.
const QString Gone = QStringLiteral("A0000000-0000-4000-8000-0000000000FF");

// Record texts of the fixture: A links to C (selected), D to a deleted record and to E (omitted).
const QString TextA = QStringLiteral("Visit http://example.com/page. Mail joe@example.org or see uuid://") + IdC
    + QStringLiteral(" and file:///no/such%20dir/x.txt");
// Mixes a CR LF pair, a line separator and a lone CR, so positions in the stored string can differ
// from positions in the text document. The address at the end is followed by "?!", of which one
// character is dropped: the link ends after "?".
const QString TextB = QStringLiteral("line one\r\nsee www.example.net\u2028next http://b.org/x?!\rend");
// Shown by the tests that omit record E and go to the last record. Both of its links then fail to
// lead straight to a record, each for a different reason.
const QString TextD = QStringLiteral("deleted uuid://") + Gone + QStringLiteral(" omitted uuid://") + IdE;

/// "location,length,url" per link, joined by " | ".
QString describe(const QList<EditorLinks::Link> &links)
{
    // An empty list leaves this empty too, and joining it gives the empty string that rows without
    // links expect.
    QStringList parts;
    // The address goes in with the last arg(), so a percent sequence inside it, such as the "%20"
    // of "a%20b.txt", is not taken for a place marker by a later substitution.
    for (const EditorLinks::Link &link : links)
        parts.append(QStringLiteral("%1,%2,%3").arg(link.location).arg(link.length).arg(link.url));
    return parts.join(QStringLiteral(" | "));
}

// Anything read that is not a map becomes an empty map, so a failed read shows up later as missing
// values and not here.
QVariantMap readRoot(const QString &path)
{
    return HXPropertyList::readFile(path).toMap();
}

// Searches all descendants of the window and skips hidden boxes, because an answered box may still
// exist as a child after it has closed. It can be used right after a click because the alerts
// leave control with the test while they are on screen.
QMessageBox *shownAlert(QWidget *window)
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

// Compares the whole button text, so the title has to match exactly, as in "Yes, Select the
// Record".
void press(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == title) {
            // Returning at once matters: the click may close the box, and nothing of it is touched
            // afterwards.
            button->click();
            return;
        }
    // QFAIL returns from this helper alone. The calling test is marked as failed but carries on
    // with its next statement.
    QFAIL(qPrintable(QStringLiteral("no button ") + title));
}

/// Records what the program hands to the user's applications.
class Launcher : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they were opened. Emptied before each test, and also between clicks
    // where a test counts them one by one.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, "open", so it has to remain a slot that takes a
    // QUrl.
    void open(const QUrl &url) { opened.append(url); }
};
} // namespace

// Most tests write a changed copy of the fixture into a temporary folder, open it in a real editor
// window and then compare three things: the links the view reports, the record shown and the
// addresses that reached the launcher. The detector and range tests need no window and call the
// search functions directly. Qt Test runs the private slots, with init() and cleanup() around
// every data row, so each row starts from a newly written datafile, an empty launcher and the same
// clock time.
class TestLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a function with its rows by name: the "_data" slot fills the table for the
    // slot without the suffix.
    void detector_data();
    void detector();
    void rangeSearch_data();
    void rangeSearch();

    void linksOnLoadFollowTheSetting_data();
    void linksOnLoadFollowTheSetting();
    void linksLieOnTheirCharactersAfterLineBreaks();
    void commandsAddAndRemoveLinksWithoutChangingTheRecord();
    void fieldLinksAreDeactivated();
    void mailAddressesOutsideAsciiOnTheWindow_data();
    void mailAddressesOutsideAsciiOnTheWindow();
    void webAddressesOutsideAsciiOnTheWindow_data();
    void webAddressesOutsideAsciiOnTheWindow();
    void clickOnRecordLinkShowsTheRecord();
    void clickOnLinkToMissingRecord();
    void clickOnLinkToOmittedRecord_data();
    void clickOnLinkToOmittedRecord();
    void clickOnMissingFileLink();
    void clickOnWebLinkOpensIt();
    void dragFromLinkIsNoClick();

private:
    // Sets the automatic link setting and the texts of records A, B and D. With an empty `textC`
    // record C keeps the fixture's own text, which holds no address. Returns the path, or a null
    // string when writing fails.
    QString makeDatafile(bool automaticLinks, const QString &textC = QString());
    // Returns null when the document cannot be opened. The window belongs to its document, which
    // cleanup() closes, so a test must not keep or delete it.
    EditorWindowController *open(const QString &path);
    /// The window of a datafile whose third record's text is a first line and `line`, showing that
    /// record; null when it does not.
    EditorWindowController *openOnLine(const QString &line);
    /// The text of the free-form text that `link` lies over.
    static QString linkedText(EditorWindowController *window, const EditorLinks::Link &link);
    /// The editor of the shown record's first field, opened as a click on the cell opens it.
    static ZPFieldEditor *editFirstField(EditorWindowController *window);
    // Gives viewport coordinates, as the mouse events need them.
    static QPoint pointOf(EditorFreeformTextView *view, int position);
    static void click(EditorFreeformTextView *view, int position);
    // Finds the first occurrence and returns -1 when there is none. The result counts in document
    // positions, so it can be passed to a cursor or to click().
    static int positionOf(EditorWindowController *window, const QString &needle);

    // Replaced in init(), which deletes the folder of the test before. By then cleanup() has
    // closed the documents that were opened from it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // One menu for the whole run, installed into each window as it is opened. The tests take their
    // actions from it.
    std::unique_ptr<MainMenu> m_menu;
    // Registered by address as the URL handler, so it has to live until cleanupTestCase() has
    // unregistered it.
    Launcher m_launcher;
};

// The shared editor setup runs first, then the menu is built, and both are ready before any window
// opens.
void TestLinks::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
    m_menu = std::make_unique<MainMenu>();
    // Catches the schemes that would otherwise start a browser, a mail program or a file viewer on
    // the machine running the tests. "uuid" is not in the list: a record link is followed inside
    // the program, and the record link test checks that nothing is launched.
    for (const char *scheme : { "http", "https", "file", "mailto", "ftp" })
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_launcher, "open");
}

// Takes the same schemes as initTestCase(). A scheme added there has to be added here too, or its
// handler stays registered when the launcher is destroyed.
void TestLinks::cleanupTestCase()
{
    for (const char *scheme : { "http", "https", "file", "mailto", "ftp" })
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestLinks::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_launcher.opened.clear();
    // A fixed time keeps the dates the program takes from its clock independent of when the tests
    // run. It holds until cleanup() resets it.
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

void TestLinks::cleanup()
{
    // Closed here, and not at the start of the next test, because init() deletes the folder the
    // files lie in.
    EditorTestSupport::closeAllDocuments();
    HXClock::reset();
}

// Maps taken out of a QVariant are copies. Every changed map therefore has to be put back into its
// parent, from record to "Records" to root, or the change is lost without any message.
QString TestLinks::makeDatafile(bool automaticLinks, const QString &textC)
{
    QVariantMap root = readRoot(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"));
    QVariantMap settings = root.value(QStringLiteral("Settings")).toMap();
    settings.insert(QStringLiteral("AutomaticallyEnableLinks"), automaticLinks);
    root.insert(QStringLiteral("Settings"), settings);
    QVariantMap records = root.value(QStringLiteral("Records")).toMap();
    // An identifier that the fixture lacks would not fail here: value() gives an empty map, and a
    // record with nothing but a text would be added.
    const auto setText = [&](const QString &id, const QString &text) {
        QVariantMap record = records.value(id).toMap();
        record.insert(QStringLiteral("TextString"), text);
        records.insert(id, record);
    };
    setText(IdA, TextA);
    setText(IdB, TextB);
    setText(IdD, TextD);
    if (!textC.isEmpty())
        setText(IdC, textC);
    // Has to follow the last setText(), since `records` is a copy and later changes to it would
    // not reach the root.
    root.insert(QStringLiteral("Records"), records);
    // The name is fixed, so a second call within one test overwrites the first datafile.
    const QString path = m_dir->filePath(QStringLiteral("links.qmx"));
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

// Opens the file through the shared document controller, takes the document's first window, waits
// for it to become active and gives it the menu. The order lets tests send keys and menu commands
// as soon as they have the window.
EditorWindowController *TestLinks::open(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document)
        return nullptr;
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    window->mainWindow()->activateWindow();
    // A window that does not become active gives a warning and not a failure, so tests that do not
    // depend on activation can still pass.
    if (!QTest::qWaitForWindowActive(window->mainWindow()))
        qWarning() << "window not active";
    m_menu->installInto(window->mainWindow());
    return window;
}

// The fixed first line puts `line` behind a line break: its first character is at position 11,
// after ten characters and the break. An address found relative to the line but not to the whole
// text would thus be marked in the wrong place.
EditorWindowController *TestLinks::openOnLine(const QString &line)
{
    EditorWindowController *window = open(makeDatafile(true, QStringLiteral("first line\n") + line));
    if (!window)
        return nullptr;
    // Record A is shown first, so two steps lead over B to C. The identifier is compared
    // afterwards because the steps themselves do not tell where they ended.
    window->goToNextRecord();
    window->goToNextRecord();
    return window->currentRecord()->identifier() == IdC ? window : nullptr;
}

// Selects from the link's start to its end and reads the selection back, so the answer comes from
// the document itself and not from the stored string. This reveals a link that has the right
// length but lies a character off.
QString TestLinks::linkedText(EditorWindowController *window, const EditorLinks::Link &link)
{
    QTextCursor cursor(window->freeformTextView()->document());
    cursor.setPosition(link.location);
    cursor.setPosition(link.location + link.length, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// The editor is created by the table, which hands it the keyboard focus, so it is found as the
// window's focus widget. If no editor opened, the focus is on another widget and the cast gives
// null, which callers check.
ZPFieldEditor *TestLinks::editFirstField(EditorWindowController *window)
{
    QTableView *table = window->editorTableController()->currentTableView();
    // Row 0 is the first field and column 1 holds the cell that is edited.
    const QModelIndex cell = table->model()->index(0, 1);
    table->setFocus();
    table->setCurrentIndex(cell);
    table->edit(cell);
    return qobject_cast<ZPFieldEditor *>(window->mainWindow()->focusWidget());
}

// Takes the middle between the cursor positions before and after the character, so the point is on
// the glyph and not on the border to its neighbour. Both positions have to be on the same visual
// line; across a wrap the middle would fall somewhere else.
QPoint TestLinks::pointOf(EditorFreeformTextView *view, int position)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(position);
    const QRect before = view->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect after = view->cursorRect(cursor);
    return QPoint((before.left() + after.left()) / 2, before.center().y());
}

// Sends the press and the release to the viewport, which is the widget that receives a text view's
// mouse events, with no movement between them.
void TestLinks::click(EditorFreeformTextView *view, int position)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(view, position));
}

// The raw text has one character per document position, so an index in it is a cursor position as
// well. An index in the stored string would not be, once a CR LF pair has become a single break.
int TestLinks::positionOf(EditorWindowController *window, const QString &needle)
{
    return int(window->freeformTextView()->document()->toRawText().indexOf(needle));
}

// `field` chooses between the character sets of the table cells and the free-form text. `links` is
// the expected result in the form describe() writes; an empty string means that no link may be
// found. Locations and lengths count UTF-16 units of `text`, while the address may be longer than
// the text it covers.
void TestLinks::detector_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("field");
    QTest::addColumn<QString>("links");
    const QString uuidLink = QStringLiteral("uuid://") + IdA;

    QTest::newRow("full stop dropped") << QStringLiteral("See http://a.com.") << false
                                       << QStringLiteral("4,12,http://a.com");
    // The address with both marks has 16 characters. One is dropped and the "?" stays, which
    // leaves 15.
    QTest::newRow("only one dropped") << QStringLiteral("Really http://a.com/x?!") << false
                                      << QStringLiteral("7,15,http://a.com/x?");
    QTest::newRow("comma dropped") << QStringLiteral("ftp://f.org/a, then") << false
                                   << QStringLiteral("0,13,ftp://f.org/a");
    QTest::newRow("www needs http") << QStringLiteral("go www.b.net now") << false
                                    << QStringLiteral("3,9,http://www.b.net");
    QTest::newRow("www inside http is one link")
        << QStringLiteral("http://x.org/www.y.com") << false << QStringLiteral("0,22,http://x.org/www.y.com");
    // The prefix is part of the covered text, 16 characters from position 0, and is not put in
    // front a second time.
    QTest::newRow("mailto prefix wins over @")
        << QStringLiteral("mailto:joe@x.com") << false << QStringLiteral("0,16,mailto:joe@x.com");
    // The full stop inside the local part belongs to the address, while the one that ends the
    // sentence does not: 17 characters from position 3.
    QTest::newRow("mail address") << QStringLiteral("to joe.b@example.org.") << false
                                  << QStringLiteral("3,17,mailto:joe.b@example.org");
    // This row and the next two fix what the part after "@" needs: a full stop with at least one
    // character on each side of it.
    QTest::newRow("mail without full stop") << QStringLiteral("joe@example here") << false << QString();
    QTest::newRow("mail with full stop last") << QStringLiteral("joe@example.") << false << QString();
    QTest::newRow("mail x@.com") << QStringLiteral("x@.com") << false << QString();
    QTest::newRow("shortest mail") << QStringLiteral("a@b.c") << false << QStringLiteral("0,5,mailto:a@b.c");
    // Spaces beside the "@" leave it without a local part or a domain, so the sign alone makes no
    // link.
    QTest::newRow("one character") << QStringLiteral("a @ b") << false << QString();
    QTest::newRow("two characters") << QStringLiteral("x@ y") << false << QString();
    // The address runs over the brackets to the space: 16 characters from position 5. In a field
    // the same text stops before "[", after 13.
    QTest::newRow("brackets in free-form text")
        << QStringLiteral("(see http://a.com/[x] now)") << false << QStringLiteral("5,16,http://a.com/[x]");
    QTest::newRow("brackets end a field address")
        << QStringLiteral("(see http://a.com/[x] now)") << true << QStringLiteral("5,13,http://a.com/");
    QTest::newRow("upper-case record link")
        << QStringLiteral("-> ") + uuidLink << false << QStringLiteral("3,43,") + uuidLink;
    QTest::newRow("prefixes are case-sensitive") << QStringLiteral("HTTP://A.COM UUID://X") << false << QString();
    // "%zz" is no valid percent escape, so the strict check of the address fails. The candidate is
    // dropped as a whole and not shortened to the part that would pass.
    QTest::newRow("no strict URL, no link") << QStringLiteral("http://a.com/%zz ok") << false << QString();
    QTest::newRow("file address") << QStringLiteral("file:///tmp/a%20b.txt") << false
                                  << QStringLiteral("0,21,file:///tmp/a%20b.txt");
    QTest::newRow("several") << QStringLiteral("http://a.com and b@c.de, www.e.fr!") << false
                             << QStringLiteral("0,12,http://a.com | 17,6,mailto:b@c.de | 25,8,http://www.e.fr");
    QTest::newRow("no address") << QStringLiteral("nothing here") << false << QString();

    // A mail address takes letters and combining marks outside ASCII, except those of the scripts
    // written without spaces; a web address keeps its own characters.
    QTest::newRow("accented local part") << QStringLiteral("write to am\u00e9lie.poulain@example.fr") << false
                                         << QStringLiteral("9,25,mailto:am\u00e9lie.poulain@example.fr");
    QTest::newRow("accented local part in a field") << QStringLiteral("write to am\u00e9lie.poulain@example.fr")
                                                    << true
                                                    << QStringLiteral("9,25,mailto:am\u00e9lie.poulain@example.fr");
    QTest::newRow("accented domain") << QStringLiteral("j\u00fcrgen@b\u00fccher.de") << false
                                     << QStringLiteral("0,16,mailto:j\u00fcrgen@b\u00fccher.de");
    // The accent is a separate character after the "e", so the local part has 5 characters and the
    // link 16. The angle brackets end it on both sides.
    QTest::newRow("combining mark") << QStringLiteral("<jose\u0301@example.es>") << true
                                    << QStringLiteral("1,16,mailto:jose\u0301@example.es");
    // The first letter is a surrogate pair and counts as two: 4 units before the "@", the sign
    // itself and 11 after it make 16. Both halves have to be judged together, since neither is a
    // letter on its own.
    QTest::newRow("letter beyond the first plane")
        << QStringLiteral("\U00010437ab@example.org") << false << QStringLiteral("0,16,mailto:\U00010437ab@example.org");
    // There is no space between the sentence and the address, so the script itself has to end the
    // address on both sides. The four characters in front put its start at 4.
    QTest::newRow("Japanese around a mail address")
        << QStringLiteral("\u9023\u7d61\u5148\u306fbob@example.com\u3067\u3059") << false
        << QStringLiteral("4,15,mailto:bob@example.com");
    // The Han character takes two units and the sound mark one, hence the start at 3.
    QTest::newRow("prolonged sound mark and Han beyond the first plane")
        << QStringLiteral("\U0002000B\u30fcbob@example.com\u30fc") << false << QStringLiteral("3,15,mailto:bob@example.com");
    // Some of the Thai characters are combining marks. They must end the address too, although
    // other combining marks are accepted in one.
    QTest::newRow("Thai around a mail address")
        << QStringLiteral("\u0e15\u0e34\u0e14\u0e15\u0e48\u0e2dbob@example.com\u0e04\u0e23\u0e31\u0e1a") << true
        << QStringLiteral("6,15,mailto:bob@example.com");
    // 13 characters of web address and 16 of mail address give a single link of 29, and the "@"
    // does not start another.
    QTest::newRow("a mail address after a web address is part of it")
        << QStringLiteral("http://x.org/j\u00fcrgen@b\u00fccher.de") << false
        << QStringLiteral("0,29,http://x.org/j\u00fcrgen@b\u00fccher.de");

    // A web or file address takes letters, combining marks and digits outside ASCII, except those of
    // the scripts written without spaces; a record link stays ASCII.
    QTest::newRow("accented path") << QStringLiteral("see https://www.example.org/m\u00fcller.") << false
                                   << QStringLiteral("4,30,https://www.example.org/m\u00fcller");
    QTest::newRow("accented path in a field") << QStringLiteral("https://www.example.org/n\u00fa\u00f1ez") << true
                                              << QStringLiteral("0,29,https://www.example.org/n\u00fa\u00f1ez");
    QTest::newRow("cedilla below") << QStringLiteral("<https://www.example.org/\u015fahin>") << false
                                   << QStringLiteral("1,29,https://www.example.org/\u015fahin");
    QTest::newRow("host outside ASCII") << QStringLiteral("http://b\u00fccher.de/x") << false
                                        << QStringLiteral("0,18,http://b\u00fccher.de/x");
    QTest::newRow("www with a host outside ASCII") << QStringLiteral("www.\u0431\u0443\u043a.\u0440\u0444 now") << false
                                                   << QStringLiteral("0,10,http://www.\u0431\u0443\u043a.\u0440\u0444");
    // 12 characters up to the path, 5 for the name with its separate accent, a slash and two
    // Arabic-Indic digits: 20 in all.
    QTest::newRow("combining mark and digits outside ASCII")
        << QStringLiteral("ftp://f.org/jose\u0301/\u0661\u0662 x") << false
        << QStringLiteral("0,20,ftp://f.org/jose\u0301/\u0661\u0662");
    QTest::newRow("letter beyond the first plane in a path")
        << QStringLiteral("http://a.org/\U00010437x") << false << QStringLiteral("0,16,http://a.org/\U00010437x");
    QTest::newRow("file path outside ASCII") << QStringLiteral("file:///home/j\u00fcrgen/a.txt") << false
                                             << QStringLiteral("0,25,file:///home/j\u00fcrgen/a.txt");
    QTest::newRow("Japanese around a web address")
        << QStringLiteral("\u9023\u7d61\u5148\u306fhttps://example.com/\u3067\u3059") << false
        << QStringLiteral("4,20,https://example.com/");
    // The two Katakana characters stand between the first address and the space, so the second
    // address starts at 15, not 13. The Han character behind it is a surrogate pair and has to be
    // refused as a whole.
    QTest::newRow("Katakana and Han beyond the first plane after a web address")
        << QStringLiteral("http://a.jp/\u30ab\u30fc http://b.jp/\U0002000B") << true
        << QStringLiteral("0,12,http://a.jp/ | 15,12,http://b.jp/");
    // One row covers four scripts: each address has 12 characters and is followed by one letter
    // and a space, so the starts lie 14 apart.
    QTest::newRow("Thai, Lao, Khmer and Myanmar after web addresses")
        << QStringLiteral("http://a.th/\u0e04 http://b.la/\u0e81 http://c.kh/\u1780 http://d.mm/\u1000") << false
        << QStringLiteral("0,12,http://a.th/ | 14,12,http://b.la/ | 28,12,http://c.kh/ | 42,12,http://d.mm/");
    // The accented letter would be taken into a web address. Here it ends the link after 43
    // characters.
    QTest::newRow("a record link stays ASCII")
        << QStringLiteral("uuid://") + IdA + QStringLiteral("\u00e9") << false << QStringLiteral("0,43,") + uuidLink;
}

// Both kinds of text go through the same search; the allowed characters are the one thing that
// differs.
void TestLinks::detector()
{
    QFETCH(QString, text);
    QFETCH(bool, field);
    QFETCH(QString, links);
    const QStringView allowed
        = field ? EditorLinks::fieldAllowedCharacters() : EditorLinks::freeformAllowedCharacters();
    QCOMPARE(describe(EditorLinks::findLinks(text, allowed)), links);
}

// The range is where to look, and the found range is where the address lies, which can begin
// before it. `needHttp` and `needMailto` tell whether the caller has to put a prefix in front.
void TestLinks::rangeSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("foundLocation");
    QTest::addColumn<int>("foundLength");
    QTest::addColumn<bool>("needHttp");
    QTest::addColumn<bool>("needMailto");
    // With nothing found, the result is an empty range at the end of the searched one: 2 + 3 gives
    // location 5.
    QTest::newRow("none: empty range at the end") << QStringLiteral("abc def") << 2 << 3 << 5 << 0 << false << false;
    QTest::newRow("earliest start wins") << QStringLiteral("www.a.b http://c.d") << 0 << 18 << 0 << 7 << true << false;
    // The range starts at 6, on the "e" of "joe". From the "@" the scan goes back to the space and
    // finds the start at 4, so the result begins two characters before the range.
    QTest::newRow("mail scan goes before the range")
        << QStringLiteral("say joe@x.com") << 6 << 7 << 4 << 9 << false << true;
    // The same backward scan without a space to stop it: it must end at position 0.
    QTest::newRow("mail scan to the string's start")
        << QStringLiteral("joe@x.com") << 2 << 7 << 0 << 9 << false << true;
    // The end of the range is a hard limit, unlike its start: the address is cut to 10 characters,
    // before ".def".
    QTest::newRow("range end bounds the address")
        << QStringLiteral("http://abc.def") << 0 << 10 << 0 << 10 << false << false;
    QTest::newRow("prefix beyond the range's end")
        << QStringLiteral("ab http://x") << 0 << 6 << 6 << 0 << false << false;
    QTest::newRow("bare www. loses its full stop") << QStringLiteral("www. x") << 0 << 6 << 0 << 3 << true << false;
}

// Both flags start with the opposite of the expected value. A search that left one of them
// unwritten would therefore fail, also where the expected value is false.
void TestLinks::rangeSearch()
{
    QFETCH(QString, text);
    QFETCH(int, location);
    QFETCH(int, length);
    QFETCH(int, foundLocation);
    QFETCH(int, foundLength);
    QFETCH(bool, needHttp);
    QFETCH(bool, needMailto);
    bool http = !needHttp;
    bool mailto = !needMailto;
    const EditorLinks::Range found
        = EditorWindowController::urlRangeInString(text, EditorLinks::Range { location, length }, &http, &mailto);
    // The braces contain a comma, so the parentheses are needed to keep it one macro argument.
    QCOMPARE(found, (EditorLinks::Range { foundLocation, foundLength }));
    QCOMPARE(http, needHttp);
    QCOMPARE(mailto, needMailto);
}

void TestLinks::linksOnLoadFollowTheSetting_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

// Walks over three records with the setting on or off: the full list for A, the count for B, and
// none for C, whose text has no address.
void TestLinks::linksOnLoadFollowTheSetting()
{
    QFETCH(bool, automatic);
    EditorWindowController *window = open(makeDatafile(automatic));
    QVERIFY(window);
    QCOMPARE(window->currentRecord()->identifier(), IdA);
    // arg() replaces the lowest-numbered marker, here "%1", so the "%20" in the file address stays
    // as it is.
    const QString expected = QStringLiteral("6,23,http://example.com/page | 36,15,mailto:joe@example.org | "
                                            "59,43,uuid://%1 | 107,27,file:///no/such%20dir/x.txt")
                                 .arg(IdC);
    QCOMPARE(describe(window->freeformLinkView()->links()), automatic ? expected : QString());
    // Another record's load starts afresh.
    window->goToNextRecord();
    QCOMPARE(window->freeformLinkView()->links().size(), automatic ? 2 : 0);
    // Record C has no address, so links left over from B would show here.
    window->goToNextRecord();
    QVERIFY(window->freeformLinkView()->links().isEmpty());
    // Marking links on load must not count as a change, or opening and looking through a datafile
    // would ask for saving.
    QVERIFY(!window->datafileDocument()->isDocumentEdited());
}

void TestLinks::linksLieOnTheirCharactersAfterLineBreaks()
{
    EditorWindowController *window = open(makeDatafile(true));
    window->goToNextRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdB);
    const QList<EditorLinks::Link> links = window->freeformLinkView()->links();
    QCOMPARE(links.size(), 2);
    QStringList covered;
    for (const EditorLinks::Link &link : links)
        covered.append(linkedText(window, link));
    QCOMPARE(covered, (QStringList { QStringLiteral("www.example.net"), QStringLiteral("http://b.org/x?") }));
    QCOMPARE(links.at(0).url, QStringLiteral("http://www.example.net"));
}

// One window goes through the whole sequence: adding links, removing part of one, reloading,
// saving after an edit elsewhere, and typing beside a link. The steps build on each other, so the
// record shown is checked again after each move.
void TestLinks::commandsAddAndRemoveLinksWithoutChangingTheRecord()
{
    // Starts with the setting off, so the links that appear below come from the command. The path
    // is kept to read the file again after saving.
    const QString path = makeDatafile(false);
    EditorWindowController *window = open(path);
    DatafileDocument *document = window->datafileDocument();
    window->goToNextRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdB);
    // Kept to compare with the date in the saved file.
    const QDateTime modified = window->currentRecord()->modifiedDate();
    EditorFreeformTextView *view = window->freeformLinkView();
    QVERIFY(view->links().isEmpty());

    QAction *activate = m_menu->action(QStringLiteral("activateLinks:"));
    QAction *remove = m_menu->action(QStringLiteral("removeLink:"));
    QVERIFY(activate && remove);
    QVERIFY(HXActionRouter::sharedRouter().perform(activate));
    QCOMPARE(view->links().size(), 2);
    // Links must stay out of the undo history, or the user's first undo would remove links and not
    // typing.
    QVERIFY(!view->document()->isUndoAvailable());

    // Remove Link takes the links off the selection only, and needs a selection in the text.
    view->setFocus();
    // Nothing is selected yet, so the command is not available even though the text has the focus.
    QCOMPARE(HXActionRouter::sharedRouter().validate(remove), false);
    const int start = positionOf(window, QStringLiteral("example.net"));
    QTextCursor cursor(view->document());
    cursor.setPosition(start);
    cursor.setPosition(start + 7, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    QVERIFY(HXActionRouter::sharedRouter().validate(remove));
    QVERIFY(HXActionRouter::sharedRouter().perform(remove));
    QCOMPARE(describe(view->links()),
        QStringLiteral("%1,4,http://www.example.net | %2,4,http://www.example.net | %3,15,http://b.org/x?")
            .arg(start - 4)
            .arg(start + 7)
            .arg(positionOf(window, QStringLiteral("http://b.org"))));
    QVERIFY(!view->document()->isUndoAvailable());
    QVERIFY(!document->isDocumentEdited());
    QVERIFY(!window->currentRecordDirty());

    // With the setting on, the next load of the record brings every link back.
    document->settings()->setAutomaticallyEnableLinks(true);
    // The setting is applied when a record loads, so the record has to be left and shown again.
    // The view is the same object throughout, so `view` stays valid.
    window->goToNextRecord();
    window->goBackOneRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdB);
    QCOMPARE(view->links().size(), 2);

    // An edit elsewhere makes Save write the whole datafile: the linked record is as it was stored.
    window->goToPreviousRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdA);
    ZPFieldEditor *editor = editFirstField(window);
    QVERIFY(editor);
    // The text is typed without a closing Enter, and the editor is still open when the next line
    // moves to another record.
    QTest::keyClicks(editor, QStringLiteral("!"));
    window->goToNextRecord();
    QVERIFY(document->saveDocument());
    // Read from the file and not from the open document, since the claim is about what was
    // written.
    const QVariantMap saved = readRoot(path).value(QStringLiteral("Records")).toMap().value(IdB).toMap();
    // Compared with the literal text: its CR LF pair, line separator and lone CR must come back
    // unchanged, and no trace of the links may be in it.
    QVERIFY(HXPropertyList::strictEqual(saved.value(QStringLiteral("TextString")), TextB));
    QCOMPARE(saved.value(QStringLiteral("RecordModifiedDate")).toDateTime(), modified);

    // Typing right after a link gives plain text, and undo takes back the typing, not the links.
    QCOMPARE(window->currentRecord()->identifier(), IdB);
    view->setFocus();
    // A new cursor for the text as it is now, since the record has been loaded again since the old
    // one was made.
    cursor = QTextCursor(view->document());
    // One past the "?" is the end of the link: the typed letter goes between the link and the "!".
    cursor.setPosition(positionOf(window, QStringLiteral("?!")) + 1);
    view->setTextCursor(cursor);
    QTest::keyClicks(view, QStringLiteral("Z"));
    QCOMPARE(view->links().last().length, 15);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->document()->toRawText().count(QLatin1Char('Z')), 0);
    QCOMPARE(view->links().size(), 2);
    // The typing was the single entry in the undo history, so nothing is left once it is taken
    // back.
    QVERIFY(!view->document()->isUndoAvailable());
}

// The field's character set applies here: the first address ends before "[1]". One command then
// removes both links, without a selection.
void TestLinks::fieldLinksAreDeactivated()
{
    EditorWindowController *window = open(makeDatafile(true));
    ZPFieldEditor *editor = editFirstField(window);
    QVERIFY(editor);
    editor->setText(QStringLiteral("see http://a.com/[1] or b@c.org"));
    window->editorTableController()->activateURLInField();
    QCOMPARE(editor->links().size(), 2);
    QCOMPARE(editor->links().first().url, QStringLiteral("http://a.com/"));
    QAction *deactivate = m_menu->action(QStringLiteral("deactivateFieldLink:"));
    QVERIFY(HXActionRouter::sharedRouter().perform(deactivate));
    QVERIFY(editor->links().isEmpty());
}

void TestLinks::mailAddressesOutsideAsciiOnTheWindow_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("linked");
    QTest::newRow("accented local part") << QStringLiteral("write to am\u00e9lie.poulain@example.fr today")
                                         << QStringLiteral("am\u00e9lie.poulain@example.fr");
    QTest::newRow("accented domain") << QStringLiteral("j\u00fcrgen@b\u00fccher.de")
                                     << QStringLiteral("j\u00fcrgen@b\u00fccher.de");
    QTest::newRow("Japanese line") << QStringLiteral("\u9023\u7d61\u5148\u306fbob@example.com\u3067\u3059")
                                   << QStringLiteral("bob@example.com");
}

// Repeats some of the detector's cases on a real window, where the found positions also have to
// fit the document and the field editor.
void TestLinks::mailAddressesOutsideAsciiOnTheWindow()
{
    QFETCH(QString, line);
    QFETCH(QString, linked);
    EditorWindowController *window = openOnLine(line);
    QVERIFY2(window, "the third record is not shown");

    // In the free-form text: one link, over the whole address.
    const QList<EditorLinks::Link> links = window->freeformLinkView()->links();
    QCOMPARE(links.size(), 1);
    QCOMPARE(linkedText(window, links.first()), linked);
    QCOMPARE(links.first().url, QStringLiteral("mailto:") + linked);

    // In a field being edited: the same.
    ZPFieldEditor *editor = editFirstField(window);
    QVERIFY(editor);
    editor->setText(line);
    window->editorTableController()->activateURLInField();
    QCOMPARE(editor->links().size(), 1);
    const ZPFieldEditor::Link field = editor->links().first();
    // The editor holds just this line, so its link positions apply to `line` directly. In the
    // free-form text they are shifted by the first line.
    QCOMPARE(line.mid(field.location, field.length), linked);
    QCOMPARE(field.url, QStringLiteral("mailto:") + linked);
}

// `linked` is the text the link covers, and `opened` is the address as it is handed over.
// Characters outside ASCII in the path become percent-encoded UTF-8, so the u with umlaut turns
// into "%C3%BC".
void TestLinks::webAddressesOutsideAsciiOnTheWindow_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("linked");
    QTest::addColumn<QByteArray>("opened");
    QTest::newRow("umlaut") << QStringLiteral("see https://www.example.org/m\u00fcller today")
                            << QStringLiteral("https://www.example.org/m\u00fcller")
                            << QByteArray("https://www.example.org/m%C3%BCller");
    QTest::newRow("acute and tilde") << QStringLiteral("https://www.example.org/n\u00fa\u00f1ez")
                                     << QStringLiteral("https://www.example.org/n\u00fa\u00f1ez")
                                     << QByteArray("https://www.example.org/n%C3%BA%C3%B1ez");
    QTest::newRow("cedilla first") << QStringLiteral("https://www.example.org/\u015fahin.")
                                   << QStringLiteral("https://www.example.org/\u015fahin")
                                   << QByteArray("https://www.example.org/%C5%9Fahin");
    // The two parts are encoded differently: the host label becomes "xn--bcher-kva", while the
    // sharp s of the path becomes "%C3%9F". The missing scheme is added as well.
    QTest::newRow("host outside ASCII") << QStringLiteral("www.b\u00fccher.de/stra\u00dfe")
                                        << QStringLiteral("www.b\u00fccher.de/stra\u00dfe")
                                        << QByteArray("http://www.xn--bcher-kva.de/stra%C3%9Fe");
    QTest::newRow("Japanese line") << QStringLiteral("\u9023\u7d61\u5148\u306fhttps://example.com/\u3067\u3059")
                                   << QStringLiteral("https://example.com/") << QByteArray("https://example.com/");
}

// Follows each address from its detection to the launcher, first in the free-form text and then in
// a field.
void TestLinks::webAddressesOutsideAsciiOnTheWindow()
{
    QFETCH(QString, line);
    QFETCH(QString, linked);
    QFETCH(QByteArray, opened);
    EditorWindowController *window = openOnLine(line);
    QVERIFY2(window, "the third record is not shown");

    // In the free-form text: one link over the whole address; a click on its first and on its last
    // character opens the whole address, encoded as a browser sends it.
    const QList<EditorLinks::Link> links = window->freeformLinkView()->links();
    QCOMPARE(links.size(), 1);
    const EditorLinks::Link link = links.first();
    QCOMPARE(linkedText(window, link), linked);
    // The first and the last character are the places where a link shifted or shortened by one
    // would miss the click.
    for (int at : { link.location, link.location + link.length - 1 }) {
        // Emptied before each click, so the count of 1 belongs to that click.
        m_launcher.opened.clear();
        click(window->freeformLinkView(), at);
        QCOMPARE(m_launcher.opened.size(), 1);
        QCOMPARE(m_launcher.opened.first().toEncoded(), opened);
    }

    // In a field being edited: the same.
    ZPFieldEditor *editor = editFirstField(window);
    QVERIFY(editor);
    editor->setText(line);
    // Setting the text leaves the cursor at the end, which can scroll a long line. Back at 0, the
    // start of the line is in view and its characters have points to click on.
    editor->setCursorPosition(0);
    window->editorTableController()->activateURLInField();
    QCOMPARE(editor->links().size(), 1);
    const ZPFieldEditor::Link field = editor->links().first();
    QCOMPARE(line.mid(field.location, field.length), linked);
    for (int at : { field.location, field.location + field.length - 1 }) {
        // The last point whose nearest cursor position is `at` lies on the left half of that character.
        int x = -1;
        // Tries every pixel column and keeps the last match. The first match would lie on the
        // right half of the character before, which is outside the link when `at` is its start.
        for (int probe = 0; probe < editor->width(); ++probe)
            if (editor->cursorPositionAt(QPoint(probe, editor->height() / 2)) == at)
                x = probe;
        // -1 is left when no column matched, as when the character is scrolled out of view.
        QVERIFY2(x >= 0, "the character is in view");
        m_launcher.opened.clear();
        QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(x, editor->height() / 2));
        QCOMPARE(m_launcher.opened.size(), 1);
        QCOMPARE(m_launcher.opened.first().toEncoded(), opened);
    }
}

// The history has to be A and then C: the link leads there directly, without passing B.
void TestLinks::clickOnRecordLinkShowsTheRecord()
{
    EditorWindowController *window = open(makeDatafile(true));
    // 20 characters in is well inside the 43 of the link.
    click(window->freeformLinkView(), positionOf(window, QStringLiteral("uuid://")) + 20);
    QCOMPARE(window->currentRecord()->identifier(), IdC);
    QCOMPARE(window->viewedRecordList(), (QStringList { IdA, IdC }));
    QVERIFY(!shownAlert(window->mainWindow()));
    QVERIFY(m_launcher.opened.isEmpty());
}

// The alert must leave the shown record as it is. With E omitted, D is the last selected record,
// which is how the test reaches its text.
void TestLinks::clickOnLinkToMissingRecord()
{
    EditorWindowController *window = open(makeDatafile(true));
    // Every record is selected at opening; the last one is left out here.
    window->catalog()->omitIdentifier(IdE, true);
    window->goToLastRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdD);
    click(window->freeformLinkView(), positionOf(window, Gone));
    QMessageBox *box = shownAlert(window->mainWindow());
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("You have linked to a record that no longer exists."));
    QCOMPARE(box->informativeText(), QStringLiteral("You should probably remove that link."));
    press(box, QStringLiteral("OK"));
    QCOMPARE(window->currentRecord()->identifier(), IdD);
}

// Five records less the omitted one make 4. "Yes" brings the count back to 5 and shows E; "Cancel"
// leaves both the count and the record as they were.
void TestLinks::clickOnLinkToOmittedRecord_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("shown");
    QTest::newRow("cancel") << QStringLiteral("Cancel") << 4 << IdD;
    QTest::newRow("yes") << QStringLiteral("Yes, Select the Record") << 5 << IdE;
}

void TestLinks::clickOnLinkToOmittedRecord()
{
    QFETCH(QString, button);
    QFETCH(int, selected);
    QFETCH(QString, shown);
    EditorWindowController *window = open(makeDatafile(true));
    // Every record is selected at opening; the last one is left out here.
    window->catalog()->omitIdentifier(IdE, true);
    window->goToLastRecord();
    QCOMPARE(window->selectedRecordCount(), 4);
    click(window->freeformLinkView(), positionOf(window, IdE) + 3);
    QMessageBox *box = shownAlert(window->mainWindow());
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("You have linked to a record that is not currently selected."));
    QCOMPARE(box->informativeText(), QStringLiteral("Do you want to select it and show it?"));
    // The record is in the history as soon as the link is clicked.
    QCOMPARE(window->viewedRecordList().last(), IdE);
    press(box, button);
    // The box may take a moment to close after the button is pressed, so this polls before the
    // results are compared.
    QTRY_VERIFY(!shownAlert(window->mainWindow()));
    QCOMPARE(window->selectedRecordCount(), selected);
    QCOMPARE(window->currentRecord()->identifier(), shown);
    // Holds for both answers: after "Cancel" the history still ends with E although D is shown.
    QCOMPARE(window->viewedRecordList().last(), IdE);
}

// The alert shows a decoded path, with "such%20dir" as "such dir". Nothing may reach the launcher,
// since the file is looked for before anything is opened.
void TestLinks::clickOnMissingFileLink()
{
    EditorWindowController *window = open(makeDatafile(true));
    click(window->freeformLinkView(), positionOf(window, QStringLiteral("file://")) + 12);
    QMessageBox *box = shownAlert(window->mainWindow());
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Could not find the file at:"));
    QCOMPARE(box->informativeText(), QStringLiteral("/no/such dir/x.txt\n\nYou should update the link or remove it."));
    QVERIFY(m_launcher.opened.isEmpty());
    press(box, QStringLiteral("OK"));
}

// The first occurrence of "example.com" lies in the web address. The launcher is not emptied
// between the clicks, so the entries add up: one for the web link, two after the mail link.
void TestLinks::clickOnWebLinkOpensIt()
{
    EditorWindowController *window = open(makeDatafile(true));
    click(window->freeformLinkView(), positionOf(window, QStringLiteral("example.com")));
    QCOMPARE(m_launcher.opened, (QList<QUrl> { QUrl(QStringLiteral("http://example.com/page")) }));
    click(window->freeformLinkView(), positionOf(window, QStringLiteral("joe@")));
    QCOMPARE(m_launcher.opened.last(), QUrl(QStringLiteral("mailto:joe@example.org")));
    // A click beside the links opens nothing.
    click(window->freeformLinkView(), 2);
    QCOMPARE(m_launcher.opened.size(), 2);
    QVERIFY(!shownAlert(window->mainWindow()));
}

// Press and release are at the same point on a link, with a movement in between. Comparing the two
// end points would not be enough to tell this from a click; the view has to take notice of the
// movement.
void TestLinks::dragFromLinkIsNoClick()
{
    EditorWindowController *window = open(makeDatafile(true));
    EditorFreeformTextView *view = window->freeformLinkView();
    const QPoint from = pointOf(view, positionOf(window, QStringLiteral("example.com")));
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // A move event that says the left button is held, 30 pixels to the right of the press, which
    // is more than Qt's usual distance for the start of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 0)), view->viewport()->mapToGlobal(QPointF(from)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the view has handled the movement before the release
    // arrives.
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QVERIFY(m_launcher.opened.isEmpty());
}

// Provides main() with a QApplication, which the windows need. Because classes with Q_OBJECT are
// defined in this source file, the generated moc code has to be included after them.
QTEST_MAIN(TestLinks)
#include "tst_links.moc"
