// A large property list is read and written in pieces on several threads: the result must not depend
// on how many threads there are, and a fault must be reported exactly as a reading in one go reports it.
#include "platform/HXPropertyList.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <limits>
#include <new>

using namespace HXPropertyList;

namespace {

QDateTime utc(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::UTC);
}

QVariant i64(qint64 v)
{
    return QVariant::fromValue<qint64>(v);
}

QString identifier(int i)
{
    return QStringLiteral("%1-RECORD").arg(i, 8, 10, QLatin1Char('0'));
}

// A datafile-shaped value large enough to be split: unknown keys in the root, the settings, the
// catalog and every record, every value type, and the strings that readers and writers tend to change.
QVariantMap largeValue(int records = 1500)
{
    const QStringList texts { QStringLiteral("one\r\ntwo"), QStringLiteral("one\rtwo"), QStringLiteral("a\nb\n"),
        QStringLiteral("<a href=\"x\">&amp;</a> ]]> 'q' & < >"), QStringLiteral("\U0001F600 \U00020000 东京"),
        QStringLiteral("a\u00A0b\u2028c"), QStringLiteral("   "), QString(), QStringLiteral("&#13; &lt;") };
    QVariantMap recordsMap;
    QVariantList catalog;
    for (int i = 0; i < records; ++i) {
        const QString id = identifier(i);
        QVariantMap fields;
        for (int f = 0; f < 4; ++f)
            fields.insert(QStringLiteral("F%1").arg(f), texts.at((i + f) % texts.size()) + QString::number(i));
        QByteArray data;
        for (int b = 0; b < i % 90; ++b)
            data.append(char(b * 7 + i));
        recordsMap.insert(id,
            QVariantMap {
                { QStringLiteral("RecordIdentifier"), id },
                { QStringLiteral("Fields"), fields },
                { QStringLiteral("TextString"), texts.at(i % texts.size()) + QStringLiteral(" text %1").arg(i) },
                { QStringLiteral("TextRTFD"), data },
                { QStringLiteral("RecordCreatedDate"), utc(2001 + i % 50, 1 + i % 12, 1 + i % 28, i % 24) },
                { QStringLiteral("NeedsSync"), i % 2 == 0 },
                { QStringLiteral("ZUnknownInteger"), i64(i % 3 == 0 ? std::numeric_limits<qint64>::min() : i) },
                { QStringLiteral("ZUnknownReal"), i % 5 == 0 ? 0.1 : -1.0 / (i + 3) },
                { QStringLiteral("ZUnknownList"),
                    QVariantList { QVariantMap(), QVariantList(), QVariantList { true, QStringLiteral("x") } } },
            });
        catalog.append(QVariantMap { { QStringLiteral("Identifier"), id }, { QStringLiteral("ZUnknown"), i64(i) } });
    }
    // A second large dictionary right after the records, laid out like them: pieces are cut in both.
    QVariantMap trailing;
    for (int i = 0; i < 4000; ++i)
        trailing.insert(QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("trailing value %1").arg(i));
    return {
        { QStringLiteral("AUnknownRootKey"), QVariantList { utc(100, 1, 1), utc(9999, 12, 31, 23, 59, 59) } },
        { QStringLiteral("Catalog"), catalog },
        { QStringLiteral("Records"), recordsMap },
        { QStringLiteral("Settings"),
            QVariantMap { { QStringLiteral("Fields"), QVariantList() },
                { QStringLiteral("ZUnknownSetting"), QStringLiteral("kept") } } },
        { QStringLiteral("RecordsAfter"), trailing },
    };
}

// What the transform below makes of a value: the value with where it was given.
struct Given
{
    QString container;
    QString key;
    QVariant value;
};

// Gives back every value the transform made, checking that each was given with its own container's
// key and its own entry key; counts the values given.
bool unwrap(QVariantMap &root, int *given)
{
    for (auto it = root.begin(); it != root.end(); ++it) {
        const bool isMap = it->typeId() == QMetaType::QVariantMap;
        if (!isMap && it->typeId() != QMetaType::QVariantList)
            continue;
        auto take = [&](const QString &key, QVariant &value) {
            if (value.metaType() != QMetaType::fromType<Given>())
                return true;
            const Given made = value.value<Given>();
            if (made.container != it.key() || made.key != key || made.key.isNull() != !isMap)
                return false;
            value = made.value;
            ++*given;
            return true;
        };
        if (isMap) {
            QVariantMap map = it->toMap();
            for (auto entry = map.begin(); entry != map.end(); ++entry)
                if (!take(entry.key(), *entry))
                    return false;
            *it = map;
        } else {
            QVariantList list = it->toList();
            for (QVariant &item : list)
                if (!take(QString(), item))
                    return false;
            *it = list;
        }
    }
    return true;
}

int lineOf(const QByteArray &bytes, qsizetype position)
{
    return int(bytes.left(position).count('\n')) + 1;
}

QString python()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

} // namespace

class TestPropertyListThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sameOnAnyThreadCount_data();
    void sameOnAnyThreadCount();
    void faultKeepsItsLine_data();
    void faultKeepsItsLine();
    void transformIsGivenTheValuesOfTheRootsContainers_data();
    void transformIsGivenTheValuesOfTheRootsContainers();
    void plistlibReadsTheWrittenFile();
    void allocationFailureFailsTheRead_data();
    void allocationFailureFailsTheRead();

private:
    QVariantMap m_value;
    QByteArray m_oneThread; // written with the pool held to one thread
    int m_threads = 1;
};

void TestPropertyListThreads::initTestCase()
{
    m_threads = QThreadPool::globalInstance()->maxThreadCount();
    m_value = largeValue();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    m_oneThread = writeXml(m_value);
    cleanup();
    QVERIFY(m_oneThread.size() > 1000000);
}

void TestPropertyListThreads::cleanup()
{
    QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
}

void TestPropertyListThreads::sameOnAnyThreadCount_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("two threads") << 2;
    QTest::newRow("eight threads") << 8;
    QTest::newRow("the machine's threads") << std::max(2, QThread::idealThreadCount());
}

void TestPropertyListThreads::sameOnAnyThreadCount()
{
    QFETCH(int, threads);
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    // Written: the same bytes as on one thread, which read back as the value written.
    const QByteArray bytes = writeXml(m_value);
    QCOMPARE(bytes.size(), m_oneThread.size());
    QVERIFY(bytes == m_oneThread);
    ReadError error;
    const QVariant value = read(bytes, &error);
    QVERIFY2(value.isValid(), qPrintable(error.message));
    QVERIFY(strictEqual(value, m_value));
    // The records keep their order and every unknown key on the way through a file as well.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.plist"));
    QVERIFY(writeFile(path, value));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == m_oneThread);
    QVERIFY(strictEqual(readFile(path), m_value));
}

void TestPropertyListThreads::faultKeepsItsLine_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("threads");

    const QByteArray good = m_oneThread;
    // The position of the record `index`'s key line, and of its first line holding `what` after it.
    const auto recordAt = [&good](int index) {
        return good.indexOf("\t\t<key>" + identifier(index).toUtf8() + "</key>");
    };
    const auto after = [&good](qsizetype from, const QByteArray &what) { return good.indexOf(what, from); };
    struct Fault
    {
        const char *name;
        qsizetype at;
        QByteArray replaced;
        QByteArray by;
        const char *message;
        bool text = false; // a text starts at the end of the line before, right after the tag there
    };
    const qsizetype middle = recordAt(900), late = recordAt(1400), early = recordAt(300);
    const qsizetype recordsEnd = good.indexOf("\n\t</dict>", late) + 1;
    const qsizetype catalogEntry = good.indexOf("<key>Identifier</key>", good.indexOf("<key>Catalog</key>") + 60000);
    const Fault faults[] = {
        { "bad integer in a record", after(middle, "<integer>"), "<integer>", "<integer>x", "Invalid integer" },
        { "bad date in a record", after(late, "<date>"), "<date>", "<date>x", "Invalid date" },
        { "unknown entity in a field", after(middle, "<string>"), "<string>", "<string>&nope;", "Unknown entity" },
        { "element in a record key", middle, "\t\t<key>", "\t\t<key><b/>", "Unexpected <b>" },
        { "two keys in a row in the records", middle, "\t\t<key>", "\t\t<key>x</key><key>", "Two keys in a row" },
        { "value without a key in the records", middle, "\t\t<key>", "\t\t<true/><key>", "A value without a key" },
        { "text in the records", middle, "\t\t<key>", "\t\tstray<key>", "Unexpected text in <dict>", true },
        { "key without a value at the end of the records", recordsEnd, "\t</dict>", "\t<key>x</key></dict>",
            "A key without a value" },
        { "mismatched end tag", after(middle, "</string>"), "</string>", "</strin>", "Malformed XML" },
        { "NUL byte late", after(late, "<string>"), "<string>", QByteArray("<string>\0", 9), "A NUL byte" },
        { "bad value in the catalog", after(catalogEntry, "<integer>"), "<integer>", "<integer>x",
            "Invalid integer" },
        { "text in the catalog", after(catalogEntry, "\t\t<dict>"), "\t\t<dict>", "\t\tstray<dict>",
            "Unexpected text in <array>", true },
    };
    for (const Fault &fault : faults) {
        QVERIFY2(fault.at > 0 && good.mid(fault.at, fault.replaced.size()) == fault.replaced, fault.name);
        const QByteArray data = QByteArray(good).replace(fault.at, fault.replaced.size(), fault.by);
        for (int threads : { 1, 8 })
            QTest::addRow("%s, %d thread(s)", fault.name, threads)
                << data << lineOf(good, fault.at) - (fault.text ? 1 : 0) << QString::fromLatin1(fault.message) << threads;
    }
    // Of two faults the earlier one is reported, wherever the pieces were cut.
    const qsizetype first = after(early, "<date>"), second = after(late, "<integer>");
    const QByteArray both = QByteArray(good).replace(second, 9, "<integer>x").replace(first, 6, "<date>x");
    for (int threads : { 1, 8 })
        QTest::addRow("two faults, %d thread(s)", threads) << both << lineOf(good, first) << QStringLiteral("Invalid date")
                                                 << threads;
}

void TestPropertyListThreads::faultKeepsItsLine()
{
    QFETCH(QByteArray, data);
    QFETCH(int, line);
    QFETCH(QString, message);
    QFETCH(int, threads);
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    ReadError error;
    QVERIFY(!read(data, &error).isValid());
    QCOMPARE(error.line, line);
    QVERIFY2(error.message.startsWith(message), qPrintable(error.message));
    QVERIFY2(error.message.contains(QString::number(line)), qPrintable(error.message));
    // From a file the pieces are parsed in place and their memory given back as they are read: the
    // reading in one go that reports the fault must still see every byte as the file holds it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("faulty.plist"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    file.close();
    ReadError fileError;
    QVERIFY(!readFile(path, &fileError).isValid());
    QCOMPARE(fileError.line, error.line);
    QCOMPARE(fileError.message, error.message);
    // Values handed to a transform on the way change nothing of that.
    ReadError transformedError;
    const ValueTransform keep = [](const QString &, const QString &, QVariant &) {};
    QVERIFY(!readFile(path, keep, &transformedError).isValid());
    QCOMPARE(transformedError.line, error.line);
    QCOMPARE(transformedError.message, error.message);
}

void TestPropertyListThreads::transformIsGivenTheValuesOfTheRootsContainers_data()
{
    sameOnAnyThreadCount_data();
}

void TestPropertyListThreads::transformIsGivenTheValuesOfTheRootsContainers()
{
    QFETCH(int, threads);
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.plist"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(m_oneThread) == m_oneThread.size());
    file.close();
    const ValueTransform wrap = [](const QString &container, const QString &key, QVariant &value) {
        value = QVariant::fromValue(Given { container, key, value });
    };
    ReadError error;
    QVariant value = readFile(path, wrap, &error);
    QVERIFY2(value.isValid(), qPrintable(error.message));
    // Every record, catalog entry and trailing entry went through it, and nothing else.
    QVariantMap root = value.toMap();
    int given = 0;
    QVERIFY(unwrap(root, &given));
    QCOMPARE(given, 1500 + 1500 + 4000 + 2 + 2);
    QVERIFY(strictEqual(root, m_value));
    // In one go as well, for a document too small to be read in pieces.
    const QVariantMap small { { QStringLiteral("Records"), QVariantMap { { QStringLiteral("A"), true } } },
        { QStringLiteral("Catalog"), QVariantList { qint64(1), QVariantMap() } } };
    const QString smallPath = dir.filePath(QStringLiteral("small.plist"));
    QVERIFY(writeFile(smallPath, small));
    root = readFile(smallPath, wrap).toMap();
    given = 0;
    QVERIFY(unwrap(root, &given));
    QCOMPARE(given, 3);
    QVERIFY(strictEqual(root, small));
}

void TestPropertyListThreads::plistlibReadsTheWrittenFile()
{
    // An independent reader takes the file written on many threads as the value written: carriage
    // returns are written as references, which plistlib keeps.
    if (python().isEmpty())
        QSKIP("python3 is not installed");
    QThreadPool::globalInstance()->setMaxThreadCount(8);
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.plist"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.plist"));
    QVERIFY(writeFile(ours, m_value));
    const char *script = "import plistlib, sys\n"
                         "value = plistlib.load(open(sys.argv[1], 'rb'))\n"
                         "assert len(value['Records']) == len(value['Catalog'])\n"
                         "plistlib.dump(value, open(sys.argv[2], 'wb'), fmt=plistlib.FMT_BINARY)\n";
    QProcess process;
    process.start(python(), { QStringLiteral("-c"), QString::fromLatin1(script), ours, theirs });
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    // Through plistlib's binary form, which keeps every character it read.
    const QVariant back = readFile(theirs);
    QVERIFY(back.isValid());
    QVERIFY(strictEqual(back, m_value));
}

void TestPropertyListThreads::allocationFailureFailsTheRead_data()
{
    sameOnAnyThreadCount_data();
}

void TestPropertyListThreads::allocationFailureFailsTheRead()
{
    // Memory that runs out while a value is made, on whichever reading thread, fails the read as a file
    // that cannot be read does, and the program goes on.
    QFETCH(int, threads);
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.plist"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(m_oneThread) == m_oneThread.size());
    file.close();
    std::atomic<int> made { 0 };
    const ValueTransform exhausting = [&made](const QString &container, const QString &, QVariant &) {
        if (container == QLatin1String("Records") && made.fetch_add(1) == 700)
            throw std::bad_alloc();
    };
    ReadError error;
    const QVariant value = readFile(path, exhausting, &error);
    QVERIFY(!value.isValid());
    QCOMPARE(error.message, QStringLiteral("Cannot read \"%1\": %2.").arg(path, qt_error_string(ENOMEM)));
    // The next read on the same threads is whole.
    QVERIFY(strictEqual(readFile(path), m_value));
}

QTEST_GUILESS_MAIN(TestPropertyListThreads)
#include "tst_propertylistthreads.moc"
