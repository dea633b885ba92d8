// Plain string literals make the tables readable.
#undef QT_NO_CAST_FROM_ASCII

// Dialing from a datafile window: the number found per focus, selection, bracket and template; the
// Dial menu and Ctrl+D; the three dialers on a pseudo-terminal modem; the touch-tones.

#include "app/MainController.h"
#include "app/MainMenu.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXPreferencesController.h"
#include "controllers/HXSheetController.h"
#include "controllers/HXSound.h"
#include "datafile/document/DatafileDocument.h"
#include "dialing/DialPlan.h"
#include "dialing/EditorDialingController.h"
#include "dialing/SerialPort.h"
#include "dialing/ToneSink.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "editor/ZPTableView.h"
#include "editor_helpers.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "pty_modem_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <memory>

namespace {
// The one record every test window shows. The same identifier is the record's own value, its key
// under Records and its Catalog entry in open(), so the three must stay equal.
const QString RecordId = QStringLiteral("B0000000-0000-4000-8000-000000000001");
// The order matters: the index in this list is the field number used in the "fieldK" and "cellK"
// focus names, and open() makes one field definition per entry.
const QStringList FieldIds = { QStringLiteral("F0000000-0000-4000-8000-000000000001"),
    QStringLiteral("F0000000-0000-4000-8000-000000000002"), QStringLiteral("F0000000-0000-4000-8000-000000000003") };

// Returns the shared store by reference, so a value one test sets is still there for the next
// unless init() or that test writes it again.
HXUserDefaults &defaults()
{
    return HXUserDefaults::standardUserDefaults();
}

// Compares the four flag words and the control characters, which is what raw mode changes. Line
// speeds are left out, so a changed speed alone would not show as a difference here.
bool sameAttributes(const struct termios &a, const struct termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The strength of one frequency in a stretch of samples.
double goertzel(const qint16 *samples, int count, double frequency)
{
    // The Goertzel recurrence needs the frequency just once, as twice the cosine of its phase step
    // per sample. The frequency is not rounded to a whole number of cycles in the stretch.
    const double k = 2 * std::cos(2 * M_PI * frequency / ToneGenerator::SampleRate);
    double s1 = 0, s2 = 0;
    // Two past values are enough state for the whole stretch, so no table of sines is needed and
    // the samples are read once.
    for (int i = 0; i < count; ++i) {
        const double s = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // This is the squared magnitude, without the phase. It grows with the amplitude and with the
    // length of the stretch, so results can be compared just between stretches of equal length, as
    // tones() does.
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}
} // namespace

// Tests the dialing path from an editor window down to the bytes a modem receives. One
// MainController serves the whole run, while init() gives each test function and each data row a
// new directory and known preferences. The tests steer the code through those preferences, open()
// a one-record datafile, dial, and then watch sheets, alerts, beeps and the pseudo-terminal.
// Timing is counted in ticks of a sixtieth of a second, so many checks wait with QTRY and others
// check at once, where the order of events is the point.
class TestDialing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findNumber_data();
    void findNumber();
    void splitting_data();
    void splitting();
    void plans();
    void tones();
    void dialMenuAndShortcut();
    void nowDialingSheet();
    void extensionSheet();
    void cancelHangsUp_data();
    void cancelHangsUp();
    void portFailures_data();
    void portFailures();
    void modemPaneWithoutModem();
    void defaultSetCommand();

private:
    // Returns null if the file cannot be written or no editor window comes of it, so callers check
    // the result before using it. An empty or left-out entry in the list gives a record without
    // that field.
    EditorWindowController *open(const QStringList &fields, const QString &text);
    // Returns the first visible message box below the window, or null if there is none.
    QMessageBox *alertOn(QWidget *window) const;

    // Replaced by init(). Destroying the old object removes its directory, so documents opened
    // from it have to be closed by then, which cleanup() sees to.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives from initTestCase() to the end of the run. Its Dial menu is rebuilt by init(), so menu
    // actions must not be kept from one test to the next.
    std::unique_ptr<MainController> m_controller;
};

// Runs once, before the first init(). The application defaults registered here are what a test
// gets for a preference that nobody has stored, such as the end-of-call string expected in
// extensionSheet().
void TestDialing::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    defaults().registerDefaults(MainController::applicationDefaults());
}

// Qt Test calls this before each test function and again before each data row, so a row cannot
// rely on preferences changed by the row before it.
void TestDialing::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The stored list goes first and the menu is built after it. Otherwise the sets stored by
    // defaultSetCommand() would remain in the menu, and dialMenuAndShortcut() would not find "Long
    // Distance" as the second item.
    defaults().removeObjectForKey(QStringLiteral("DialingSetList"));
    m_controller->setupDialMenu();
    // Two templates, one to a line: a plain seven-digit number and one with an area code in
    // parentheses. The rows of findNumber_data() are written for these two shapes.
    defaults().setString(QStringLiteral("555-1234\n(555) 555-1234"), QStringLiteral("PhoneNumberTemplates"));
    defaults().setBool(false, QStringLiteral("UsePhoneNumberBracket"));
    defaults().setBool(false, QStringLiteral("UseSpeakerDialing"));
    defaults().setBool(false, QStringLiteral("ShowNowDialing"));
    defaults().setString(QStringLiteral("#"), QStringLiteral("PhoneNumberBracket"));
    // A short delay keeps the tests quick. The last wait of a modem plan is three times this
    // value, so 6 gives 18 ticks, or 0.3 seconds, before the port closes.
    defaults().setString(QStringLiteral("6"), QStringLiteral("ModemDialingDelayTicks"));
    // No modem is chosen until a test stores a path. modemPaneWithoutModem() depends on this empty
    // value, the other modem tests replace it before they dial.
    defaults().setString(QString(), QStringLiteral("ModemPreferredPath"));
}

// Runs after failed tests too. A failed QVERIFY returns from the test at once and may leave a
// sheet up in the middle of a dial, so visible sheets are cancelled before their documents are
// closed.
void TestDialing::cleanup()
{
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    EditorTestSupport::closeAllDocuments();
}

// Builds the datafile as a property list, writes it to the test's own directory and opens it
// through the shared document controller, as a real file would be. The window is then shown and
// activated, because the number search depends on which widget has the focus.
EditorWindowController *TestDialing::open(const QStringList &fields, const QString &text)
{
    QVariantList definitions;
    QVariantMap values;
    for (int i = 0; i < FieldIds.size(); ++i) {
        definitions.append(QVariantMap { { QStringLiteral("Identifier"), FieldIds.at(i) },
            { QStringLiteral("Name"), QStringLiteral("Field %1").arg(i + 1) }, { QStringLiteral("Width"), qint64(150) } });
        // value() yields an empty string past the end of the list, so a short list is fine, and
        // at() is reached for entries that exist. An empty field is stored as a missing key, not
        // as an empty string.
        if (!fields.value(i).isEmpty())
            values.insert(FieldIds.at(i), fields.at(i));
    }
    const QVariantMap record { { QStringLiteral("RecordIdentifier"), RecordId }, { QStringLiteral("Fields"), values },
        { QStringLiteral("TextString"), text } };
    // The Catalog entry marks the record as selected, so that there is a current record whose
    // fields and text can be searched without a click in the list.
    const QVariantMap root {
        { QStringLiteral("Settings"),
            QVariantMap { { QStringLiteral("Fields"), definitions }, { QStringLiteral("Mode"), QStringLiteral("Basic") } } },
        { QStringLiteral("Records"), QVariantMap { { RecordId, record } } },
        { QStringLiteral("Catalog"),
            QVariantList { QVariantMap { { QStringLiteral("Identifier"), RecordId },
                { QStringLiteral("CurrentlySelected"), true }, { QStringLiteral("PreviouslySelected"), true } } } },
    };
    const QString path = m_dir->filePath(QStringLiteral("Dial.qmx"));
    if (!HXPropertyList::writeFile(path, root))
        return nullptr;
    QString error;
    // A failed open gives a null document here, and the next step passes that on as a null window.
    // The error text is not reported.
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    auto *window = document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
    if (window) {
        // The menus must be in this window before the keyboard test, since Ctrl+D belongs to an
        // action of the Dial menu.
        m_controller->installMenus(window->mainWindow());
        window->mainWindow()->show();
        window->mainWindow()->activateWindow();
        // Just a warning, because tests that do not depend on the focus can still pass in an
        // inactive window.
        if (!QTest::qWaitForWindowActive(window->mainWindow()))
            qWarning("window not active");
    }
    return window;
}

// A dismissed box can remain a child of the window while hidden, so finding one is not enough.
// Without the visibility check, portFailures() could take the alert of its first round for a new
// one.
QMessageBox *TestDialing::alertOn(QWidget *window) const
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

// Each row sets up a case where a wrong order of search would give a different result, mostly by
// placing a second number or a near miss elsewhere in the record.
void TestDialing::findNumber_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focus"); // "text", "find", "fieldK", "cellK" (an open cell editor, all selected)
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<bool>("bracket");
    QTest::addColumn<bool>("templates");
    QTest::addColumn<QString>("number");

    // The number takes positions 10 to 17, and position 40 falls inside "words". A cursor there
    // has the number behind it and no number ahead of it.
    const QString tail = QStringLiteral("Number is 555-1111 and then some more words to pass forty.");
    // Position 5 with length 7 covers "Bob now". It has no digits and fits no template, so it can
    // come from the selection alone.
    QTest::newRow("text selection is dialled as it is") << QStringList { "Ann", "555-9876", "" } << "call Bob now"
                                                        << "text" << 5 << 7 << false << true << "Bob now";
    QTest::newRow("cell editor selection") << QStringList { "Ann", "555-9876", "" } << "" << "cell1" << 0 << 0 << false
                                           << true << "555-9876";
    // Field 0 holds "Ann", which fits no template, so the search moves on and finds the number in
    // field 1.
    QTest::newRow("find box: no selection counts; template of field 0")
        << QStringList { "Ann", "555-1234", "" } << "" << "find" << 0 << 0 << false << true << "555-1234";
    // The space keeps "555 1234" from fitting either template, so the result shows that the
    // brackets supplied it. Field 1 holds a number that would win if the templates ran first.
    QTest::newRow("bracketed text, the space kept") << QStringList { "Ann", "555-9999", "" }
                                                    << "reach #555 1234# later" << "field0" << 0 << 0 << true << true
                                                    << "555 1234";
    // Field 0 and the text hold one mark each. Marks in different places do not make a pair.
    QTest::newRow("one bracket only: the templates run")
        << QStringList { "#Ann", "555-1234", "" } << "only # one" << "field0" << 0 << 0 << true << true << "555-1234";
    // The first two marks enclose nothing, and the search does not go on to the second pair. The
    // templates are off so that they cannot find the number instead.
    QTest::newRow("first pair empty: nothing from brackets")
        << QStringList { "", "", "" } << "## #555-1234#" << "field0" << 0 << 0 << true << false << "";
    QTest::newRow("a label before the number: the field gives none, the text does")
        << QStringList { "Home: 555-1234", "", "" } << "Work: 555-4321" << "field0" << 0 << 0 << false << true
        << "555-4321";
    // Both places hold a number here. The next row empties the fields, and then the text before
    // the cursor gets its turn.
    QTest::newRow("text active at 40: the fields before the earlier text")
        << QStringList { "", "555-9999", "" } << tail << "text" << 40 << 0 << false << true << "555-9999";
    QTest::newRow("text active at 40: then the text before 40")
        << QStringList { "", "", "" } << tail << "text" << 40 << 0 << false << true << "555-1111";
    // Field 0 holds a number as well. A search that began at the first field would return
    // 555-1111.
    QTest::newRow("field 2 first, then the text, then fields 0 and 1")
        << QStringList { "555-1111", "", "555-2222" } << "" << "field2" << 0 << 0 << false << true << "555-2222";
    // The text comes before field 0 once the later fields are used up. The tail "555-0000" alone
    // fits the shorter template, so the row also shows that the area code is not lost.
    QTest::newRow("field 1 with nothing after it: the text before field 0")
        << QStringList { "555-1111", "", "" } << "or (555) 555-0000" << "field1" << 0 << 0 << false << true
        << "(555) 555-0000";
    QTest::newRow("no templates: nothing") << QStringList { "Ann", "555-1234", "" } << "" << "field0" << 0 << 0 << false
                                           << false << "";
}

// Puts the focus and selection where the row says, then asks the window for a number in three ways
// and compares the first one found.
void TestDialing::findNumber()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, text);
    QFETCH(QString, focus);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(bool, bracket);
    QFETCH(bool, templates);
    QFETCH(QString, number);
    defaults().setBool(bracket, QStringLiteral("UsePhoneNumberBracket"));
    if (!templates) // a stored empty text: no templates (a missing one leaves the built-in ones in force)
        defaults().setString(QString(), QStringLiteral("PhoneNumberTemplates"));
    EditorWindowController *window = open(fields, text);
    QVERIFY(window);
    if (focus == QLatin1String("text")) {
        window->freeformTextView()->setFocus();
        QTextCursor cursor = window->freeformTextView()->textCursor();
        // The first call drops any selection and sets the anchor, the second moves the cursor and
        // keeps the anchor. With length 0 this leaves a bare cursor.
        cursor.setPosition(selectionStart);
        cursor.setPosition(selectionStart + selectionLength, QTextCursor::KeepAnchor);
        window->freeformTextView()->setTextCursor(cursor);
        QVERIFY(window->freeformTextAreaActive());
    } else if (focus == QLatin1String("find")) {
        window->searchField()->setFocus();
        QVERIFY(window->searchFieldAreaActive());
    } else {
        // The field number is the last character of the name, so this works for fields 0 to 9.
        const int k = focus.right(1).toInt();
        window->editorTableController()->setCurrentField(k);
        ZPTableView *table = window->basicTableView();
        table->setFocus();
        if (focus.startsWith(QLatin1String("cell"))) {
            // The table has a row for each field, and its values are in column 1. Qt makes the
            // open cell editor a child of the viewport, which is why it is looked up there.
            table->edit(table->model()->index(k, 1));
            auto *editor = table->viewport()->findChild<QLineEdit *>();
            QVERIFY(editor);
            editor->selectAll();
        }
    }
    // The order is the rule under test: a selection wins over brackets, and brackets win over
    // templates. A later search runs just when the earlier ones found nothing.
    QString found = window->highlightedPhoneNumber();
    if (found.isEmpty())
        found = window->bracketedPhoneNumber();
    if (found.isEmpty())
        found = window->formatMatchingPhoneNumber();
    QCOMPARE(found, number);
}

// A lower-case x separates the parts, and the first empty part ends the list. So "555-1234xx22"
// loses its 22, and "x22" yields nothing because its first part is already empty.
void TestDialing::splitting_data()
{
    QTest::addColumn<QString>("dialString");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("one part") << "555-1234" << QStringList { "555-1234" };
    QTest::newRow("two extensions") << "555-1234x22x7" << QStringList { "555-1234", "22", "7" };
    QTest::newRow("trailing x") << "555-1234x" << QStringList { "555-1234" };
    QTest::newRow("empty piece ends it") << "555-1234xx22" << QStringList { "555-1234" };
    QTest::newRow("leading x") << "x22" << QStringList {};
    QTest::newRow("empty") << "" << QStringList {};
    QTest::newRow("capital X is no mark") << "555X22" << QStringList { "555X22" };
}

// The splitting is a static function of the string alone, so no window is opened.
void TestDialing::splitting()
{
    QFETCH(QString, dialString);
    QFETCH(QStringList, parts);
    QCOMPARE(EditorWindowController::phoneNumberArrayFromString(dialString), parts);
}

// Checks the plans as plain lists of writes and waits, without a port or a clock. The sheet tests
// check the same figures in real time.
void TestDialing::plans()
{
    using namespace DialPlans;
    defaults().setString(QStringLiteral("125"), QStringLiteral("ModemDialingDelayTicks"));
    QCOMPARE(dialingDelayTicks(), 125);
    // The last wait is three times the delay: 3 × 125 = 375 ticks. Without a sheet the write comes
    // first and ends in CR LF; the sheet's plan waits 60 ticks first and ends in CR alone.
    QCOMPARE(modemWithoutSheet(QStringLiteral("5551234"), 125), (DialPlan { write("atdt5551234;\r\n"), wait(375) }));
    QCOMPARE(modemNowDialing(QStringLiteral("5551234"), 125),
        (DialPlan { wait(60), write("atdt5551234;\r"), wait(375) }));
    // The two flags stand for the first and the last part. A last part ends with the 375-tick
    // wait, and a part that is not the first has no opening 60 ticks.
    QCOMPARE(modemExtension(QStringLiteral("22"), 125, false, true),
        (DialPlan { wait(90), write("+++"), wait(90), write("atdt"), write("22;\r"), wait(375) }));
    // A first part that is not the last: 60 ticks to start, then 90 before and 90 after the
    // escape, 240 in all. There is no closing wait, since the sheet then waits for the user.
    QCOMPARE(totalTicks(modemExtension(QStringLiteral("5551234"), 125, true, false)), 60 + 90 + 90);
    // Nine digits of "(555) 123-456": nine tones, nothing for the rest.
    const DialPlan speaker = DialPlans::tones(QStringLiteral("(555) 123-456"));
    // The plan is made with DialPlans::tones in full because plain "tones" would name this class's
    // own test slot, in spite of the using directive.
    QCOMPARE(speaker.first().digits, QStringLiteral("555123456"));
    // Each tone takes 14 ticks, so nine digits take 126, a little over two seconds.
    QCOMPARE(totalTicks(speaker), 9 * 14);
    // Too long for one write: refused, not cut.
    QVERIFY(modemWithoutSheet(QString(260, QLatin1Char('5')), 125).isEmpty());
    // "atdt" and ";\r\n" add 7 bytes, so 248 digits make a command of exactly 255 bytes, which is
    // still accepted. The 260 digits above would have made 267.
    QVERIFY(!modemWithoutSheet(QString(255 - 7, QLatin1Char('5')), 125).isEmpty());
    // Control characters leave the dial string; a delay out of range is kept to 0 … 3600.
    QCOMPARE(cleanDialString(QStringLiteral("555\r\natz\x7f-1\t2")), QStringLiteral("555atz-12"));
    defaults().setString(QStringLiteral("-5"), QStringLiteral("ModemDialingDelayTicks"));
    QCOMPARE(dialingDelayTicks(), 0);
    defaults().setString(QStringLiteral("99999999"), QStringLiteral("ModemDialingDelayTicks"));
    // With the upper bound, the closing wait of a modem plan is at most 3 × 3600 = 10800 ticks,
    // which is three minutes.
    QCOMPARE(dialingDelayTicks(), 3600);
}

// Renders a number and measures it: the two right frequencies must stand out in each tone, and the
// rest of its slot must be silent.
void TestDialing::tones()
{
    // Parentheses, space and hyphen take no slot, so the eight characters give the four tones of
    // "1590".
    const QByteArray stream = ToneGenerator::render(QStringLiteral("(1) 5-90"));
    const auto *samples = reinterpret_cast<const qint16 *>(stream.constData());
    const QString digits = QStringLiteral("1590");
    // Two bytes to a sample. The stream ends where a fifth slot would begin, so the silence after
    // the last digit is part of it.
    QCOMPARE(stream.size() / 2, ToneGenerator::slotStart(4));
    // The four row and three column frequencies of the telephone keypad's digits. Each digit
    // sounds one of the first four together with one of the last three.
    const double all[] = { 697, 770, 852, 941, 1209, 1336, 1477 };
    for (int slot = 0; slot < digits.size(); ++slot) {
        int low = 0, high = 0;
        QVERIFY(ToneGenerator::frequencies(digits.at(slot), &low, &high));
        // slotStart() counts samples, not bytes, so it can be added to the sample pointer
        // directly.
        const qint16 *tone = samples + ToneGenerator::slotStart(slot);
        const double lowPower = goertzel(tone, ToneGenerator::ToneSamples, low);
        const double highPower = goertzel(tone, ToneGenerator::ToneSamples, high);
        // Each of the five other frequencies must have less than a twentieth of the power of the
        // weaker right one. Some leakage is normal, because a tone of finite length is not a
        // perfectly sharp line.
        for (double f : all)
            if (int(f) != low && int(f) != high)
                QVERIFY2(goertzel(tone, ToneGenerator::ToneSamples, f) * 20 < qMin(lowPower, highPower),
                    qPrintable(QStringLiteral("slot %1 at %2 Hz").arg(slot).arg(f)));
        // The rest of the slot is silence, so that repeated digits stay apart.
        const qint16 *gap = tone + ToneGenerator::ToneSamples;
        // Taken from the starts of two neighbouring slots, so the check covers the gap right up to
        // the next tone.
        const int gapLength = int(ToneGenerator::slotStart(slot + 1) - ToneGenerator::slotStart(slot)) - ToneGenerator::ToneSamples;
        QVERIFY(gapLength > 500);
        for (int i = 0; i < gapLength; ++i)
            QCOMPARE(gap[i], qint16(0));
    }
    QCOMPARE(ToneGenerator::soundName(QLatin1Char('7')), QStringLiteral("n222s_7"));
}

// Dials without a sheet from the menu, from the keyboard and twice in a row. received() keeps
// growing through the test, so each comparison names all the commands so far.
void TestDialing::dialMenuAndShortcut()
{
    PtyModem modem;
    QVERIFY(modem.isValid());
    defaults().setString(modem.path(), QStringLiteral("ModemPreferredPath"));
    EditorWindowController *window = open({ "Ann", "555-1234", "" }, QString());
    QVERIFY(window);

    // The menu's second set dials "1" before the number; the port is raw while it dials.
    QAction *longDistance = m_controller->dialMenu()->actions().at(1);
    QCOMPARE(longDistance->text(), QStringLiteral("Long Distance"));
    emit m_controller->dialMenu()->aboutToShow(); // the menu opening validates its items
    QVERIFY(longDistance->isEnabled());
    // Started just before the dial, so that the time of the first chunk is the delay between the
    // menu command and the write.
    modem.startClock();
    longDistance->trigger();
    QTRY_COMPARE(modem.received(), QByteArray("atdt1555-1234;\r\n"));
    // This has to be checked soon after the write, because the port closes and its old settings
    // return 18 ticks, about 0.3 seconds, later.
    QVERIFY(modem.isRaw());
    QVERIFY(SerialPort::isOpen(modem.path()));
    // Closed 3 × 6 ticks after the write, the line as it was before.
    QTRY_VERIFY(!SerialPort::isOpen(modem.path()));
    QVERIFY(modem.chunks().first().ms < 900); // at once, not after the sheets' 60 ticks
    QVERIFY(sameAttributes(modem.attributes(), modem.initialAttributes()));

    // Ctrl+D in the find box dials with the default set.
    window->searchField()->setFocus();
    // The key goes to a line edit that has the focus, so the test also shows that typing in the
    // find box does not keep the shortcut from the menu.
    QTest::keyClick(window->searchField(), Qt::Key_D, Qt::ControlModifier);
    QTRY_COMPARE(modem.received(), QByteArray("atdt1555-1234;\r\natdt555-1234;\r\n"));
    QTRY_VERIFY(!SerialPort::isOpen(modem.path()));

    // A second dial while one is under way beeps and sends nothing.
    const int beeps = HXSound::beepCount();
    // The two triggers run with no event loop in between, so the first dial cannot have ended when
    // the second arrives.
    longDistance->trigger();
    longDistance->trigger();
    QCOMPARE(HXSound::beepCount(), beeps + 1);
    QTRY_VERIFY(!SerialPort::isOpen(modem.path()));
    // One from Long Distance, one from Ctrl+D and one from the pair above, whose second trigger
    // was refused.
    QCOMPARE(modem.received().count("atdt"), 3);
}

// Dials through the sheet that shows the number, and checks the time of the write, the closing of
// the port and the silence after it.
void TestDialing::nowDialingSheet()
{
    PtyModem modem;
    defaults().setString(modem.path(), QStringLiteral("ModemPreferredPath"));
    defaults().setBool(true, QStringLiteral("ShowNowDialing"));
    EditorWindowController *window = open({ "Ann", "555-1234", "" }, QString());
    QVERIFY(window);
    modem.startClock();
    // Without an action there is no dialing set, so the number goes out with no prefix or suffix.
    window->dialPhone(nullptr);
    auto *sheet = HXSheetController::findControllerForObject<NumberBeingDialedController>();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->windowTitle(), QStringLiteral("Now Dialing"));
    QCOMPARE(sheet->nowDialingField()->text(), QStringLiteral("555-1234"));
    QTRY_COMPARE_WITH_TIMEOUT(modem.received(), QByteArray("atdt555-1234;\r"), 4000);
    // 60 ticks after the port opened.
    QVERIFY2(modem.chunks().first().ms >= 990, qPrintable(QString::number(modem.chunks().first().ms)));
    // The port and its settings are checked right after this without another wait, so both must be
    // restored by the time the sheet is hidden.
    QTRY_VERIFY(!sheet->isVisible());
    QVERIFY(!SerialPort::isOpen(modem.path()));
    QVERIFY(sameAttributes(modem.attributes(), modem.initialAttributes()));
    // The end of the last wait closes the port and writes nothing: a call not yet answered is not cut.
    QTest::qWait(100);
    QCOMPARE(modem.received(), QByteArray("atdt555-1234;\r"));
}

// Follows a number with one extension through both parts, then dials again and cancels early. The
// sheet must hold the port open between the parts.
void TestDialing::extensionSheet()
{
    PtyModem modem;
    defaults().setString(modem.path(), QStringLiteral("ModemPreferredPath"));
    EditorWindowController *window = open({ "Ann", "", "" }, QStringLiteral("Call #555-1234x22# now"));
    QVERIFY(window);
    // Set after the window is open, which works because the preference is read when dialing
    // starts. The brackets enclose "555-1234x22", and the x splits it into the two parts shown on
    // the sheet.
    defaults().setBool(true, QStringLiteral("UsePhoneNumberBracket"));
    modem.startClock();
    window->dialPhone(nullptr);
    auto *sheet = HXSheetController::findControllerForObject<DialExtensionsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->windowTitle(), QStringLiteral("Dial Extensions"));
    QCOMPARE(sheet->nowDialingField()->text(), QStringLiteral("555-1234"));
    QCOMPARE(sheet->nextNumberField()->text(), QStringLiteral("22"));
    QVERIFY(!sheet->dialNextButton()->isEnabled()); // while the part is dialled
    // Even the first part is preceded by the escape "+++". The plan takes 240 ticks, or 4 seconds,
    // hence the longer timeout.
    QTRY_COMPARE_WITH_TIMEOUT(modem.received(), QByteArray("+++atdt555-1234;\r"), 6000);
    // 60 + 90 ticks before the escape, 90 after it.
    QVERIFY(modem.chunks().first().ms >= 2480);
    QTRY_VERIFY(sheet->dialNextButton()->isEnabled());
    QVERIFY(sheet->isVisible()); // waits for the user
    QTest::qWait(200);
    QCOMPARE(modem.received(), QByteArray("+++atdt555-1234;\r")); // nothing between the parts
    QVERIFY(sheet->dialNextButton()->isDefault());
    // Restarted so that the time of the second part counts from the key press and not from the
    // start of the call.
    modem.startClock();
    QTest::keyClick(sheet, Qt::Key_Return);
    QCOMPARE(sheet->nowDialingField()->text(), QStringLiteral("22"));
    QVERIFY(sheet->nextNumberField()->text().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(modem.received(), QByteArray("+++atdt555-1234;\r+++atdt22;\r"), 6000);
    // The last chunk follows 90 ticks before the escape and 90 after it, 180 in all or 3000 ms,
    // with 20 ms of tolerance. The port is already open, so the 60 opening ticks do not come
    // again.
    QVERIFY(modem.chunks().at(modem.chunks().size() - 1).ms >= 2980);
    QTRY_VERIFY(!sheet->isVisible()); // 3 × d ticks after the last part
    QVERIFY(!SerialPort::isOpen(modem.path()));
    QVERIFY(sameAttributes(modem.attributes(), modem.initialAttributes()));
    // Nothing after the last wait either.
    QTest::qWait(100);
    QCOMPARE(modem.received(), QByteArray("+++atdt555-1234;\r+++atdt22;\r"));

    // Cancel ends it at once, the rest not dialled: only the hang-up is written.
    QByteArray before = modem.received();
    // The sheet pointer from above is still valid and is used again: the controller outlives the
    // closing of its sheet and serves the next call.
    window->dialPhone(nullptr);
    // Escape arrives long before the 150 ticks that precede the first write, so not even "+++" has
    // been sent.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(!sheet->isVisible());
    QVERIFY(!SerialPort::isOpen(modem.path()));
    QTRY_COMPARE(modem.received(), before + "ath\r");
    QTest::qWait(100);
    QCOMPARE(modem.received(), before + "ath\r");
}

// Both sheets, each with a modem and with the speaker. An empty end-of-call string means that not
// even the CR is sent, and with the speaker there is no modem to hang up.
void TestDialing::cancelHangsUp_data()
{
    QTest::addColumn<bool>("extensions");
    QTest::addColumn<QString>("endString");
    QTest::addColumn<bool>("speaker");
    QTest::addColumn<QByteArray>("dialled"); // before Cancel
    QTest::addColumn<QByteArray>("hangUp");
    QTest::newRow("now dialing") << false << QStringLiteral("ath") << false << QByteArray("atdt555-1234;\r")
                                 << QByteArray("ath\r");
    QTest::newRow("now dialing, own string")
        << false << QStringLiteral("ATH0") << false << QByteArray("atdt555-1234;\r") << QByteArray("ATH0\r");
    QTest::newRow("now dialing, empty string")
        << false << QString() << false << QByteArray("atdt555-1234;\r") << QByteArray();
    QTest::newRow("now dialing, speaker") << false << QStringLiteral("ath") << true << QByteArray() << QByteArray();
    QTest::newRow("extensions, waiting for Dial Next")
        << true << QStringLiteral("ath") << false << QByteArray("+++atdt555-1234;\r") << QByteArray("ath\r");
    QTest::newRow("extensions, empty string")
        << true << QString() << false << QByteArray("+++atdt555-1234;\r") << QByteArray();
    QTest::newRow("extensions, speaker") << true << QStringLiteral("ath") << true << QByteArray() << QByteArray();
}

void TestDialing::cancelHangsUp()
{
    // Cancel on a sheet once the number is dialled (the modem is off the hook in command mode): the
    // end-of-call string and a CR reach the modem while the port is open, then it closes.
    QFETCH(bool, extensions);
    QFETCH(QString, endString);
    QFETCH(bool, speaker);
    QFETCH(QByteArray, dialled);
    QFETCH(QByteArray, hangUp);
    PtyModem modem;
    QVERIFY(modem.isValid());
    defaults().setString(modem.path(), QStringLiteral("ModemPreferredPath"));
    defaults().setString(endString, QStringLiteral("ModemEndCallsString"));
    defaults().setBool(speaker, QStringLiteral("UseSpeakerDialing"));
    // One flag chooses the sheet: the plain number needs ShowNowDialing, the extensions need the
    // brackets so that "x22" is found.
    defaults().setBool(!extensions, QStringLiteral("ShowNowDialing"));
    defaults().setBool(extensions, QStringLiteral("UsePhoneNumberBracket"));
    // A long last wait on the now-dialing sheet, so that Cancel comes before it ends.
    defaults().setString(QStringLiteral("600"), QStringLiteral("ModemDialingDelayTicks"));
    // The delay of 600 makes the closing wait 1800 ticks, or 30 seconds. The extension case stops
    // after its first part, which has no closing wait, so its 4 seconds are unchanged.
    EditorWindowController *window = extensions ? open({ "Ann", "", "" }, QStringLiteral("Call #555-1234x22# now"))
                                                : open({ "Ann", "555-1234", "" }, QString());
    QVERIFY(window);
    window->dialPhone(nullptr);
    // The two lookups return pointers to different classes. Casting one to the common base gives
    // the conditional expression a single type.
    HXSheetController *sheet = extensions
        ? static_cast<HXSheetController *>(HXSheetController::findControllerForObject<DialExtensionsSheetController>())
        : HXSheetController::findControllerForObject<NumberBeingDialedController>();
    QVERIFY(sheet && sheet->isVisible());
    if (speaker) {
        // Time for a wrongly opened port to show up, since nothing else happens on the modem that
        // could be waited for.
        QTest::qWait(300);
        QVERIFY(!SerialPort::isOpen(modem.path())); // speaker dialing leaves the modem alone
    } else if (extensions) {
        auto *extensionSheet = static_cast<DialExtensionsSheetController *>(sheet);
        // The button is enabled when the part has been dialled, so this is the state in which the
        // modem is off the hook and the sheet waits for the user.
        QTRY_VERIFY_WITH_TIMEOUT(extensionSheet->dialNextButton()->isEnabled(), 6000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(modem.received(), dialled, 4000);
    }
    QCOMPARE(modem.received(), dialled);
    // The port must be open exactly when the speaker is not used.
    QVERIFY(SerialPort::isOpen(modem.path()) != speaker);
    // Remembers how many chunks came before Cancel, so that the last check can look at the first
    // one after it.
    const qsizetype chunks = modem.chunks().size();

    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    // Sheet and port are checked without waiting, because Cancel has to finish both before it
    // returns. The received bytes may take a moment to be read on the modem's side, hence the QTRY
    // below.
    QVERIFY(!sheet->isVisible());
    QVERIFY(!SerialPort::isOpen(modem.path()));
    QVERIFY(sameAttributes(modem.attributes(), modem.initialAttributes()));
    QTRY_COMPARE(modem.received(), dialled + hangUp);
    // For rows with no hang-up the comparison above succeeds at once, so this pause is what would
    // reveal a late write.
    QTest::qWait(200);
    QCOMPARE(modem.received(), dialled + hangUp);
    // Written as one command after the dial, not mixed into it.
    if (!hangUp.isEmpty())
        QCOMPARE(modem.chunks().mid(chunks).first().bytes, hangUp);
}

// Three ways for a path to fail as a modem: there is nothing there, there is something that is not
// a terminal, or there is a terminal with its other end gone.
void TestDialing::portFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing path") << "missing";
    QTest::newRow("regular file") << "file";
    QTest::newRow("pty without its master") << "hungup";
}

// Each kind of bad path is dialled without and with the sheet. Both ways must end in the same
// alert, with no sheet left up.
void TestDialing::portFailures()
{
    QFETCH(QString, kind);
    QString path = m_dir->filePath(QStringLiteral("nomodem"));
    PtyModem modem;
    // The file object closes at the end of this block, so "keep" is on disk before the dial tries
    // the path.
    if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    } else if (kind == QLatin1String("hungup")) {
        path = modem.path();
        modem.hangUp();
    }
    defaults().setString(path, QStringLiteral("ModemPreferredPath"));
    EditorWindowController *window = open({ "Ann", "555-1234", "" }, QString());
    QVERIFY(window);
    for (bool sheet : { false, true }) {
        defaults().setBool(sheet, QStringLiteral("ShowNowDialing"));
        window->dialPhone(nullptr);
        // The alert is looked up straight after dialPhone() returns, so it has to be shown without
        // blocking the caller.
        QMessageBox *alert = alertOn(window->mainWindow());
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("The modem could not be opened"));
        QVERIFY(alert->informativeText().startsWith(path + QStringLiteral(": ")));
        // The 2 is the length of ": ", so some reason must follow the path.
        QVERIFY(alert->informativeText().size() > path.size() + 2);
        // In the first round the sheet's controller may not exist yet, and in the second it may
        // exist but be hidden. Both are fine.
        auto *nowDialing = HXSheetController::findControllerForObject<NumberBeingDialedController>();
        QVERIFY(!nowDialing || !nowDialing->isVisible());
        alert->button(QMessageBox::Ok) ? alert->button(QMessageBox::Ok)->click() : alert->buttons().first()->click();
        // The next round searches the same window, so this alert must be gone before it starts.
        QTRY_VERIFY(!alertOn(window->mainWindow()));
    }
    // The failed attempts must not have emptied the file or written a dial command to it.
    if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }
}

// Dialing with no modem path opens the preferences window instead of showing an alert.
void TestDialing::modemPaneWithoutModem()
{
    EditorWindowController *window = open({ "Ann", "555-1234", "" }, QString());
    QVERIFY(window);
    window->dialPhone(nullptr);
    QVERIFY(HXPreferencesController::hasSharedInstance());
    QVERIFY(HXPreferencesController::sharedInstance().window()->isVisible());
    // Closed here so that the last check tells whether the second dial opened it again.
    HXPreferencesController::sharedInstance().window()->close();
    // With the speaker the path is not looked at.
    defaults().setBool(true, QStringLiteral("UseSpeakerDialing"));
    window->dialPhone(nullptr);
    QVERIFY(!HXPreferencesController::sharedInstance().window()->isVisible());
}

// Checks how a stored list of sets becomes the menu and which set the default command picks,
// including entries that are malformed or missing.
void TestDialing::defaultSetCommand()
{
    PtyModem modem;
    defaults().setString(modem.path(), QStringLiteral("ModemPreferredPath"));
    // Position 1 is a string and not a set, and both Work and Also claim to be the default. Some
    // sets also leave out Prefix or Suffix.
    defaults().setObject(QVariantList { QVariantMap { { QStringLiteral("SetName"), QStringLiteral("Home") },
                                            { QStringLiteral("Prefix"), QStringLiteral("") },
                                            { QStringLiteral("IsDefault"), false } },
                             QStringLiteral("not a set"),
                             QVariantMap { { QStringLiteral("SetName"), QStringLiteral("Work") },
                                 { QStringLiteral("Prefix"), QStringLiteral("9") }, { QStringLiteral("Suffix"), QStringLiteral("") },
                                 { QStringLiteral("IsDefault"), true } },
                             QVariantMap { { QStringLiteral("SetName"), QStringLiteral("Also") },
                                 { QStringLiteral("IsDefault"), true } } },
        QStringLiteral("DialingSetList"));
    m_controller->setupDialMenu();
    const auto items = m_controller->dialMenu()->actions();
    // No item for the entry that is no set; the others keep their positions; Ctrl+D on the first default.
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(1)->text(), QStringLiteral("Work"));
    // An item's data is the position in the stored list, not in the menu. Work is the second item
    // but the third entry, so its tag is 2; a menu index would pick the string.
    QCOMPARE(items.at(1)->data().toInt(), 2);
    QCOMPARE(items.at(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    QVERIFY(items.at(2)->shortcut().isEmpty());

    EditorWindowController *window = open({ "Ann", "555-1234", "" }, QString());
    QVERIFY(window);
    window->dialPhoneWithBasicSet(nullptr);
    QTRY_COMPARE(modem.received(), QByteArray("atdt9555-1234;\r\n"));
    // The port must be closed before the next part, since a command during a dial beeps and would
    // upset the beep counts below.
    QTRY_VERIFY(!SerialPort::isOpen(modem.path()));

    // Without a default set: nothing at all, not even a beep.
    defaults().setObject(QVariantList { QVariantMap { { QStringLiteral("SetName"), QStringLiteral("Home") },
                             { QStringLiteral("IsDefault"), false } } },
        QStringLiteral("DialingSetList"));
    // The menu is not rebuilt after the list is changed, so the default command has to look at the
    // stored list when it runs.
    const int beeps = HXSound::beepCount();
    window->dialPhoneWithBasicSet(nullptr);
    QCOMPARE(HXSound::beepCount(), beeps);
    QTest::qWait(50);
    QCOMPARE(modem.received(), QByteArray("atdt9555-1234;\r\n"));
    // A tag past the end of the list beeps and dials nothing.
    QAction stale;
    // The stored list now has a single entry, at position 0, so tag 5 is what an action would
    // carry if the list had shrunk since the menu was built.
    stale.setData(5);
    window->dialPhone(&stale);
    QCOMPARE(HXSound::beepCount(), beeps + 1);
}

// Widgets need a full QApplication, which this macro creates. The class is declared in a source
// file, so its generated moc code is included below.
QTEST_MAIN(TestDialing)
#include "tst_dialing.moc"
