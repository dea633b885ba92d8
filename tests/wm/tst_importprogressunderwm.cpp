// Long imports under a real X server and window manager: screenshots taken by a thread of their own
// while a 300,000-line tab-delimited import and a folder conversion run show the window and its
// progress sheet drawn and the sheet's indicator moving, and the sheet's message is read through its
// accessible text meanwhile; a mailbox whose first Subject is half a megabyte of unfinished encoded
// words imports with its new window drawn and the save panel over it within two seconds of OK. Set
// QUARL_SHOTS_DIR to keep the screenshots.

#include "app/MainController.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXSheetController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "import/ImportEmailSheetController.h"
#include "import/ImportQuarlDatafilesFolder.h"
#include "import/ImportTabDelimitedSheetController.h"
#include "import/formats/MailMessage.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "ShowWatcher.h"

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr double Undrawn = 0.2; // mean brightness below this: black, nothing painted

/// One screenshot: the mean brightness (0 to 1) of the window and of the sheet, 0 for one that was not
/// on the screen; the sheet's pixels.
struct Shot
{
    double window = 0;
    double sheet = 0;
    QImage sheetImage;
    QRect windowRect;
    QRect sheetRect;
    std::chrono::steady_clock::time_point taken;
};

/// Takes screenshots of two windows through a connection to the X server of its own, on a thread of its
/// own, so that it sees what the server shows whatever the program's main thread is doing.
class ScreenWatcher
{
public:
    /// Starts taking `count` shots, the first `firstMs` after both windows are on the screen, then every
    /// `everyMs`.
    ScreenWatcher(xcb_window_t window, xcb_window_t sheet, int count, int firstMs, int everyMs, QString prefix)
    {
        m_thread = std::thread([=, this] {
            int screenNumber = 0;
            xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
            if (xcb_connection_has_error(connection)) {
                xcb_disconnect(connection);
                m_done = true;
                return;
            }
            xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
            for (int i = 0; i < screenNumber; ++i)
                xcb_screen_next(&screens);
            const xcb_screen_t *screen = screens.data;
            // The schedule starts once the window manager has put both windows on the screen (a busy
            // machine may take a while); that does not depend on the program.
            for (int wait = 0; wait < 300; ++wait) {
                if (!rectOnScreen(connection, screen, window).isEmpty()
                    && !rectOnScreen(connection, screen, sheet).isEmpty())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                const auto due = start + std::chrono::milliseconds(firstMs + i * everyMs);
                // A glance at the sheet every 30 ms in between, for the indicator's movement.
                for (auto glance = due - std::chrono::milliseconds(everyMs - 30);
                     i > 0 && glance < due - std::chrono::milliseconds(15); glance += std::chrono::milliseconds(30)) {
                    std::this_thread::sleep_until(glance);
                    m_sheetImages.append(take(connection, screen, window, sheet, QString()).sheetImage);
                }
                std::this_thread::sleep_until(due);
                m_shots.append(take(
                    connection, screen, window, sheet, prefix.isEmpty() ? QString() : prefix + QString::number(i + 1)));
                m_sheetImages.append(m_shots.last().sheetImage);
            }
            xcb_disconnect(connection);
            m_done = true;
        });
    }
    ~ScreenWatcher() { join(); }

    /// Whether every shot is taken.
    bool done() const { return m_done; }

    /// The sheet in every shot and every glance between shots, in order (after `join`).
    const QList<QImage> &sheetImages() const { return m_sheetImages; }

    QList<Shot> join()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_shots;
    }

private:
    /// The window's rectangle on the screen; empty when it is not shown.
    static QRect rectOnScreen(xcb_connection_t *connection, const xcb_screen_t *screen, xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *attributes
            = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr);
        QRect rect;
        if (viewable && geometry && origin)
            rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        free(geometry);
        free(origin);
        return rect.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    }

    static double brightness(const QImage &image, const QRect &rect)
    {
        if (rect.isEmpty())
            return 0;
        double sum = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x)
                sum += 0.299 * qRed(line[x]) + 0.587 * qGreen(line[x]) + 0.114 * qBlue(line[x]);
        }
        return sum / (255.0 * rect.width() * rect.height());
    }

    static Shot take(xcb_connection_t *connection, const xcb_screen_t *screen, xcb_window_t window, xcb_window_t sheet,
        const QString &path)
    {
        Shot shot;
        shot.taken = std::chrono::steady_clock::now();
        const QRect windowRect = rectOnScreen(connection, screen, window);
        const QRect sheetRect = rectOnScreen(connection, screen, sheet);
        const int width = screen->width_in_pixels;
        const int height = screen->height_in_pixels;
        xcb_get_image_reply_t *reply = xcb_get_image_reply(connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, width, height, ~0u), nullptr);
        if (!reply)
            return shot;
        // A 24-bit screen sends 32 bits per pixel, blue first: Qt's RGB32 on this machine.
        const QImage image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
        free(reply);
        shot.windowRect = windowRect;
        shot.sheetRect = sheetRect;
        shot.window = brightness(image, windowRect);
        shot.sheet = brightness(image, sheetRect);
        if (!sheetRect.isEmpty())
            shot.sheetImage = image.copy(sheetRect);
        if (!path.isEmpty())
            image.save(path + QStringLiteral(".png"));
        return shot;
    }

    std::thread m_thread;
    std::atomic<bool> m_done = false;
    QList<Shot> m_shots;
    QList<QImage> m_sheetImages;
};

/// Whether the sheet changed from one image to the next.
bool moved(const QList<QImage> &sheetImages)
{
    for (qsizetype i = 1; i < sheetImages.size(); ++i)
        if (sheetImages.at(i) != sheetImages.at(i - 1))
            return true;
    return false;
}

} // namespace

class TestImportProgressUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void tabDelimitedImportIsDrawn();
    void folderConversionIsDrawn();
    void longEncodedSubjectImportIsDrawn();

private:
    /// Runs `run` (the import), watching the window named by `sheetName` from the moment it shows: the
    /// screenshots, and the sheet's message as its accessible text says it while the import runs.
    void watchWhile(const QString &sheetName, const QString &shotName, const std::function<void()> &run,
        QList<Shot> *shots, QList<QImage> *sheetImages, QStringList *messages);

    QTemporaryDir m_dir;
    QString m_shotsDir;
};

void TestImportProgressUnderWindowManager::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server with a window manager (run through tests/wm/run-under-wm.sh)");
    QVERIFY(m_dir.isValid());
    m_shotsDir = qEnvironmentVariable("QUARL_SHOTS_DIR");
    if (!m_shotsDir.isEmpty())
        QDir().mkpath(m_shotsDir);
    EditorTestSupport::setUpEditorTests();
    const QString datafiles = m_dir.filePath(QStringLiteral("Quarl 3 Datafiles"));
    QVERIFY(QDir().mkpath(datafiles));
    HXUserDefaults::standardUserDefaults().setObject(datafiles, QStringLiteral("DatafilesFolderPath"));
    HXActionRouter::sharedRouter().route(new QAction(this)); // the router follows which window is main
    HXDocumentController::setSavePanelHook([](const HXSavePanelRequest &) { return QString(); });
}

void TestImportProgressUnderWindowManager::cleanup()
{
    EditorTestSupport::closeAllDocuments();
}

void TestImportProgressUnderWindowManager::watchWhile(const QString &sheetName, const QString &shotName,
    const std::function<void()> &run, QList<Shot> *shots, QList<QImage> *sheetImages, QStringList *messages)
{
    std::unique_ptr<ScreenWatcher> watcher;
    QPointer<QWidget> sheet;
    bool running = true;
    ShowWatcher shown(sheetName, [&](QWidget *window) {
        sheet = window;
        QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : window;
        const QString prefix
            = m_shotsDir.isEmpty() ? QString() : m_shotsDir + QLatin1Char('/') + shotName + QLatin1Char('-');
        watcher = std::make_unique<ScreenWatcher>(
            xcb_window_t(parent->winId()), xcb_window_t(window->winId()), 3, 300, 250, prefix);
    });
    // Runs only when the import lets events through.
    QTimer reader;
    reader.setInterval(50);
    connect(&reader, &QTimer::timeout, this, [&] {
        if (!running || !sheet || !sheet->isVisible())
            return;
        QLabel *label = sheet->findChild<QLabel *>();
        QAccessibleInterface *accessible = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
        const QString message = accessible ? accessible->text(QAccessible::Name) : QString();
        if (messages->isEmpty() || messages->last() != message)
            messages->append(message);
    });
    reader.start();
    QElapsedTimer took;
    took.start();
    run();
    running = false;
    qInfo("the import took %lld ms", took.elapsed());
    QVERIFY2(watcher, "the progress sheet never showed");
    *shots = watcher->join();
    *sheetImages = watcher->sheetImages();
}

void TestImportProgressUnderWindowManager::tabDelimitedImportIsDrawn()
{
    const QString path = m_dir.filePath(QStringLiteral("lines.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray text;
        text.reserve(300000 * 40);
        for (int i = 1; i <= 300000; ++i)
            text += "Name " + QByteArray::number(i) + "\t555-" + QByteArray::number(i % 10000) + "\tCity\tA note\n";
        file.write(text);
    }
    auto *sheet = HXSheetController::controller<ImportTabDelimitedSheetController>();
    sheet->importTabDelimitedFileAtPath(this, path);
    QVERIFY(sheet->isVisible());

    QList<Shot> shots;
    QList<QImage> sheetImages;
    QStringList messages;
    watchWhile(
        QStringLiteral("progressPanel"), QStringLiteral("tab"), [&] { sheet->okay(); }, &shots, &sheetImages,
        &messages);
    EditorWindowController *window = EditorWindowController::allControllers().value(0);
    QVERIFY(window);
    QCOMPARE(window->catalog()->count(), 300000);

    QCOMPARE(shots.size(), 3);
    for (const Shot &shot : std::as_const(shots)) {
        QVERIFY2(shot.window >= Undrawn, qPrintable(QStringLiteral("the window is undrawn: %1").arg(shot.window)));
        QVERIFY2(shot.sheet >= Undrawn, qPrintable(QStringLiteral("the sheet is undrawn: %1").arg(shot.sheet)));
    }
    QVERIFY2(moved(sheetImages), "the sheet's indicator did not move");
    // The sheet stands over its window, not beside it.
    QVERIFY2(shots.last().windowRect.contains(shots.last().sheetRect), "the sheet is not over its window");
    QCOMPARE(messages, QStringList { QStringLiteral("Importing...") });
}

void TestImportProgressUnderWindowManager::folderConversionIsDrawn()
{
    // The older edition's folder beside the datafiles folder: twelve files of its records (each ended by
    // 0x06), which take a while each.
    const QString plus = m_dir.filePath(QStringLiteral("Quarl Datafiles"));
    QVERIFY(QDir().mkpath(plus));
    QByteArray records;
    for (int i = 1; i <= 15000; ++i)
        records += "Record " + QByteArray::number(i) + "\rits second line\x06";
    for (int n = 1; n <= 12; ++n) {
        QFile file(plus + QStringLiteral("/File %1").arg(n, 2, 10, QLatin1Char('0')));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(records);
    }
    MainController application;
    application.init();

    QList<Shot> shots;
    QList<QImage> sheetImages;
    QStringList messages;
    watchWhile(
        QStringLiteral("progressPanel"), QStringLiteral("folder"),
        [&] { ImportQuarlDatafilesFolder::controller()->importQuarlDatafilesFolder(); }, &shots, &sheetImages,
        &messages);
    QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("Quarl 3 Datafiles/File 12.qmx"))));

    QCOMPARE(shots.size(), 3);
    for (const Shot &shot : std::as_const(shots))
        QVERIFY2(
            shot.sheet >= Undrawn, qPrintable(QStringLiteral("the progress panel is undrawn: %1").arg(shot.sheet)));
    QVERIFY2(moved(sheetImages), "the panel's indicator did not move");
    // Each file's number, read while the conversion runs.
    QVERIFY2(messages.size() >= 4, qPrintable(messages.join(QLatin1String(" | "))));
    for (qsizetype i = 1; i < messages.size(); ++i)
        QVERIFY2(messages.at(i).startsWith(QLatin1String("Importing Datafile...  ")), qPrintable(messages.at(i)));
    QCOMPARE(messages.last(), QStringLiteral("Importing Datafile...  12"));
}

void TestImportProgressUnderWindowManager::longEncodedSubjectImportIsDrawn()
{
    // Two messages, the first with a Subject of 512 KB of encoded words that never end.
    const QByteArray subject = QByteArray("=?a?B?x ").repeated(65536);
    const QString path = m_dir.filePath(QStringLiteral("long-subject.mbox"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("From a@b Mon Mar  2 10:00:00 2020\nDate: Mon, 02 Mar 2020 10:00:00 +0000\nSubject: " + subject
            + "\n\nFirst.\n\nFrom b@c Tue Mar  3 10:00:00 2020\nDate: Tue, 03 Mar 2020 10:00:00 +0000\n"
              "Subject: Second\n\nSecond.\n");
    }
    auto *sheet = HXSheetController::controller<ImportEmailSheetController>();
    sheet->importEmailFileAtPath(MailMessage::OldAppleMail, this, path);
    QVERIFY(sheet->isVisible());

    // The real save panel: from when it shows, shots of it and of the new datafile's window every
    // 100 ms; then the panel as Qt draws it, to tell the shots that show it drawn, and Cancel.
    HXDocumentController::setSavePanelHook({});
    std::unique_ptr<ScreenWatcher> watcher;
    QPointer<QFileDialog> panel;
    QImage drawn;
    ShowWatcher shown(QString(), [&](QWidget *window) {
        panel = qobject_cast<QFileDialog *>(window);
        QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : window;
        const QString prefix = m_shotsDir.isEmpty() ? QString() : m_shotsDir + QStringLiteral("/mail-");
        watcher = std::make_unique<ScreenWatcher>(
            xcb_window_t(parent->winId()), xcb_window_t(window->winId()), 20, 0, 100, prefix);
    });
    QTimer closer;
    closer.setInterval(50);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (panel && watcher && watcher->done()) {
            drawn = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
            panel->reject();
        }
    });
    closer.start();
    const auto okay = std::chrono::steady_clock::now();
    sheet->okay();
    closer.stop();
    HXDocumentController::setSavePanelHook([](const HXSavePanelRequest &) { return QString(); });

    QVERIFY2(watcher, "the save panel never showed");
    const QList<Shot> shots = watcher->join();
    QVERIFY(!drawn.isNull());
    // The first shot whose panel is the one Qt draws (a blinking cursor aside).
    const auto matches = [&](const QImage &image) {
        if (image.size() != drawn.size())
            return false;
        qint64 same = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                same += (image.pixel(x, y) & 0xffffff) == (drawn.pixel(x, y) & 0xffffff);
        return same >= qint64(image.width()) * image.height() * 95 / 100;
    };
    const auto first
        = std::find_if(shots.begin(), shots.end(), [&](const Shot &shot) { return matches(shot.sheetImage); });
    QVERIFY2(first != shots.end(), "no shot shows the save panel drawn");
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(first->taken - okay).count();
    qInfo("the save panel shows drawn %lld ms after OK", static_cast<long long>(after));
    QVERIFY2(after < 2000, qPrintable(QStringLiteral("the save panel shows drawn %1 ms after OK").arg(after)));
    QVERIFY2(first->window >= Undrawn, qPrintable(QStringLiteral("the window is undrawn: %1").arg(first->window)));

    EditorWindowController *window = EditorWindowController::allControllers().value(0);
    QVERIFY(window);
    QCOMPARE(window->catalog()->count(), 2);
    QStringList subjects;
    const QString identifier
        = window->settings()->fields().value(0).toMap().value(QStringLiteral("Identifier")).toString();
    for (int i = 0; i < 2; ++i)
        subjects.append(window->recordAtIndex(i)->fieldValue(identifier));
    subjects.sort();
    QCOMPARE(subjects, QStringList({ QLatin1Char(' ') + QString::fromLatin1(subject), QStringLiteral(" Second") }));
}

QTEST_MAIN(TestImportProgressUnderWindowManager)
#include "tst_importprogressunderwm.moc"
