// The conflict window of an exchange under a real window manager: it opens in front of the phone's
// copy's window, and its list shows both columns' numbers from its first paint; the copy's window opens
// beside the datafile's, and the three windows of a sync with conflicts stand clear of each other where
// the screen has room. The screen is 1600 x 1000, and 1024 x 768 in a second run (tests/CMakeLists.txt).

#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "sync/SynchronizationController.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

namespace {

const QString Field1 = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString Pairing = QStringLiteral("C0000000-0000-4000-8000-00000000000C");

QString id(char letter)
{
    return QStringLiteral("A0000000-0000-4000-8000-00000000000") + QLatin1Char(letter);
}

/// A datafile of one field whose records, in catalog order, are (identifier, value, "NeedsSync").
QVariantMap datafile(const QList<std::tuple<QString, QString, bool>> &rows)
{
    QVariantMap records;
    QVariantList catalog;
    for (const auto &[identifier, value, flag] : rows) {
        records.insert(identifier,
            QVariantMap { { QStringLiteral("Identifier"), identifier }, { QStringLiteral("TextString"), value },
                { QStringLiteral("Fields"), QVariantMap { { Field1, value } } },
                { QStringLiteral("NeedsSync"), flag } });
        catalog.append(QVariantMap { { QStringLiteral("Identifier"), identifier },
            { QStringLiteral("CurrentlySelected"), true }, { QStringLiteral("PreviouslySelected"), true } });
    }
    const QVariantMap settings { { QStringLiteral("SyncID"), Pairing },
        { QStringLiteral("Mode"), QStringLiteral("List") },
        { QStringLiteral("Fields"),
            QVariantList { QVariantMap { { QStringLiteral("Identifier"), Field1 },
                { QStringLiteral("Name"), QStringLiteral("Name") }, { QStringLiteral("Width"), 150.0 } } } } };
    return { { QStringLiteral("Settings"), settings }, { QStringLiteral("Records"), records },
        { QStringLiteral("Catalog"), catalog } };
}

/// The client windows from bottom to top, as the window manager stacks them.
QList<quint32> clientStacking()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    const char name[] = "_NET_CLIENT_LIST_STACKING";
    xcb_intern_atom_reply_t *atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr);
    if (!atom)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t *property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    free(atom);
    QList<quint32> windows;
    if (property) {
        const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(property));
        for (int i = 0; i < xcb_get_property_value_length(property) / 4; ++i)
            windows.append(values[i]);
        free(property);
    }
    return windows;
}

/// How many pixels of `area` differ from the colour most of them have: none in a blank cell, a few dozen
/// where a number is drawn.
int inkIn(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    int most = 0;
    for (int count : std::as_const(counts))
        most = std::max(most, count);
    return area.width() * area.height() - most;
}

/// Notes what the list's two first cells hold when its viewport gets its first paint.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QTableView *list)
        : m_list(list)
    {
        list->viewport()->installEventFilter(this);
    }
    bool painted = false;
    QStringList cells;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            const QAbstractItemModel *model = m_list->model();
            cells = { model->index(0, 0).data().toString(), model->index(0, 1).data().toString() };
        }
        return false;
    }

private:
    QTableView *m_list;
};

/// Whether the screen is the large one of the two runs.
bool largeScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return screen.width() >= 1600 && screen.height() >= 1000;
}

/// Opens the datafile and waits until the window manager has framed its window; null, with the reason,
/// when it did not.
EditorWindowController *openFramed(const QString &path, QString *error)
{
    HXDocument *document
        = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, error);
    if (!document)
        return nullptr;
    auto *window = qobject_cast<EditorWindowController *>(document->windowControllers().first());
    if (!QTest::qWaitForWindowExposed(window->mainWindow())
        || !QTest::qWaitFor(
            [window] { return window->mainWindow()->frameGeometry() != window->mainWindow()->geometry(); }, 30000)) {
        *error = QStringLiteral("the window was never framed");
        return nullptr;
    }
    return window;
}

} // namespace

class TestConflictWindowUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void conflictWindowIsInFrontAndFilled_data();
    void conflictWindowIsInFrontAndFilled();
    void copyWindowOpensBesideTheDatafileWindow();
    void threeWindowsOfASyncWithConflicts();

private:
    QTemporaryDir m_dir;
};

void TestConflictWindowUnderWindowManager::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server with a window manager (run through tests/wm/run-under-wm.sh)");
    QVERIFY(m_dir.isValid());
    EditorTestSupport::setUpEditorTests();
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    HXUserDefaults::standardUserDefaults().setObject(
        m_dir.filePath(QStringLiteral("folder")), QStringLiteral("DatafilesFolderPath"));
}

void TestConflictWindowUnderWindowManager::cleanup()
{
    // The next case starts without the last one's conflict window in the way.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<SynchronizationController *>(w))
            w->hide();
    EditorTestSupport::closeAllDocuments();
}

void TestConflictWindowUnderWindowManager::conflictWindowIsInFrontAndFilled_data()
{
    QTest::addColumn<QRect>("datafileWindow");
    QTest::addColumn<bool>("roomBeside");
    // A window of the usual size at the left: the conflict window goes to its right, past the copy's
    // window too, which reaches 48 points further right.
    QTest::newRow("room beside the windows") << QRect(60, 80, 480, 520) << true;
    // A window nearly as wide as the screen: the copy's window covers its right side and the conflict
    // window its lower left, in front of both.
    QTest::newRow("over the copy's window") << QRect(20, 60, 1540, 600) << false;
}

void TestConflictWindowUnderWindowManager::conflictWindowIsInFrontAndFilled()
{
    if (!largeScreen())
        QSKIP("its windows are placed for a 1600 x 1000 screen");
    QFETCH(QRect, datafileWindow);
    QFETCH(bool, roomBeside);
    // Three records changed on both sides. The phone's new record comes in after B, so C, the first listed,
    // is the fourth record here and the first on the phone.
    const QString path = m_dir.filePath(QStringLiteral("My Data.qmx"));
    QVERIFY(HXPropertyList::writeFile(path,
        datafile({ { id('1'), QStringLiteral("a"), true }, { id('2'), QStringLiteral("b"), true },
            { id('3'), QStringLiteral("c"), true }, { id('4'), QStringLiteral("d"), false } })));
    const QString copyPath = m_dir.filePath(QStringLiteral("folder/phone.qmx"));
    QVERIFY(HXPropertyList::writeFile(copyPath,
        datafile({ { id('3'), QStringLiteral("C"), true }, { id('1'), QStringLiteral("A"), true },
            { id('2'), QStringLiteral("B"), true }, { id('9'), QStringLiteral("new"), true } })));
    QString error;
    EditorWindowController *window = openFramed(path, &error);
    QVERIFY2(window, qPrintable(error));
    window->mainWindow()->setGeometry(datafileWindow);
    window->mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitFor([&] { return window->mainWindow()->geometry() == datafileWindow; }, 3000));
    QTest::qWait(300);

    window->setFullDatafileName(copyPath);
    window->syncDatafileOnWiFi();
    auto *conflicts = qobject_cast<SynchronizationController *>(window->synchronizationController());
    QVERIFY(conflicts);
    EditorWindowController *copy = window->remoteWindowController();
    QVERIFY(copy);
    // Nothing has painted the list yet: the window was only just shown.
    QTableView *list = conflicts->recordListTable();
    FirstPaint firstPaint(list);
    QVERIFY(QTest::qWaitForWindowExposed(conflicts));
    QVERIFY(QTest::qWaitFor([&] { return firstPaint.painted; }, 3000));
    QCOMPARE(firstPaint.cells, (QStringList { QStringLiteral("4"), QStringLiteral("1") }));

    // The list as the screen shows it at its first showing, before anything repaints it.
    const QImage firstShown = conflicts->screen()->grabWindow(0).toImage().copy(
        QRect(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size()));
    QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("4"));
    QCOMPARE(list->model()->index(0, 1).data().toString(), QStringLiteral("1"));
    const QRect datafileCell = list->visualRect(list->model()->index(0, 0)).adjusted(2, 2, -2, -2);
    const QRect phoneCell = list->visualRect(list->model()->index(0, 1)).adjusted(2, 2, -2, -2);
    QVERIFY2(inkIn(firstShown, phoneCell) > 10, "the Phone column's first cell is blank");
    QVERIFY2(inkIn(firstShown, datafileCell) > 10, "the Datafile column's first cell is blank");

    // A second after it mapped, it is above the copy's window, or clear of it.
    QTest::qWait(1000);
    const QString shots = qEnvironmentVariable("QUARL_SHOTS_DIR");
    if (!shots.isEmpty())
        QVERIFY(conflicts->screen()->grabWindow(0).save(
            shots + QStringLiteral("/i49-conflict-window-%1.png").arg(roomBeside ? u"beside" : u"over")));
    const QList<quint32> stacking = clientStacking();
    const auto clientWindow = [](QWidget *widget) { return quint32(widget->winId()); };
    const qsizetype conflictsAt = stacking.indexOf(clientWindow(conflicts));
    const qsizetype copyAt = stacking.indexOf(clientWindow(copy->mainWindow()));
    QVERIFY2(conflictsAt >= 0 && copyAt >= 0, "both windows are managed");
    const bool clear = !conflicts->frameGeometry().intersects(copy->mainWindow()->frameGeometry());
    QVERIFY2(conflictsAt > copyAt || clear, "the conflict window is behind the copy's window");
    if (roomBeside)
        QVERIFY(clear && !conflicts->frameGeometry().intersects(window->mainWindow()->frameGeometry()));
    else
        QVERIFY2(conflictsAt > copyAt, "the conflict window is behind the copy's window");
}

/// A window's frame as the X server has it: the client window as `xwininfo -frame` reports it, grown by
/// the title bar and borders the window manager put around it (its _NET_FRAME_EXTENTS).
QRect frameFromServer(QWidget *window)
{
    const QString id = QString::number(quint64(window->winId()));
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), { QStringLiteral("-frame"), QStringLiteral("-id"), id });
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), { QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS") });
    if (!xwininfo.waitForFinished(5000) || !xprop.waitForFinished(5000))
        return {};
    const QString out = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    const auto value = [&out](const char *label) {
        const QRegularExpression line(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)));
        return line.match(out).captured(1).toInt();
    };
    const QRect client(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
    const QRegularExpressionMatch extents
        = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
              .match(QString::fromLocal8Bit(xprop.readAllStandardOutput()));
    if (!extents.hasMatch())
        return client;
    return client.marginsAdded(QMargins(extents.captured(1).toInt(), extents.captured(3).toInt(),
        extents.captured(2).toInt(), extents.captured(4).toInt()));
}

/// The windows of a sync of a datafile window with a copy of its datafile, framed by the window manager.
struct SyncWindows
{
    SynchronizationController *conflicts = nullptr;
    EditorWindowController *copy = nullptr;
    QRect datafileFrame;
    QRect copyFrame;
    QRect conflictFrame;

    /// The three frames, for a failure message.
    QString frames() const
    {
        QString all;
        for (const QRect &r : { datafileFrame, copyFrame, conflictFrame })
            all += QStringLiteral("%1,%2 %3x%4; ").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        return all;
    }
};

/// Syncs `window` with the copy at `copyPath` and reads the frames of the three windows a second after
/// the copy's window and the conflict window show.
void syncWithCopy(EditorWindowController *window, const QString &copyPath, SyncWindows *sync)
{
    window->setFullDatafileName(copyPath);
    window->syncDatafileOnWiFi();
    sync->conflicts = qobject_cast<SynchronizationController *>(window->synchronizationController());
    QVERIFY(sync->conflicts);
    sync->copy = window->remoteWindowController();
    QVERIFY(sync->copy);
    QVERIFY(QTest::qWaitForWindowExposed(sync->conflicts));
    QVERIFY(QTest::qWaitForWindowExposed(sync->copy->mainWindow()));
    QTest::qWait(1000);
    sync->datafileFrame = frameFromServer(window->mainWindow());
    sync->copyFrame = frameFromServer(sync->copy->mainWindow());
    sync->conflictFrame = frameFromServer(sync->conflicts);
}

void TestConflictWindowUnderWindowManager::copyWindowOpensBesideTheDatafileWindow()
{
    if (!largeScreen())
        QSKIP("needs 400 points beside a centred window: a 1600 x 1000 screen");
    // The datafile window where a new window opens; the copy's window beside it at its height, the
    // conflict window on its other side: none of the three covers another.
    const QString path = m_dir.filePath(QStringLiteral("Beside.qmx"));
    QVERIFY(HXPropertyList::writeFile(path,
        datafile({ { id('1'), QStringLiteral("Anna Berg, Storgata 12, Oslo"), true },
            { id('2'), QStringLiteral("b"), false } })));
    const QString copyPath = m_dir.filePath(QStringLiteral("folder/beside-phone.qmx"));
    QVERIFY(HXPropertyList::writeFile(
        copyPath, datafile({ { id('1'), QStringLiteral("Anna Berg, Storgata 14, Oslo"), true } })));
    QString error;
    EditorWindowController *window = openFramed(path, &error);
    QVERIFY2(window, qPrintable(error));
    // Centred, as a new window opens on a desktop that centres them.
    const QRect screen = window->mainWindow()->screen()->availableGeometry();
    QRect centred(QPoint(), window->mainWindow()->size());
    centred.moveCenter(screen.center());
    window->mainWindow()->setGeometry(centred);
    QVERIFY(QTest::qWaitFor([&] { return window->mainWindow()->geometry() == centred; }, 3000));
    QTest::qWait(300);
    const QRect datafileBefore = frameFromServer(window->mainWindow());
    QVERIFY2(datafileBefore.left() >= 400 && screen.right() - datafileBefore.right() >= 400,
        qPrintable(QStringLiteral("new window at %1,%2 %3x%4").arg(datafileBefore.x()).arg(datafileBefore.y()).arg(datafileBefore.width()).arg(datafileBefore.height())));

    SyncWindows sync;
    syncWithCopy(window, copyPath, &sync);
    if (QTest::currentTestFailed())
        return;
    const auto &[conflicts, copy, datafileFrame, copyFrame, conflictFrame] = sync;
    QCOMPARE(datafileFrame, datafileBefore); // the datafile window is not moved
    QVERIFY2(!copyFrame.intersects(datafileFrame), qPrintable(sync.frames()));
    QVERIFY2(!conflictFrame.intersects(datafileFrame), qPrintable(sync.frames()));
    QVERIFY2(!conflictFrame.intersects(copyFrame), qPrintable(sync.frames()));
    QVERIFY2(copyFrame.top() == datafileFrame.top() && copyFrame.height() == datafileFrame.height(),
        qPrintable(sync.frames()));
    QVERIFY2(copyFrame.width() >= 400 && copyFrame.width() <= datafileFrame.width(), qPrintable(sync.frames()));
    QVERIFY(screen.contains(copyFrame) && screen.contains(conflictFrame));
    const QString shots = qEnvironmentVariable("QUARL_SHOTS_DIR");
    if (!shots.isEmpty())
        QVERIFY(conflicts->screen()->grabWindow(0).save(shots + QStringLiteral("/copy-window-beside.png")));
}

void TestConflictWindowUnderWindowManager::threeWindowsOfASyncWithConflicts()
{
    // On the large screen the datafile window stands right of the centre, where a user's second window
    // opened, and the copy's window has room only at its left; on the small one it stays where it opens.
    const QString path = m_dir.filePath(QStringLiteral("Three.qmx"));
    QVERIFY(HXPropertyList::writeFile(path,
        datafile({ { id('1'), QStringLiteral("Anna Berg, Storgata 12, Oslo"), true },
            { id('2'), QStringLiteral("Per Lie, Kirkegata 3, Bergen"), true } })));
    const QString copyPath = m_dir.filePath(QStringLiteral("folder/three-phone.qmx"));
    QVERIFY(HXPropertyList::writeFile(copyPath,
        datafile({ { id('1'), QStringLiteral("Anna Berg, Storgata 14, Oslo"), true },
            { id('2'), QStringLiteral("Per Lie, Kirkegata 5, Bergen"), true } })));
    QString error;
    EditorWindowController *window = openFramed(path, &error);
    QVERIFY2(window, qPrintable(error));
    QMainWindow *datafileWindow = window->mainWindow();
    const bool large = largeScreen();
    if (large) {
        datafileWindow->move(724, 415);
        QVERIFY(QTest::qWaitFor([&] { return frameFromServer(datafileWindow).topLeft() == QPoint(724, 415); }, 3000));
    }
    QTest::qWait(300);
    const QRect datafileBefore = frameFromServer(datafileWindow);

    SyncWindows sync;
    syncWithCopy(window, copyPath, &sync);
    if (QTest::currentTestFailed())
        return;
    const auto &[conflicts, copy, datafileFrame, copyFrame, conflictFrame] = sync;
    const QString frames = sync.frames();
    qInfo("xwininfo -frame: datafile, copy, conflicts: %s", qPrintable(frames));
    const QString shots = qEnvironmentVariable("QUARL_SHOTS_DIR");
    if (!shots.isEmpty())
        QVERIFY(conflicts->screen()->grabWindow(0).save(
            shots + QStringLiteral("/three-windows-%1.png").arg(large ? u"1600x1000" : u"1024x768")));

    const QRect screen = datafileWindow->screen()->availableGeometry();
    QCOMPARE(datafileFrame, datafileBefore); // the datafile window is not moved
    QVERIFY2(screen.contains(copyFrame) && screen.contains(conflictFrame), qPrintable(frames));
    QVERIFY2(!conflictFrame.intersects(copyFrame), qPrintable(frames));
    if (large) {
        QVERIFY2(!copyFrame.intersects(datafileFrame), qPrintable(frames));
        QVERIFY2(!conflictFrame.intersects(datafileFrame), qPrintable(frames));
    } else {
        // No room beside: the conflict window covers the datafile window's lower part.
        QVERIFY2(conflictFrame.intersects(datafileFrame), qPrintable(frames));
        QVERIFY2(conflictFrame.bottom() >= datafileFrame.center().y(), qPrintable(frames));
    }
    // The copy's record stays in sight: its fields are not under the conflict window.
    QWidget *fields = copy->splitterTopBox();
    const QRect fieldsOnScreen(fields->mapToGlobal(QPoint(0, 0)), fields->size());
    QVERIFY2(!fieldsOnScreen.intersects(conflictFrame), qPrintable(frames));
}

QTEST_MAIN(TestConflictWindowUnderWindowManager)
#include "tst_conflictwindowunderwm.moc"
