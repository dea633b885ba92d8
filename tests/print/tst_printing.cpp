// Printing as a user does it: the margins sheet, the real print panel printing to PDF files, read back
// with poppler's tools; the composed record text, the list pages and the zoom widths as tables of cases.

#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/ZPTableView.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "print/BasicPrintComposer.h"
#include "print/BasicPrintView.h"
#include "print/DatafilePrintController.h"
#include "print/DatafilePrintWindow.h"
#include "print/PageSetupPanel.h"
#include "print/PrintDevice.h"
#include "print/PrintGeometry.h"
#include "print/PrintJob.h"
#include "print/PrintMarginsSheetController.h"
#include "print/TablePrintView.h"
#include "print/ZoomMarginsSheetController.h"
#include "views/HXTableColumn.h"

#include "print_helpers.h"

#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

using namespace PrintTest;

namespace {
// These five have to match the records of the contacts fixture. omitAllBut() walks exactly this
// list, so a record added to the fixture but not here would stay in the selection and change the
// counts the tests expect.
const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdB = QStringLiteral("A0000000-0000-4000-8000-000000000002");
const QString IdC = QStringLiteral("A0000000-0000-4000-8000-000000000003");
const QString IdD = QStringLiteral("A0000000-0000-4000-8000-000000000004");
const QString IdE = QStringLiteral("A0000000-0000-4000-8000-000000000005");
const QString NameField = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString PhoneField = QStringLiteral("F0000000-0000-4000-8000-000000000002");
const QString EmailField = QStringLiteral("F0000000-0000-4000-8000-000000000003");

// Looks for "Bold" in the font names that pdffonts lists for the file. A failed run gives a null
// string, which contains nothing, so false alone does not prove that the file could be read;
// boldOnlyWhenAsked() checks its text as well.
bool pdfHasBoldFont(const QString &pdf)
{
    return run(QStringLiteral("pdffonts"), { pdf }).contains(QLatin1String("Bold"));
}

// The action gets the command's name, such as "printDocument:", as both text and object name. The
// application object is its parent, so it outlives the test that made it and is deleted when the
// application goes.
QAction *command(const QString &name)
{
    auto *action = new QAction(name, qApp);
    action->setObjectName(name);
    return action;
}
} // namespace

// The tests fall into groups: composing and paginating records on view objects alone, printing an
// opened datafile through the sheet and the panel, the list's page arithmetic, and zooming the
// window to the print width. QtTest runs init() and cleanup() around each row of a data table, so
// a row starts with an empty folder, a fixed clock and no document left open by the row before. A
// test that stops at the margins sheet still has to dismiss the print panel that follows it.
class TestPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void composition_data();
    void composition();
    void tabStopsFollowWidestName();
    void boldStaysOnNamesAfterLineBreaksOfAnyKind();
    void textBreaksBetweenWordsUnlessItHoldsALongRun_data();
    void textBreaksBetweenWordsUnlessItHoldsALongRun();
    void pagesAreThoseOfTheTextLineByLine_data();
    void pagesAreThoseOfTheTextLineByLine();
    void printedFileHoldsEachLineOnce();
    void preparation_data();
    void preparation();
    void units_data();
    void units();

    void continuousPrintOfThreeRecords();
    void boldOnlyWhenAsked_data();
    void boldOnlyWhenAsked();
    void zeroMarginsPrintInsideCommonPrinterArea_data();
    void zeroMarginsPrintInsideCommonPrinterArea();
    void sheetSwitchesUnits();
    void sheetRecordBoxes_data();
    void sheetRecordBoxes();
    void cancelOnSheetStillPrints();
    void hideMarginsSkipsTheSheet();
    void cancelledPanelPrintsNothing();
    void printCommandPrintsShownRecord();
    void pageSetupPaperReachesPrint_data();
    void pageSetupPaperReachesPrint();
    void eachPrintTakesItsOwnLayoutsPaper_data();
    void eachPrintTakesItsOwnLayoutsPaper();
    void individualRunGivesOneJobPerRecord();
    void failedLaterJobIsReported();
    void listPrint();
    void listWithoutFieldsPrintsBasic();
    void listColumnWiderThanPageStaysInView();

    void rowsPerPage_data();
    void rowsPerPage();
    void listPages_data();
    void listPages();
    void pageRange_data();
    void pageRange();

    void zoomWidth_data();
    void zoomWidth();
    void zoomCommandFitsWindow_data();
    void zoomCommandFitsWindow();

private:
    QString makeDatafile(const QVariantMap &settings = {});
    DatafileDocument *open(const QString &path);
    void omitAllBut(EditorWindowController *window, const QStringList &keep);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPrinting::initTestCase()
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    // Alert requests are answered with 1 at once, so no test waits for a person. The message box
    // of failedLaterJobIsReported() is looked for in the window instead.
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    QVERIFY2(!run(QStringLiteral("pdftotext"), { QStringLiteral("-v") }).isNull()
            || QProcess::execute(QStringLiteral("pdftotext"), { QStringLiteral("-v") }) == 0,
        "pdftotext (poppler-utils) is needed");
}

void TestPrinting::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

void TestPrinting::cleanup()
{
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // Delivers the pending deleteLater() calls now. Documents and windows queued for deletion
    // would otherwise live on into the next row, whose init() takes away the folder they were
    // opened from.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HXClock::reset();
}

QString TestPrinting::makeDatafile(const QVariantMap &settings)
{
    return PrintTest::contactsDatafile(m_dir->path(), settings);
}

DatafileDocument *TestPrinting::open(const QString &path)
{
    return PrintTest::openDatafile(path);
}

// Narrows the selection to `keep` for the tests that print several records. The omissions are made
// one by one and the selection is rebuilt once at the end; the first record left is then loaded,
// since the one shown before may be among those omitted.
void TestPrinting::omitAllBut(EditorWindowController *window, const QStringList &keep)
{
    SubsetSortedData *catalog = window->catalog();
    for (const QString &id : { IdA, IdB, IdC, IdD, IdE })
        if (!keep.contains(id))
            catalog->omitIdentifier(id, false);
    catalog->rebuildSelectedIdentifiers();
    window->loadRecordAtIndex(0);
}

// Composition

void TestPrinting::composition_data()
{
    QTest::addColumn<bool>("withFields");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<bool>("dontPrintEmpty");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("boldRanges");

    // An empty field keeps its label and the space after the colon, so the expected text has
    // "Phone: " with nothing behind it.
    QTest::newRow("plain") << true << false << false << false
                           << QStringLiteral("Name: Dan\nPhone: \nEmail: d@x\n\nNotes:\nHello\tthere") << QString();
    QTest::newRow("empty fields left out") << true << false << true << false
                                           << QStringLiteral("Name: Dan\nEmail: d@x\n\nNotes:\nHello\tthere")
                                           << QString();
    // The ranges count from the start of the text: "Record number:" is 14 characters at 0; the
    // number, its line break and a blank line bring "Name:" to 18; "Name: Dan" and a break bring
    // "Email:" to 28; "Email: d@x" and two breaks bring "Notes:" to 40. The colon is bold, the
    // value is not.
    QTest::newRow("numbers and bold") << true << true << true << true
                                      << QStringLiteral("Record number: 7\n\nName: Dan\nEmail: d@x\n\nNotes:\nHello\tthere")
                                      << QStringLiteral("0+14 18+5 28+6 40+6");
    QTest::newRow("no fields: text alone, never bold") << false << false << false << true
                                                       << QStringLiteral("Hello\tthere") << QString();
}

void TestPrinting::composition()
{
    QFETCH(bool, withFields);
    QFETCH(bool, numbers);
    QFETCH(bool, dontPrintEmpty);
    QFETCH(bool, bold);
    QFETCH(QString, text);
    QFETCH(QString, boldRanges);

    QVariantList fields;
    if (withFields)
        for (const auto &[id, name] : { std::pair { NameField, QStringLiteral("Name") },
                 std::pair { PhoneField, QStringLiteral("Phone") }, std::pair { EmailField, QStringLiteral("Email") } })
            fields.append(QVariantMap { { QStringLiteral("Identifier"), id }, { QStringLiteral("Name"), name } });
    BasicPrintComposer::Options options;
    options.printRecordNumbers = numbers;
    options.dontPrintEmptyFields = dontPrintEmpty;
    options.printBoldFieldNames = bold;
    options.textName = QStringLiteral("Notes");
    const BasicPrintComposer composer(fields, options);
    auto record = RecordData::record();
    record->fields().insert(NameField, QStringLiteral("Dan"));
    record->fields().insert(EmailField, QStringLiteral("d@x"));
    record->setTextString(QStringLiteral("Hello\tthere"));
    ComposedText out;
    composer.appendRecord(*record, 7, &out);
    QCOMPARE(out.text, text);
    QStringList ranges;
    for (const auto &range : out.boldRanges)
        ranges.append(QStringLiteral("%1+%2").arg(range.start).arg(range.length));
    QCOMPARE(ranges.join(QLatin1Char(' ')), boldRanges);

    // Continuous: two records, one separator, the second's ranges after it.
    const ComposedText two = composer.continuousText({ record, record });
    // continuousText() numbers the records itself from 1, so the 7 of the single record becomes 1
    // and 2 in what is expected. Where no numbers are printed there is nothing to replace and both
    // copies stay as they are.
    const auto numbered = [&](int n) { return QString(text).replace(QLatin1String("number: 7"), QStringLiteral("number: %1").arg(n)); };
    QCOMPARE(two.text, numbered(1) + BasicPrintComposer::separator() + numbered(2));
    QCOMPARE(two.boldRanges.size(), out.boldRanges.size() * 2);
    // The second record's ranges follow the first's, so its first one has the index
    // out.boldRanges.size(). In the row with numbers and bold the first record is 58 characters
    // long, and the range must begin at 58 plus the length of the separator.
    if (!out.boldRanges.isEmpty())
        QCOMPARE(two.boldRanges.at(out.boldRanges.size()).start,
            numbered(1).size() + BasicPrintComposer::separator().size());
}

// The stops depend on the widest field name: the first lies 15 past its end and four more follow
// at steps of 10. The short name listed beside it has no effect.
void TestPrinting::tabStopsFollowWidestName()
{
    const auto field = [](const QString &name) { return QVariantMap { { QStringLiteral("Name"), name } }; };
    const QList<double> narrow = BasicPrintView::fieldNameTabSetting({ field(QStringLiteral("A")) });
    const QList<double> wide = BasicPrintView::fieldNameTabSetting(
        { field(QStringLiteral("A")), field(QStringLiteral("A much longer field name")) });
    QCOMPARE(narrow.size(), 5);
    const double widest = QFontMetricsF(QFont()).horizontalAdvance(QStringLiteral("A much longer field name"));
    QCOMPARE(wide, (QList<double> { widest + 15, widest + 25, widest + 35, widest + 45, widest + 55 }));
    QVERIFY(wide.first() > narrow.first());

    // A tab in the free-form text lands on the first stop.
    ComposedText text;
    text.text = QStringLiteral("x\ty");
    BasicPrintView view(QSizeF(500, 700), text, QFont(), wide);
    QTextLayout *layout = view.document()->begin().layout();
    view.pageCount();
    QVERIFY(layout->lineCount() == 1);
    // Position 2 is the "y", so its left edge is where the tab ends. Both sides are rounded
    // because text layout works in fixed fractions of a point.
    QCOMPARE(std::round(layout->lineAt(0).cursorToX(2)), std::round(widest + 15));
}

// The composer's ranges count characters of the composed text, where CR LF is two, while a text
// document may hold it as one position. The first record's text has two such pairs, so a range
// that was not corrected would lie two characters late by the second record's name. The expected
// positions are therefore taken from the document itself, by searching for the labels.
void TestPrinting::boldStaysOnNamesAfterLineBreaksOfAnyKind()
{
    const QVariantList fields { QVariantMap { { QStringLiteral("Identifier"), QStringLiteral("F1") },
        { QStringLiteral("Name"), QStringLiteral("Name") } } };
    BasicPrintComposer::Options options;
    options.printBoldFieldNames = true;
    options.textName = QStringLiteral("Notes");
    auto first = RecordData::record();
    first->setTextString(QStringLiteral("one\r\ntwo\r\nthree\rfour\u2029five"));
    auto second = RecordData::record();
    second->fields().insert(QStringLiteral("F1"), QStringLiteral("Bob"));
    const ComposedText text = BasicPrintComposer(fields, options).continuousText({ first, second });
    BasicPrintView view(QSizeF(400, 600), text, QFont(), {});
    // The bold ranges, wherever the paragraphs begin, against the lines that start with a label.
    QList<std::pair<int, int>> bold, labels;
    // The bold ranges sit in the formats of the block layouts, relative to their block; adding the
    // block's position makes them comparable across blocks.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (const auto &format : block.layout()->formats())
            bold.append({ block.position() + format.start, format.length });
        int at = block.position();
        // A block may hold several lines joined by line separators, so a label can begin inside
        // it. `at` walks from line to line, one position further for the separator.
        for (const QString &line : block.text().split(QChar::LineSeparator)) {
            if (line.startsWith(QLatin1String("Name:")) || line.startsWith(QLatin1String("Notes:")))
                labels.append({ at, int(line.indexOf(QLatin1Char(':'))) + 1 });
            at += int(line.size()) + 1;
        }
    }
    QCOMPARE(bold, labels);
    // Two empty lists would also be equal, so the number of labels is checked too. The second
    // record has no text and thus no label for it.
    QCOMPARE(labels.size(), 3); // both names and the first record's label
}

void TestPrinting::textBreaksBetweenWordsUnlessItHoldsALongRun_data()
{
    QTest::addColumn<QString>("textString");
    QTest::addColumn<bool>("longRun");
    const QString words = QStringLiteral("Remember to telephone the photographer before Wednesday afternoon. ").repeated(40);
    QTest::newRow("words") << words << false;
    // 16 characters repeated 1000 times make a run of 16,000 without a space. Ordinary words stand
    // before and after it, so the wrap mode cannot be chosen from the start of the text alone.
    QTest::newRow("a run longer than a page of lines")
        << words + QStringLiteral("QmFzZTY0IGJsb2Nr").repeated(1000) + QLatin1Char(' ') + words << true;
}

// Words keep to word boundaries; a run far longer than any line is broken anywhere, which costs time
// in its length where a search for a word boundary at each line costs its square.
void TestPrinting::textBreaksBetweenWordsUnlessItHoldsALongRun()
{
    QFETCH(QString, textString);
    QFETCH(bool, longRun);
    auto record = RecordData::record();
    record->setTextString(textString);
    BasicPrintComposer::Options options;
    options.textName = QStringLiteral("Notes");
    const ComposedText text = BasicPrintComposer({}, options).continuousText({ record });
    BasicPrintView view(QSizeF(300, 400), text, QFont(), {});
    QVERIFY(view.pageCount() > 1);
    // The mode holds for the document as a whole: one long run makes the words around it break
    // anywhere too. That is why the check of line ends below is left out for that row.
    QCOMPARE(view.document()->defaultTextOption().wrapMode(),
        longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (longRun)
        return;
    int lines = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        const QString shown = block.text();
        // The last line of a block is passed over: it ends with the paragraph, and shown.at(end)
        // would lie past the string. Thus `lines` counts the breaks made by wrapping, not the
        // lines.
        for (int i = 0; i + 1 < block.layout()->lineCount(); ++i, ++lines) {
            const QTextLine line = block.layout()->lineAt(i);
            // `end` is the index of the first character of the next line. A break is wrong only if
            // a letter stands on both sides of it; one after a space or a full stop passes.
            const int end = line.textStart() + line.textLength();
            QVERIFY2(!(shown.at(end - 1).isLetter() && shown.at(end).isLetter()),
                qPrintable(QStringLiteral("a line ends inside a word at %1").arg(end)));
        }
    }
    QVERIFY(lines > 20);
}

void TestPrinting::pagesAreThoseOfTheTextLineByLine_data()
{
    QTest::addColumn<bool>("withFields");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<bool>("dontPrintEmpty");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<double>("pageHeight");
    // One record a row: name, phone, email and free-form text, split on "|".
    QTest::addColumn<QStringList>("records");

    // The second record has a name only and the third no name, so both empty fields and an empty
    // text come up. Tabs stand inside a line and at the start of one.
    const QStringList three { QStringLiteral("Ann|555-1||Line one\nLine two"), QStringLiteral("Bob|||"),
        QStringLiteral("||c@x|Only notes\tafter a tab\n\tand a tab first") };
    QTest::newRow("three records, numbers and bold") << true << true << false << true << 120.0 << three;
    QTest::newRow("empty fields left out") << true << true << true << true << 90.0 << three;
    QTest::newRow("plain, pages breaking inside records") << true << false << false << false << 50.0 << three;
    // CR LF, a lone CR, the paragraph separator and the line separator stand together in the first
    // record. The next two end and begin with a break, where a record separator or a label meets
    // it.
    QTest::newRow("line breaks of every kind")
        << true << false << false << true << 110.0
        << QStringList { QStringLiteral("Dan||d@x|one\r\ntwo\rthree\u2029four\n\nfive\u2028six"),
               QStringLiteral("Eve|||end\r"), QStringLiteral("Fay|||\r\nafter a leading break") };
    QString longText;
    for (int line = 1; line <= 40; ++line)
        longText += QStringLiteral("Line %1 of a long note\n").arg(line);
    QTest::newRow("a record longer than a page")
        << true << true << false << true << 100.0
        << QStringList { QStringLiteral("Gus|1||") + longText, QStringLiteral("Hal|||short") };
    // Metric margins give page heights in fractions of a point; over many pages no page may drift.
    QTest::newRow("a page height in fractions of a point")
        << true << true << false << false << 40.0155
        << QStringList { QStringLiteral("Gus|1||") + longText.repeated(15) };
    // The sentences wrap between words; the ninety digits give no such place and have to be broken
    // inside the run. The view is 300 points wide.
    QTest::newRow("lines that wrap")
        << true << false << false << true << 80.0
        << QStringList {
               QStringLiteral("Ivy|||") + QStringLiteral("a long sentence that runs over the width ").repeated(4),
               QStringLiteral("Jon|%1||").arg(QStringLiteral("9").repeated(90)) };
    // Bold is asked for although no label exists that could take it, and the middle record has
    // neither value nor text. The tab in the third text meets the default stops, since no field
    // names give any.
    QTest::newRow("no fields: the texts alone")
        << false << true << false << true << 70.0
        << QStringList { QStringLiteral("|||first\nnote"), QStringLiteral("|||"), QStringLiteral("|||third\tnote\n") };
    // Direction is found paragraph by paragraph. In the reference a line here is a paragraph, so
    // one that begins with Hebrew or Arabic letters, or with a right-to-left mark, runs from the
    // right even between Latin lines; the view has to come to the same result.
    QTest::newRow("right-to-left lines")
        << true << false << false << true << 150.0
        << QStringList { QStringLiteral("\u05e9\u05dc\u05d5\u05dd|12 34||Hello\n"
                                        "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd 42\n"
                                        "(123) abc\n\u0627\u0644\u0633\u0644\u0627\u0645 1.5"),
               QStringLiteral("Kim|||\u200f!neutral line") };
}

// The print view is compared with the plainest layout of the same composed text, one paragraph per
// line with document formats: every page must come out pixel for pixel the same.
void TestPrinting::pagesAreThoseOfTheTextLineByLine()
{
    QFETCH(bool, withFields);
    QFETCH(bool, numbers);
    QFETCH(bool, dontPrintEmpty);
    QFETCH(bool, bold);
    QFETCH(double, pageHeight);
    QFETCH(QStringList, records);

    const QString ids[] = { NameField, PhoneField, EmailField };
    QVariantList fields;
    if (withFields)
        for (const auto &[id, name] : { std::pair { NameField, QStringLiteral("Name") },
                 std::pair { PhoneField, QStringLiteral("Phone") }, std::pair { EmailField, QStringLiteral("Email") } })
            fields.append(QVariantMap { { QStringLiteral("Identifier"), id }, { QStringLiteral("Name"), name } });
    std::vector<std::shared_ptr<RecordData>> list;
    // A row such as "Bob|||" splits into four parts, three values and the text. Empty values are
    // not stored, so the record lacks the field instead of holding an empty string.
    for (const QString &row : records) {
        const QStringList parts = row.split(QLatin1Char('|'));
        auto record = RecordData::record();
        for (int f = 0; f < 3; ++f)
            if (!parts.at(f).isEmpty())
                record->fields().insert(ids[f], parts.at(f));
        record->setTextString(parts.at(3));
        list.push_back(record);
    }
    BasicPrintComposer::Options options;
    options.printRecordNumbers = numbers;
    options.dontPrintEmptyFields = dontPrintEmpty;
    options.printBoldFieldNames = bold;
    options.textName = QStringLiteral("Notes");
    const ComposedText text = BasicPrintComposer(fields, options).continuousText(list);
    const QList<double> tabs = fields.isEmpty() ? QList<double>() : BasicPrintView::fieldNameTabSetting(fields);
    const QSizeF size(300, pageHeight);
    QFont font;
    font.setPixelSize(11);
    BasicPrintView view(size, text, font, tabs);

    // The reference: the text document's own handling of every line break, CR LF being one.
    QTextDocument reference;
    reference.setUndoRedoEnabled(false);
    // A text document has a margin of its own by default, which would shift the lines against
    // those of the view.
    reference.setDocumentMargin(0);
    reference.setDefaultFont(font);
    QTextCursor cursor(&reference);
    cursor.insertText(text.text);
    // Turns a position in the composed text into one in the document, where CR LF takes one place.
    // With "a", CR LF and "b", the "b" is at 3 in the text; one pair stands before it, so it is at
    // 2 in the document.
    const auto at = [&](qsizetype position) {
        return int(position - text.text.left(position).count(QLatin1String("\r\n")));
    };
    // The stops are merged into the format of the whole text at once, as the text is already in
    // place. Without fields the document keeps its default stops.
    if (!tabs.isEmpty()) {
        QTextBlockFormat stops;
        QList<QTextOption::Tab> positions;
        for (double stop : tabs)
            positions.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        stops.setTabPositions(positions);
        cursor.select(QTextCursor::Document);
        cursor.mergeBlockFormat(stops);
    }
    QTextCharFormat boldFormat;
    boldFormat.setFontWeight(QFont::Bold);
    // The second setPosition() keeps the anchor, so the cursor selects the range and only its
    // characters turn bold. Both ends go through at(), as the range counts in the composed text.
    for (const ComposedText::Range &range : text.boldRanges) {
        cursor.setPosition(at(range.start));
        cursor.setPosition(at(range.start + range.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(boldFormat);
    }
    reference.setPageSize(size);

    QCOMPARE(view.pageCount(), reference.pageCount());
    // A single page would prove nothing about where pages break.
    QVERIFY(view.pageCount() > 1);
    const auto image = [&size]() {
        QImage page((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        return page;
    };
    // The document's own pages, which it lays out in steps of 1/64 point.
    const double pageStep = std::trunc(pageHeight * 64) / 64;
    for (int index = 0; index < view.pageCount(); ++index) {
        QImage printed = image();
        {
            // The painter has an inner scope of its own so that it has finished with the picture
            // before the pictures are compared; the same holds for the one below.
            QPainter painter(&printed);
            painter.scale(2, 2);
            view.drawPage(&painter, index);
        }
        QImage expected = image();
        {
            QPainter painter(&expected);
            painter.scale(2, 2);
            // The document is drawn as one long strip. Shifting it up by the height of the pages
            // before brings page `index` to the top, and the clip keeps lines of the neighbouring
            // pages out.
            painter.setClipRect(QRectF(QPointF(0, 0), size));
            // A page of 40.0155 points is 2560.99 steps of 1/64, cut to 2560, which is exactly 40.
            // Moving by the full height instead would be off by 0.0155 points a page, and by more
            // than a point and a half after a hundred.
            painter.translate(0, -index * pageStep);
            QAbstractTextDocumentLayout::PaintContext context;
            // Otherwise the text would take the application palette's colour, which need not be
            // black.
            context.palette.setColor(QPalette::Text, Qt::black);
            context.clip = QRectF(0, index * pageStep, size.width(), size.height());
            reference.documentLayout()->draw(&painter, context);
        }
        // Saved before the check, since QVERIFY2 leaves the function when it fails.
        if (printed != expected) {
            printed.save(QDir::temp().filePath(QStringLiteral("printed-%1.png").arg(index + 1)));
            expected.save(QDir::temp().filePath(QStringLiteral("expected-%1.png").arg(index + 1)));
        }
        QVERIFY2(printed == expected, qPrintable(QStringLiteral("page %1 differs").arg(index + 1)));
    }
}

// A line at the top of a page was also drawn at the foot of the page before, hidden by the clip but
// still in the file's text, where a search or a copy finds it twice.
void TestPrinting::printedFileHoldsEachLineOnce()
{
    const QVariantList fields { QVariantMap {
        { QStringLiteral("Identifier"), NameField }, { QStringLiteral("Name"), QStringLiteral("Name") } } };
    BasicPrintComposer::Options options;
    options.printRecordNumbers = true;
    options.textName = QStringLiteral("Notes");
    std::vector<std::shared_ptr<RecordData>> records;
    // Six records with seven note lines each, no two alike ("note 2.5"), so that a line printed
    // twice cannot be taken for another one. On a page of 150 points with margins of 20 this makes
    // more than the five pages asked for below.
    for (int n = 1; n <= 6; ++n) {
        auto record = RecordData::record();
        record->fields().insert(NameField, QStringLiteral("Person %1").arg(n));
        QString notes;
        for (int line = 1; line <= 7; ++line)
            notes += QStringLiteral("note %1.%2\n").arg(n).arg(line);
        record->setTextString(notes);
        records.push_back(record);
    }
    const ComposedText text = BasicPrintComposer(fields, options).continuousText(records);
    const QPageLayout paper(
        QPageSize(QSizeF(300, 150), QPageSize::Point), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
    QTemporaryDir dir;
    const std::unique_ptr<PrintDevice> device = PrintDevice::make();
    QVERIFY(device);
    QPrinter &printer = *device->printer();
    // Set before the paper is read from the printer: what part of it counts as printable depends
    // on the kind of output.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("lines.pdf")));
    const PrintPreparation prepared
        = PrintPreparation::prepare(PrintJob::paperOnPrinter(*device, paper), QMarginsF(20, 20, 20, 20), false);
    BasicPrintView view(prepared.viewSize, text, QFont(), BasicPrintView::fieldNameTabSetting(fields));
    PrintJob::Pages pages;
    pages.range = [&view](int, int, int *first, int *last) {
        *first = 1;
        *last = view.pageCount();
        return true;
    };
    // The job counts pages from 1, the record view from 0.
    pages.drawView = [&view](QPainter &painter, int page) { view.drawPage(&painter, page - 1); };
    QVERIFY(PrintJob::run(*device, paper, prepared, pages));
    QVERIFY(view.pageCount() > 5);
    QCOMPARE(pdfPages(printer.outputFileName()), view.pageCount());

    // Makes both texts comparable: the tool ends a page with a form feed and pads lines with
    // spaces to keep the layout, while the composed text has blank lines and tabs. What is left is
    // a list of non-empty lines with single spaces between words.
    const auto lines = [](const QString &all) {
        QStringList kept;
        for (const QString &line : all.split(QRegularExpression(QStringLiteral("[\n\f]"))))
            if (!line.trimmed().isEmpty())
                kept.append(line.simplified());
        return kept;
    };
    // The lists are compared whole, so a line printed twice, left out or out of order fails.
    QCOMPARE(lines(pdfText(printer.outputFileName())), lines(text.text));
}

void TestPrinting::preparation_data()
{
    // A margin is raised to the printer's border plus one point, and at the top by 18 more when a
    // header is printed; a larger one chosen by the user stays. The view is the paper less those
    // margins. In the first row the borders count as 18, so the sides become 19 and the top 18 + 1
    // + 18 = 37, and the view is 612 - 38 = 574 by 792 - 37 - 19 = 736.
    QTest::addColumn<QMarginsF>("minimum");
    QTest::addColumn<QMarginsF>("chosen");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QMarginsF>("margins");
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<QRectF>("headerRect");
    // Letter paper, 612 × 792; margins as (left, top, right, bottom). Output that reports the whole paper
    // as printable (a PDF file) is placed on a common printer's area, the paper less 18 points a side.
    QTest::newRow("PDF, zero margins, header") << QMarginsF() << QMarginsF() << true << QMarginsF(19, 37, 19, 19)
                                               << QSizeF(574, 736) << QRectF(19, 18, 574, 18);
    // Without a header the top needs 19 only and the view gains 18 points, 754 in place of 736.
    // The header rectangle is worked out all the same.
    QTest::newRow("PDF, zero margins, no header") << QMarginsF() << QMarginsF() << false << QMarginsF(19, 19, 19, 19)
                                                  << QSizeF(574, 754) << QRectF(19, 18, 574, 18);
    QTest::newRow("PDF, inch margins") << QMarginsF() << QMarginsF(72, 72, 72, 72) << true << QMarginsF(72, 72, 72, 72)
                                       << QSizeF(468, 648) << QRectF(19, 18, 574, 18);
    // A border that is not zero is taken as reported: the header band starts at the printer's own
    // 12 points and not at 18.
    QTest::newRow("printer minimum, inch margins")
        << QMarginsF(18, 12, 18, 24) << QMarginsF(72, 72, 72, 72) << true << QMarginsF(72, 72, 72, 72)
        << QSizeF(468, 648) << QRectF(19, 12, 574, 18);
    // The header band ends inside the right border also where it is wider than the left one.
    QTest::newRow("printer minimum raises small margins")
        << QMarginsF(18, 12, 20, 24) << QMarginsF(5, 5, 5, 5) << true << QMarginsF(19, 31, 21, 25) << QSizeF(572, 736)
        << QRectF(19, 12, 572, 18);
    // One border above zero is enough for the printer's figures to be used as they are. The sides
    // then need 0 + 1 = 1, the top 12 + 1 + 18 = 31, and the view is 612 - 2 = 610 by 792 - 32 =
    // 760.
    QTest::newRow("printer with a top border only keeps it")
        << QMarginsF(0, 12, 0, 0) << QMarginsF() << true << QMarginsF(1, 31, 1, 1) << QSizeF(610, 760)
        << QRectF(1, 12, 610, 18);
}

void TestPrinting::preparation()
{
    QFETCH(QMarginsF, minimum);
    QFETCH(QMarginsF, chosen);
    QFETCH(bool, header);
    const QPageLayout letter(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
    const PrintPreparation prepared = PrintPreparation::prepare(PrintPaper::forOutput(letter, minimum), chosen, header);
    QTEST(prepared.margins, "margins");
    QTEST(prepared.viewSize, "view");
    QTEST(prepared.headerRect, "headerRect");
}

void TestPrinting::units_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("inches");
    QTest::addColumn<QString>("shown");
    // Points are 1/72 inch, so 36 points are 0.5 in and, at 2.54 cm an inch, 1.27 cm. Whole
    // numbers are shown without a decimal point.
    QTest::newRow("1 in") << 72.0 << true << QStringLiteral("1");
    QTest::newRow("2.54 cm") << 72.0 << false << QStringLiteral("2.54");
    QTest::newRow("0.5 in") << 36.0 << true << QStringLiteral("0.5");
    QTest::newRow("1.27 cm") << 36.0 << false << QStringLiteral("1.27");
    QTest::newRow("0") << 0.0 << false << QStringLiteral("0");
}

void TestPrinting::units()
{
    QFETCH(double, points);
    QFETCH(bool, inches);
    const double units = PrintUnits::pixelsAsUnits(points, inches);
    QTEST(PrintUnits::format(units), "shown");
    // qFuzzyCompare() cannot compare with zero, so 1 is added on both sides for the row of 0
    // points.
    QVERIFY(qFuzzyCompare(1 + PrintUnits::unitsAsPixels(units, inches), 1 + points));
}

// Printing through the panel

void TestPrinting::continuousPrintOfThreeRecords()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("PrintRecordNumbers"), true } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    omitAllBut(window, { IdA, IdB, IdC });
    const QString pdf = m_dir->filePath(QStringLiteral("three.pdf"));
    QVERIFY(printThroughPanel(document, [window] { window->printAllContinuousBasicViewRecords(); }, pdf));
    const QString text = pdfText(pdf);
    // The separator is 50 hyphens. QString::count() also counts overlapping matches, so a longer
    // line of them would push the number above 2.
    QCOMPARE(text.count(QString(50, QLatin1Char('-'))), 2);
    for (int n = 1; n <= 3; ++n)
        QVERIFY2(text.contains(QStringLiteral("Record number: %1").arg(n)), qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("Record number: 4")));
    QVERIFY(text.contains(QLatin1String("Carol Cole")));
    QVERIFY(!text.contains(QLatin1String("Dan Drake")));
    // Bob has no e-mail: the field is printed empty unless empty fields are left out.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("Email:\\s*\\n"))));
    QCOMPARE(pdfPages(pdf), 1);

    // The settings are changed in the open document, after the first print. With the margins
    // hidden the helper finds no sheet to answer and goes straight to the panel.
    document->settings()->setBasicViewDontPrintEmptyFields(true);
    document->settings()->setHideMargins(true);
    const QString second = m_dir->filePath(QStringLiteral("nonempty.pdf"));
    QVERIFY(printThroughPanel(document, [window] { window->printAllContinuousBasicViewRecords(); }, second));
    QCOMPARE(pdfText(second).count(QLatin1String("Email:")), 1); // only Alice's
}

void TestPrinting::boldOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("withoutFields");
    QTest::addColumn<bool>("expectBold");
    QTest::newRow("off") << false << false << false;
    QTest::newRow("on") << true << false << true;
    // Bold applies to field names and the label of the text; without fields neither is printed, so
    // the setting has no effect.
    QTest::newRow("on, no fields") << true << true << false;
}

void TestPrinting::boldOnlyWhenAsked()
{
    QFETCH(bool, bold);
    QFETCH(bool, withoutFields);
    // The header is off so that the record's own text is the one source of fonts in the file.
    QVariantMap settings { { QStringLiteral("PrintBoldFieldNames"), bold }, { QStringLiteral("HideMargins"), true },
        { QStringLiteral("BVHeader"), false } };
    if (withoutFields)
        settings.insert(QStringLiteral("Fields"), QVariantList());
    DatafileDocument *document = open(makeDatafile(settings));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    const QString pdf = m_dir->filePath(QStringLiteral("bold.pdf"));
    QVERIFY(printThroughPanel(document, [window] { window->printCurrentRecord(); }, pdf));
    QTEST(pdfHasBoldFont(pdf), "expectBold");
    const QString text = pdfText(pdf);
    QVERIFY(text.contains(QLatin1String("First record.")));
    QCOMPARE(text.contains(QLatin1String("Notes:")), !withoutFields);
    QCOMPARE(text.contains(QLatin1String("Name:")), !withoutFields);
}

void TestPrinting::zeroMarginsPrintInsideCommonPrinterArea_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QString>("firstWord"); // the body's first word, at the view's top left
    QTest::addColumn<double>("top");
    // `top` is where the view begins: 18 points of border and 1 more give 19, the header band of
    // 18 makes it 37. The List row looks for "Name" without a colon, since there it is a column
    // title.
    QTest::newRow("Basic, header") << false << true << QStringLiteral("Name:") << 37.0;
    QTest::newRow("Basic, no header") << false << false << QStringLiteral("Name:") << 19.0;
    QTest::newRow("List, header") << true << true << QStringLiteral("Name") << 37.0;
}

void TestPrinting::zeroMarginsPrintInsideCommonPrinterArea()
{
    QFETCH(bool, list);
    QFETCH(bool, header);
    QFETCH(QString, firstWord);
    QFETCH(double, top);
    DatafileDocument *document
        = open(makeDatafile({ { QStringLiteral("BVHeader"), header }, { QStringLiteral("LVHeader"), header },
            { QStringLiteral("Mode"), list ? QStringLiteral("List") : QStringLiteral("Basic") } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    const QString pdf = m_dir->filePath(QStringLiteral("edges.pdf"));
    QVERIFY(printThroughPanel(
        document,
        [&] {
            if (list)
                window->printAllListViewRecords();
            else
                window->printCurrentRecord();
            auto *sheet = HXSheetController::findControllerForObject<PrintMarginsSheetController>();
            QVERIFY(sheet);
            // The print command has just opened the sheet, and the helper presses OK in it when
            // this trigger returns, so the zeros have to be typed in here.
            for (QLineEdit *field : { sheet->marginsTopField(), sheet->marginsBottomField(), sheet->marginsLeftField(),
                     sheet->marginsRightField() })
                field->setText(QStringLiteral("0"));
        },
        pdf));
    keepPage(pdf, QStringLiteral("edges-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    const QSizeF paper = pdfPageSize(pdf);
    QVERIFY(paper.isValid());
    // A PDF file reports the whole paper as printable: every word stays inside the paper less a quarter
    // inch on each side, where a common printer prints.
    const QRectF printable = QRectF(QPointF(0, 0), paper).adjusted(18, 18, -18, -18);
    const QList<Word> words = pdfWords(pdf);
    QVERIFY(!words.isEmpty());
    for (const Word &w : words)
        QVERIFY2(printable.contains(QRectF(QPointF(w.xMin, w.yMin), QPointF(w.xMax, w.yMax))),
            qPrintable(
                QStringLiteral("%1 at %2, %3 to %4, %5").arg(w.text).arg(w.xMin).arg(w.yMin).arg(w.xMax).arg(w.yMax)));
    // The body begins one point inside that area, below the header band when there is one.
    const auto first = std::find_if(words.begin(), words.end(), [&](const Word &w) { return w.text == firstWord; });
    QVERIFY(first != words.end());
    // A word's box begins a little inside its line, depending on the font, hence a few points of
    // play below and right of the corner at 19 and `top`.
    QVERIFY2(first->xMin >= 19.0 && first->xMin < 22.0, qPrintable(QString::number(first->xMin)));
    QVERIFY2(first->yMin >= top - 0.5 && first->yMin < top + 4.0, qPrintable(QString::number(first->yMin)));
    const auto title = std::find_if(
        words.begin(), words.end(), [](const Word &w) { return w.text == QLatin1String("contacts.qmx"); });
    QCOMPARE(title != words.end(), header);
    if (header) {
        // The header line lies in the 18-point band just below the area's top edge.
        QVERIFY2(title->xMin >= 19.0 && title->xMin < 22.0, qPrintable(QString::number(title->xMin)));
        QVERIFY2(title->yMin >= 18.0 && title->yMax <= 36.5, qPrintable(QString::number(title->yMin)));
        QVERIFY(std::any_of(words.begin(), words.end(), [](const Word &w) { return w.text == QLatin1String("Page"); }));
    }
    // The settings keep the margins as chosen; only this print's page setup was raised.
    if (list) {
        QCOMPARE(document->settings()->listViewPrintTopMargin(), 0.0f);
        QCOMPARE(document->settings()->listViewPrintLeftMargin(), 0.0f);
    } else {
        QCOMPARE(document->settings()->basicViewPrintTopMargin(), 0.0f);
        QCOMPARE(document->settings()->basicViewPrintLeftMargin(), 0.0f);
    }
    QVERIFY(document->settings()->datafileSettingsDidChange());
}

void TestPrinting::sheetSwitchesUnits()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    window->printCurrentRecord();
    auto *sheet = HXSheetController::findControllerForObject<PrintMarginsSheetController>();
    QVERIFY(sheet);
    QCOMPARE(sheet->marginsTopField()->text(), QStringLiteral("1"));
    // Every check box has a mnemonic, and no two controls of the sheet share one.
    QStringList mnemonics;
    // A mnemonic is the letter after "&". A button without one passes unless it is a check box;
    // those found are collected in lower case, because the keyboard does not tell "&P" from "&p".
    for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>()) {
        const qsizetype amp = button->text().indexOf(u'&');
        QVERIFY2(amp >= 0 || !qobject_cast<QCheckBox *>(button), qPrintable(button->text()));
        if (amp >= 0)
            mnemonics.append(button->text().mid(amp + 1, 1).toLower());
    }
    QCOMPARE(mnemonics.size(), 5);
    QCOMPARE(QSet<QString>(mnemonics.begin(), mnemonics.end()).size(), mnemonics.size());
    QTest::mouseClick(sheet->centimetresCell(), Qt::LeftButton);
    QCOMPARE(sheet->marginsTopField()->text(), QStringLiteral("2.54"));
    QCOMPARE(sheet->marginsLeftField()->text(), QStringLiteral("2.54"));
    // The left margin is changed while centimetres are shown, the top one is not. After switching
    // back both have to be right: 1.27 cm as 0.5 in, and the untouched 2.54 cm as 1 in again, not
    // as a rounded neighbour.
    sheet->marginsLeftField()->setText(QStringLiteral("1.27"));
    QTest::mouseClick(sheet->inchesCell(), Qt::LeftButton);
    QCOMPARE(sheet->marginsTopField()->text(), QStringLiteral("1"));
    QCOMPARE(sheet->marginsLeftField()->text(), QStringLiteral("0.5"));
    sheet->cancel();
    // Cancelling the sheet goes on to the print panel, which the test has to wait for. It is
    // dismissed here because printThroughPanel(), which would answer it, takes no part.
    QTRY_VERIFY(visibleDialog("QPrintDialog"));
    qobject_cast<QDialog *>(visibleDialog("QPrintDialog"))->reject();
}

void TestPrinting::sheetRecordBoxes_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("withoutFields");
    QTest::addColumn<QList<bool>>("enabled"); // empty fields, bold, numbers
    // The boxes concern Basic records: field labels, and a number per record. Without fields
    // nothing can be left out or set in bold, but records can still be numbered; a List print uses
    // none of the three.
    QTest::newRow("basic") << false << false << QList<bool> { true, true, true };
    QTest::newRow("basic without fields") << false << true << QList<bool> { false, false, true };
    QTest::newRow("list") << true << false << QList<bool> { false, false, false };
}

void TestPrinting::sheetRecordBoxes()
{
    QFETCH(bool, list);
    QFETCH(bool, withoutFields);
    QFETCH(QList<bool>, enabled);
    QVariantMap settings;
    if (withoutFields)
        settings.insert(QStringLiteral("Fields"), QVariantList());
    DatafileDocument *document = open(makeDatafile(settings));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    if (list)
        window->printAllListViewRecords();
    else
        window->printAllContinuousBasicViewRecords();
    auto *sheet = HXSheetController::findControllerForObject<PrintMarginsSheetController>();
    QVERIFY(sheet);
    QCOMPARE(sheet->dontPrintEmptyFieldsCheck()->isEnabled(), enabled.at(0));
    QCOMPARE(sheet->printBoldFieldNamesCheck()->isEnabled(), enabled.at(1));
    QCOMPARE(sheet->printRecordNumbersCheck()->isEnabled(), enabled.at(2));
    // The List margins: 0.5 in at the top.
    QCOMPARE(sheet->marginsTopField()->text(), list ? QStringLiteral("0.5") : QStringLiteral("1"));
    sheet->cancel();
    QTRY_VERIFY(visibleDialog("QPrintDialog"));
    qobject_cast<QDialog *>(visibleDialog("QPrintDialog"))->reject();
}

void TestPrinting::cancelOnSheetStillPrints()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    const QString pdf = m_dir->filePath(QStringLiteral("cancel.pdf"));
    // The sheet is opened here, ahead of printThroughPanel(), so the output file is set beforehand
    // too; the .pdf suffix also makes the printer write PDF.
    DatafilePrintController::forDocument(document)->printer()->setOutputFileName(pdf);
    window->printCurrentRecord();
    auto *sheet = HXSheetController::findControllerForObject<PrintMarginsSheetController>();
    QVERIFY(sheet);
    sheet->marginsTopField()->setText(QStringLiteral("3"));
    sheet->hideThisDialogCheck()->setChecked(true);
    // The counter belongs to the class and grows over the whole run, so the test compares with its
    // value from before.
    const int panels = DatafilePrintController::printPanelCount();
    // The trigger closes the sheet by Cancel. When the helper looks for one afterwards it finds
    // none, and so does not press OK.
    QVERIFY(printThroughPanel(document, [sheet] { sheet->cancel(); }, pdf));
    QCOMPARE(DatafilePrintController::printPanelCount(), panels + 1);
    QVERIFY(QFileInfo::exists(pdf));
    // The values the sheet was opened with are stored, and the sheet is asked again next time.
    QCOMPARE(document->settings()->basicViewPrintTopMargin(), 72.0f);
    QVERIFY(!document->settings()->hideMargins());
}

void TestPrinting::hideMarginsSkipsTheSheet()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("BVTopMargin"), 144.0 } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    // OK with the box ticked hides the sheet from then on.
    const QString first = m_dir->filePath(QStringLiteral("first.pdf"));
    QVERIFY(printThroughPanel(
        document,
        [window] {
            window->printCurrentRecord();
            auto *sheet = HXSheetController::findControllerForObject<PrintMarginsSheetController>();
            QVERIFY(sheet);
            // The box is only ticked here. The helper's OK after the trigger stores it.
            sheet->hideThisDialogCheck()->setChecked(true);
        },
        first));
    QVERIFY(document->settings()->hideMargins());

    const QString second = m_dir->filePath(QStringLiteral("second.pdf"));
    QVERIFY(printThroughPanel(
        document,
        [window] {
            window->printCurrentRecord();
            // The other tests find the sheet as soon as the print command returns, so its absence
            // can be checked at the same point without waiting.
            QVERIFY(!HXSheetController::findControllerForObject<PrintMarginsSheetController>());
        },
        second));
    const QList<Word> words = pdfWords(second);
    const auto name = std::find_if(words.begin(), words.end(), [](const Word &w) { return w.text == QLatin1String("Name:"); });
    QVERIFY(name != words.end());
    // The stored top margin puts the start of the view at 144 points; the letters of the first
    // line begin within a few points of that.
    QVERIFY2(name->yMin > 143 && name->yMin < 147, qPrintable(QString::number(name->yMin)));
}

void TestPrinting::cancelledPanelPrintsNothing()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("HideMargins"), true } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    const QString pdf = m_dir->filePath(QStringLiteral("never.pdf"));
    QVERIFY(!printThroughPanel(document, [window] { window->printCurrentRecord(); }, pdf, false));
    QVERIFY(!QFileInfo::exists(pdf));
}

void TestPrinting::printCommandPrintsShownRecord()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("HideMargins"), true } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    // The third record, Carol's; with the first still loaded the test could not tell the shown
    // record from the default.
    window->loadRecordAtIndex(2);
    // An edit not yet stored in the record prints too.
    window->freeformTextView()->setFocus();
    // With everything selected, the typing replaces the old text. Nothing is saved and the focus
    // stays in the field, so the print command itself has to fetch the pending edit.
    window->freeformTextView()->selectAll();
    QTest::keyClicks(window->freeformTextView(), QStringLiteral("Typed just now"));
    QAction *print = command(QStringLiteral("printDocument:"));
    QCOMPARE(HXActionRouter::sharedRouter().targetKind(print), QStringLiteral("document"));
    QVERIFY(HXActionRouter::sharedRouter().validate(print));
    const QString pdf = m_dir->filePath(QStringLiteral("shown.pdf"));
    QVERIFY(printThroughPanel(document, [print] { HXActionRouter::sharedRouter().perform(print); }, pdf));
    const QString text = pdfText(pdf);
    QVERIFY(text.contains(QLatin1String("Carol Cole")));
    QVERIFY(text.contains(QLatin1String("Typed just now")));
    QVERIFY(!text.contains(QLatin1String("Alice")));
}

void TestPrinting::pageSetupPaperReachesPrint_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QSizeF>("page");
    QTest::newRow("Basic, Letter") << false << false << QSizeF(612, 792);
    QTest::newRow("List, Letter") << true << false << QSizeF(612, 792);
    QTest::newRow("List, Letter landscape") << true << true << QSizeF(792, 612);
}

void TestPrinting::pageSetupPaperReachesPrint()
{
    QFETCH(bool, list);
    QFETCH(bool, landscape);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QPageSetupDialog")));
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("HideMargins"), true },
        { QStringLiteral("Mode"), list ? QStringLiteral("List") : QStringLiteral("Basic") } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    // Before any print, Page Setup starts from the Basic page setup, also in the List view.
    const QPageLayout legal(QPageSize(QPageSize::Legal), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
    // Legal differs from the Letter chosen later, so the panel's first entry shows where it began
    // and the stored one whether OK had an effect.
    document->settings()->setBasicViewPrintInfo(legal);
    // Cleared because setting the Legal paper is itself a change; the flag checked further down
    // can then come only from the panel.
    document->settings()->setDatafileSettingsDidChange(false);

    QVERIFY(HXActionRouter::sharedRouter().perform(command(QStringLiteral("runPageLayout:"))));
    PageSetupPanel *panel = nullptr;
    QTRY_VERIFY((panel = qobject_cast<PageSetupPanel *>(visibleDialog("PageSetupPanel"))));
    QCOMPARE(panel->windowTitle(), QStringLiteral("Page Setup"));
    QCOMPARE(panel->paperSizeMenu()->currentText(), QStringLiteral("Legal"));
    QVERIFY(panel->portraitButton()->isChecked());
    // Only what the prints use: no margin fields.
    QVERIFY(panel->findChildren<QLineEdit *>().isEmpty());
    QVERIFY(panel->findChildren<QAbstractSpinBox *>().isEmpty());
    if (qEnvironmentVariableIsSet("QUARL_TEST_SHOTS") && QTest::qWaitForWindowExposed(panel))
        panel->screen()->grabWindow(0).save(QDir(qEnvironmentVariable("QUARL_TEST_SHOTS"))
                .filePath(QStringLiteral("i51-pagesetup-panel-%1.png").arg(list ? QStringLiteral("list") : QStringLiteral("basic"))));
    // Matched at the start, since the entry may carry more than the name; findText() gives -1 when
    // there is none.
    const int letter = panel->paperSizeMenu()->findText(QStringLiteral("Letter"), Qt::MatchStartsWith);
    QVERIFY(letter >= 0);
    panel->paperSizeMenu()->setCurrentIndex(letter);
    QTest::mouseClick(landscape ? panel->landscapeButton() : panel->portraitButton(), Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);
    QTRY_VERIFY(!visibleDialog("PageSetupPanel"));

    // Stored under the layout the window shows.
    const std::optional<QPageLayout> stored
        = list ? document->settings()->listViewPrintInfo() : document->settings()->basicViewPrintInfo();
    QVERIFY(stored.has_value());
    QVERIFY(stored->pageSize().isEquivalentTo(QPageSize(QPageSize::Letter)));
    QCOMPARE(stored->orientation(), landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (list)
        QVERIFY(document->settings()->basicViewPrintInfo()->pageSize().isEquivalentTo(legal.pageSize()));
    QVERIFY(document->settings()->datafileSettingsDidChange());

    // The print of that layout has the chosen paper.
    const QString pdf = m_dir->filePath(QStringLiteral("letter.pdf"));
    QVERIFY(printThroughPanel(
        document,
        [&] {
            if (list)
                window->printAllListViewRecords();
            else
                window->printCurrentRecord();
        },
        pdf));
    keepPage(pdf, QStringLiteral("pagesetup-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    QTEST(pdfPageSize(pdf), "page");
    QVERIFY(pdfText(pdf).contains(QLatin1String("Alice Archer")));
}

void TestPrinting::eachPrintTakesItsOwnLayoutsPaper_data()
{
    QTest::addColumn<bool>("listFirst");
    QTest::newRow("List print, then Basic print") << true;
    QTest::newRow("Basic print, then List print") << false;
}

void TestPrinting::eachPrintTakesItsOwnLayoutsPaper()
{
    // Page Setup stores Letter for the List layout only; after the datafile is opened again, the List
    // print has Letter and the Basic print the document's page setup (the printer's default paper),
    // whichever prints first.
    QFETCH(bool, listFirst);
    const QSizeF defaultPaper = QPrinter(QPrinter::HighResolution).pageLayout().fullRect(QPageLayout::Point).size();
    const QSizeF letter(612, 792);
    // On a machine set to Letter both prints would have the same size whichever setup they took,
    // so the test could not tell them apart.
    if (defaultPaper == letter)
        QSKIP("the printer's default paper is Letter here");
    const QString path
        = makeDatafile({ { QStringLiteral("HideMargins"), true }, { QStringLiteral("Mode"), QStringLiteral("List") } });
    DatafileDocument *document = open(path);
    QVERIFY(editor(document));
    QVERIFY(HXActionRouter::sharedRouter().perform(command(QStringLiteral("runPageLayout:"))));
    PageSetupPanel *panel = nullptr;
    QTRY_VERIFY((panel = qobject_cast<PageSetupPanel *>(visibleDialog("PageSetupPanel"))));
    panel->paperSizeMenu()->setCurrentIndex(
        panel->paperSizeMenu()->findText(QStringLiteral("Letter"), Qt::MatchStartsWith));
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);
    QTRY_VERIFY(!visibleDialog("PageSetupPanel"));
    QVERIFY(document->settings()->listViewPrintInfo().has_value());
    QVERIFY(!document->settings()->basicViewPrintInfo().has_value());
    // Saving, closing and opening again leave the file as the one source of the Letter paper: a
    // printer that still held it from the panel would let the List print pass by chance.
    QVERIFY(document->saveDocument());
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // The old document has to be gone before the same path is opened again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    document = open(path);
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    const QString listPdf = m_dir->filePath(QStringLiteral("list.pdf"));
    const QString basicPdf = m_dir->filePath(QStringLiteral("basic.pdf"));
    const auto printList = [&] {
        return printThroughPanel(
            document, [window] { window->printAllListViewRecords(); }, listPdf);
    };
    const auto printBasic = [&] {
        return printThroughPanel(
            document, [window] { window->printCurrentRecord(); }, basicPdf);
    };
    // A paper left on the document's printer by one print would show in the next, which is why
    // both orders are tried.
    if (listFirst) {
        QVERIFY(printList());
        QVERIFY(printBasic());
    } else {
        QVERIFY(printBasic());
        QVERIFY(printList());
    }
    QCOMPARE(pdfPageSize(listPdf), letter);
    QCOMPARE(pdfPageSize(basicPdf), defaultPaper);
    QVERIFY(pdfText(basicPdf).contains(QLatin1String("Alice Archer")));
}

void TestPrinting::individualRunGivesOneJobPerRecord()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("PrintRecordNumbers"), true } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    // Alice, Carol and Eve stay. They are numbered 1, 2 and 3 by their place in the run, not 1, 3
    // and 5 by their place in the datafile.
    omitAllBut(window, { IdA, IdC, IdE });
    const QString pdf = m_dir->filePath(QStringLiteral("each.pdf"));
    const int panels = DatafilePrintController::printPanelCount();
    QVERIFY(printThroughPanel(document, [window] { window->printAllIndividualBasicViewRecords(); }, pdf));
    QCOMPARE(DatafilePrintController::printPanelCount(), panels + 1);
    // The first job takes the name given, the later ones get their number before the suffix.
    const QStringList files { pdf, m_dir->filePath(QStringLiteral("each-2.pdf")), m_dir->filePath(QStringLiteral("each-3.pdf")) };
    const QStringList names { QStringLiteral("Alice Archer"), QStringLiteral("Carol Cole"), QStringLiteral("Eve Evans") };
    for (int i = 0; i < 3; ++i) {
        const QString text = pdfText(files.at(i));
        QVERIFY2(text.contains(names.at(i)), qPrintable(files.at(i)));
        QVERIFY(text.contains(QStringLiteral("Record number: %1").arg(i + 1)));
    }
    QVERIFY(!window->progressPanel()->isVisible());
    // The numbered names must not stay behind on the printer, or the next print would start from
    // each-3.pdf.
    QCOMPARE(DatafilePrintController::forDocument(document)->printer()->outputFileName(), pdf);
}

void TestPrinting::failedLaterJobIsReported()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("HideMargins"), true } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    omitAllBut(window, { IdA, IdB, IdC });
    // The second job's file cannot be written: a folder stands there.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("run-2.pdf")));
    const QString pdf = m_dir->filePath(QStringLiteral("run.pdf"));
    // One failed job makes the result false, while the others are still printed: the files before
    // and after it both have to exist.
    QVERIFY(!printThroughPanel(document, [window] { window->printAllIndividualBasicViewRecords(); }, pdf));
    QVERIFY(QFileInfo::exists(pdf));
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("run-3.pdf"))));
    QMessageBox *alert = nullptr;
    QTRY_VERIFY((alert = window->mainWindow()->findChild<QMessageBox *>()) && alert->isVisible());
    // The text names the failed job by its number. The full stop right after the 2 makes sure that
    // no further job is listed.
    QVERIFY2(alert->informativeText().contains(QLatin1String(": 2.")), qPrintable(alert->informativeText()));
    alert->accept();
    QVERIFY(!window->progressPanel()->isVisible());
}

void TestPrinting::listPrint()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("Mode"), QStringLiteral("List") },
        { QStringLiteral("HideMargins"), true } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    const QString pdf = m_dir->filePath(QStringLiteral("list.pdf"));
    QVERIFY(printThroughPanel(document, [window] { window->printAllListViewRecords(); }, pdf));
    const QString text = pdfText(pdf);
    for (const QString &expected : { QStringLiteral("Name"), QStringLiteral("Phone"), QStringLiteral("Email"),
             QStringLiteral("Alice Archer"), QStringLiteral("eve@example.com"), QStringLiteral("Page 1") })
        QVERIFY2(text.contains(expected), qPrintable(expected));
    QVERIFY(!text.contains(QLatin1String("First record."))); // no free-form column
    QCOMPARE(pdfPages(pdf), 1);
    QVERIFY(document->settings()->listViewPrintHeader());
}

void TestPrinting::listWithoutFieldsPrintsBasic()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("HideMargins"), true } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    DatafilePrintController *print = DatafilePrintController::forDocument(document);
    document->settings()->setFields(QVariantList()); // the fields went after the command was chosen
    const QString pdf = m_dir->filePath(QStringLiteral("fallback.pdf"));
    QVERIFY(printThroughPanel(
        document,
        [print, window] { print->printAllListViewRecords(DatafilePrintWindow::of(window), window->listTableView()); },
        pdf));
    const QString text = pdfText(pdf);
    QVERIFY(text.contains(QLatin1String("First record.")));
    // A separator appears between records, so the fallback is the continuous Basic print, not that
    // of the record shown.
    QVERIFY(text.contains(QString(50, QLatin1Char('-'))));
    QCOMPARE(print->printMode(), QStringLiteral("Basic"));
}

void TestPrinting::listColumnWiderThanPageStaysInView()
{
    DatafileDocument *document = open(
        makeDatafile({ { QStringLiteral("Mode"), QStringLiteral("List") }, { QStringLiteral("HideMargins"), true } }));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    // 700 is more than a portrait page of Letter or A4 is wide (612 and 595 points), so the column
    // must be cut to the view.
    window->listTableView()->tableColumns().first()->setWidth(700);
    // A name longer than the page is wide.
    window->recordAtIndex(0)->fields().insert(NameField, QStringLiteral("Alice ") + QString(120, QLatin1Char('W')));
    const QString pdf = m_dir->filePath(QStringLiteral("wide.pdf"));
    QVERIFY(printThroughPanel(
        document, [window] { window->printAllListViewRecords(); }, pdf));
    // At 72 dpi a pixel is a point, so positions in the picture can be compared with the margins
    // directly.
    const QImage page = keepPage(pdf, QStringLiteral("list-wide-column"));
    QVERIFY(!page.isNull());
    const QSizeF paper = pdfPageSize(pdf);
    QCOMPARE(page.width(), qRound(paper.width()));
    // The view lies between the List margins: an inch left and right, half an inch (raised to 37 points
    // for the header band) at the top and bottom.
    const int viewRight = qRound(paper.width() - 72), viewTop = 37, viewBottom = qRound(paper.height() - 37);
    const auto inked = [&](int x, int y) { return qGray(page.pixel(x, y)) < 250; };
    // The first column holds the name up to the view's edge...
    bool inkNearEdge = false;
    // The strip is 18 pixels wide and ends two before the view's edge. It starts 18 below the
    // view's top, past the column titles, and lies in the first row. One inked pixel is enough.
    for (int x = viewRight - 20; x < viewRight - 2; ++x)
        for (int y = viewTop + 18; y < viewTop + 34; ++y)
            inkNearEdge = inkNearEdge || inked(x, y);
    QVERIFY(inkNearEdge);
    // ...and nothing lies right of it, in the margin (the rows' outline ends one point past the view).
    for (int y = viewTop + 1; y < viewBottom; ++y)
        for (int x = viewRight + 2; x < page.width(); ++x)
            QVERIFY2(!inked(x, y), qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
}

// The list's pages

void TestPrinting::rowsPerPage_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("row");
    QTest::addColumn<bool>("header");
    QTest::addColumn<int>("rows");
    // With a header 18 points are taken off first: (720 - 18) / 17 = 41.3 gives 41 rows, (714 -
    // 18) / 17 = 40.9 gives 40.
    QTest::newRow("720, header") << 720.0 << 17.0 << true << 41;
    QTest::newRow("720, no header") << 720.0 << 17.0 << false << 41;
    // 714 points are exactly 42 rows of 17, yet 41 are expected: without a header some room is
    // kept back too, though less than the header's 18.
    QTest::newRow("714, no header") << 714.0 << 17.0 << false << 41;
    QTest::newRow("714, header") << 714.0 << 17.0 << true << 40;
    // 20 - 18 leaves 2 points and 5 - 18 is below zero. One row is the least, so that the list can
    // still move on from page to page.
    QTest::newRow("too short for a row") << 20.0 << 17.0 << true << 1;
    QTest::newRow("negative") << 5.0 << 17.0 << true << 1;
}

void TestPrinting::rowsPerPage()
{
    QFETCH(double, height);
    QFETCH(double, row);
    QFETCH(bool, header);
    QTEST(TablePrintView::rowsPerPage(height, row, header), "rows");
}

void TestPrinting::listPages_data()
{
    // The first row has columns of 200 in a frame 300 wide, so two do not fit side by side and
    // each field gets a page. A hundred records make bands of 40, 40 and 20 rows; three bands of
    // three fields are nine pages. The pages go through the fields of one band before the next
    // band begins.
    QTest::addColumn<QList<double>>("widths"); // of the shown fields' columns
    QTest::addColumn<QList<bool>>("shown");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("pages"); // "first-last:fields" per page

    // Frame 300 × (40 rows × 10 + 18) with the header.
    QTest::newRow("three groups, 100 records: nine pages")
        << QList<double> { 200, 200, 200 } << QList<bool> { true, true, true } << 100
        << QStringLiteral("0-39:0 0-39:1 0-39:2 40-79:0 40-79:1 40-79:2 80-99:0 80-99:1 80-99:2");
    // Fields 0 and 2 are hidden. Fields 1 and 3 take the columns 0 and 1 in turn, 100 wide each,
    // and fit on one page together.
    QTest::newRow("hidden fields left out, k-th shown takes column k")
        << QList<double> { 100, 100 } << QList<bool> { false, true, false, true } << 3 << QStringLiteral("0-2:1,3");
    // A field wider than the frame still gets a page and shares it with none; the other two need
    // 200 of the 300 and go together.
    QTest::newRow("wide first field alone")
        << QList<double> { 400, 100, 100 } << QList<bool> { true, true, true } << 2 << QStringLiteral("0-1:0 0-1:1,2");
    QTest::newRow("every field hidden") << QList<double> {} << QList<bool> { false, false } << 50
                                        << QStringLiteral("0-39: 40-49:");
    // An empty selection gives one page whose last row is -1, one before the first; hence the two
    // hyphens.
    QTest::newRow("no selected record") << QList<double> { 100 } << QList<bool> { true } << 0
                                        << QStringLiteral("0--1:0");
}

void TestPrinting::listPages()
{
    QFETCH(QList<double>, widths);
    QFETCH(QList<bool>, shown);
    QFETCH(int, records);
    QFETCH(QString, pages);

    QVariantList fields;
    for (int i = 0; i < shown.size(); ++i) {
        QVariantMap field { { QStringLiteral("Identifier"), QStringLiteral("F%1").arg(i) },
            { QStringLiteral("Name"), QStringLiteral("Field %1").arg(i) } };
        // Shown fields get no "Show" entry at all, so the view has to count an absent one as true.
        if (!shown.at(i))
            field.insert(QStringLiteral("Show"), false);
        fields.append(field);
    }
    auto recordsData = DatafileRecordsData::makeCollection();
    QVariantList catalogEntries;
    for (int i = 0; i < records; ++i) {
        auto record = RecordData::record();
        record->fields().insert(QStringLiteral("F0"), QString::number(i));
        recordsData->setRecord(record, record->identifier());
        catalogEntries.append(QVariantMap { { QStringLiteral("Identifier"), record->identifier() },
            { QStringLiteral("CurrentlySelected"), true }, { QStringLiteral("PreviouslySelected"), true } });
    }
    auto catalog = SubsetSortedData::catalogWithSortedArray(catalogEntries, recordsData, nullptr, nullptr);
    TablePrintColumns columns;
    columns.widths = widths;
    // At 3000 it would take a page of its own if the view counted it, and the expected pages would
    // no longer match.
    columns.widths.append(3000); // the free-form column, never printed
    columns.rowHeight = 10;
    TablePrintView view(QSizeF(300, 40 * 10 + 18));
    view.setTableView(columns, catalog, recordsData, fields, true, QString());
    QCOMPARE(view.rowsPerPage(), 40);
    QStringList described;
    for (const TablePrintView::Page &page : view.pages()) {
        QStringList fieldList;
        for (int f : page.visibleFields)
            fieldList.append(QString::number(f));
        described.append(QStringLiteral("%1-%2:%3").arg(page.firstRow).arg(page.lastRow).arg(fieldList.join(QLatin1Char(','))));
        QCOMPARE(page.visibleFields.size(), page.visibleColumns.size());
    }
    QCOMPARE(described.join(QLatin1Char(' ')), pages);

    // Every page draws, the last band's empty cells included, without touching a missing record.
    QImage image(300, 418, QImage::Format_RGB32);
    // drawPage() counts from 1. The loop goes one past the last page on purpose, as a number
    // beyond the end has to be accepted too.
    for (int page = 1; page <= view.pageCount() + 1; ++page) {
        QPainter painter(&image);
        view.drawPage(&painter, page);
    }
}

void TestPrinting::pageRange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // 0 and 0 stand for no choice and give the whole list; a range reaching past the ninth page is
    // cut there, 5 to 20 becoming 5 to 9. A range that begins past the end or runs backwards is
    // refused.
    QTest::newRow("all") << 0 << 0 << true << 1 << 9;
    QTest::newRow("some") << 2 << 4 << true << 2 << 4;
    QTest::newRow("past the end") << 5 << 20 << true << 5 << 9;
    QTest::newRow("wholly past the end") << 12 << 20 << false << 0 << 0;
    QTest::newRow("reversed") << 4 << 2 << false << 0 << 0;
}

void TestPrinting::pageRange()
{
    auto records = DatafileRecordsData::makeCollection();
    QVariantList entries;
    for (int i = 0; i < 100; ++i) {
        auto record = RecordData::record();
        records->setRecord(record, record->identifier());
        entries.append(QVariantMap { { QStringLiteral("Identifier"), record->identifier() },
            { QStringLiteral("CurrentlySelected"), true }, { QStringLiteral("PreviouslySelected"), true } });
    }
    QVariantList fields;
    for (int i = 0; i < 3; ++i)
        fields.append(QVariantMap { { QStringLiteral("Identifier"), QStringLiteral("F%1").arg(i) } });
    // The same figures as in the nine-page case of listPages_data(): 40 rows and one field a page,
    // three bands, three fields.
    TablePrintColumns columns;
    columns.widths = { 200, 200, 200 };
    columns.rowHeight = 10;
    TablePrintView view(QSizeF(300, 418));
    view.setTableView(columns, SubsetSortedData::catalogWithSortedArray(entries, records, nullptr, nullptr), records,
        fields, true, QString());
    QFETCH(int, from);
    QFETCH(int, to);
    int first = 0, last = 0;
    const bool known = view.knowsPageRange(from, to, &first, &last);
    QTEST(known, "known");
    if (known) {
        QTEST(first, "first");
        QTEST(last, "last");
    }
}

// Zoom

void TestPrinting::zoomWidth_data()
{
    QTest::addColumn<QMarginsF>("minimum");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<bool>("basic");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("raisedLeft");
    // The Basic window is 16 points wider than the text, the List window is not: 612 - 144 = 468,
    // and 468 + 16 = 484.
    QTest::newRow("Letter, inch margins, Basic") << QMarginsF() << 72.0 << 72.0 << true << 484.0 << 72.0;
    QTest::newRow("Letter, inch margins, List") << QMarginsF() << 72.0 << 72.0 << false << 468.0 << 72.0;
    // Zero margins are raised to 18 + 1 = 19, which leaves 612 - 38 = 574. For Basic 574 + 16 =
    // 590 would pass the printable width of 612 - 36 = 576 and is held to that.
    QTest::newRow("576 imageable at 18, zero margins, Basic")
        << QMarginsF(18, 0, 18, 0) << 0.0 << 0.0 << true << 576.0 << 19.0;
    QTest::newRow("576 imageable at 18, zero margins, List")
        << QMarginsF(18, 0, 18, 0) << 0.0 << 0.0 << false << 574.0 << 19.0;
}

void TestPrinting::zoomWidth()
{
    QFETCH(QMarginsF, minimum);
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(bool, basic);
    const QPageLayout letter(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
    QTEST(zoomedFrameWidth(PrintPaper::fromLayout(letter, minimum), &left, &right, basic), "width");
    QTEST(left, "raisedLeft");
}

void TestPrinting::zoomCommandFitsWindow_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("width");
    QTest::addColumn<float>("storedLeft");
    QTest::addColumn<float>("storedRight");
    // The fields are in inches, the settings in points: 0.5 becomes 36 and 1 becomes 72. The width
    // is what they leave of the paper, plus the 16 points of the Basic view: 520.
    QTest::newRow("half an inch and an inch")
        << QStringLiteral("0.5") << QStringLiteral("1") << 612 - 36 - 72 + 16 << 36.0f << 72.0f;
    // PDF output zooms as a common printer prints: inside the paper less a quarter inch on each side.
    QTest::newRow("zero margins") << QStringLiteral("0") << QStringLiteral("0") << 612 - 36 << 0.0f << 0.0f;
}

void TestPrinting::zoomCommandFitsWindow()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    const QPageLayout letter(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
    document->settings()->setBasicViewPrintInfo(letter);
    document->settings()->setDatafileSettingsDidChange(false);
    // Moved off the corner first, so that the position checked below is one the zoom has brought
    // about.
    window->mainWindow()->move(200, 150);
    window->zoomToPrintingSize();
    auto *sheet = HXSheetController::findControllerForObject<ZoomMarginsSheetController>();
    QVERIFY(sheet);
    QCOMPARE(sheet->marginsLeftField()->text(), QStringLiteral("1"));
    sheet->marginsLeftField()->setText(left);
    sheet->marginsRightField()->setText(right);
    sheet->okay();
    const QRect visible = window->mainWindow()->screen()->availableGeometry();
    QFETCH(int, width);
    // The window system may carry out the new size later, so this is repeated until it holds. One
    // unit of window width stands for one point here.
    QTRY_COMPARE(window->mainWindow()->frameGeometry().width(), width);
    QCOMPARE(window->mainWindow()->frameGeometry().left(), visible.left());
    QCOMPARE(window->mainWindow()->frameGeometry().bottom(), visible.bottom());
    QCOMPARE(window->mainWindow()->frameGeometry().height(), visible.height());
    // The margins are stored as typed, so 0 stays 0 although the width was worked out with a
    // raised margin.
    QTEST(document->settings()->basicViewPrintLeftMargin(), "storedLeft");
    QTEST(document->settings()->basicViewPrintRightMargin(), "storedRight");
}

// QTEST_MAIN starts a full QApplication, which the windows and dialogs need. The .moc file is
// included because the class with Q_OBJECT stands in a source file and not in a header.
QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
