// Windows as a window manager stacks and places them: the multi-file find window after a hit, new
// datafile windows without a stored frame, and the first launch with a datafile named on the command line.

#include "app/MainController.h"
#include "app/MainMenu.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileFile.h"
#include "datafile/RecordData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/FindAndReplaceController.h"
#include "editor/MultiFileFindController.h"
#include "editor_helpers.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace Qt::StringLiterals;

namespace {

/// The top-level client windows in the window manager's stacking order, bottom first.
QList<WId> stackingOrder()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    QList<WId> order;
    if (!display)
        return order;
    const Atom property = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4096, False, XA_WINDOW, &type, &format,
            &count, &after, &data)
            == Success
        && data && format == 32) {
        const auto *windows = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            order.append(WId(windows[i]));
    }
    if (data)
        XFree(data);
    return order;
}

void shoot(const QString &name)
{
    const QString prefix = qEnvironmentVariable("QUARL_TEST_SHOTS");
    if (!prefix.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(prefix + name + u".png"_s);
}

void writeDatafile(const QString &path, const QStringList &texts)
{
    const QString field = u"F0000000-0000-4000-8000-000000000001"_s;
    QVariantMap records;
    QVariantList catalog;
    for (int r = 0; r < texts.size(); ++r) {
        const QString id = u"A0000000-0000-4000-8000-%1"_s.arg(r + 1, 12, 10, QLatin1Char('0'));
        records.insert(id,
            QVariantMap { { u"RecordIdentifier"_s, id }, { u"Fields"_s, QVariantMap { { field, texts[r] } } },
                { u"TextString"_s, QString() }, { u"NeedsSync"_s, false }, { u"IsSum"_s, false } });
        catalog.append(QVariantMap {
            { u"Identifier"_s, id }, { u"CurrentlySelected"_s, true }, { u"PreviouslySelected"_s, true } });
    }
    const QVariantList fields
        = { QVariantMap { { u"Identifier"_s, field }, { u"Name"_s, u"Name"_s }, { u"Width"_s, 150.0 } } };
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(HXPropertyList::writeFile(path,
        QVariantMap { { u"Settings"_s, QVariantMap { { u"Fields"_s, fields } } }, { u"Records"_s, records },
            { u"Catalog"_s, catalog } }));
}

EditorWindowController *editor(HXDocument *document)
{
    return document ? qobject_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

/// The frame the window manager says it drew around `window` (_NET_FRAME_EXTENTS); null while it has set none.
QMargins frameExtents(QWidget *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QMargins extents;
    if (XGetWindowProperty(display, window->winId(), XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
            XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32 && count == 4) {
        const auto *sides = reinterpret_cast<const long *>(data); // left, right, top, bottom
        extents = QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
    }
    if (data)
        XFree(data);
    return extents;
}

/// Waits until the window manager has framed `window` and the frame it says it drew has stayed put for a
/// while. A loaded machine may not run the window manager for seconds, so a quiet spell before the frame
/// exists proves nothing: false when the frame never settles.
bool waitForSettledFrame(QWidget *window)
{
    if (!QTest::qWaitForWindowExposed(window, 30000))
        return false;
    const auto frame = [window] {
        const QMargins extents = frameExtents(window);
        return extents.isNull() ? QRect() : window->geometry().marginsAdded(extents);
    };
    QRect last = frame();
    QElapsedTimer waited;
    waited.start();
    for (int steady = 0; steady < 3;) {
        if (waited.hasExpired(30000))
            return false;
        QTest::qWait(100);
        const QRect now = frame();
        steady = now.isValid() && now == last ? steady + 1 : 0;
        last = now;
    }
    // Qt learns the frame from the same property a moment later, in its own event processing.
    return QTest::qWaitFor([window] { return window->frameGeometry() != window->geometry(); }, 5000);
}

bool onScreen(const QWidget *window)
{
    return window->screen()->availableGeometry().contains(window->frameGeometry());
}

} // namespace

class TestWindowsUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void multiFileFindKeepsAboveTheHit_data();
    void multiFileFindKeepsAboveTheHit();
    void newWindowsArePlacedByTheWindowManager();
    void findAndReplaceStaysAboveAfterReplaceAll();
    void savePanelSelectsTheProposedName();
    void smallWindowsHaveNoResizeHandle_data();
    void smallWindowsHaveNoResizeHandle();

private:
    MultiFileFindController *openMultiFileFind();

    std::unique_ptr<MainController> m_controller;
    QTemporaryDir m_dir;
    QString m_folder;
};

void TestWindowsUnderWindowManager::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server with a window manager (run through tests/wm/run-under-wm.sh)");
    QVERIFY(m_dir.isValid());
    EditorTestSupport::setUpEditorTests();
    m_folder = m_dir.filePath(u"Datafiles"_s);
    m_controller = EditorTestSupport::launchApplication(m_folder);
}

void TestWindowsUnderWindowManager::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *find = qobject_cast<MultiFileFindController *>(w); find && find->isVisible())
            find->close();
        else if (auto *panel = qobject_cast<FindAndReplaceController *>(w); panel && panel->isVisible())
            panel->close();
    EditorTestSupport::closeAllDocuments();
    HXUserDefaults::standardUserDefaults().removeObjectForKey(
        QString::fromLatin1(MultiFileFindController::FrameAutosaveName));
    // The next test starts from the menu window alone, as after a launch without datafiles.
    QTRY_VERIFY(m_controller->applicationWindow()->isVisible());
    QTest::qWait(200);
}

MultiFileFindController *TestWindowsUnderWindowManager::openMultiFileFind()
{
    HXActionRouter::sharedRouter().perform(m_controller->mainMenu()->action(u"startMultiFileFind:"_s));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *find = qobject_cast<MultiFileFindController *>(w); find && find->isVisible())
            return find;
    return nullptr;
}

void TestWindowsUnderWindowManager::multiFileFindKeepsAboveTheHit_data()
{
    QTest::addColumn<bool>("storedAtBottom"); // a stored frame whose lower edge is the screen's
    QTest::newRow("placed by the window manager") << false;
    QTest::newRow("stored frame at the screen's lower edge") << true;
}

void TestWindowsUnderWindowManager::multiFileFindKeepsAboveTheHit()
{
    QFETCH(bool, storedAtBottom);
    writeDatafile(m_folder + u"/A.qmx"_s, { u"Ann"_s, u"Parrot"_s });
    writeDatafile(m_folder + u"/B.qmx"_s, { u"Bob"_s, u"Parrot fish"_s });
    // Two windows open already: the window manager places the find window in a corner beside them.
    for (const QString &name : { u"C.qmx"_s, u"D.qmx"_s }) {
        writeDatafile(m_dir.filePath(name), { u"Cy"_s });
        EditorWindowController *open
            = editor(HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
                m_dir.filePath(name), true));
        QVERIFY(open && waitForSettledFrame(open->window()));
    }
    if (storedAtBottom) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The frame as stored: its origin and the size of the window's inside, a 20-pixel title bar.
        HXUserDefaults::standardUserDefaults().setString(u"100 %1 500 280"_s.arg(area.bottom() + 1 - 280 - 25),
            QString::fromLatin1(MultiFileFindController::FrameAutosaveName));
    }
    MultiFileFindController *find = openMultiFileFind();
    QVERIFY(find);
    QVERIFY(waitForSettledFrame(find));
    QVERIFY2(onScreen(find),
        qPrintable(u"frame %1,%2 %3x%4"_s.arg(find->frameGeometry().x())
                       .arg(find->frameGeometry().y())
                       .arg(find->frameGeometry().width())
                       .arg(find->frameGeometry().height())));

    // All datafiles: each hit's datafile is opened by the search. Return from a check box presses
    // Find Next; the hit's window is key, the find window above it.
    find->findWhatField()->setText(u"parrot"_s);
    find->searchDatafilesInMenu()->setChecked(true);
    const auto &documents = HXDocumentController::sharedDocumentController();
    for (const QString &name : { u"A.qmx"_s, u"B.qmx"_s }) {
        find->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(find));
        QCheckBox *box = name == QLatin1String("A.qmx") ? find->caseSensitive() : find->wholeWord();
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Return);
        EditorWindowController *hit = editor(documents.documentForFileName(m_folder + u'/' + name));
        QVERIFY2(hit, qPrintable(name));
        QTRY_COMPARE(QApplication::activeWindow(), hit->window());
        QTRY_VERIFY(stackingOrder().indexOf(find->winId()) > stackingOrder().indexOf(hit->window()->winId()));
        QTest::qWait(300); // nothing raises the datafile window again afterwards
        QVERIFY(stackingOrder().indexOf(find->winId()) > stackingOrder().indexOf(hit->window()->winId()));
        QCOMPARE(QApplication::activeWindow(), hit->window());
        QVERIFY(onScreen(find));
    }
    shoot(storedAtBottom ? u"multi-file-find-stored"_s : u"multi-file-find"_s);
}

void TestWindowsUnderWindowManager::newWindowsArePlacedByTheWindowManager()
{
    // From the menu window alone: a new datafile, then two more as imports make them.
    QVERIFY(QTest::qWaitForWindowExposed(m_controller->applicationWindow()));
    QList<QWidget *> windows;
    for (int i = 0; i < 3; ++i) {
        EditorWindowController *window = m_controller->createNewImportedDatafile({ u"Name"_s }, QString());
        QVERIFY(window);
        QVERIFY(waitForSettledFrame(window->window()));
        windows.append(window->window());
        if (i == 0)
            shoot(u"new-window"_s);
    }
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(windows.first()->frameGeometry().topLeft() != area.topLeft(), "the first window sits in the corner");
    for (int i = 0; i < windows.size(); ++i) {
        QVERIFY(onScreen(windows.at(i)));
        for (int j = 0; j < i; ++j)
            QVERIFY2(windows.at(i)->frameGeometry().topLeft() != windows.at(j)->frameGeometry().topLeft(),
                "two windows on top of one another");
    }
    shoot(u"new-windows"_s);
}

void TestWindowsUnderWindowManager::findAndReplaceStaysAboveAfterReplaceAll()
{
    writeDatafile(m_dir.filePath(u"Birds.qmx"_s), { u"Parrot"_s, u"Parrot fish"_s, u"Owl"_s });
    EditorWindowController *datafile
        = editor(HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
            m_dir.filePath(u"Birds.qmx"_s), true));
    QVERIFY(datafile && waitForSettledFrame(datafile->window()));
    QVERIFY(QTest::qWaitForWindowActive(datafile->window()));
    HXActionRouter::sharedRouter().perform(m_controller->mainMenu()->action(u"startFindAndReplace:"_s));
    FindAndReplaceController *panel = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *shown = qobject_cast<FindAndReplaceController *>(w); shown && shown->isVisible())
            panel = shown;
    QVERIFY(panel);
    QVERIFY(waitForSettledFrame(panel));
    panel->findChild<QPlainTextEdit *>(u"findWhat"_s)->setPlainText(u"Parrot"_s);
    panel->findChild<QPlainTextEdit *>(u"replaceWith"_s)->setPlainText(u"Crow"_s);
    const auto above = [](QWidget *upper, QWidget *lower) {
        const QList<WId> order = stackingOrder();
        return order.indexOf(upper->winId()) > order.indexOf(lower->winId());
    };
    QTest::mouseClick(panel->findChild<QPushButton *>(u"replaceAll"_s), Qt::LeftButton);
    // The count alert comes above both; the panel stays above the datafile window.
    QMessageBox *alert = nullptr;
    QTRY_VERIFY((alert = datafile->window()->findChild<QMessageBox *>()) && alert->isVisible());
    QVERIFY(waitForSettledFrame(alert));
    QTRY_VERIFY(above(alert, panel));
    QTRY_VERIFY(above(panel, datafile->window()));
    shoot(u"replace-all-alert"_s);
    alert->done(1);
    QTest::qWait(500); // whatever the window manager does after the alert has gone
    QVERIFY(above(panel, datafile->window()));
    QVERIFY(panel->isVisible());
    shoot(u"replace-all-after"_s);
    QCOMPARE(datafile->recordAtIndex(0)->fields().value(u"F0000000-0000-4000-8000-000000000001"_s).toString(),
        u"Crow"_s);
}

void TestWindowsUnderWindowManager::savePanelSelectsTheProposedName()
{
    // The save panel of a new datafile made by an import, which asks for its name as soon as the window
    // is made, while the window manager is still mapping and activating that window. Each time, before any
    // key is typed, the proposed name is selected, so that typing replaces it.
    // The folder holds datafiles whose names begin with the proposed one.
    for (const QString &name : { u"Untitled.qmx"_s, u"Untitled 2.qmx"_s, u"Untitled notes.qmx"_s })
        writeDatafile(m_folder + u'/' + name, { u"x"_s });
    QStringList unselected;
    for (int shown = 0; shown < 20; ++shown) {
        EditorWindowController *window = m_controller->createNewImportedDatafile({ u"Name"_s }, QString());
        QVERIFY(window);
        QString state;
        QTimer::singleShot(0, this, [&] {
            QFileDialog *panel = nullptr;
            QLineEdit *name = nullptr;
            (void)QTest::qWaitFor([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *p = qobject_cast<QFileDialog *>(w); p && p->isVisible())
                        panel = p;
                name = panel ? panel->findChild<QLineEdit *>(u"fileNameEdit"_s) : nullptr;
                return name && QApplication::activeWindow() == panel && name->hasFocus();
            }, 10000);
            if (!name) {
                state = u"no panel"_s;
                return;
            }
            QTest::qWait(400); // what the panel does once its folder is read comes in this time
            state = name->selectedText() == name->text() && !name->text().isEmpty()
                ? QString()
                : u"\"%1\" with \"%2\" selected"_s.arg(name->text(), name->selectedText());
            // Typing replaces the name, and goes on after its first key.
            QTest::keyClicks(name, u"latinmail"_s);
            if (name->text() != u"latinmail"_s)
                state += u" typed: \"%1\""_s.arg(name->text());
            panel->reject();
        });
        window->datafileDocument()->saveDocumentAs();
        if (!state.isEmpty())
            unselected.append(u"%1: %2"_s.arg(shown).arg(state));
        EditorTestSupport::closeAllDocuments();
    }
    QVERIFY2(unselected.isEmpty(), qPrintable(unselected.join(u"; "_s)));
}

void TestWindowsUnderWindowManager::smallWindowsHaveNoResizeHandle_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("resizable");
    QTest::newRow("datafile window") << u"datafile"_s << true;
    QTest::newRow("Move Record") << u"move"_s << false;
    QTest::newRow("Merge Datafiles") << u"merge"_s << false;
    QTest::newRow("record information") << u"palette"_s << false;
}

void TestWindowsUnderWindowManager::smallWindowsHaveNoResizeHandle()
{
    // The window manager draws a handle with grips along the lower edge of a window that can be
    // resized; elsewhere the frame's lower edge is as thin as its sides.
    QFETCH(QString, window);
    QFETCH(bool, resizable);
    writeDatafile(m_dir.filePath(u"Sheets.qmx"_s), { u"Ann"_s, u"Bob"_s, u"Cy"_s });
    EditorWindowController *datafile
        = editor(HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
            m_dir.filePath(u"Sheets.qmx"_s), true));
    QVERIFY(datafile && waitForSettledFrame(datafile->window()));
    QVERIFY(QTest::qWaitForWindowActive(datafile->window()));
    QWidgetList before;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before.append(w);
    if (window == QLatin1String("move"))
        datafile->moveAfterRecordNumber();
    else if (window == QLatin1String("merge"))
        datafile->mergeDatafiles();
    else if (window == QLatin1String("palette"))
        datafile->showRecordInfo();
    QWidget *shown = datafile->window();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w))
            shown = w;
    if (window != QLatin1String("datafile"))
        QVERIFY(shown != datafile->window());
    QVERIFY2(waitForSettledFrame(shown), shown->metaObject()->className());
    const QMargins frame(shown->geometry().left() - shown->frameGeometry().left(),
        shown->geometry().top() - shown->frameGeometry().top(),
        shown->frameGeometry().right() - shown->geometry().right(),
        shown->frameGeometry().bottom() - shown->geometry().bottom());
    shoot(u"frame-"_s + window);
    QCOMPARE(frame.bottom() > frame.left(), resizable);
    if (auto *dialog = qobject_cast<QDialog *>(shown))
        dialog->done(0);
    else if (shown != datafile->window())
        shown->hide();
}

int main(int argc, char *argv[])
{
    HXApplication application(argc, argv);
    TestWindowsUnderWindowManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowsunderwm.moc"
