// Grabbing the front web page: finding the user's browsers in a /proc tree, the preferred one from
// mimeapps.list, a Chromium-family browser's remote-debugging list served on 127.0.0.1 by the test, a
// Firefox session file made with liblz4, and the grab commands on a real window (placement, fields or
// text, the paste rules, every failure sheet).

#include "FakeBrowsers.h"
#include "categories/HXObjectAppKitCategories.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorBrowsers.h"
#include "editor/EditorFreeformTextView.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <lz4.h>
#include <memory>
#include <unistd.h>

namespace {
using namespace FakeBrowsers;

// The fields the grab tests use in the contacts fixture. Each identifier serves twice: as a value
// for the title or URL field setting, and as the key for reading the stored value back.
const QString NameField = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString EmailField = QStringLiteral("F0000000-0000-4000-8000-000000000003");

// Builds the file in three parts: the magic, the uncompressed size in four bytes, then one raw LZ4
// block. The magic is passed with its length of 8 because it ends in a NUL; built from the bare
// literal it would be 7 bytes long and everything after it would shift by one.
QByteArray sessionFile(const QJsonObject &session, const QByteArray &magic = QByteArray("mozLz40\0", 8))
{
    const QByteArray json = QJsonDocument(session).toJson(QJsonDocument::Compact);
    // LZ4_compressBound gives the worst-case size, so the compression cannot run out of room. The
    // buffer starts uninitialized, and the bytes past the real result are cut off below before
    // they can reach the file.
    QByteArray compressed(LZ4_compressBound(int(json.size())), Qt::Uninitialized);
    const int size
        = LZ4_compress_default(json.constData(), compressed.data(), int(json.size()), int(compressed.size()));
    compressed.truncate(size);
    QByteArray out = magic;
    const quint32 n = quint32(json.size());
    // The size is written least significant byte first, whatever the byte order of the machine:
    // 300 is 0x12C and becomes 2C 01 00 00. The last shift needs no mask because n has only 32
    // bits.
    out.append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(char((n >> 16) & 0xff)).append(char(n >> 24));
    return out + compressed;
}

QJsonObject entry(const char *url, const QString &title)
{
    return { { QStringLiteral("url"), QString::fromLatin1(url) }, { QStringLiteral("title"), title } };
}

/// Two windows; the second is selected, its first tab at its second history entry.
QJsonObject twoWindowSession()
{
    // The index into the history entries counts from one, so 1 means the only entry here.
    const QJsonObject tabA { { QStringLiteral("entries"),
                                 QJsonArray { entry("http://a.example/", QStringLiteral("A")) } },
        { QStringLiteral("index"), 1 } };
    // Index 2 picks the "now" address. The older entry in front of it shows up a reader that takes
    // the first entry instead of the current one.
    const QJsonObject tabB { { QStringLiteral("entries"),
                                 QJsonArray { entry("http://b.example/old", QStringLiteral("Old")),
                                     entry("http://b.example/now", QStringLiteral("Now \u00e9t\u00e9")) } },
        { QStringLiteral("index"), 2 } };
    return { { QStringLiteral("selectedWindow"), 2 },
        { QStringLiteral("windows"),
            QJsonArray {
                QJsonObject { { QStringLiteral("tabs"), QJsonArray { tabA } }, { QStringLiteral("selected"), 1 } },
                QJsonObject {
                    { QStringLiteral("tabs"), QJsonArray { tabB, tabA } }, { QStringLiteral("selected"), 1 } } } } };
}

// Builds the browser's answer with two entries that must be passed over in front of the given
// pages: a developer tools window, which has the type "page" and differs only by its address, and
// a worker, which differs by its type. The given pages keep their order, and the first counts as
// the front one.
QByteArray targets(const QList<QPair<QString, QString>> &pages)
{
    QJsonArray list { QJsonObject { { QStringLiteral("type"), QStringLiteral("page") },
        { QStringLiteral("url"), QStringLiteral("devtools://devtools/bundled/inspector.html") } } };
    list.append(QJsonObject { { QStringLiteral("type"), QStringLiteral("service_worker") },
        { QStringLiteral("url"), QStringLiteral("http://worker.example/") } });
    for (const auto &page : pages)
        list.append(QJsonObject { { QStringLiteral("type"), QStringLiteral("page") },
            { QStringLiteral("url"), page.first }, { QStringLiteral("title"), page.second } });
    return QJsonDocument(list).toJson();
}

// Finds an alert by searching all the descendants of the window, so the box must have the window
// among its parents. Boxes that exist but are hidden are skipped; null means no alert is showing.
QMessageBox *shownAlert(QWidget *window)
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}
} // namespace

// Qt Test pairs each test with the slot of the same name ending in _data and runs init() and
// cleanup() around every data row, so no row sees the process tree, endpoint or documents of
// another. The tests first describe the running browsers with makeProc() or runChromium(), then
// open a window and grab.
class TestGrab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void browsersInStartOrder();
    void preferredBrowserWins_data();
    void preferredBrowserWins();
    void sessionFiles_data();
    void sessionFiles();
    void targetLists_data();
    void targetLists();

    void grabIntoTextAndFields_data();
    void grabIntoTextAndFields();
    void webTextIntoFieldsIsCleaned();
    void pasteRules_data();
    void pasteRules();
    void withoutPasteKeepsTheSetting();
    void emptyShownRecordIsReused();
    void newRecordLocation_data();
    void newRecordLocation();
    void firefoxFrontTab();
    void failuresShowTheirSheet_data();
    void failuresShowTheirSheet();
    void headlessChromium();

private:
    EditorWindowController *open();
    void runChromium(int port);

    // Holds the files a test makes: the process tree, the opened datafile and the browser
    // profiles. Replacing it in init() deletes the previous directory from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Endpoint> m_endpoint;
    // Root of the fake process tree inside m_dir. The browser search reads it in place of the real
    // /proc, so browsers running on the machine do not affect the results.
    QString m_proc;
};

void TestGrab::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
}

// Gives each row a fresh starting state. The tree exists but holds no processes, which is what the
// "no browser" failure row relies on.
void TestGrab::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_proc = m_dir->filePath(QStringLiteral("proc"));
    QDir().mkpath(m_proc);
    EditorBrowsers::Environment environment;
    environment.procRoot = m_proc;
    environment.xdgSettings = QString();
    // Short, so that the row where the endpoint does not answer ends quickly. headlessChromium()
    // raises it for a real browser.
    environment.timeoutMs = 500;
    EditorBrowsers::setEnvironment(environment);
    m_endpoint = std::make_unique<Endpoint>();
    // This file lies outside m_dir and would outlive the row that wrote it. Left in place, a
    // preference from preferredBrowserWins() would decide which browser later tests ask.
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
    // The paste tests look for exactly this text after the grabbed address.
    QGuiApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
    // With the clock fixed, a record's modification date can be compared for equality instead of
    // within a range.
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

// Runs after a failed row too, which is why the overrides are undone here and not at the end of
// the tests that set them.
void TestGrab::cleanup()
{
    HXObjectAppKitCategories::setUsedModifiers(std::nullopt);
    EditorTestSupport::closeAllDocuments();
    EditorBrowsers::setEnvironment(EditorBrowsers::Environment());
    HXClock::reset();
}

// Opens a private copy of the fixture, so edits do not reach the original. Returns null if the
// document does not open. The window belongs to its document and goes away when cleanup() closes
// all documents; callers must not delete it.
EditorWindowController *TestGrab::open()
{
    const QString path = m_dir->filePath(QStringLiteral("grab.qmx"));
    QFile::copy(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"), path);
    // QFile::copy carries the permissions over, so a copy of a read-only fixture would be
    // read-only as well and could not serve as an editable document.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document)
        return nullptr;
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    window->mainWindow()->activateWindow();
    // A window that does not become active gives only a warning, and the test goes on.
    if (!QTest::qWaitForWindowActive(window->mainWindow()))
        qWarning() << "window not active";
    return window;
}

// Describes a running Chromium without starting one: a main process that names the debugging port,
// and a renderer child. The child carries --type= and no port, so the search has to pass it over.
// The last number of each entry is its start time.
void TestGrab::runChromium(int port)
{
    makeProc(m_proc,
        { { 300, QStringLiteral("chromium"),
              { QStringLiteral("/usr/lib/chromium/chromium"), QStringLiteral("--remote-debugging-port=%1").arg(port) },
              50 },
            { 301, QStringLiteral("chromium"),
                { QStringLiteral("/usr/lib/chromium/chromium"), QStringLiteral("--type=renderer") }, 51 } });
}

// Start times and process numbers are in different orders on purpose: sorting by start time gives
// 31, 40, 20 (30, 60, 90), while sorting by number would give 20, 31, 40. The shell and the two
// helper processes, one marked -contentproc and one --type=, must not appear.
void TestGrab::browsersInStartOrder()
{
    makeProc(m_proc,
        { { 10, QStringLiteral("bash"), { QStringLiteral("bash") }, 1 },
            { 20, QStringLiteral("firefox-esr"), { QStringLiteral("/usr/lib/firefox-esr/firefox-esr") }, 90 },
            { 21, QStringLiteral("Isolated Web Co"),
                { QStringLiteral("/usr/lib/firefox-esr/firefox-esr"), QStringLiteral("-contentproc") }, 91 },
            { 30, QStringLiteral("chrome"),
                { QStringLiteral("/opt/google/chrome/chrome"), QStringLiteral("--type=gpu-process") }, 40 },
            { 31, QStringLiteral("chrome"), { QStringLiteral("/opt/google/chrome/chrome") }, 30 },
            { 40, QStringLiteral("brave"), { QStringLiteral("/opt/brave/brave") }, 60 } });
    // Another user's browser is not the user's.
    makeProc(m_proc, { { 50, QStringLiteral("vivaldi-bin"), { QStringLiteral("/opt/vivaldi/vivaldi-bin") }, 5 } });
    // Giving a directory to another user needs root rights, so this check fails when the tests run
    // as an ordinary user. With start time 5 the process would head the list if its owner were
    // ignored.
    QVERIFY(::chown(QFile::encodeName(m_proc + QStringLiteral("/50")).constData(), 65534, 65534) == 0);
    QStringList names;
    for (const EditorBrowsers::Browser &browser : EditorBrowsers::runningBrowsers())
        names.append(browser.name + QLatin1Char(':') + QString::number(browser.pid));
    QCOMPARE(names,
        (QStringList { QStringLiteral("chrome:31"), QStringLiteral("brave:40"), QStringLiteral("firefox-esr:20") }));
}

void TestGrab::preferredBrowserWins_data()
{
    QTest::addColumn<QString>("mimeapps");
    QTest::addColumn<QString>("asked");
    QTest::newRow("no preference: the first started") << QString() << QStringLiteral("chromium");
    // Both listed browsers are running, so the order in the entry decides: firefox-esr comes first
    // and wins although it started later, at 20 against 10.
    QTest::newRow("the preferred one, started later")
        << QStringLiteral("[Default Applications]\nx-scheme-handler/http=firefox-esr.desktop;chromium.desktop;\n")
        << QStringLiteral("firefox-esr");
    // Two rules in one row: the line under Added Associations does not count, though it comes
    // first and names a running browser, and org.mozilla.firefox-esr.desktop has to match the
    // process name firefox-esr.
    QTest::newRow("a reverse-domain entry")
        << QStringLiteral("[Added Associations]\nx-scheme-handler/http=chromium.desktop\n[Default Applications]\n"
                          "x-scheme-handler/http=org.mozilla.firefox-esr.desktop\n")
        << QStringLiteral("firefox-esr");
    QTest::newRow("preferred not running: the first started")
        << QStringLiteral("[Default Applications]\nx-scheme-handler/http=vivaldi-stable.desktop\n")
        << QStringLiteral("chromium");
}

void TestGrab::preferredBrowserWins()
{
    QFETCH(QString, mimeapps);
    QFETCH(QString, asked);
    makeProc(m_proc,
        { { 7, QStringLiteral("chromium"), { QStringLiteral("chromium") }, 10 },
            { 8, QStringLiteral("firefox-esr"), { QStringLiteral("firefox-esr") }, 20 } });
    // Without a preference no file is written at all, so that row also covers a missing
    // mimeapps.list.
    if (!mimeapps.isEmpty())
        writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"), mimeapps.toUtf8());
    QString name;
    const auto browser = EditorBrowsers::FirstAvailableBrowser(&name, EditorBrowsers::preferredBrowser());
    QVERIFY(browser);
    QCOMPARE(name, asked);
}

void TestGrab::sessionFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");
    QTest::newRow("selected window, tab and entry")
        << sessionFile(twoWindowSession()) << QStringLiteral("http://b.example/now")
        << QStringLiteral("Now \u00e9t\u00e9");
    // The session has two windows, so 3 is the first number past the end when counting from one.
    QJsonObject outside = twoWindowSession();
    outside.insert(QStringLiteral("selectedWindow"), 3);
    QTest::newRow("window index outside") << sessionFile(outside) << QString() << QString();
    // Zero is below the lowest valid index; subtracting one from it without a check would give -1.
    // The session also has no window list.
    QTest::newRow("zero index") << sessionFile(QJsonObject { { QStringLiteral("selectedWindow"), 0 } }) << QString()
                                << QString();
    // Everything after the magic is valid, so only a check of the magic itself can reject this
    // file.
    QTest::newRow("wrong magic") << sessionFile(twoWindowSession(), QByteArray("mozLz4X\0", 8)) << QString()
                                 << QString();
    // Bytes 8 to 11 hold the size, and byte 11 is the most significant. With 0x7f there the size
    // is at least 0x7F000000, or 2,130,706,432 bytes, which the reader must refuse.
    QByteArray huge = sessionFile(twoWindowSession());
    huge[11] = char(0x7f); // claims 2 GB
    QTest::newRow("oversized") << huge << QString() << QString();
    // Twenty bytes leave the 12-byte header whole and only 8 bytes of compressed data, so the
    // failure comes in the decompression and not in the header.
    QTest::newRow("truncated") << sessionFile(twoWindowSession()).left(20) << QString() << QString();
}

void TestGrab::sessionFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, address);
    QFETCH(QString, title);
    const QString path = m_dir->filePath(QStringLiteral("recovery.jsonlz4"));
    writeFile(path, file);
    const auto page = EditorBrowsers::pageFromSessionFile(path);
    // An empty expected address stands for "no page". The reader must then return nothing, not a
    // page with empty fields.
    QCOMPARE(page.has_value(), !address.isEmpty());
    if (page) {
        QCOMPARE(page->address, address);
        QCOMPARE(page->title, title);
    }
}

void TestGrab::targetLists_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QByteArray("[]") << QString();
    QTest::newRow("bad JSON") << QByteArray("[{\"type\": ") << QString();
    // Valid JSON, but an object where a list is expected, so a successful parse is not enough.
    QTest::newRow("not a list") << QByteArray("{}") << QString();
    QTest::newRow("the front page of two, past the tools and workers")
        << targets({ { QStringLiteral("https://front.example/"), QStringLiteral("Front") },
               { QStringLiteral("https://back.example/"), QStringLiteral("Back") } })
        << QStringLiteral("https://front.example/");
}

void TestGrab::targetLists()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, address);
    const auto page = EditorBrowsers::pageFromTargetList(json);
    // No page and an empty address compare as equal here.
    QCOMPARE(page ? page->address : QString(), address);
}

void TestGrab::grabIntoTextAndFields_data()
{
    QTest::addColumn<QString>("titleField");
    QTest::addColumn<QString>("urlField");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    const QString title = QStringLiteral("Caf\u00e9 \u2013 Men\u00fc");
    const QString address = QStringLiteral("https://front.example/a?b=c");
    // What goes to the text is written title first, then the address, each followed by a blank
    // line.
    QTest::newRow("both to the text") << QStringLiteral("Text") << QStringLiteral("Text")
                                      << title + QStringLiteral("\n\n") + address + QStringLiteral("\n\n") << QString()
                                      << QString();
    QTest::newRow("title to a field") << NameField << QStringLiteral("Text") << address + QStringLiteral("\n\n")
                                      << title << QString();
    QTest::newRow("both to fields") << NameField << EmailField << QString() << title << address;
    // An unknown identifier does not lose the title: it falls back to the text, while the address
    // still reaches its own field.
    QTest::newRow("a field the datafile lacks: the text")
        << QStringLiteral("F0000000-0000-4000-8000-0000000000FF") << EmailField << title + QStringLiteral("\n\n")
        << QString() << address;
}

void TestGrab::grabIntoTextAndFields()
{
    QFETCH(QString, titleField);
    QFETCH(QString, urlField);
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, email);
    m_endpoint->body
        = targets({ { QStringLiteral("https://front.example/a?b=c"), QStringLiteral("Caf\u00e9 \u2013 Men\u00fc") },
            { QStringLiteral("https://back.example/"), QStringLiteral("Back") } });
    runChromium(m_endpoint->port());
    EditorWindowController *window = open();
    QVERIFY(window);
    DatafileSettingsData *settings = window->settings();
    settings->setTitleField(titleField);
    settings->setUrlField(urlField);
    // Keeps the clipboard text out of the record, so that the expected text is the grab alone.
    settings->setPasteClipboard(false);
    // Counted before the grab, because the shown record has content and a new one must be added.
    const int before = window->catalog()->count();
    window->grabURL();
    QVERIFY(!shownAlert(window->mainWindow()));
    QCOMPARE(window->catalog()->count(), before + 1);
    const auto record = window->currentRecord();
    QCOMPARE(window->indexOfCurrentRecord(), 1); // right after the shown one
    QCOMPARE(record->textString(), text);
    QCOMPARE(record->fieldValue(NameField), name);
    QCOMPARE(record->fieldValue(EmailField), email);
    // The view must follow the record: the new text has to be on screen and not only stored.
    QCOMPARE(window->freeformTextView()->toPlainText(), text);
    QVERIFY(window->datafileDocument()->isDocumentEdited());
    // An exact match works only because init() fixed the clock.
    QCOMPARE(record->modifiedDate(), HXClock::now());
    // The address in the text is a link.
    if (urlField == QLatin1String("Text"))
        QCOMPARE(window->freeformLinkView()->links().size(), 1);
}

void TestGrab::webTextIntoFieldsIsCleaned()
{
    // A page's title and address are web content: a single-line field gets them as one line at once.
    m_endpoint->body
        = targets({ { QStringLiteral("https://x.example/a\tb"), QStringLiteral("Two\nLines\r\nand\u2028more") } });
    runChromium(m_endpoint->port());
    EditorWindowController *window = open();
    window->settings()->setTitleField(NameField);
    window->settings()->setUrlField(EmailField);
    window->grabURLWithoutPaste();
    // Each break character turns into one space and runs are not merged. "\r\n" therefore leaves
    // two spaces before "and", while "\n" and U+2028 leave one each.
    QCOMPARE(window->currentRecord()->fieldValue(NameField), QStringLiteral("Two Lines  and more"));
    QCOMPARE(window->currentRecord()->fieldValue(EmailField), QStringLiteral("https://x.example/a b"));
}

// Alt reverses the setting for one grab: on with Alt does not paste, off with Alt does. Shift has
// no say in whether text is pasted, only in its form, and the clipboard here holds plain text
// anyway, so both forms read the same.
void TestGrab::pasteRules_data()
{
    QTest::addColumn<bool>("setting");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("pasted");
    QTest::newRow("on") << true << int(Qt::NoModifier) << true;
    QTest::newRow("on, Shift: plain text") << true << int(Qt::ShiftModifier) << true;
    QTest::newRow("on, Alt: none") << true << int(Qt::AltModifier) << false;
    QTest::newRow("on, Alt and Shift: none") << true << int(Qt::AltModifier | Qt::ShiftModifier) << false;
    QTest::newRow("off") << false << int(Qt::NoModifier) << false;
    QTest::newRow("off, Alt") << false << int(Qt::AltModifier) << true;
}

void TestGrab::pasteRules()
{
    QFETCH(bool, setting);
    QFETCH(int, modifiers);
    QFETCH(bool, pasted);
    m_endpoint->body = targets({ { QStringLiteral("http://p.example/"), QStringLiteral("P") } });
    runChromium(m_endpoint->port());
    EditorWindowController *window = open();
    window->settings()->setPasteClipboard(setting);
    // Stands in for keys held down and must be set before the grab. It stays in force until
    // cleanup(), so the pasteboard grab further down runs with the same keys.
    HXObjectAppKitCategories::setUsedModifiers(Qt::KeyboardModifiers(modifiers));
    window->grabURLWithToggle();
    const QString grabbed = QStringLiteral("P\n\nhttp://p.example/\n\n");
    QCOMPARE(window->currentRecord()->textString(), pasted ? grabbed + QStringLiteral("from the clipboard") : grabbed);
    // The reversal must not be written back to the setting.
    QCOMPARE(window->settings()->pasteClipboard(), setting);
    // The Services form follows the same rule with its own pasteboard, and reports success.
    QMimeData pasteboard;
    pasteboard.setText(QStringLiteral("service text"));
    QVERIFY(window->grabURLWithPasteboard(&pasteboard));
    // The text has no trace of the first grab or of the clipboard: the shown record already had
    // content, so a new one was made, and the given pasteboard took the clipboard's place.
    QCOMPARE(window->currentRecord()->textString(), pasted ? grabbed + QStringLiteral("service text") : grabbed);
}

void TestGrab::withoutPasteKeepsTheSetting()
{
    m_endpoint->body = targets({ { QStringLiteral("http://p.example/"), QStringLiteral("P") } });
    runChromium(m_endpoint->port());
    EditorWindowController *window = open();
    // The setting is on, so only the command itself can keep the clipboard out. The second command
    // shows that the paste is still available afterwards.
    window->settings()->setPasteClipboard(true);
    window->grabURLWithoutPaste();
    QCOMPARE(window->currentRecord()->textString(), QStringLiteral("P\n\nhttp://p.example/\n\n"));
    QVERIFY(window->settings()->pasteClipboard());
    window->grabURLWithPaste();
    QCOMPARE(window->currentRecord()->textString(), QStringLiteral("P\n\nhttp://p.example/\n\nfrom the clipboard"));
    QVERIFY(window->settings()->pasteClipboard());
}

void TestGrab::emptyShownRecordIsReused()
{
    m_endpoint->body = targets({ { QStringLiteral("http://p.example/"), QStringLiteral("P") } });
    runChromium(m_endpoint->port());
    EditorWindowController *window = open();
    window->settings()->setPasteClipboard(false);
    // Leaves a new, empty record showing. The grab must fill that one instead of leaving it behind
    // blank and adding another.
    window->addRecordForModification();
    const auto empty = window->currentRecord();
    const int count = window->catalog()->count();
    window->grabURL();
    QCOMPARE(window->catalog()->count(), count);
    QCOMPARE(window->currentRecord(), empty);
    QCOMPARE(empty->textString(), QStringLiteral("P\n\nhttp://p.example/\n\n"));
}

// The fixture has five records and the first is shown at the start. With the new one added there
// are six, so "after the shown record" is index 1 and "last" is index 5.
void TestGrab::newRecordLocation_data()
{
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("index");
    QTest::newRow("after the shown record") << 0 << 1;
    QTest::newRow("first") << 1 << 0;
    QTest::newRow("last") << 2 << 5;
}

void TestGrab::newRecordLocation()
{
    QFETCH(int, location);
    QFETCH(int, index);
    m_endpoint->body = targets({ { QStringLiteral("http://p.example/"), QStringLiteral("P") } });
    runChromium(m_endpoint->port());
    EditorWindowController *window = open();
    window->settings()->setNewRecordLocation(location);
    window->grabURLWithoutPaste();
    QCOMPARE(window->catalog()->count(), 6);
    QCOMPARE(window->indexOfCurrentRecord(), index);
    // Reads the record by position as well, so the test also fails if the right index is shown but
    // the grabbed text is somewhere else.
    QCOMPARE(window->recordAtIndex(index)->textString(), QStringLiteral("P\n\nhttp://p.example/\n\n"));
}

// Goes the whole way for Firefox, with no network: the profile directory comes from the process's
// -profile argument, the session file is read below it, and the selected tab fills the record.
void TestGrab::firefoxFrontTab()
{
    const QString profile = m_dir->filePath(QStringLiteral("ff/profile"));
    writeFile(profile + QStringLiteral("/sessionstore-backups/recovery.jsonlz4"), sessionFile(twoWindowSession()));
    makeProc(m_proc,
        { { 80, QStringLiteral("firefox"),
            { QStringLiteral("/usr/lib/firefox/firefox"), QStringLiteral("-profile"), profile }, 5 } });
    EditorWindowController *window = open();
    window->settings()->setTitleField(NameField);
    window->grabURLWithoutPaste();
    QCOMPARE(window->currentRecord()->fieldValue(NameField), QStringLiteral("Now \u00e9t\u00e9"));
    // Only the address is in the text, because the title went to its field and the URL field was
    // left at its default.
    QCOMPARE(window->currentRecord()->textString(), QStringLiteral("http://b.example/now\n\n"));
}

// The column "browser" selects a setup and is not always a browser's name: "closed" is a Chromium
// whose port has no listener, so its sheet still says chromium. An empty value leaves the process
// tree empty.
void TestGrab::failuresShowTheirSheet_data()
{
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    const QString noPage = QStringLiteral("There is no Web page window available in the current browser (chromium).");
    const QString retry = QStringLiteral("Please open a Web page and try again.");
    QTest::newRow("no browser") << QString() << QByteArray() << true
                                << QStringLiteral(
                                       "Quarl Desk cannot find an open Web browser that it can communicate with.")
                                << QStringLiteral("If you have a Web browser open, please report this to us at");
    QTest::newRow("no page") << QStringLiteral("chromium") << QByteArray("[]") << true << noPage << retry;
    QTest::newRow("bad answer") << QStringLiteral("chromium") << QByteArray("<html>") << true << noPage << retry;
    QTest::newRow("no answer in time") << QStringLiteral("chromium") << QByteArray() << false << noPage << retry;
    QTest::newRow("nothing listening") << QStringLiteral("closed") << QByteArray() << true << noPage << retry;
    // The profile directory named in the arguments does not exist, so there is no session file to
    // read.
    QTest::newRow("firefox without a session")
        << QStringLiteral("firefox") << QByteArray() << true
        << QStringLiteral("There is no Web page window available in the current browser (firefox).") << retry;
}

void TestGrab::failuresShowTheirSheet()
{
    QFETCH(QString, browser);
    QFETCH(QByteArray, body);
    QFETCH(bool, answer);
    QFETCH(QString, title);
    QFETCH(QString, message);
    m_endpoint->body = body;
    m_endpoint->answer = answer;
    if (browser == QLatin1String("chromium"))
        runChromium(m_endpoint->port());
    else if (browser == QLatin1String("closed"))
        runChromium(1); // a port where nothing listens
    else if (browser == QLatin1String("firefox"))
        makeProc(m_proc,
            { { 80, QStringLiteral("firefox"),
                { QStringLiteral("firefox"), QStringLiteral("-profile"), m_dir->filePath(QStringLiteral("none")) },
                5 } });
    EditorWindowController *window = open();
    // Taken before the grab to show afterwards that a failure adds no record, does not change
    // which one is shown and leaves the document unedited.
    const int count = window->catalog()->count();
    const auto shown = window->currentRecord();
    QMimeData pasteboard;
    pasteboard.setText(QStringLiteral("x"));
    QVERIFY(!window->grabURLWithPasteboard(&pasteboard));
    QMessageBox *box = shownAlert(window->mainWindow());
    QVERIFY(box);
    QCOMPARE(box->text(), title);
    // Compares the beginning only, since the "no browser" message continues after the expected
    // part.
    QVERIFY2(box->informativeText().startsWith(message), qPrintable(box->informativeText()));
    QCOMPARE(window->catalog()->count(), count);
    QCOMPARE(window->currentRecord(), shown);
    QVERIFY(!window->datafileDocument()->isDocumentEdited());
    // Dismisses the sheet before cleanup() closes the document under it.
    box->buttons().first()->click();
}

// Tries the search and the page list against a real browser; only the process entry is made up.
// Skipped where Chromium is not installed.
void TestGrab::headlessChromium()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        QSKIP("chromium is not installed (scripts/deps installs it)");
    // A page on 127.0.0.1, served by the test.
    QTcpServer pages;
    // Without a port number the system picks a free one, so parallel runs do not collide. The
    // address below is built from that port.
    QVERIFY(pages.listen(QHostAddress::LocalHost));
    connect(&pages, &QTcpServer::newConnection, this, [&pages] {
        // One signal can stand for several waiting connections, so the loop takes them all.
        while (QTcpSocket *socket = pages.nextPendingConnection())
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                // The blank line ends the request header; nothing is sent before it has arrived.
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                // Converted to UTF-8 before it is measured, because Content-Length counts bytes:
                // the two accented letters of the title take two bytes each.
                const QByteArray html
                    = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Local "
                                     "\u00dcn\u00efcode Page</title></head><body>hi</body></html>")
                          .toUtf8();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                              "Content-Length: "
                    + QByteArray::number(html.size()) + "\r\n\r\n" + html);
                // Qt sends what is still waiting to be written before it closes the connection, so
                // the answer is not cut off.
                socket->disconnectFromHost();
            });
    });
    const QString address = QStringLiteral("http://127.0.0.1:%1/page.html").arg(pages.serverPort());
    const QString profile = m_dir->filePath(QStringLiteral("chromium-profile"));
    // Destroying a QProcess kills a child that is still running, so a check that fails early does
    // not leave the browser behind.
    QProcess browser;
    // Port 0 lets the browser choose a free debugging port. The profile lies in the test's
    // directory, which keeps the user's own one out of it. Chromium does not start as root unless
    // its sandbox is turned off.
    browser.start(chromium,
        { QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--no-first-run"), QStringLiteral("--remote-debugging-port=0"),
            QStringLiteral("--user-data-dir=") + profile, address });
    QVERIFY(browser.waitForStarted());
    // The browser names its port in its profile once it listens; the grab finds it there.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(profile + QStringLiteral("/DevToolsActivePort")), 20000);
    // The entry names the profile but no debugging port, so the port can only come from the file
    // the browser wrote there. The process number is made up and is not that of the real browser.
    makeProc(m_proc,
        { { 90, QStringLiteral("chromium"),
            { QStringLiteral("/usr/lib/chromium/chromium"), QStringLiteral("--user-data-dir=") + profile }, 5 } });
    // Starts from the current environment so that the process tree set in init() is kept, and
    // changes only the time limit.
    EditorBrowsers::Environment environment = EditorBrowsers::environment();
    environment.timeoutMs = 3000;
    EditorBrowsers::setEnvironment(environment);
    QString name;
    const auto found = EditorBrowsers::FirstAvailableBrowser(&name, QString());
    QVERIFY(found);
    // The debugging port can be open before the page has loaded, so the title is asked for again
    // until it matches. The waiting also runs the event loop, which the page server needs, as it
    // lives in this same thread.
    QTRY_VERIFY_WITH_TIMEOUT(EditorBrowsers::frontPage(*found).value_or(EditorBrowsers::Page()).title
            == QStringLiteral("Local \u00dcn\u00efcode Page"),
        20000);
    EditorWindowController *window = open();
    window->grabURLWithoutPaste();
    QCOMPARE(window->currentRecord()->textString(),
        QStringLiteral("Local \u00dcn\u00efcode Page\n\n") + address + QStringLiteral("\n\n"));
    // Asks the browser to quit and kills it if it has not done so after five seconds. The last
    // wait lets the killed process end before its profile directory is deleted.
    browser.terminate();
    if (!browser.waitForFinished(5000))
        browser.kill();
    browser.waitForFinished(2000);
}

// Creates the QApplication that the windows need and runs the slots. The .moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestGrab)
#include "tst_grab.moc"
