// Printing to a real print queue whose printer cannot print near the paper's edges: a private CUPS
// daemon (run by the test, listening only on a socket in its own folder) with a queue whose PPD reports
// hardware margins; its filter hands the PDF that the program sends to a file, which is read back.

#include "controllers/HXDocumentController.h"
#include "controllers/HXSheetController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"
#include "print/DatafilePrintController.h"
#include "print/PrintMarginsSheetController.h"
#include "print/ZoomMarginsSheetController.h"

#include "print_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMainWindow>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace PrintTest;

namespace {
const QString QueueName = QStringLiteral("margins");

// A4 with a printable area of x 30 to 550 and y 40 to 812 (bottom-up): borders of 30 points at the left
// and top, 45 at the right and 40 at the bottom.
const char *const Ppd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "MARGINS.PPD"
*Manufacturer: "Test"
*Product: "(Margins)"
*ModelName: "Margins Test"
*ShortNickName: "Margins Test"
*NickName: "Margins Test"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 %1"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "30 40 550 812"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)ppd";

/// The printable area of the queue's A4 paper, top-down.
const QRectF QueueArea(30, 30, 520, 772);

bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}
} // namespace

class TestPrintQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void printsInsideQueueArea_data();
    void printsInsideQueueArea();
    void zoomFollowsQueueArea();

private:
    QString makeDatafile(const QVariantMap &settings);
    DatafileDocument *open(const QString &path);
    /// Waits until the queue's job has been written out whole.
    QString waitForJob();

    QTemporaryDir m_cups;
    QProcess m_cupsd;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPrintQueue::initTestCase()
{
    const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
    if (!QFileInfo(cupsd).isExecutable())
        QSKIP("cupsd (cups-daemon, scripts/deps) is not installed");
    if (geteuid() != 0)
        QSKIP("a private cupsd runs its filters as the lp user and needs root to start");
    QVERIFY(m_cups.isValid());
    const QDir root(m_cups.path());
    // The filters run as lp: the folders must let it in, and the filter must belong to root.
    QVERIFY(QFile::setPermissions(root.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther));
    for (const char *folder : { "etc/ppd", "spool/tmp", "cache", "state", "log", "out", "filter" })
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
    QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("spool/tmp")), QFile::Permissions(0x7777)));
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QString filter = root.filePath(QStringLiteral("filter/pass-pdf"));
    QVERIFY(writeFile(filter, "#!/bin/sh\nexec cat \"$6\"\n", executable));
    QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("filter")), executable));
    const QString path = root.path();
    QVERIFY(writeFile(root.filePath(QStringLiteral("etc/cups-files.conf")),
        QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                       "StateDir %1/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                       "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                       "FileDevice Yes\nUser lp\nGroup lp\n")
            .arg(path)
            .toUtf8(),
        readable));
    const QString socket = root.filePath(QStringLiteral("cups.sock"));
    QVERIFY(writeFile(root.filePath(QStringLiteral("etc/cupsd.conf")),
        QStringLiteral("Listen %1\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                       "<Location />\nOrder allow,deny\nAllow all\n</Location>\n")
            .arg(socket)
            .toUtf8(),
        readable));
    QVERIFY(writeFile(root.filePath(QStringLiteral("etc/ppd/%1.ppd").arg(QueueName)),
        QString::fromLatin1(Ppd).arg(filter).toUtf8(), readable));
    QVERIFY(writeFile(root.filePath(QStringLiteral("etc/printers.conf")),
        QStringLiteral("<DefaultPrinter %1>\nInfo Margins\nDeviceURI file://%2\nState Idle\nAccepting Yes\n"
                       "Shared No\n</DefaultPrinter>\n")
            .arg(QueueName, root.filePath(QStringLiteral("out/job.pdf")))
            .toUtf8(),
        readable));

    m_cupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_cupsd.start(cupsd,
        { QStringLiteral("-f"), QStringLiteral("-c"), root.filePath(QStringLiteral("etc/cupsd.conf")),
            QStringLiteral("-s"), root.filePath(QStringLiteral("etc/cups-files.conf")) });
    QVERIFY2(m_cupsd.waitForStarted(), qPrintable(m_cupsd.errorString()));
    QLocalSocket probe;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     probe.connectToServer(socket);
                     const bool up = probe.waitForConnected(200);
                     probe.abort();
                     return up;
                 },
                 10000),
        "the private cupsd did not start listening");

    // Every print of this process goes to the private daemon.
    qputenv("CUPS_SERVER", socket.toUtf8());
    QVERIFY(QPrinterInfo::availablePrinterNames().contains(QueueName));

    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
}

void TestPrintQueue::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QFile::remove(QDir(m_cups.path()).filePath(QStringLiteral("out/job.pdf")));
}

void TestPrintQueue::cleanup()
{
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HXClock::reset();
}

void TestPrintQueue::cleanupTestCase()
{
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000))
            m_cupsd.kill();
    }
}

QString TestPrintQueue::makeDatafile(const QVariantMap &settings)
{
    return PrintTest::contactsDatafile(m_dir->path(), settings);
}

DatafileDocument *TestPrintQueue::open(const QString &path)
{
    return PrintTest::openDatafile(path);
}

QString TestPrintQueue::waitForJob()
{
    const QString job = QDir(m_cups.path()).filePath(QStringLiteral("out/job.pdf"));
    // The daemon writes the file while the filter runs: it is whole once poppler reads its pages.
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(job) && pdfPages(job) > 0; }, 20000))
        return QString();
    return job;
}

void TestPrintQueue::printsInsideQueueArea_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<QString>("firstWord");
    QTest::newRow("Basic") << false << QStringLiteral("Name:");
    QTest::newRow("List") << true << QStringLiteral("Name");
}

void TestPrintQueue::printsInsideQueueArea()
{
    QFETCH(bool, list);
    QFETCH(QString, firstWord);
    DatafileDocument *document
        = open(makeDatafile({ { QStringLiteral("Mode"), list ? QStringLiteral("List") : QStringLiteral("Basic") } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    QPrinter *printer = DatafilePrintController::forDocument(document)->printer();
    printer->setPrinterName(QueueName);
    QCOMPARE(printer->outputFormat(), QPrinter::NativeFormat);
    QVERIFY(printThroughPanel(
        document,
        [&] {
            if (list)
                window->printAllListViewRecords();
            else
                window->printCurrentRecord();
            // Margins of 0: the print goes as near to the edges as the printer lets it.
            auto *sheet = HXSheetController::findControllerForObject<PrintMarginsSheetController>();
            QVERIFY(sheet);
            for (QLineEdit *field : { sheet->marginsTopField(), sheet->marginsBottomField(), sheet->marginsLeftField(),
                     sheet->marginsRightField() })
                field->setText(QStringLiteral("0"));
        },
        QString()));
    const QString job = waitForJob();
    QVERIFY2(!job.isEmpty(), "the queue wrote no job");
    keepPage(job, QStringLiteral("queue-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    QCOMPARE(pdfPageSize(job), QSizeF(595, 842));
    const QList<Word> words = pdfWords(job);
    QVERIFY(!words.isEmpty());
    // The queue reports a smaller printable area than the paper: it is kept, and everything printed
    // lies inside it, the header line's right end included.
    for (const Word &w : words)
        QVERIFY2(QueueArea.contains(QRectF(QPointF(w.xMin, w.yMin), QPointF(w.xMax, w.yMax))),
            qPrintable(
                QStringLiteral("%1 at %2, %3 to %4, %5").arg(w.text).arg(w.xMin).arg(w.yMin).arg(w.xMax).arg(w.yMax)));
    const auto find = [&](const QString &text) {
        return std::find_if(words.begin(), words.end(), [&](const Word &w) { return w.text == text; });
    };
    const auto title = find(QStringLiteral("contacts.qmx"));
    QVERIFY(title != words.end());
    QVERIFY2(title->xMin >= 31 && title->xMin < 34 && title->yMin >= 30 && title->yMax <= 48.5,
        qPrintable(QStringLiteral("%1, %2").arg(title->xMin).arg(title->yMin)));
    const auto page = find(QStringLiteral("1"));
    QVERIFY(page != words.end());
    QVERIFY2(page->xMax > 540, qPrintable(QString::number(page->xMax))); // right-aligned at the area's edge
    // The body begins a point inside the area, below the header band.
    const auto first = find(firstWord);
    QVERIFY(first != words.end());
    QVERIFY2(first->xMin >= 31 && first->xMin < 34, qPrintable(QString::number(first->xMin)));
    QVERIFY2(first->yMin >= 48.5 && first->yMin < 53, qPrintable(QString::number(first->yMin)));
}

void TestPrintQueue::zoomFollowsQueueArea()
{
    DatafileDocument *document = open(makeDatafile({}));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    DatafilePrintController::forDocument(document)->printer()->setPrinterName(QueueName);
    window->zoomToPrintingSize();
    auto *sheet = HXSheetController::findControllerForObject<ZoomMarginsSheetController>();
    QVERIFY(sheet);
    sheet->marginsLeftField()->setText(QStringLiteral("0"));
    sheet->marginsRightField()->setText(QStringLiteral("0"));
    sheet->okay();
    // Margins raised to a point inside the queue's borders, 31 and 46: the smaller of the printable
    // width 520 and 595 − 77 + 16.
    QTRY_COMPARE(window->mainWindow()->frameGeometry().width(), 520);
}

QTEST_MAIN(TestPrintQueue)
#include "tst_printqueue.moc"
