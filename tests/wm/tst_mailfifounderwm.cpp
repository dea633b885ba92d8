// The mail imports given a FIFO, under a real X server and window manager, with an unsaved edit in
// another window: a FIFO chosen as the mbox mailbox gets the empty-import report, and a message folder
// with a FIFO beside a good message imports the message alone, both at once; Ctrl+Q then asks about the
// edit, and its Save writes it.

#include "app/MainController.h"
#include "app/MainMenu.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXSheetController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "import/ImportEmailSheetController.h"
#include "platform/HXUserDefaults.h"

#include "Fifos.h"
#include "FilePanels.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QMessageBox *shownAlert()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

/// The button of `box` titled `title`, whatever letter of it is the button's key.
QAbstractButton *button(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *each : box->buttons())
        if (QString(each->text()).remove(QLatin1Char('&')) == title)
            return each;
    return nullptr;
}

} // namespace

class TestMailFifoUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fifoMailboxIsReportedAtOnce();
    void fifoInMessageFolderIsPassedOver();

private:
    /// Chooses `path` in the open panel the menu command `command` shows, then the options sheet's OK; the
    /// milliseconds from that click until the import has finished or reported.
    qint64 importThroughMenu(const QString &command, const QString &path);
    /// Ctrl+Q in the active window; each save question answered with Save. The questions asked.
    QStringList quitSaving();

    std::unique_ptr<MainController> m_controller;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_edited;
    EditorWindowController *m_window = nullptr;
};

void TestMailFifoUnderWindowManager::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server with a window manager (run through tests/wm/run-under-wm.sh)");
    EditorTestSupport::setUpEditorTests();
    HXDocumentController::setAlertHook({}); // the real questions, on the screen
    m_dir = std::make_unique<QTemporaryDir>();
    m_controller = EditorTestSupport::launchApplication(m_dir->filePath(u"Datafiles"_s));
    // The new datafile a mail import makes is saved in the throw-away folder.
    HXDocumentController::setSavePanelHook(
        [this](const HXSavePanelRequest &) { return m_dir->filePath(u"Imported.qmx"_s); });
}

void TestMailFifoUnderWindowManager::init()
{
    // The unsaved edit: words typed into a record's text.
    m_edited = m_dir->filePath(u"Edited.qmx"_s);
    QFile::remove(m_edited);
    QFile::remove(m_dir->filePath(u"Imported.qmx"_s));
    QVERIFY(QFile::copy(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"), m_edited));
    QVERIFY(QFile::setPermissions(m_edited, QFile::ReadOwner | QFile::WriteOwner));
    HXDocument *document
        = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(m_edited, true);
    m_window = document ? qobject_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window->window()));
    QTextEdit *text = m_window->freeformTextView();
    text->setFocus();
    QTRY_VERIFY(text->hasFocus());
    QTest::keyClicks(text, u"words not yet saved"_s);
    QVERIFY(document->isDocumentEdited());
}

void TestMailFifoUnderWindowManager::cleanup()
{
    while (QMessageBox *box = shownAlert())
        box->done(0);
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    EditorTestSupport::closeAllDocuments();
    // A quit ends the event loops running and any started after it (a panel's) until the application's
    // own loop has run: run it for a moment, as the next start of the program would.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

qint64 TestMailFifoUnderWindowManager::importThroughMenu(const QString &command, const QString &path)
{
    bool chosen = false;
    QTimer choose;
    choose.setInterval(20);
    connect(&choose, &QTimer::timeout, this, [&] {
        auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!panel || chosen)
            return;
        panel->setDirectory(QFileInfo(path).absolutePath());
        TestSupport::chooseInPanel(panel, path);
        chosen = true;
        QTimer::singleShot(0, panel, [panel] { QMetaObject::invokeMethod(panel, "accept"); });
    });
    choose.start();
    HXActionRouter::sharedRouter().validateAll();
    QAction *action = m_controller->mainMenu()->action(command);
    if (!action)
        return -1;
    action->trigger();
    auto *sheet = HXSheetController::findControllerForObject<ImportEmailSheetController>();
    if (!chosen)
        return -2;
    if (!sheet || !sheet->isVisible())
        return -3;
    auto *okay = sheet->findChild<QPushButton *>(u"okayButton"_s);
    if (!okay)
        return -4;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(okay, Qt::LeftButton);
    return clock.elapsed();
}

QStringList TestMailFifoUnderWindowManager::quitSaving()
{
    QStringList asked;
    QList<QMessageBox *> answered;
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&] {
        QMessageBox *box = shownAlert();
        QAbstractButton *save = box ? button(box, u"Save"_s) : nullptr;
        if (!save || answered.contains(box))
            return;
        answered.append(box);
        asked.append(box->text());
        save->click();
    });
    answer.start();
    // In the window the import left active, as a user would press it there. The window manager may
    // take a moment to give the import's new window the keyboard.
    (void)QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 5000);
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return { u"no window is active"_s };
    QTest::keyClick(active, Qt::Key_Q, Qt::ControlModifier);
    return asked;
}

void TestMailFifoUnderWindowManager::fifoMailboxIsReportedAtOnce()
{
    const QString chosen = m_dir->filePath(u"inbox.mbox"_s);
    TestSupport::FifoWithWatchdog fifo(chosen);
    QVERIFY(fifo.made());
    const int before = HXApplication::sharedApplication()->terminationCount();
    const qint64 took = importThroughMenu(u"importOldAppleMail:"_s, chosen);
    QVERIFY2(took >= 0, qPrintable(QString::number(took)));
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY(shownAlert());
    QVERIFY2(took + clock.elapsed() < 2000, qPrintable(u"%1 ms"_s.arg(took + clock.elapsed())));
    QVERIFY(!fifo.released());
    QMessageBox *report = shownAlert();
    QCOMPARE(report->text(), u"No records were imported."_s);
    QCOMPARE(report->informativeText(), u"Either the file was empty, or it had the wrong format."_s);
    QTest::mouseClick(report->buttons().first(), Qt::LeftButton);
    QTRY_VERIFY(!shownAlert());

    const QStringList asked = quitSaving();
    // The new datafile the import made, holding the one empty record it added, is asked about too.
    QCOMPARE(asked,
        QStringList({ u"Do you want to save the changes made to the document “Edited.qmx”?"_s,
            u"Do you want to save the changes made to the document “Untitled”?"_s }));
    QCOMPARE(HXApplication::sharedApplication()->terminationCount(), before + 1);
    QFile saved(m_edited);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("words not yet saved"));
}

void TestMailFifoUnderWindowManager::fifoInMessageFolderIsPassedOver()
{
    const QString folder = m_dir->filePath(u"Work.mbox"_s);
    QVERIFY(QDir().mkpath(folder + u"/Messages"_s));
    QVERIFY(QFile::copy(
        QStringLiteral(QUARL_FIXTURES_DIR "/import/mail/emlx/Work.mbox/Messages/1.emlx"), folder + u"/Messages/b.emlx"_s));
    TestSupport::FifoWithWatchdog fifo(folder + u"/Messages/a.emlx"_s);
    QVERIFY(fifo.made());
    const int before = HXApplication::sharedApplication()->terminationCount();
    const qint64 took = importThroughMenu(u"importNewAppleMail:"_s, folder);
    QVERIFY2(took >= 0, qPrintable(QString::number(took)));
    QVERIFY2(took < 2000, qPrintable(u"%1 ms"_s.arg(took)));
    QVERIFY(!fifo.released());
    QVERIFY(!shownAlert());
    EditorWindowController *imported = nullptr;
    for (EditorWindowController *window : EditorWindowController::allControllers())
        if (window != m_window)
            imported = window;
    QVERIFY(imported);
    QCOMPARE(imported->catalog()->count(), 1);
    const QVariantList fields = imported->settings()->fields();
    QString fileNameField;
    for (const QVariant &field : fields)
        if (field.toMap().value(u"Name"_s).toString() == u"File Name"_s)
            fileNameField = field.toMap().value(u"Identifier"_s).toString();
    QCOMPARE(imported->recordAtIndex(0)->fieldValue(fileNameField), u"b.emlx"_s);

    const QStringList asked = quitSaving();
    QCOMPARE(asked, QStringList { u"Do you want to save the changes made to the document “Edited.qmx”?"_s });
    QCOMPARE(HXApplication::sharedApplication()->terminationCount(), before + 1);
    QFile saved(m_edited);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("words not yet saved"));
}

int main(int argc, char *argv[])
{
    HXApplication application(argc, argv);
    TestMailFifoUnderWindowManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mailfifounderwm.moc"
