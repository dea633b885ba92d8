// The program itself on a network-shared datafile: the lock file lives while the window is open and
// is gone after the program is asked to end.

#include "platform/HXPropertyList.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestEditorProcess : public QObject
{
    Q_OBJECT

private slots:
    void terminationRemovesLock();
};

void TestEditorProcess::terminationRemovesLock()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")).toMap();
    QVariantMap settings = root.value(QStringLiteral("Settings")).toMap();
    settings.insert(QStringLiteral("NetworkShared"), true);
    // toMap() returned a copy, so the changed settings have to go back into root; without this the
    // written datafile would lack the NetworkShared flag.
    root.insert(QStringLiteral("Settings"), settings);
    const QString path = dir.filePath(QStringLiteral("Shared.qmx"));
    QVERIFY(HXPropertyList::writeFile(path, root));
    const QString lock = dir.filePath(QStringLiteral("Shared.lock"));

    // Declared after dir and therefore destroyed before it: when a check fails and returns early,
    // the child is ended before its folder is removed.
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUARL_BUNDLE_DIR "/Contents/bin/quarl-desk"), { path });
    QVERIFY(program.waitForStarted());
    // The child creates the lock some time after it has started, so the test polls instead of
    // looking once.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lock), 10000);
    QFile file(lock);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The lock holds the program's path as UTF-8 text. Comparing the last component keeps the
    // bundle folder out of the expectation.
    QCOMPARE(QFileInfo(QString::fromUtf8(file.readAll())).fileName(), QStringLiteral("quarl-desk"));

    ::kill(pid_t(program.processId()), SIGTERM);
    // A timeout also makes this fail, so the lock is looked for only after the process has ended.
    QVERIFY(program.waitForFinished(10000));
    QVERIFY(!QFileInfo::exists(lock));
    // The close-time write ran before the lock went.
    const QVariantMap written = HXPropertyList::readFile(path).toMap();
    QCOMPARE(written.value(QStringLiteral("Settings")).toMap().value(QStringLiteral("MostRecentRecord")).toString(),
        QStringLiteral("A0000000-0000-4000-8000-000000000001"));
}

QTEST_GUILESS_MAIN(TestEditorProcess)
#include "tst_editorprocess.moc"
