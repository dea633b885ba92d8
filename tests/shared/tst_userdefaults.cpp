/*
 * Tests the defaults store on real property list files, with Python's plistlib as an independent
 * writer and reader and with child processes as competing programs. The program has two roles: run
 * normally it executes the tests, and started with "--peer" it becomes a child that obeys commands
 * on its input through runPeer(). Peer starts such a child and talks to it line by line. Within
 * the test process the tests share one HXUserDefaults object and one file, and later tests rely on
 * values stored by earlier ones, so their order matters.
 */
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Empty when python3 is not on the search path; initTestCase() then skips the whole test.
QString python()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

/// Writes the seed values with plistlib (XML, or binary when `binary`).
bool seed(const QString &path, bool binary = false)
{
    // QUARL_FIXTURES_DIR is a string literal defined by the build and is joined to the rest of the
    // path at compile time.
    QStringList args { QStringLiteral(QUARL_FIXTURES_DIR "/shared/userdefaults/seed.py"), path };
    if (binary)
        args << QStringLiteral("binary");
    QProcess process;
    process.start(python(), args);
    // A script that doesn't finish within a minute counts as failed, like one that ends with an
    // error code.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("seed.py failed: %s", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

/// What plistlib reads back from a file, as its repr.
QByteArray pythonRead(const QString &path)
{
    QProcess process;
    process.start(python(),
        { QStringLiteral("-c"),
            QStringLiteral("import plistlib, sys; print(sorted(plistlib.load(open(sys.argv[1], 'rb')).items()))"),
            path });
    process.waitForFinished(60000);
    return process.readAllStandardOutput().trimmed();
}

/// A second program on the same defaults file: a child process of this test ("--peer") that takes one
/// command a line on its input and answers each with one line.
///   set <key> <value>   remove <key>   sync (answers "ok" or "failed")   get <key> (the string, or "-")
int runPeer()
{
    HXUserDefaults &store = HXUserDefaults::standardUserDefaults();
    QTextStream in(stdin);
    QTextStream out(stdout);
    // The null line at the end of input ends the loop, which is how ~Peer() stops the child. The
    // child runs no event loop here, so a "get" has to notice the other program's writes by
    // itself.
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
        // Words are split at single spaces, so keys and values can't contain any.
        const QStringList words = line.split(QLatin1Char(' '));
        const QString command = words.value(0);
        if (command == QLatin1String("set"))
            store.setString(words.value(2), words.value(1));
        else if (command == QLatin1String("remove"))
            store.removeObjectForKey(words.value(1));
        // A second chain, not a continuation of the first: "set" and "remove" have done their work
        // above and reach the last branch here, which answers "done".
        if (command == QLatin1String("sync"))
            out << (store.synchronize() ? "ok" : "failed");
        else if (command == QLatin1String("get"))
            out << (store.objectForKey(words.value(1)).isValid() ? store.stringForKey(words.value(1)) : QStringLiteral("-"));
        else
            out << "done";
        // Qt::endl also flushes. Without that the answer would stay in the buffer while the parent
        // waits for it.
        out << Qt::endl;
    }
    return 0;
}

// Owns one child process and keeps strict turns with it: ask() sends one command and waits for its
// one line of answer, so the steps of two peers can't overlap.
class Peer
{
public:
    explicit Peer(const QString &configHome)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The environment has to be complete before start(). The child derives the path of its
        // defaults file from XDG_CONFIG_HOME, so two peers given the same directory share one
        // file.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        m_process.setProcessEnvironment(environment);
        // The child's warnings go to the test's own error output and don't mix with the answers.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--peer") });
    }
    ~Peer()
    {
        // Closing the input ends the child's read loop, so it normally leaves by itself; kill() is
        // for one that is still there after 10 seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    bool started() { return m_process.waitForStarted(10000); }
    QString ask(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        // Output may arrive in parts, so this waits for a whole line. After 10 seconds of silence
        // it returns a text that no step expects, which fails the comparison and doesn't hang the
        // test.
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(10000))
                return QStringLiteral("(no answer)");
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

} // namespace

// The tests build on each other. The getters read the seed values before
// registeredDefaultsAreNeverWritten() removes Name, and the value Stored=3 written there is
// expected by the two tests that follow it.
class TestUserDefaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typedGettersReadAPeersFile_data();
    void typedGettersReadAPeersFile();
    void registeredDefaultsAreNeverWritten();
    void synchronizeWritesAtomically();
    void setStorePathReadsTheOtherFile();
    void twoProcessesKeepEachOthersKeys_data();
    void twoProcessesKeepEachOthersKeys();

private:
    // The object shared by the whole process. The reference is bound when the test object is
    // created, which main() does after the application object exists.
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    // The store's original path. Tests that switch to another file return to this one at their
    // end.
    QString m_home;
};

void TestUserDefaults::initTestCase()
{
    if (python().isEmpty())
        QSKIP("python3 is not installed");
    m_home = defaults.storePath();
    // The path is compared before seed() overwrites the file, so a store that is not directly
    // under XDG_CONFIG_HOME stops the run with its file untouched.
    QCOMPARE(m_home, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/com.quarl.QuarlDesk.plist"));
    QVERIFY(seed(m_home));
    // The store existed before the file was seeded, so it has to read the file again.
    defaults.reload();
}

void TestUserDefaults::typedGettersReadAPeersFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("string") << "Name"
                            << "string" << QVariant(QStringLiteral("Quarl"));
    // Getters convert between scalar types: the integer 7 reads as the string "7". A list has no
    // text form and gives an empty string, as the next row shows.
    QTest::newRow("string of integer") << "Seven"
                                       << "string" << QVariant(QStringLiteral("7"));
    QTest::newRow("string of array") << "List"
                                     << "string" << QVariant(QString());
    QTest::newRow("bool of YES") << "Yes"
                                 << "bool" << QVariant(true);
    QTest::newRow("bool of no") << "No"
                                << "bool" << QVariant(false);
    // A text with a number in front counts by that number: "+0042" is true as a bool and 42 as an
    // integer. Text without one gives false and 0.
    QTest::newRow("bool of +0042") << "Signed"
                                   << "bool" << QVariant(true);
    QTest::newRow("bool of many") << "Words"
                                  << "bool" << QVariant(false);
    QTest::newRow("bool of true") << "True"
                                  << "bool" << QVariant(true);
    QTest::newRow("bool of 0") << "Zero"
                               << "bool" << QVariant(false);
    QTest::newRow("bool of missing") << "Missing"
                                     << "bool" << QVariant(false);
    QTest::newRow("integer") << "Seven"
                             << "integer" << QVariant(qint64(7));
    QTest::newRow("integer of leading digits") << "Signed"
                                               << "integer" << QVariant(qint64(42));
    // The fraction is cut off, not rounded: 2.75 gives 2.
    QTest::newRow("integer of real") << "Real"
                                     << "integer" << QVariant(qint64(2));
    QTest::newRow("integer of words") << "Words"
                                      << "integer" << QVariant(qint64(0));
    QTest::newRow("double") << "Real"
                            << "double" << QVariant(2.75);
    QTest::newRow("double of leading number") << "RealText"
                                              << "double" << QVariant(-150.0);
    QTest::newRow("array") << "List"
                           << "array"
                           << QVariant(QVariantList {
                                  QStringLiteral("a"), QVariant::fromValue<qint64>(1), QStringLiteral("b"), true });
    QTest::newRow("array of string") << "Name"
                                     << "array" << QVariant(QVariantList());
    // Elements that are not strings are left out: a, 1, b, true becomes a, b.
    QTest::newRow("string array") << "List"
                                  << "stringArray"
                                  << QVariant(QStringList { QStringLiteral("a"), QStringLiteral("b") });
    QTest::newRow("dictionary") << "Dict"
                                << "dictionary"
                                << QVariant(QVariantMap { { QStringLiteral("k"), QStringLiteral("v") } });
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    QTest::newRow("data") << "Data"
                          << "data" << QVariant(QByteArray("\x00\x01", 2));
    QTest::newRow("data of string") << "Name"
                                    << "data" << QVariant(QByteArray());
    // The year 100 is far outside what a count of seconds in 32 bits can hold, so this tests the
    // full range of dates.
    QTest::newRow("date") << "Date"
                          << "date" << QVariant(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC));
}

void TestUserDefaults::typedGettersReadAPeersFile()
{
    QFETCH(QString, key);
    QFETCH(QString, getter);
    QFETCH(QVariant, expected);
    // A getter name missing from the chain below leaves this invalid, and the comparison then
    // fails.
    QVariant actual;
    if (getter == QLatin1String("string"))
        actual = defaults.stringForKey(key);
    else if (getter == QLatin1String("bool"))
        actual = defaults.boolForKey(key);
    else if (getter == QLatin1String("integer"))
        actual = defaults.integerForKey(key);
    else if (getter == QLatin1String("double"))
        actual = defaults.doubleForKey(key);
    else if (getter == QLatin1String("array"))
        actual = defaults.arrayForKey(key);
    else if (getter == QLatin1String("stringArray"))
        actual = defaults.stringArrayForKey(key);
    else if (getter == QLatin1String("dictionary"))
        actual = defaults.dictionaryForKey(key);
    else if (getter == QLatin1String("data"))
        actual = defaults.dataForKey(key);
    else if (getter == QLatin1String("date"))
        actual = defaults.dateForKey(key);
    // QVariant's own comparison treats an int 7 and a qint64 7 as equal. The strict one is used
    // because the type a getter returns is part of what is tested.
    QVERIFY2(HXPropertyList::strictEqual(actual, expected), qPrintable(actual.toString()));
}

void TestUserDefaults::registeredDefaultsAreNeverWritten()
{
    defaults.registerDefaults(
        { { QStringLiteral("Registered"), true }, { QStringLiteral("Name"), QStringLiteral("Other") } });
    // A registered value can be read like a stored one; hasPersistentValue() is what tells them
    // apart.
    QCOMPARE(defaults.objectForKey(QStringLiteral("Registered")), QVariant(true));
    QVERIFY(!defaults.hasPersistentValue(QStringLiteral("Registered")));
    // The stored value wins over the registered one.
    QCOMPARE(defaults.stringForKey(QStringLiteral("Name")), QStringLiteral("Quarl"));

    // This change gives synchronize() something to write, and the file can then be searched for
    // registered values that slipped in.
    defaults.setInteger(3, QStringLiteral("Stored"));
    QVERIFY(defaults.synchronize());
    const QVariantMap onDisk = HXPropertyList::readFile(m_home).toMap();
    QVERIFY(onDisk.contains(QStringLiteral("Stored")));
    QVERIFY(!onDisk.contains(QStringLiteral("Registered")));
    QCOMPARE(onDisk.value(QStringLiteral("Name")), QVariant(QStringLiteral("Quarl")));

    // Removing a stored value shows the registered one again.
    defaults.removeObjectForKey(QStringLiteral("Name"));
    QCOMPARE(defaults.stringForKey(QStringLiteral("Name")), QStringLiteral("Other"));
    QVERIFY(defaults.synchronize());
    QVERIFY(!HXPropertyList::readFile(m_home).toMap().contains(QStringLiteral("Name")));
}

void TestUserDefaults::synchronizeWritesAtomically()
{
    defaults.setBool(false, QStringLiteral("Flag"));
    // XML readers turn a plain CR LF into LF, so this text survives only if the writer escapes the
    // carriage return.
    defaults.setString(QStringLiteral("line\r\nnext"), QStringLiteral("Text"));
    QVERIFY(defaults.synchronize());
    QFile file(m_home);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is compared byte for byte with the store's own content, which contains no
    // registered values.
    QCOMPARE(file.readAll(), HXPropertyList::writeXml(defaults.persistentDomain()));
    // Another reader sees the exact types and text.
    const QByteArray seen = pythonRead(m_home);
    // The doubled backslashes are meant: Python's repr shows the line break as the characters
    // \r\n.
    QVERIFY2(seen.contains("('Flag', False)") && seen.contains("('Text', 'line\\r\\nnext')")
            && seen.contains("('Stored', 3)"),
        seen.constData());
    // The write leaves no temporary file behind.
    QCOMPARE(QDir(QFileInfo(m_home).path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QFileInfo(m_home).fileName() });

    // A file that cannot be written: synchronize fails, keeps the change and the old file intact.
    QTemporaryDir dir;
    // A regular file stands where a directory would be needed, so the path can't be created even
    // by a user with full rights. Removing write permission would not stop such a user.
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QVERIFY(HXPropertyList::writeFile(blocker, QVariantMap { { QStringLiteral("Old"), true } }));
    defaults.setStorePath(blocker + QStringLiteral("/inside.plist"));
    defaults.setInteger(1, QStringLiteral("New"));
    QVERIFY(!defaults.synchronize());
    QVERIFY(defaults.hasPersistentValue(QStringLiteral("New")));
    QVERIFY(HXPropertyList::strictEqual(
        HXPropertyList::readFile(blocker), QVariantMap { { QStringLiteral("Old"), true } }));
    // Later tests expect the store to be on its original file.
    defaults.setStorePath(m_home);
}

void TestUserDefaults::setStorePathReadsTheOtherFile()
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("sub/pane.plist"));
    // The directory is made for seed.py. The one for fresh.plist further down is not, so there
    // synchronize() has to create it along with the file.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    QVERIFY(seed(other, true)); // binary, as another platform may have left it
    defaults.setStorePath(other);
    QCOMPARE(defaults.storePath(), other);
    // Stored exists in the file used before. Its absence shows that the old content was replaced,
    // not merged with the new.
    QVERIFY(!defaults.hasPersistentValue(QStringLiteral("Stored")));
    QCOMPARE(defaults.integerForKey(QStringLiteral("Seven")), qint64(7));

    // A missing file is an empty domain; synchronize creates it.
    const QString fresh = dir.filePath(QStringLiteral("new/fresh.plist"));
    defaults.setStorePath(fresh);
    QVERIFY(defaults.persistentDomain().isEmpty());
    defaults.setDouble(0.5, QStringLiteral("Half"));
    QVERIFY(defaults.synchronize());
    QVERIFY(
        HXPropertyList::strictEqual(HXPropertyList::readFile(fresh), QVariantMap { { QStringLiteral("Half"), 0.5 } }));

    // Going back reads the first file again, with the value written two tests earlier.
    defaults.setStorePath(m_home);
    QCOMPARE(defaults.integerForKey(QStringLiteral("Stored")), qint64(3));
}

void TestUserDefaults::twoProcessesKeepEachOthersKeys_data()
{
    // Two programs start on a file holding Kept=old and Gone=old, take the steps in turn ("A <command>"
    // or "B <command>", as runPeer reads them; "A get K v" expects v), and both write at the end.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("expected");
    // Each program writes its own change while its copy may lack the other's. Both keys have to
    // survive whichever writes first. The expected text lists the keys in sorted order.
    QTest::newRow("different keys, the first to write first")
        << "A set One a; B set Two b; A sync; B sync" << "Gone=old Kept=old One=a Two=b";
    QTest::newRow("different keys, the one started second writes first")
        << "A set One a; B set Two b; B sync; A sync" << "Gone=old Kept=old One=a Two=b";
    // B writes b first and A writes a afterwards, so the file ends with a.
    QTest::newRow("the same key: the last write wins")
        << "A set Key a; B set Key b; B sync; A sync" << "Gone=old Kept=old Key=a";
    // A sets the value it had once written itself, after B changed it. This must count as a new
    // change, although a is what A stored before.
    QTest::newRow("the same key in turns, back to a value the first had")
        << "A set Key a; A sync; B get Key a; B set Key b; B sync; A get Key b; A set Key a; A sync; B get Key a"
        << "Gone=old Kept=old Key=a";
    // A writes while it knows only Kept=old. Neither this write nor its closing sync may put the
    // old value in place of B's new one.
    QTest::newRow("a change of a stored key, the other writing another")
        << "B set Kept new; A set One a; A sync; B sync" << "Gone=old Kept=new One=a";
    // B started with Gone=old in its copy and writes first. The key has to disappear with A's
    // write and must not come back with B's closing sync.
    QTest::newRow("a removal, the other writing another key")
        << "A remove Gone; B set Two b; B sync; A sync" << "Kept=old Two=b";
    QTest::newRow("a removal of a key the other wrote after this one started")
        << "A set New a; A sync; B get New a; B remove New; B sync" << "Gone=old Kept=old";
    // A's removal is used up once it has been written. Its closing sync must not delete the value
    // that B set afterwards.
    QTest::newRow("a removal, then the other sets the key again")
        << "A remove Gone; A sync; B set Gone back; B sync" << "Gone=back Kept=old";
    QTest::newRow("a set, then the other removes the key and writes last")
        << "A set Gone a; B remove Gone; A sync; B sync" << "Kept=old";
    // A reads B's new key before writing its own. Taking in the other program's file must not drop
    // the change that A still holds.
    QTest::newRow("unwritten changes stay through the other's write")
        << "A set One a; B set Two b; B sync; A get Two b; A get One a; A sync; B get One a; B get Two b"
        << "Gone=old Kept=old One=a Two=b";
}

void TestUserDefaults::twoProcessesKeepEachOthersKeys()
{
    QFETCH(QString, steps);
    QFETCH(QString, expected);
    // Declared before the peers, so it is destroyed after them and the directory remains until
    // both children have ended.
    QTemporaryDir config;
    const QString file = config.filePath(QStringLiteral("com.quarl.QuarlDesk.plist"));
    QVERIFY(HXPropertyList::writeFile(file,
        QVariantMap { { QStringLiteral("Kept"), QStringLiteral("old") }, { QStringLiteral("Gone"), QStringLiteral("old") } }));
    Peer a(config.path());
    Peer b(config.path());
    QVERIFY(a.started() && b.started());
    // Both have read the file before either changes anything.
    QCOMPARE(a.ask(QStringLiteral("get Kept")), QStringLiteral("old"));
    QCOMPARE(b.ask(QStringLiteral("get Kept")), QStringLiteral("old"));
    for (const QString &step : steps.split(QLatin1Char(';'))) {
        // The steps are separated by "; ", hence the trimming. "A get One a" becomes A, get, One,
        // a: the first word picks the peer, "get One" is sent and "a" is the expected answer.
        const QStringList words = step.trimmed().split(QLatin1Char(' '));
        Peer &peer = words.first() == QLatin1String("A") ? a : b;
        const QString command = words.value(1);
        if (command == QLatin1String("get")) {
            QTest::qWait(300); // reads look at the file at most every quarter second
            QCOMPARE(peer.ask(words.mid(1, 2).join(QLatin1Char(' '))), words.value(3));
        } else {
            QCOMPARE(peer.ask(words.mid(1).join(QLatin1Char(' '))),
                command == QLatin1String("sync") ? QStringLiteral("ok") : QStringLiteral("done"));
        }
    }
    // A closing sync from both, A first. For a peer that has already written everything it checks
    // that a sync without new changes leaves the other's values alone.
    QCOMPARE(a.ask(QStringLiteral("sync")), QStringLiteral("ok"));
    QCOMPARE(b.ask(QStringLiteral("sync")), QStringLiteral("ok"));
    QStringList onDisk;
    const QVariantMap stored = HXPropertyList::readFile(file).toMap();
    // QVariantMap iterates in key order, so the joined text can be compared with the expected one
    // directly.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        onDisk.append(it.key() + QLatin1Char('=') + it.value().toString());
    QCOMPARE(onDisk.join(QLatin1Char(' ')), expected);
    // No lock file is left behind.
    QCOMPARE(QDir(config.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QFileInfo(file).fileName() });
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The switch is handled before Qt Test sees the arguments, since it would reject an option it
    // doesn't know. The child thus runs no tests and starts no peers of its own.
    if (argc > 1 && qstrcmp(argv[1], "--peer") == 0)
        return runPeer();
    TestUserDefaults test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_userdefaults.moc"
