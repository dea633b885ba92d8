/*
 * Runs the file helpers on real files: renaming, swapping in a working file, sizes, removal, link
 * resolving, file kinds and reads that run out of memory. Qt Test calls `init()` before each test
 * and each data row, so every run starts in a fresh temporary folder, and `path()` turns a short
 * name into a full path inside it. The small read and write helpers let the tests compare
 * contents, which shows which file ended up under which name. Symbolic links, permission bits,
 * `/proc` and the address space limit tie the tests to Linux.
 */
#include "categories/HXCarbonStringCategories.h"
#include "categories/HXFileManagerCategories.h"
#include "categories/HXTextReading.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace HXFileManagerCategories;
using namespace HXCarbonStringCategories;

namespace {
// A short write also counts as failure. The file is closed, and so flushed, when the function
// returns.
bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The marker text tells a file that cannot be opened from an empty one, and lets a data row state
// that no file is expected.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class TestFileCategories : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void renaming_data();
    void renaming();
    void workingFileReplacesTarget();
    void failedWorkingFileIsRemoved();
    void sizesAndRemoval();
    void aliasesResolve_data();
    void aliasesResolve();
    void referencesAndSpecifications();
    void fileKinds();
    void fileTooLargeToHoldFailsTheRead_data();
    void fileTooLargeToHoldFailsTheRead();

private:
    // Held by pointer so that `init()` can replace it. Destroying the old object deletes its
    // folder with all contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestFileCategories::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileCategories::renaming_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<bool>("deleteExisting");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QByteArray>("atOld");
    QTest::addColumn<QByteArray>("atNew");

    QTest::newRow("free name") << u"new.txt"_s << false << true << QByteArray("<missing>") << QByteArray("source");
    // A refused rename has to leave both files as they were.
    QTest::newRow("taken, kept") << u"taken.txt"_s << false << false << QByteArray("source") << QByteArray("taken");
    QTest::newRow("taken, replaced") << u"taken.txt"_s << true << true << QByteArray("<missing>")
                                     << QByteArray("source");
    // Renaming a file to its own name with `deleteExisting` set must not delete it first as the
    // file in the way.
    QTest::newRow("own name") << u"old.txt"_s << true << true << QByteArray("source") << QByteArray("source");
    // The argument is a name within the same folder, not a path. Names that lead elsewhere are
    // refused even when replacing is allowed.
    QTest::newRow("climbs out") << u"../out.txt"_s << true << false << QByteArray("source") << QByteArray("<missing>");
    QTest::newRow("dot dot") << u".."_s << true << false << QByteArray("source") << QByteArray("<missing>");
    QTest::newRow("empty") << QString() << true << false << QByteArray("source") << QByteArray("<missing>");
}

void TestFileCategories::renaming()
{
    QFETCH(QString, filename);
    QFETCH(bool, deleteExisting);
    QFETCH(bool, succeeds);
    QFETCH(QByteArray, atOld);
    QFETCH(QByteArray, atNew);
    // The files sit one level down so that "../out.txt" would still land inside the temporary
    // folder, where the last check can look for it.
    QVERIFY(QDir(m_dir->path()).mkdir(u"in"_s));
    const QString old = path(u"in/old.txt"_s);
    QVERIFY(writeFile(old, "source"));
    QVERIFY(writeFile(path(u"in/taken.txt"_s), "taken"));

    QCOMPARE(renameFileAtPath(old, filename, deleteExisting), succeeds);
    QCOMPARE(readFile(old), atOld);
    // For an empty name or ".." the joined path is a folder, so there is no file content to
    // compare.
    if (!filename.isEmpty() && filename != u"..")
        QCOMPARE(readFile(path(u"in/"_s + filename)), atNew);
    QVERIFY(!QFileInfo::exists(path(u"out.txt"_s)));
}

void TestFileCategories::workingFileReplacesTarget()
{
    QVERIFY(writeFile(path(u"Contacts.qdd"_s), "old"));
    QVERIFY(writeFile(path(u"Contacts1.qdd"_s), "new"));
    // The target name is derived from the working file's: "Contacts1.qdd" loses the 1 before its
    // extension and becomes "Contacts.qdd".
    QVERIFY(renameWorkingFile(path(u"Contacts1.qdd"_s), true));
    QCOMPARE(readFile(path(u"Contacts.qdd"_s)), QByteArray("new"));
    // The two files change places, so the former contents survive under the working name.
    QCOMPARE(readFile(path(u"Contacts1.qdd"_s)), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(path(u"Contacts1~.qdd"_s)));

    // Without a target the working file simply takes its name.
    QVERIFY(writeFile(path(u"Notes_"_s), "notes"));
    // Here the trailing underscore is dropped. With no earlier "Notes" there is nothing to swap,
    // so the working name disappears.
    QVERIFY(renameWorkingFile(path(u"Notes_"_s), true));
    QCOMPARE(readFile(path(u"Notes"_s)), QByteArray("notes"));
    QVERIFY(!QFileInfo::exists(path(u"Notes_"_s)));
}

void TestFileCategories::failedWorkingFileIsRemoved()
{
    QVERIFY(writeFile(path(u"Contacts.qdd"_s), "old"));
    QVERIFY(writeFile(path(u"Contacts1.qdd"_s), "half"));
    // Passing `false` reports that writing failed: the half-written file is deleted, the target is
    // left alone and the result is false.
    QVERIFY(!renameWorkingFile(path(u"Contacts1.qdd"_s), false));
    QVERIFY(!QFileInfo::exists(path(u"Contacts1.qdd"_s)));
    QCOMPARE(readFile(path(u"Contacts.qdd"_s)), QByteArray("old"));
}

void TestFileCategories::sizesAndRemoval()
{
    QVERIFY(writeFile(path(u"five"_s), "12345"));
    QCOMPARE(fileSizeAtPath(path(u"five"_s)), 5);
    QCOMPARE(fileSizeAtPath(path(u"missing"_s)), 0);
    QFile big(path(u"big"_s));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(5) << 30)); // sparse, 5 GiB
    big.close();
    // 5 GiB is 5368709120 bytes, too much for 32 signed bits. The size stops at 2147483647, where
    // plain truncation would give 1073741824.
    QCOMPARE(fileSizeAtPath(path(u"big"_s)), std::numeric_limits<qint32>::max());

    // A link is removed itself; its target stays.
    QVERIFY(QFile::link(path(u"five"_s), path(u"link"_s)));
    QVERIFY(removeFileIfExistsAtPath(path(u"link"_s)));
    QVERIFY(!QFileInfo(path(u"link"_s)).isSymLink());
    QVERIFY(QFileInfo::exists(path(u"five"_s)));
    QVERIFY(QFile::link(path(u"nowhere"_s), path(u"dangling"_s)));
    QVERIFY(removeFileIfExistsAtPath(path(u"dangling"_s)));
    // `exists()` follows links and is false for a dangling one even while the link is still there,
    // so only `isSymLink()` proves its removal.
    QVERIFY(!QFileInfo(path(u"dangling"_s)).isSymLink());
    // A missing file counts as success, since the path is free afterwards.
    QVERIFY(removeFileIfExistsAtPath(path(u"missing"_s)));
    QVERIFY(QDir(m_dir->path()).mkpath(u"tree/sub"_s));
    // Folders are removed with everything in them.
    QVERIFY(removeFileIfExistsAtPath(path(u"tree"_s)));
    QVERIFY(!QFileInfo::exists(path(u"tree"_s)));
}

void TestFileCategories::aliasesResolve_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("resolved");

    QTest::newRow("plain file") << u"file"_s << u"file"_s;
    QTest::newRow("link") << u"link"_s << u"file"_s;
    QTest::newRow("chain") << u"chain"_s << u"file"_s;
    QTest::newRow("relative link in folder") << u"sub/up"_s << u"file"_s;
    // A null result is expected wherever the links lead to no existing file, and also when they
    // lead round in a circle.
    QTest::newRow("dangling") << u"dangling"_s << QString();
    QTest::newRow("loop") << u"loop1"_s << QString();
    QTest::newRow("missing") << u"missing"_s << QString();
}

void TestFileCategories::aliasesResolve()
{
    QFETCH(QString, name);
    QFETCH(QString, resolved);
    QVERIFY(writeFile(path(u"file"_s), "x"));
    QVERIFY(QDir(m_dir->path()).mkdir(u"sub"_s));
    QVERIFY(QFile::link(path(u"file"_s), path(u"link"_s)));
    QVERIFY(QFile::link(path(u"link"_s), path(u"chain"_s)));
    // The target text stays relative and is resolved against the link's own folder, so "../file"
    // seen from "sub" is the top-level file.
    QCOMPARE(::symlink("../file", QFile::encodeName(path(u"sub/up"_s)).constData()), 0);
    QVERIFY(QFile::link(path(u"missing"_s), path(u"dangling"_s)));
    // `loop2` does not exist yet. A link can be made to a missing target, which allows the circle
    // to be closed by the next line.
    QVERIFY(QFile::link(path(u"loop2"_s), path(u"loop1"_s)));
    QVERIFY(QFile::link(path(u"loop1"_s), path(u"loop2"_s)));

    const QString answer = resolveAliasFile(path(name));
    // A null and an empty QString compare equal, so the null case needs its own check.
    if (resolved.isNull())
        QVERIFY2(answer.isNull(), qPrintable(answer));
    else
        QCOMPARE(answer, path(resolved));
}

void TestFileCategories::referencesAndSpecifications()
{
    QVERIFY(writeFile(path(u"file"_s), "x"));
    QString reference;
    QVERIFY(getFSRef(path(u"file"_s), &reference));
    QCOMPARE(stringWithFSRef(reference), path(u"file"_s));
    // The output pointer may be null when only the existence of the path matters. Folders are
    // accepted as well as files.
    QVERIFY(getFSRef(m_dir->path(), nullptr));
    QVERIFY(!getFSRef(path(u"missing"_s), &reference));
    // A failed call leaves the output as it was.
    QCOMPARE(reference, path(u"file"_s));
    QVERIFY(stringWithFSRef(path(u"missing"_s)).isNull());
    // One name of 1100 letters is longer than the 255 bytes common Linux file systems allow, so
    // the lookup has to fail cleanly with a null string.
    QVERIFY(stringWithFSRef(u"/"_s + QString(1100, u'a')).isNull());

    QString location;
    // Without permission to create, a missing file is a failure and nothing is left on disk.
    QVERIFY(!getFSSpec(path(u"new"_s), &location, false));
    QVERIFY(!QFileInfo::exists(path(u"new"_s)));
    QVERIFY(getFSSpec(path(u"new"_s), &location, true));
    QCOMPARE(location, path(u"new"_s));
    // A file created by the call holds a single space.
    QCOMPARE(readFile(path(u"new"_s)), QByteArray(" "));
    // The keyword `struct` is needed because a function is also named `stat`.
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path(u"new"_s)).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which grant reading and
    // writing to the owner alone.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QVERIFY(getFSSpec(path(u"file"_s), &location, true));
    // An existing file is not overwritten, even when creating is allowed.
    QCOMPARE(readFile(path(u"file"_s)), QByteArray("x"));
    // Only the file itself is created, never its missing parent folders.
    QVERIFY(!getFSSpec(path(u"no/such/folder"_s), &location, true));
}

void TestFileCategories::fileKinds()
{
    QVERIFY(writeFile(path(u"notes.txt"_s), "plain words\n"));
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once.
    QVERIFY(writeFile(path(u"blob"_s), QByteArray("\x00\x01\x02\xff\xfe", 5)));
    QCOMPARE(pathFileKind(path(u"notes.txt"_s)), u"plain text document"_s);
    QCOMPARE(pathFileKind(m_dir->path()), u"folder"_s);
    QCOMPARE(pathFileKind(path(u"blob"_s)), u"unknown"_s);
    // A missing file gets its own answer, distinct from "unknown" for contents that exist but are
    // not recognised.
    QCOMPARE(pathFileKind(path(u"missing"_s)), u"???"_s);
}

void TestFileCategories::fileTooLargeToHoldFailsTheRead_data()
{
    // A reader of the file's bytes: whether it read them, and the error it gives when not.
    using Reader = std::function<bool(const QString &, int *)>;
    QTest::addColumn<Reader>("read");
    QTest::newRow("the bytes") << Reader([](const QString &path, int *error) {
        return readRegularFile(path, error).has_value();
    });
    QTest::newRow("the text") << Reader([](const QString &path, int *error) {
        HXTextReading::ReadFailure failure = HXTextReading::ReadFailure::None;
        const bool read = HXTextReading::readFile(path, &failure, error).has_value();
        // A failure of another kind also returns true, so the later check that the large read
        // failed catches a wrong reason as well.
        return read || failure != HXTextReading::ReadFailure::CannotRead;
    });
}

void TestFileCategories::fileTooLargeToHoldFailsTheRead()
{
    using Reader = std::function<bool(const QString &, int *)>;
    QFETCH(Reader, read);
    const qint64 GB = 1024LL * 1024 * 1024;
    {
        // The extra scope closes the large file before the memory limit is set.
        QFile large(path(u"large.txt"_s));
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.write("words, then zeros") > 0);
        QVERIFY(large.resize(2 * GB)); // sparse: no disk for the zeros
    }
    // 12 bytes repeated 200000 times make 2.4 MB, which fits under the limit. This read shows that
    // a lowered limit alone does not break reading.
    QVERIFY(writeFile(path(u"small.txt"_s), QByteArray("plain words\n").repeated(200000)));

    // The process may take 1 GB more than it holds now: not the file's size.
    QFile status(u"/proc/self/status"_s);
    QVERIFY(status.open(QIODevice::ReadOnly));
    qint64 held = 0;
    // The line looks like "VmSize: 12345 kB": seven characters are cut off, the first word is the
    // number, and 1024 turns it into bytes.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            held = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    // If the line were not found, the limit would be 1 GB in total instead of 1 GB more than is in
    // use.
    QVERIFY(held > 0);
    struct rlimit saved = {};
    QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
    // Only the soft limit is changed. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    struct rlimit limited = saved;
    limited.rlim_cur = rlim_t(held + GB);
    QCOMPARE(setrlimit(RLIMIT_AS, &limited), 0);
    int largeError = 0, smallError = 0;
    // Results go into variables and are checked only after the limit is restored. `QVERIFY`
    // returns from the function on failure, which would leave the rest of the run short of memory.
    const bool readLarge = read(path(u"large.txt"_s), &largeError);
    const bool readSmall = read(path(u"small.txt"_s), &smallError);
    setrlimit(RLIMIT_AS, &saved);

    QVERIFY(!readLarge);
    // The 2 GB file cannot fit into the 1 GB allowed, and the reader has to report this as an
    // error code rather than end the process.
    QCOMPARE(largeError, ENOMEM);
    QVERIFY(isOutOfMemoryError(largeError));
    QVERIFY(isReportedReadError(largeError));
    QCOMPARE(readErrorText(largeError), QString::fromLocal8Bit(std::strerror(ENOMEM)));
    QVERIFY(readSmall);
    QCOMPARE(smallError, 0);
}

QTEST_MAIN(TestFileCategories)
#include "tst_filecategories.moc"
