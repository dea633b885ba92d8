// A free-form text of 1,500,000 characters in one run without a space or line break (a base64 block run
// together), against the same number of characters in words: opening a datafile whose one record holds
// it, until its window shows the text laid out, and printing that record (composing it and laying it out
// into pages). Goal: the run costs at most 3 times what the words cost, for each.
#include "controllers/HXDocumentController.h"
#include "datafile/RecordData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "print/BasicPrintComposer.h"
#include "print/BasicPrintView.h"

#include "platform/HXPropertyList.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype Length = 1500000;
constexpr double Goal = 3.0;

/// `unit` repeated to exactly the benchmark's length.
QString filledWith(const QString &unit)
{
    QString text;
    text.reserve(Length);
    while (text.size() < Length)
        text += unit;
    text.truncate(Length);
    return text;
}

bool writeDatafile(const QString &path, const QString &text)
{
    const QVariantList fields { QVariantMap { { u"Identifier"_s, u"F-NAME"_s }, { u"Name"_s, u"Name"_s } } };
    const QVariantMap records { { u"R1"_s,
        QVariantMap { { u"RecordIdentifier"_s, u"R1"_s }, { u"Fields"_s, QVariantMap { { u"F-NAME"_s, u"Block"_s } } },
            { u"TextString"_s, text } } } };
    return HXPropertyList::writeFile(path,
        QVariantMap { { u"Settings"_s, QVariantMap { { u"Fields"_s, fields } } }, { u"Records"_s, records } });
}

// Opens the datafile and waits for its window to show the record's text laid out; -1 on failure.
double openAndShow(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return -1;
    }
    QCoreApplication::processEvents();
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    QTextEdit *view = window ? window->freeformTextView() : nullptr;
    if (!view || view->document()->characterCount() < Length) {
        std::fprintf(stderr, "the window does not show the record's text\n");
        return -1;
    }
    view->document()->documentLayout()->documentSize();
    view->viewport()->repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    QCoreApplication::processEvents();
    return ms;
}

// Composes the record's print and lays it out into letter-size pages.
double print(const QString &text, int *pages)
{
    QElapsedTimer timer;
    timer.start();
    const QVariantList fields { QVariantMap { { u"Identifier"_s, u"F-NAME"_s }, { u"Name"_s, u"Name"_s } } };
    auto record = RecordData::record();
    record->fields().insert(u"F-NAME"_s, u"Block"_s);
    record->setTextString(text);
    BasicPrintComposer::Options options;
    options.textName = u"Notes"_s;
    const ComposedText composed = BasicPrintComposer(fields, options).continuousText({ record });
    BasicPrintView view(QSizeF(468, 648), composed, QFont(), BasicPrintView::fieldNameTabSetting(fields));
    *pages = view.pageCount();
    return double(timer.nsecsElapsed()) / 1e6;
}

bool report(const char *what, double run, double words)
{
    const double ratio = words > 0 ? run / words : 0;
    const bool ok = run >= 0 && words > 0 && ratio <= Goal;
    std::printf("%-34s run %8.0f ms, words %8.0f ms, ratio %.2f (goal %.0f): %s\n", what, run, words, ratio, Goal,
        ok ? "ok" : "TOO SLOW");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });

    QTemporaryDir dir;
    const QString runPath = dir.filePath(u"run.qmx"_s);
    const QString wordsPath = dir.filePath(u"words.qmx"_s);
    // Letters and digits only: nowhere a place where a line may break.
    const QString run = filledWith(u"QmFzZTY0IGJsb2NrIHJ1biB0b2dldGhlcgAxMjM0NTY3ODkw"_s);
    const QString text = filledWith(u"The committee discusses next year's budget while somebody waters the garden. "_s);
    if (!writeDatafile(runPath, run) || !writeDatafile(wordsPath, text)) {
        std::fprintf(stderr, "cannot write the datafiles\n");
        return 1;
    }
    std::printf("one record of %lld characters: without a break, and in words\n", qlonglong(Length));
    const double openWords = openAndShow(wordsPath);
    const double openRun = openAndShow(runPath);
    int runPages = 0, wordPages = 0;
    const double printWords = print(text, &wordPages);
    const double printRun = print(run, &runPages);
    bool ok = report("open, text shown laid out:", openRun, openWords);
    ok = report("print, composed and paged:", printRun, printWords) && ok;
    std::printf("  pages: run %d, words %d\n", runPages, wordPages);
    return ok ? 0 : 1;
}
