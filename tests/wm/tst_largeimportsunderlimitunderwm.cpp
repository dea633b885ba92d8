// The program itself under a 2 GB address-space limit (MALLOC_ARENA_MAX=2 prlimit --as=2G), with an
// unsaved edit in its datafile window, given a 2 GB file by each command that reads a file whole: every
// one answers with the cannot-read alert, the folder imports take the good file beside it alone, and
// the edit is saved at the quit. A 2 MB file of each kind is still imported under the same limit. Driven
// from outside, as a user would, on the X server the test runs under (Xvfb with openbox).

#include "PrivateSessionBus.h"
#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib's macros (None, Bool, Status…) clash with Qt's names: its headers come last.
#include "ProgramDriving.h"

extern char **environ;

using namespace Qt::StringLiterals;

namespace {

using namespace ProgramDriving;

constexpr qint64 GB = 1024LL * 1024 * 1024;
constexpr qint64 SmallSize = 2 * 1024 * 1024;

/// The commands that read a file whole.
enum class Command {
    Record,
    Fill,
    TabDelimited,
    CustomDelimited,
    Contacts,
    Bookmarks,
    PropertyListBookmarks,
    Mbox,
    TextFolder,
    VCardFolder,
    MessageFolder
};

struct Steps
{
    std::vector<std::pair<std::vector<KeySym>, KeySym>> keys; ///< what starts the command in the datafile window
    std::string panel; ///< the title of its open panel; none for the address book, which reads its folder
    std::string options; ///< the title of its options dialog
    bool optionsBeforeRead = false; ///< the dialog comes before the file is read (mail, folders)
    QString fileName; ///< the name the chosen file (or the file in the chosen folder) has
};

/// Whether the command reads a whole folder, of which it takes the files it can read.
bool readsFolder(Command command)
{
    return command == Command::TextFolder || command == Command::VCardFolder || command == Command::MessageFolder;
}

Steps steps(Command command)
{
    const std::vector<KeySym> none, alt { XK_Alt_L }, ctrlAltShift { XK_Control_L, XK_Alt_L, XK_Shift_L };
    const auto import = [&](std::vector<std::pair<std::vector<KeySym>, KeySym>> then) {
        std::vector<std::pair<std::vector<KeySym>, KeySym>> keys { { alt, XK_f }, { none, XK_i } };
        keys.insert(keys.end(), then.begin(), then.end());
        return keys;
    };
    switch (command) {
    case Command::Record:
        return { { { ctrlAltShift, XK_i } }, "Select a Text File to Import", "", false, u"file.txt"_s };
    case Command::Fill:
        // A new record first, so that the fill has an empty field to take the file's first line.
        return { { { { XK_Control_L }, XK_r }, { alt, XK_l }, { none, XK_x } }, "Select a Text File to Import",
            "Fill Empty Fields", false, u"file.txt"_s };
    case Command::TabDelimited:
        return { import({ { none, XK_t } }), "Select a Tab-delimited File to Import", "Import Tab-Delimited Text",
            false, u"file.txt"_s };
    case Command::CustomDelimited:
        return { import({ { none, XK_c } }), "Select a Custom-delimited File to Import",
            "Import Custom-Delimited Text", false, u"file.txt"_s };
    case Command::Contacts:
        return { import({ { none, XK_e } }), "Select a Contacts File to Import", "Import a Contacts Export", false,
            u"file.txt"_s };
    case Command::Bookmarks:
        return { import({ { none, XK_b }, { none, XK_f } }), "Select a Bookmarks File to Import",
            "Import Browser Bookmarks", false, u"file.html"_s };
    case Command::PropertyListBookmarks:
        return { import({ { none, XK_b }, { none, XK_s } }), "Select a Bookmarks File to Import",
            "Import Browser Bookmarks", false, u"file.plist"_s };
    case Command::Mbox:
        return { { { ctrlAltShift, XK_b } }, "Select an mbox File to Import", "Import Mail", true, u"file.mbox"_s };
    case Command::TextFolder:
        return { import({ { none, XK_x } }), "Select a Folder of Text Files to Import", "Import a Folder of Text Files",
            true, u"file.txt"_s };
    case Command::VCardFolder:
        return { import({ { none, XK_a } }), "", "", false, u"file.vcf"_s };
    case Command::MessageFolder:
        return { { { ctrlAltShift, XK_g } }, "Select a Messages Folder to Import", "Import Mail", true,
            u"file.emlx"_s };
    }
    return {};
}

/// Plain words to fill a line of `length` characters.
QByteArray filler(qsizetype length)
{
    QByteArray line = QByteArray("the quick brown fox jumps over the lazy dog ").repeated(int(length / 44 + 1));
    line.truncate(length);
    return line;
}

/// A file of the command's kind of about 2 MB whose every record holds `marker`.
QByteArray smallFile(Command command, const QByteArray &marker)
{
    QByteArray bytes;
    int i = 0;
    const auto next = [&] { return marker + QByteArray::number(++i); };
    switch (command) {
    case Command::Record:
    case Command::Fill:
    case Command::CustomDelimited:
    case Command::TextFolder:
        while (bytes.size() < SmallSize)
            bytes += next() + ' ' + filler(1000) + '\n';
        break;
    case Command::TabDelimited:
        while (bytes.size() < SmallSize)
            bytes += next() + '\t' + filler(500) + '\t' + filler(500) + '\n';
        break;
    case Command::Contacts:
        bytes = "Name\tPhone\tNote\n";
        while (bytes.size() < SmallSize)
            bytes += next() + "\t555 0100\t" + filler(1000) + '\n';
        break;
    case Command::Bookmarks:
        bytes = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
        while (bytes.size() < SmallSize)
            bytes += "    <DT><A HREF=\"https://www.example.org/" + next() + "\">" + marker + ' ' + filler(1000) + "</A>\n";
        bytes += "</DL><p>\n";
        break;
    case Command::PropertyListBookmarks: {
        // A browser's bookmarks as a property list: one folder of bookmarks.
        QVariantList children;
        for (qsizetype size = 0; size < SmallSize; size += 1100) {
            const QString title = QString::fromLatin1(next() + ' ' + filler(1000));
            children.append(QVariantMap { { u"URIDictionary"_s, QVariantMap { { u"title"_s, title } } },
                { u"URLString"_s, u"https://www.example.org/"_s + QString::number(i) } });
        }
        bytes = HXPropertyList::writeXml(QVariantMap { { u"Children"_s,
            QVariantList { QVariantMap { { u"Title"_s, u"Folder"_s }, { u"Children"_s, children } } } } });
        break;
    }
    case Command::Mbox:
        while (bytes.size() < SmallSize)
            bytes += "From sender@example.org Thu Jan  1 00:00:00 2026\nFrom: sender@example.org\nSubject: " + next()
                + "\n\n" + filler(1000) + "\n\n";
        break;
    case Command::MessageFolder: {
        // One message file: its length on the first line, then the message.
        QByteArray message = "From: sender@example.org\nSubject: " + next() + "\n\n";
        while (message.size() < SmallSize)
            message += filler(1000) + '\n';
        bytes = QByteArray::number(message.size()) + '\n' + message;
        break;
    }
    case Command::VCardFolder:
        while (bytes.size() < SmallSize) {
            const QByteArray name = next();
            bytes += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nN:" + name + ";Card;;;\r\nNOTE:" + filler(1000)
                + "\r\nEND:VCARD\r\n";
        }
        break;
    }
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes, qint64 size = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    return size < 0 || file.resize(size); // sparse: no disk for the zeros
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLargeImportsUnderLimit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void largeFileIsRefused_data();
    void largeFileIsRefused();
    void smallFileIsImported_data();
    void smallFileIsImported();

private:
    void commands();
    /// The folder the file of `command` is written in: one of its own where the command reads a whole
    /// folder.
    QString folderFor(Command command) const;
    /// Starts the program as start() does and chooses `path` for `steps` as choose() does.
    void startAndChoose(const Steps &steps, const QString &path);
    /// Starts the program under the limit on the notes datafile and types the unsaved edit into it.
    void start();
    /// Starts the command and chooses `path` in its panel, answering its options dialog with OK where
    /// that comes before the read.
    void choose(const Steps &steps, const QString &path);
    /// Answers the options dialog that comes after the read with OK.
    void okayOptions(const Steps &steps);
    /// Saves the datafile an import made, through its Save As panel, as `path`.
    void saveImported(const QString &path);
    /// Ctrl+Q; every save question answered with Save (a new datafile named in the folder); the program
    /// must end.
    void quitSaving();

    Display *m_x = nullptr;
    QString m_folder;
    QString m_notes;
    QString m_contacts; // the address book's folder: the vCard folder
    pid_t m_pid = -1;
    Window m_window = 0;
    int m_saved = 0;
};

void TestLargeImportsUnderLimit::initTestCase()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb"))
        QSKIP("runs under an X server with a window manager (tests/wm/run-under-wm.sh)");
    m_x = XOpenDisplay(nullptr);
    QVERIFY(m_x);
    XSetErrorHandler(ignoreErrors);
    // A folder whose path types without surprises on a US keyboard.
    m_folder = u"/tmp/quarl-imports-%1"_s.arg(QCoreApplication::applicationPid());
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
    m_contacts = qEnvironmentVariable("XDG_DATA_HOME") + u"/contacts"_s;
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
}

void TestLargeImportsUnderLimit::init()
{
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder + u"/texts"_s));
    QDir(m_contacts).removeRecursively();
    QVERIFY(QDir().mkpath(m_contacts));
    m_notes = m_folder + u"/notes.qmx"_s;
    QVERIFY(QFile::copy(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"), m_notes));
    QFile::setPermissions(m_notes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestLargeImportsUnderLimit::cleanup()
{
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    QDir(m_folder).removeRecursively();
    QDir(m_contacts).removeRecursively();
}

void TestLargeImportsUnderLimit::cleanupTestCase()
{
    if (m_x)
        XCloseDisplay(m_x);
}

void TestLargeImportsUnderLimit::commands()
{
    QTest::addColumn<Command>("command");
    QTest::newRow("Text File as Record") << Command::Record;
    QTest::newRow("fill from a file") << Command::Fill;
    QTest::newRow("tab-delimited") << Command::TabDelimited;
    QTest::newRow("custom-delimited") << Command::CustomDelimited;
    QTest::newRow("contacts") << Command::Contacts;
    QTest::newRow("bookmarks") << Command::Bookmarks;
    QTest::newRow("bookmarks as a property list") << Command::PropertyListBookmarks;
    QTest::newRow("mbox") << Command::Mbox;
    QTest::newRow("folder of text files") << Command::TextFolder;
    QTest::newRow("vCard folder") << Command::VCardFolder;
    QTest::newRow("folder of message files") << Command::MessageFolder;
}

void TestLargeImportsUnderLimit::start()
{
    const std::string program = (qEnvironmentVariable("QUARL_BUNDLE_DIR") + u"/Contents/bin/quarl-desk"_s).toStdString();
    const std::string notes = m_notes.toStdString();
    std::vector<char *> argv { const_cast<char *>("prlimit"), const_cast<char *>("--as=2147483648"),
        const_cast<char *>("--"), const_cast<char *>(program.c_str()), const_cast<char *>(notes.c_str()), nullptr };
    qputenv("MALLOC_ARENA_MAX", "2");
    const int spawned = posix_spawnp(&m_pid, "prlimit", nullptr, nullptr, argv.data(), environ);
    qunsetenv("MALLOC_ARENA_MAX");
    QCOMPARE(spawned, 0);
    int status = 0;
    m_window = waitForWindow(m_x, m_pid, "notes", 60, &status);
    QVERIFY2(m_window, "the datafile window did not show");
    // The unsaved edit: the find box has the keyboard at first; Ctrl+Tab twice goes to the free-form text.
    QVERIFY(activate(m_x, m_window));
    pressKey(m_x, { XK_Control_L }, XK_Tab);
    pressKey(m_x, { XK_Control_L }, XK_Tab);
    typeText(m_x, "zqedit");
}

QString TestLargeImportsUnderLimit::folderFor(Command command) const
{
    return command == Command::VCardFolder ? m_contacts : readsFolder(command) ? m_folder + u"/texts"_s : m_folder;
}

void TestLargeImportsUnderLimit::startAndChoose(const Steps &steps, const QString &path)
{
    start();
    if (QTest::currentTestFailed())
        return;
    choose(steps, path);
}

void TestLargeImportsUnderLimit::choose(const Steps &steps, const QString &path)
{
    QVERIFY(activate(m_x, m_window));
    for (const auto &[modifiers, key] : steps.keys) {
        pressKey(m_x, modifiers, key);
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // a menu opens
    }
    int status = 0;
    if (steps.options == "Fill Empty Fields") {
        // The fill asks for the field before the file.
        const Window sheet = waitForWindow(m_x, m_pid, steps.options, 30, &status);
        QVERIFY2(sheet, "the fill sheet did not show");
        QVERIFY(activate(m_x, sheet));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pressKey(m_x, {}, XK_Return);
    }
    if (steps.panel.empty())
        return;
    const Window panel = waitForWindow(m_x, m_pid, steps.panel, 30, &status);
    QVERIFY2(panel, ("the panel \"" + steps.panel + "\" did not show").c_str());
    QVERIFY(activate(m_x, panel));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    typeText(m_x, path.toStdString());
    pressKey(m_x, {}, XK_Return);
    if (steps.optionsBeforeRead)
        okayOptions(steps);
}

void TestLargeImportsUnderLimit::okayOptions(const Steps &steps)
{
    int status = 0;
    const Window options = waitForWindow(m_x, m_pid, steps.options, 30, &status);
    QVERIFY2(options, ("the dialog \"" + steps.options + "\" did not show").c_str());
    QVERIFY(activate(m_x, options));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The custom delimiter's text takes the keyboard first: Tab leaves it, as it leaves every other control.
    if (steps.options == "Import Custom-Delimited Text")
        pressKey(m_x, {}, XK_Tab);
    pressKey(m_x, {}, XK_Return);
}

void TestLargeImportsUnderLimit::saveImported(const QString &path)
{
    int status = 0;
    const Window panel = waitForWindow(m_x, m_pid, "Save As", 60, &status);
    QVERIFY2(panel, "the new datafile was not offered to be saved");
    QVERIFY(activate(m_x, panel));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    typeText(m_x, path.toStdString());
    pressKey(m_x, {}, XK_Return);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 0 && waitpid(m_pid, &status, WNOHANG) == 0, 60000);
}

void TestLargeImportsUnderLimit::quitSaving()
{
    QVERIFY(activate(m_x, m_window));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pressKey(m_x, { XK_Control_L }, XK_q);
    int status = 0;
    bool asked = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto pressedAgain = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        // A window that has only just come back from a panel may not take the keys yet: press again, as a
        // user would when nothing happens.
        if (!asked && std::chrono::steady_clock::now() - pressedAgain > std::chrono::seconds(5)) {
            QVERIFY(activate(m_x, m_window));
            pressKey(m_x, { XK_Control_L }, XK_q);
            pressedAgain = std::chrono::steady_clock::now();
        }
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        if (const Window question = findWindow(m_x, m_pid, "Do you want to save")) {
            asked = true;
            QVERIFY(activate(m_x, question));
            pressKey(m_x, {}, XK_Return);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        } else if (const Window panel = findWindow(m_x, m_pid, "Save As")) {
            QVERIFY(activate(m_x, panel));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            typeText(m_x, (m_folder + u"/saved-at-quit-%1.qmx"_s.arg(++m_saved)).toStdString());
            pressKey(m_x, {}, XK_Return);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (m_pid > 0)
        keepShot(m_x, m_window, u"not-quit-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY2(m_pid < 0, asked ? "the program did not quit after the question" : "the program did not quit");
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
        qPrintable(u"the program ended with %1"_s.arg(WIFSIGNALED(status) ? u"signal %1"_s.arg(WTERMSIG(status))
                                                                           : u"status %1"_s.arg(WEXITSTATUS(status)))));
    QVERIFY2(asked, "the quit did not ask to save the edit");
    QVERIFY2(fileBytes(m_notes).contains("zqedit"), "the edit was not saved");
}

void TestLargeImportsUnderLimit::largeFileIsRefused_data()
{
    commands();
}

void TestLargeImportsUnderLimit::largeFileIsRefused()
{
    QFETCH(Command, command);
    const Steps how = steps(command);
    const bool folder = readsFolder(command);
    const QString where = folderFor(command);
    // Files that begin as their kinds do (a message file with its length), so only their size stands in
    // the way.
    const QByteArray head = command == Command::MessageFolder ? "2147483000\n"
        : command == Command::Bookmarks ? "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
        : command == Command::PropertyListBookmarks
        ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>Title</key>\n<string>"
        : command == Command::Mbox ? "From sender@example.org Thu Jan  1 00:00:00 2026\n"
                                   : "";
    const QString large = where + u"/large-"_s + how.fileName;
    QVERIFY(writeFile(large, head, 2 * GB));
    if (folder) {
        const QByteArray message = "From: sender@example.org\nSubject: zqgood\n\nA good message.\n";
        const QByteArray good = command == Command::VCardFolder
            ? "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:zqgood\r\nN:zqgood;Card;;;\r\nEND:VCARD\r\n"
            : command == Command::MessageFolder ? QByteArray::number(message.size()) + '\n' + message
                                                : "zqgood text\n";
        QVERIFY(writeFile(where + u"/good-"_s + how.fileName, good));
    }

    startAndChoose(how, folder ? where : large);
    if (QTest::currentTestFailed())
        return;
    int status = 0;
    if (folder) {
        // The good file alone is imported, into a new datafile that is then saved.
        const QString imported = m_folder + u"/imported.qmx"_s;
        saveImported(imported);
        if (QTest::currentTestFailed())
            return;
        const QVariantMap records = HXPropertyList::readFile(imported).toMap().value(u"Records"_s).toMap();
        QCOMPARE(records.size(), 1);
        QVERIFY(fileBytes(imported).contains("zqgood"));
    } else {
        const Window alert = waitForWindow(m_x, m_pid, "cannot be read", 60, &status);
        QVERIFY2(alert, qPrintable(u"no alert; the program %1"_s.arg(
                            waitpid(m_pid, &status, WNOHANG) == m_pid || WIFSIGNALED(status)
                                ? u"ended (signal %1)"_s.arg(WTERMSIG(status))
                                : u"runs on"_s)));
        QVERIFY(windowName(m_x, alert).find((u"\"large-"_s + how.fileName + u"\""_s).toStdString()) != std::string::npos);
        QVERIFY(activate(m_x, alert));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        keepShot(m_x, alert, u"large-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        pressKey(m_x, {}, XK_Return);
    }
    quitSaving();
}

void TestLargeImportsUnderLimit::smallFileIsImported_data()
{
    commands();
}

void TestLargeImportsUnderLimit::smallFileIsImported()
{
    QFETCH(Command, command);
    const Steps how = steps(command);
    const bool folder = readsFolder(command);
    const QString where = folderFor(command);
    const QString small = where + u"/small-"_s + how.fileName;
    QVERIFY(writeFile(small, smallFile(command, "zqsmall")));

    startAndChoose(how, folder ? where : small);
    if (QTest::currentTestFailed())
        return;
    if (command == Command::Record || command == Command::Fill) {
        // Into the notes datafile itself, saved with the edit at the quit: the fill's line goes to the new
        // record, whichever of the selection it is.
        quitSaving();
        QVERIFY(fileBytes(m_notes).contains(command == Command::Record ? "zqsmall1 " : "zqsmall"));
        return;
    }
    if (!how.optionsBeforeRead && !how.options.empty())
        okayOptions(how);
    const QString imported = m_folder + u"/imported.qmx"_s;
    saveImported(imported);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(fileBytes(imported).contains("zqsmall1"));
    quitSaving();
}

int main(int argc, char **argv)
{
    if (!TestSupport::runOnPrivateSessionBus(argc, argv))
        qWarning("dbus-run-session could not be started: the program starts a session bus of its own");
    QCoreApplication app(argc, argv);
    TestLargeImportsUnderLimit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_largeimportsunderlimitunderwm.moc"
