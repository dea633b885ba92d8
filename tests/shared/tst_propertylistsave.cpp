/*
 * Tests saving a property list to a file. One test writes a document of several megabytes and
 * compares the file with writeXml's bytes and with the original value. The other makes a save over
 * an existing file fail, by an unwritable value or a full disk, and expects the old content and no
 * leftover files.
 */
#include "platform/HXPropertyList.h"

#include <QtTest>

#include <unistd.h>

using namespace HXPropertyList;

namespace {

// Several megabytes of text with every kind of character the writer treats apart: the file is
// written in more than one piece.
QVariantList largeDocument()
{
    // One turn of the loop adds about 43 bytes of UTF-8, so 400 turns in 400 entries come to some
    // 6.8 MB. Passing the 8 MiB checked below takes the longer forms that XML escaping gives.
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("plain text & <tags>\r\n\t caf\u00e9 \u20ac \U0001F600 %1; ").arg(i);
    QVariantList list;
    // The entries share one QString, so the value takes little memory until it is written.
    for (int i = 0; i < 400; ++i)
        list.append(QVariantMap { { QStringLiteral("Text"), text }, { QStringLiteral("Number"), i },
            { QStringLiteral("Date"), QDateTime(QDate(1999 + i, 12, 31), QTime(23, 59, 59), Qt::UTC) } });
    return list;
}

} // namespace

class TestPropertyListSave : public QObject
{
    Q_OBJECT

private slots:
    void largeDocumentIsWrittenWhole();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
};

void TestPropertyListSave::largeDocumentIsWrittenWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.plist"));
    const QVariantList document = largeDocument();
    QString error;
    QVERIFY2(writeFile(path, document, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.size() > 8 * 1024 * 1024);
    QVERIFY(written == writeXml(document));
    QVERIFY(strictEqual(readFile(path), document));
}

void TestPropertyListSave::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("value that cannot be written, late in the document") << false;
    QTest::newRow("disk full part way") << true;
}

void TestPropertyListSave::failedWriteKeepsTheOldFile()
{
    QFETCH(bool, fullDisk);
    QTemporaryDir temporary;
    const QString folder = temporary.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkdir(folder));
    bool mounted = false;
    // Runs on the early returns of QVERIFY and QSKIP too. Declared after temporary, it is
    // destroyed first, so the mount is gone before QTemporaryDir removes the folder.
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), { folder });
    });
    if (fullDisk) {
        // A file system of one megabyte: the document fills it within its first piece.
        mounted = geteuid() == 0
            && QProcess::execute(QStringLiteral("mount"),
                   { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=1m"),
                       QStringLiteral("tmpfs"), folder })
                == 0;
        if (!mounted)
            QSKIP("a small file system cannot be mounted here");
    }
    const QString path = QDir(folder).filePath(QStringLiteral("file.plist"));
    const QVariantMap old { { QStringLiteral("old"), true } };
    QVERIFY(writeFile(path, old));

    QVariantList document = largeDocument();
    // The QPoint goes last, behind megabytes of good values, so the failure comes late in the
    // writing.
    if (!fullDisk)
        document.append(QVariant::fromValue(QPoint(1, 2)));
    QString error;
    QVERIFY(!writeFile(path, document, &error));
    QVERIFY(!error.isEmpty());
    if (!fullDisk)
        QVERIFY2(error.contains(QStringLiteral("QPoint")), qPrintable(error));
    QVERIFY(strictEqual(readFile(path), old));
    // Hidden files are listed too, so a temporary file left under a dotted name also fails the
    // test.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("file.plist") });
}

QTEST_GUILESS_MAIN(TestPropertyListSave)
#include "tst_propertylistsave.moc"
