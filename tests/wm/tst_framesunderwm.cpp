// Window frames under a real window manager: the stored frame includes the title bar and borders the
// window manager adds, so it reads back unchanged however often the datafile is opened and closed.

#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "platform/HXPropertyList.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {
QVariantMap readSettings(const QString &path)
{
    return HXPropertyList::readFile(path).toMap().value(QStringLiteral("Settings")).toMap();
}

QStringList frameParts(const QString &frame)
{
    return frame.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
} // namespace

class TestFramesUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void frameReadsBackUnchanged_data();
    void frameReadsBackUnchanged();
    void resizedFrameIsStoredAsResized();

private:
    QString makeDatafile(const QString &mode);
    /// Opens the datafile, waits until the window manager has decorated the window and the frame has
    /// settled, closes it (the close-time write stores the frame) and answers the stored frame.
    QString openAndClose(const QString &path, const QString &frameKey, const std::function<void(QWidget *)> &use = {});

    QTemporaryDir m_dir;
};

void TestFramesUnderWindowManager::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server with a window manager (run through tests/wm/run-under-wm.sh)");
    QVERIFY(m_dir.isValid());
    EditorTestSupport::setUpEditorTests();
}

void TestFramesUnderWindowManager::cleanup()
{
    EditorTestSupport::closeAllDocuments();
}

QString TestFramesUnderWindowManager::makeDatafile(const QString &mode)
{
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")).toMap();
    QVariantMap settings = root.value(QStringLiteral("Settings")).toMap();
    settings.insert(QStringLiteral("Mode"), mode);
    settings.remove(QStringLiteral("BasicViewFrame"));
    settings.remove(QStringLiteral("ListViewFrame"));
    root.insert(QStringLiteral("Settings"), settings);
    const QString path = m_dir.filePath(mode + QStringLiteral(".qmx"));
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

QString TestFramesUnderWindowManager::openAndClose(
    const QString &path, const QString &frameKey, const std::function<void(QWidget *)> &use)
{
    QString error;
    HXDocument *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error);
    if (!document) {
        qWarning() << "open failed:" << error;
        return QString();
    }
    QWidget *window = document->windowForSheet();
    if (!QTest::qWaitForWindowExposed(window))
        return QString();
    if (!QTest::qWaitFor([window] { return window->frameGeometry() != window->geometry(); }, 30000)) {
        qWarning() << "the window manager gave the window no decorations";
        return QString();
    }
    // The window manager's placement and the frame given again settle within a few events: wait until
    // the stored frame has stayed the same for a while (longer on a loaded machine).
    auto *datafile = qobject_cast<DatafileDocument *>(document);
    const auto stored = [datafile, &frameKey] {
        DatafileSettingsData *settings = datafile ? datafile->settings() : nullptr;
        if (!settings)
            return QString();
        return frameKey == QLatin1String("BasicViewFrame") ? settings->basicViewFrame() : settings->listViewFrame();
    };
    QString last = stored();
    int steady = 0;
    for (int waited = 0; waited < 30000 && steady < 3; waited += 100) {
        QTest::qWait(100);
        const QString now = stored();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
    if (use)
        use(window);
    EditorTestSupport::closeAllDocuments();
    return readSettings(path).value(frameKey).toString();
}

void TestFramesUnderWindowManager::frameReadsBackUnchanged_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("frameKey");
    QTest::newRow("Basic view") << QStringLiteral("Basic") << QStringLiteral("BasicViewFrame");
    QTest::newRow("List view") << QStringLiteral("List") << QStringLiteral("ListViewFrame");
}

void TestFramesUnderWindowManager::frameReadsBackUnchanged()
{
    QFETCH(QString, mode);
    QFETCH(QString, frameKey);
    const QString path = makeDatafile(mode);
    QVERIFY(!path.isEmpty());
    const QString first = openAndClose(path, frameKey);
    QVERIFY2(frameParts(first).size() >= 4, qPrintable(first));
    for (int reopening = 1; reopening <= 3; ++reopening)
        QCOMPARE(openAndClose(path, frameKey), first);
}

void TestFramesUnderWindowManager::resizedFrameIsStoredAsResized()
{
    const QString path = makeDatafile(QStringLiteral("Basic"));
    const QString key = QStringLiteral("BasicViewFrame");
    const QStringList before = frameParts(openAndClose(path, key));
    QVERIFY(before.size() >= 4);
    const QStringList after = frameParts(openAndClose(path, key, [](QWidget *window) {
        const QSize size = window->size();
        window->resize(size.width(), size.height() + 100);
        if (!QTest::qWaitFor([window, size] { return window->height() == size.height() + 100; }, 3000))
            qWarning() << "the window was not resized";
        QTest::qWait(200);
    }));
    QVERIFY(after.size() >= 4);
    QCOMPARE(after.at(2).toInt(), before.at(2).toInt());
    QCOMPARE(after.at(3).toInt(), before.at(3).toInt() + 100);
    // The bottom edge is the frame's origin: growing downwards lowers it by the same amount.
    QCOMPARE(after.at(1).toInt(), before.at(1).toInt() - 100);
    QCOMPARE(frameParts(openAndClose(path, key)), after);
}

QTEST_MAIN(TestFramesUnderWindowManager)
#include "tst_framesunderwm.moc"
