/*
 * Runs poppler's command-line tools on printed PDF files, and drives the application's own print
 * controller to make those files. The PDF readers go through run(), whose null string stands for
 * failure; the parsers find no match in it and answer -1, an invalid size or an empty list. On the
 * printing side a test writes the fixture, opens it and hands the document to printThroughPanel(),
 * which keeps the event loop running until the controller signals the end. A PDF may be read only
 * after that call has returned.
 */
#include "print_helpers.h"

#include "controllers/HXSheetController.h"
#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "print/DatafilePrintController.h"
#include "print/PrintMarginsSheetController.h"
#include "platform/HXPropertyList.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace PrintTest {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() also gives false when the program could not be started, so a tool that is
    // not installed and one still running after 30 seconds both end as the null string.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    return output.isNull() ? QStringLiteral("") : output; // empty, not null: the program ran
}

QString pdfText(const QString &pdf)
{
    return run(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
}

int pdfPages(const QString &pdf)
{
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), { pdf }));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QSizeF pdfPageSize(const QString &pdf)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                                              .match(run(QStringLiteral("pdfinfo"), { pdf }));
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

QList<Word> pdfWords(const QString &pdf, int page)
{
    const QString number = QString::number(page);
    const QString html = run(QStringLiteral("pdftotext"),
        { QStringLiteral("-bbox"), QStringLiteral("-f"), number, QStringLiteral("-l"), number, pdf,
            QStringLiteral("-") });
    QList<Word> words;
    // The tool escapes an angle bracket inside a word, so the text group can run up to the closing
    // tag. Such entities are left undecoded in Word::text.
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"(-?[\\d.]+)\" yMin=\"(-?[\\d.]+)\" xMax=\"(-?[\\d.]+)\" yMax=\"(-?[\\d.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.append({ m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
            m.captured(4).toDouble() });
    }
    return words;
}

QImage pdfPageImage(const QString &pdf, int page, int dpi, const QString &keepAs)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const QString number = QString::number(page);
    // With -singlefile the tool adds no page number to the prefix, which makes the file name below
    // predictable. It prints nothing on success, so the result is tested for null, not for empty.
    if (run(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, prefix })
            .isNull())
        return QImage();
    const QString png = prefix + QStringLiteral(".png");
    if (!keepAs.isEmpty()) {
        QDir().mkpath(QFileInfo(keepAs).path());
        // QFile::copy() refuses to overwrite, so the picture of an earlier run has to go first.
        QFile::remove(keepAs);
        QFile::copy(png, keepAs);
    }
    // The picture is read into memory here, before dir goes out of scope and deletes the folder
    // with the PNG.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

QImage keepPage(const QString &pdf, const QString &name)
{
    const QString shots = qEnvironmentVariable("QUARL_TEST_SHOTS");
    QString file = name.toLower();
    // A run of other characters becomes one hyphen: "edges-Basic, header" gives
    // i51-edges-basic-header.png.
    file.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return pdfPageImage(
        pdf, 1, 72, shots.isEmpty() ? QString() : QDir(shots).filePath(QStringLiteral("i51-%1.png").arg(file)));
}

QString contactsDatafile(const QString &folder, const QVariantMap &settings)
{
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")).toMap();
    QVariantMap merged = root.value(QStringLiteral("Settings")).toMap();
    // A setting given by the test replaces the fixture's value as a whole; nested lists and maps
    // are not merged.
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(QStringLiteral("Settings"), merged);
    const QString path = QDir(folder).filePath(QStringLiteral("contacts.qmx"));
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

DatafileDocument *openDatafile(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (document && document->windowForSheet()) {
        document->windowForSheet()->activateWindow();
        if (!QTest::qWaitForWindowActive(document->windowForSheet()))
            qWarning("window not active");
    }
    return document;
}

EditorWindowController *editor(DatafileDocument *document)
{
    return document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

QWidget *visibleDialog(const char *className)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->inherits(className))
            return widget;
    return nullptr;
}

bool printThroughPanel(
    DatafileDocument *document, const std::function<void()> &trigger, const QString &pdf, bool accept)
{
    DatafilePrintController *print = DatafilePrintController::forDocument(document);
    if (!pdf.isEmpty()) {
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(pdf);
    }
    bool finished = false;
    bool printed = false;
    // Connected before the trigger, so that a print which ends within it is still noticed. The
    // lambda holds references to the two locals, hence the disconnect on both ways out.
    QMetaObject::Connection c = QObject::connect(print, &DatafilePrintController::printFinished, print, [&](bool ok) {
        finished = true;
        printed = ok;
    });
    trigger();
    // No sheet is found when the margins are hidden or when the trigger has closed it itself, as a
    // test of Cancel does.
    if (auto *sheet = HXSheetController::findControllerForObject<PrintMarginsSheetController>())
        sheet->okay();
    QPrintDialog *panel = nullptr;
    if (!QTest::qWaitFor([&] { return (panel = qobject_cast<QPrintDialog *>(visibleDialog("QPrintDialog"))); }, 5000)) {
        QObject::disconnect(c);
        qWarning("no print panel");
        return false;
    }
    if (accept)
        panel->accept();
    else
        panel->reject();
    if (!QTest::qWaitFor([&] { return finished; }, 20000))
        qWarning("the print did not finish");
    QObject::disconnect(c);
    return finished && printed;
}

} // namespace PrintTest
