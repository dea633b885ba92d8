/*
 * Exercises helper functions for text, outline, toolbar, image and path drawing against real Qt
 * objects, mixing programmatic calls with simulated typing and hand-built events. Text cases
 * compare strings and character formats, while drawing cases read single pixels or path points
 * whose positions follow from the geometry. Where a result depends on layout or key events, the
 * widget is shown and its exposure awaited first. Widgets are built anew inside each test, but the
 * clipboard belongs to the whole application, so the image test fills it before relying on it.
 */
#include "categories/HXBezierPathCategories.h"
#include "categories/HXImageCategories.h"
#include "categories/HXImageViewCategories.h"
#include "categories/HXOutlineViewCategories.h"
#include "categories/HXTextViewCategories.h"
#include "categories/HXToolbarCategories.h"
#include "views/HXImageView.h"
#include "views/HXOutlineView.h"
#include "views/HXTextEdit.h"

#include <QClipboard>
#include <QMainWindow>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QToolBar>
#include <QtTest>

using namespace HXTextViewCategories;

// QtTest calls the private slots in the order declared and runs each against a fresh set of local
// objects. A slot whose name ends in _data is not a test: it supplies the rows for the slot with
// the same name without that ending.
class TestKitViews : public QObject
{
    Q_OBJECT

private slots:
    void textViewKeepsTheStringAsSet();
    void valueFromAlternatives_data();
    void valueFromAlternatives();
    void rtfRoundTrip();
    void rtfFromAnotherWriter();
    void selectedValues();
    void outlineSelection();
    void outlineContextMenu();
    void toolbarSettings();
    void imageViewEditCommands();
    void badgeInTheLowerRightCorner();
    void roundedRectangle();
};

void TestKitViews::textViewKeepsTheStringAsSet()
{
    HXTextEdit view;
    QSignalSpy userChanges(&view, &HXTextEdit::textDidChange);
    // The string mixes \r\n, a lone \r, U+2028 and a no-break space, because a text document turns
    // the first two into plain paragraph breaks. Getting the same string back therefore needs more
    // than reading the document.
    const QString text = QStringLiteral("line one\r\nline two\rthree\u2028four\u00a0five");
    setStringValue(&view, text);
    QCOMPARE(stringValue(&view), text);
    // The string has 34 code units, with \r\n counted as two. The document holds that pair as one
    // break and would give 33, so length and range have to follow the kept string.
    QCOMPARE(length(&view), text.size());
    QCOMPARE(allRange(&view).length, text.size());
    // textDidChange is for user edits, so setting or appending from code must leave the count at
    // zero.
    QCOMPARE(userChanges.count(), 0);
    setStringValue(&view, QString()); // null: nothing
    QCOMPARE(stringValue(&view), text);
    appendStringValue(&view, QStringLiteral("\r\nsix"));
    QCOMPARE(stringValue(&view), text + QStringLiteral("\r\nsix"));
    QCOMPARE(userChanges.count(), 0);
    // Drops the appended "six" so that the typing below starts from the known text.
    setStringValue(&view, text);

    // After the user types, the value is the document's, with its no-break space and line separator.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.moveCursor(QTextCursor::End);
    QTest::keyClicks(&view, QStringLiteral("!"));
    QCOMPARE(userChanges.count(), 1);
    // Typing makes the document the source of the value, so \r\n and \r now read as \n.
    // QTextDocument's plain text would also turn U+2028 into \n and the no-break space into a
    // space, so the value can't simply be taken from there.
    QCOMPARE(stringValue(&view), QStringLiteral("line one\nline two\nthree\u2028four\u00a0five!"));

    // Appending must build on the edited text. If the string from before the typing were still in
    // use, the "!" would be lost.
    appendStringValue(&view, QStringLiteral(" end"));
    QVERIFY(stringValue(&view).endsWith(QStringLiteral("five! end")));
}

void TestKitViews::valueFromAlternatives_data()
{
    // The first four columns are the alternatives in order of precedence, and the last is the text
    // the view should end up with.
    QTest::addColumn<QByteArray>("rtfd");
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("attributed");
    QTest::addColumn<QString>("string");
    QTest::addColumn<QString>("shown");

    const QByteArray rtf = "{\\rtf1\\ansi from rtf}";
    QTest::newRow("rtfd wins") << QByteArray("{\\rtf1 from rtfd}") << rtf << QStringLiteral("attr")
                               << QStringLiteral("plain") << QStringLiteral("from rtfd");
    QTest::newRow("then rtf") << QByteArray() << rtf << QStringLiteral("attr") << QStringLiteral("plain")
                              << QStringLiteral("from rtf");
    QTest::newRow("then attributed") << QByteArray() << QByteArray() << QStringLiteral("attr")
                                     << QStringLiteral("plain") << QStringLiteral("attr");
    QTest::newRow("then plain") << QByteArray() << QByteArray() << QString() << QStringLiteral("plain")
                                << QStringLiteral("plain");
    // An empty but non-null array counts as absent, just as a null one does. With nothing left to
    // show, the view is emptied, whereas setStringValue with a null string leaves the text alone.
    QTest::newRow("all empty empties") << QByteArray("") << QByteArray() << QString() << QString() << QString();
}

void TestKitViews::valueFromAlternatives()
{
    QFETCH(QByteArray, rtfd);
    QFETCH(QByteArray, rtf);
    QFETCH(QString, attributed);
    QFETCH(QString, string);
    QFETCH(QString, shown);

    HXTextEdit view;
    // Without earlier text, the row that expects an empty view would pass even if the call did
    // nothing.
    setStringValue(&view, QStringLiteral("old text"));
    // An empty string makes an empty fragment, which has to be passed over in favour of the plain
    // string.
    setRTFDValue(&view, rtfd, rtf, QTextDocumentFragment::fromPlainText(attributed), string);
    QCOMPARE(stringValue(&view), shown);
}

void TestKitViews::rtfRoundTrip()
{
    QTextEdit source;
    QTextCursor cursor(source.document());
    // Braces and the backslash are RTF syntax, so the writer must escape them or the reader would
    // take them for groups and control words.
    cursor.insertText(QStringLiteral("Plain {braces} \\ "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("bold caf\u00e9 \u20ac"), bold);
    // Fresh formats stop the bold of the first paragraph from carrying over into the second.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat italic;
    italic.setFontItalic(true);
    // The tab and the line separator lie inside one paragraph. U+2028 must come back as itself and
    // not as a new paragraph, or the string comparison below fails.
    cursor.insertText(QStringLiteral("second\tline\u2028soft"), italic);

    const QByteArray rtf = RTFValue(&source);
    QVERIFY(rtf.startsWith("{\\rtf1"));
    // For this document, which has text only, both writers must give identical bytes.
    QCOMPARE(RTFDValue(&source), rtf);

    HXTextEdit copy;
    setRTFValue(&copy, rtf);
    QCOMPARE(stringValue(&copy), stringValue(&source));
    const QTextBlock first = copy.document()->firstBlock();
    QTextCursor probe(first);
    // A cursor reports the format of the character before it, so each probe stands one past the
    // character of interest. Position 1 reads the "P" of "Plain"; "bold" starts at 17, so its "b"
    // is read from 18.
    probe.setPosition(first.position() + 1);
    QVERIFY(probe.charFormat().fontWeight() < QFont::Bold);
    probe.setPosition(first.position() + first.text().indexOf(QStringLiteral("bold")) + 1);
    QCOMPARE(probe.charFormat().fontWeight(), int(QFont::Bold));
    probe.setPosition(first.next().position() + 1);
    QVERIFY(probe.charFormat().fontItalic());
}

void TestKitViews::rtfFromAnotherWriter()
{
    // As a word processor writes it: tables, a generator, code-page and Unicode escapes, groups.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n"
                           "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                           "{\\colortbl;\\red255\\green255\\blue255;}\n"
                           "{\\*\\expandedcolortbl;;}\n"
                           "\\pard\\tx560\\pardirnatural\\partightenfactor0\n\n"
                           "\\f0\\fs24 \\cf0 Caf\\'e9 \\uc0\\u8364  and {\\b bold} text\\\n"
                           "next \\uc1\\u8212 ? line}";
    HXTextEdit view;
    setRTFValue(&view, rtf);
    QCOMPARE(stringValue(&view), QStringLiteral("Caf\u00e9 \u20ac and bold text\nnext \u2014 line"));

    // Bytes that are not RTF clear the view: they are neither shown as plain text nor ignored in
    // favour of the earlier content.
    setRTFValue(&view, QByteArray("not rtf at all"));
    QCOMPARE(stringValue(&view), QString());
}

void TestKitViews::selectedValues()
{
    HXTextEdit view;
    setStringValue(&view, QStringLiteral("alpha\nbeta"));
    // Without a selection the plain getters return nothing, while the "OrAll" ones fall back to
    // the whole text.
    QCOMPARE(selectedStringValue(&view), QString());
    QCOMPARE(selectedOrAllStringValue(&view), QStringLiteral("alpha\nbeta"));
    QVERIFY(selectedAttributedStringValue(&view).isEmpty());
    QCOMPARE(selectedOrAllAttributedStringValue(&view).toPlainText(), QStringLiteral("alpha\nbeta"));

    QTextCursor cursor = view.textCursor();
    // "alpha" takes positions 0 to 4 and the break takes 5, so 3 to 8 covers "ha", the break and
    // "be". QTextCursor itself gives such a break as U+2029, which has to become \n.
    cursor.setPosition(3);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the view sees the selection only once it is set back.
    view.setTextCursor(cursor);
    QCOMPARE(selectedStringValue(&view), QStringLiteral("ha\nbe"));
    QCOMPARE(selectedOrAllStringValue(&view), QStringLiteral("ha\nbe"));
    QCOMPARE(selectedOrAllAttributedStringValue(&view).toPlainText(), QStringLiteral("ha\nbe"));
}

namespace {

// Two groups, the first with two children.
void fillTree(QStandardItemModel &model)
{
    // appendRow passes ownership to the parent item or the model, so nothing is deleted here.
    auto *people = new QStandardItem(QStringLiteral("People"));
    people->appendRow(new QStandardItem(QStringLiteral("Ann")));
    people->appendRow(new QStandardItem(QStringLiteral("Bob")));
    model.appendRow(people);
    model.appendRow(new QStandardItem(QStringLiteral("Places")));
}

} // namespace

void TestKitViews::outlineSelection()
{
    QStandardItemModel model;
    fillTree(model);
    HXOutlineView outline;
    outline.setModel(&model);
    outline.setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QModelIndex people = model.index(0, 0), ann = model.index(0, 0, people), places = model.index(1, 0);

    QVERIFY(!HXOutlineViewCategories::selectedItem(&outline).isValid());
    // With nothing selected and the flag true, the rows on show are returned. People is still
    // collapsed, so Ann and Bob are not among them.
    QCOMPARE(HXOutlineViewCategories::selectedOrAllItems(&outline, true), (QModelIndexList { people, places }));
    QVERIFY(HXOutlineViewCategories::selectedOrAllItems(&outline, false).isEmpty());

    // A collapsed child is not shown, so it is skipped.
    HXOutlineViewCategories::selectItems(&outline, { ann, places }, false);
    QCOMPARE(HXOutlineViewCategories::selectedOrAllItems(&outline, false), (QModelIndexList { places }));
    QCOMPARE(HXOutlineViewCategories::selectedItem(&outline), places);

    outline.expand(people);
    // People, Ann, Bob and Places.
    QCOMPARE(outline.numberOfRows(), 4);
    HXOutlineViewCategories::selectItems(&outline, { ann }, true);
    // The flag true extends the selection, so Places stays selected from before. The result runs
    // from top to bottom, with Ann first although she was selected last.
    QCOMPARE(HXOutlineViewCategories::selectedOrAllItems(&outline, false), (QModelIndexList { ann, places }));
    HXOutlineViewCategories::selectItems(&outline, { people }, false);
    QCOMPARE(HXOutlineViewCategories::selectedOrAllItems(&outline, false), (QModelIndexList { people }));
}

void TestKitViews::outlineContextMenu()
{
    QStandardItemModel model;
    fillTree(model);
    HXOutlineView outline;
    outline.setModel(&model);
    outline.resize(300, 300);
    outline.show();
    QVERIFY(QTest::qWaitForWindowExposed(&outline));
    QMenu viewMenu, itemMenu, rowMenu;
    outline.setMenu(&viewMenu);

    // Builds the event by hand and asks for the menu directly, so no real right click is needed.
    // The position is in viewport coordinates, as visualRect gives it.
    auto menuAt = [&](QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, outline.viewport()->mapToGlobal(at));
        return outline.menuForEvent(&event);
    };
    const QPoint onPlaces = outline.visualRect(model.index(1, 0)).center();
    // Thirty pixels under the last row, still inside the 300 pixel high view but over no item.
    const QPoint below(20, outline.visualRect(model.index(1, 0)).bottom() + 30);

    QCOMPARE(menuAt(onPlaces), &viewMenu);
    // People is collapsed, so Places is row 1 both on screen and under the root.
    outline.setMenuForRowHandler([&](HXOutlineView *, int column, int row) { return row == 1 ? &rowMenu : nullptr; });
    QCOMPARE(menuAt(onPlaces), &rowMenu);
    QModelIndex asked;
    outline.setMenuForItemHandler([&](HXOutlineView *, int, const QModelIndex &item) {
        asked = item;
        return &itemMenu;
    });
    // Both handlers are now set, and the one for items wins over the one for rows.
    QCOMPARE(menuAt(onPlaces), &itemMenu);
    QCOMPARE(asked, model.index(1, 0));
    // The item handler would return a menu for whatever it is asked, so getting the view's own
    // menu shows that empty space doesn't use its answer.
    QCOMPARE(menuAt(below), &viewMenu);
}

void TestKitViews::toolbarSettings()
{
    QMainWindow window;
    QToolBar *toolbar = window.addToolBar(QStringLiteral("Tools"));
    toolbar->addAction(QStringLiteral("New"));
    using namespace HXToolbarCategories;

    QVERIFY(!alwaysCustomizableByDrag(toolbar));
    QVERIFY(showsContextMenu(toolbar));
    setIndexOfFirstMovableItem(toolbar, 65);
    // The index comes back within 0 to 63: 65 wraps to 1, as 65 modulo 64 gives, while 63 below is
    // kept as it is.
    QCOMPARE(indexOfFirstMovableItem(toolbar), 1);
    setAlwaysCustomizableByDrag(toolbar, true);
    setShowsContextMenu(toolbar, false);
    setIndexOfFirstMovableItem(toolbar, 63);
    QVERIFY(alwaysCustomizableByDrag(toolbar));
    QVERIFY(!showsContextMenu(toolbar));
    // PreventContextMenu also keeps the request from passing to the parent. With NoContextMenu the
    // main window could still show its own menu.
    QCOMPARE(toolbar->contextMenuPolicy(), Qt::PreventContextMenu);
    QCOMPARE(indexOfFirstMovableItem(toolbar), 63);
    // Switching one setting back must leave the other two as they were.
    setAlwaysCustomizableByDrag(toolbar, false);
    QVERIFY(!showsContextMenu(toolbar));
    QCOMPARE(indexOfFirstMovableItem(toolbar), 63);

    window.setCentralWidget(new QWidget);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(toolbarHeightForWindow(&window), float(toolbar->height()));
    QVERIFY(toolbar->height() > 0);
    toolbar->hide();
    // A hidden toolbar counts as no height, even though the widget still has its old size.
    QCOMPARE(toolbarHeightForWindow(&window), 0.0f);
    QWidget plain;
    QCOMPARE(toolbarHeightForWindow(&plain), 0.0f);
}

void TestKitViews::imageViewEditCommands()
{
    using namespace HXImageViewCategories;
    // Known text on the clipboard shows that a refused copy from an empty view doesn't overwrite
    // it.
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    HXImageView view;
    QSignalSpy action(&view, &HXImageView::actionTriggered);
    QVERIFY(!doCopy(&view));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("words"));
    QVERIFY(!validateMenuItem(&view, QStringLiteral("copy:")));
    QVERIFY(!validateMenuItem(&view, QStringLiteral("paste:")));
    QVERIFY(validateMenuItem(&view, QStringLiteral("selectAll:")));

    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    view.setImage(red);
    QVERIFY(validateMenuItem(&view, QStringLiteral("copy:")));
    QVERIFY(!validateMenuItem(&view, QStringLiteral("cut:"))); // not editable
    cut(&view); // a view that is not editable keeps its image, even without the menu's check
    delete_(&view);
    QCOMPARE(view.image(), red);
    view.setEditable(true);
    QVERIFY(validateMenuItem(&view, QStringLiteral("cut:")));
    cut(&view);
    QVERIFY(view.image().isNull());
    // One signal for the one cut that took effect. The refused cut and delete, and setImage from
    // code, send none.
    QCOMPARE(action.count(), 1);

    // Paste is possible now because the cut put the image on the clipboard and the view is
    // editable.
    QVERIFY(validateMenuItem(&view, QStringLiteral("paste:")));
    paste(&view);
    QCOMPARE(action.count(), 2);
    // Size and one pixel are compared instead of whole images, so a changed pixel format after the
    // clipboard doesn't matter.
    QCOMPARE(view.image().size(), QSize(8, 8));
    QCOMPARE(view.image().pixelColor(3, 3), QColor(Qt::red));

    QGuiApplication::clipboard()->setText(QStringLiteral("no image"));
    paste(&view);
    // With text alone on the clipboard, paste keeps the image and sends no signal.
    QCOMPARE(action.count(), 2);
    QVERIFY(!view.image().isNull());
}

void TestKitViews::badgeInTheLowerRightCorner()
{
    QImage icon(40, 20, QImage::Format_ARGB32);
    icon.fill(Qt::white);
    QImage badge(4, 4, QImage::Format_ARGB32);
    badge.fill(Qt::blue);
    // At a scale of 0.5 the 4 by 4 badge is stretched to half the icon in each direction, 20 by
    // 10, and fills x from 20 and y from 10. The pixels below lie just inside and just outside
    // that area.
    HXImageCategories::applyBadge(icon, badge, 1.0f, 0.5f);
    QCOMPARE(icon.pixelColor(39, 19), QColor(Qt::blue));
    QCOMPARE(icon.pixelColor(21, 11), QColor(Qt::blue));
    QCOMPARE(icon.pixelColor(18, 19), QColor(Qt::white));
    QCOMPARE(icon.pixelColor(39, 8), QColor(Qt::white));
    HXImageCategories::applyBadge(icon, QImage(), 1.0f, 1.0f);
    QCOMPARE(icon.pixelColor(0, 0), QColor(Qt::white));

    // Drawn into a top-down painter the image stays upright.
    QImage twoColours(10, 10, QImage::Format_ARGB32);
    twoColours.fill(Qt::green);
    for (int x = 0; x < 10; ++x)
        twoColours.setPixelColor(x, 0, Qt::red);
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    HXImageCategories::drawFlippedInRect(
        twoColours, &painter, QRectF(5, 5, 10, 10), QPainter::CompositionMode_SourceOver);
    // Painting must end before the canvas pixels are read.
    painter.end();
    // The image covers rows 5 to 14. Its red top row lands on row 5; drawn mirrored, it would land
    // on 14.
    QCOMPARE(canvas.pixelColor(8, 5), QColor(Qt::red));
    QCOMPARE(canvas.pixelColor(8, 14), QColor(Qt::green));
}

void TestKitViews::roundedRectangle()
{
    QPainterPath path;
    const QRectF rect(10, 20, 100, 40);
    HXBezierPathCategories::appendBezierPathWithRoundedRect(path, rect, 8);
    // The outline starts in the middle of the top edge: 10 + 100 / 2 = 60.
    QCOMPARE(path.elementAt(0).x, 60.0);
    QCOMPARE(path.elementAt(0).y, 20.0);
    QCOMPARE(path.boundingRect(), rect);
    QVERIFY(path.contains(rect.center()));
    QVERIFY(path.contains(QPointF(60, 21)));
    QVERIFY(!path.contains(QPointF(11, 21))); // the corner is cut off
    // The corner's arc is centred on (18, 28) with radius 8. This point is 7 away and inside,
    // while (11, 21) is about 9.9 away and outside.
    QVERIFY(path.contains(QPointF(18, 21)));

    // A radius beyond half the shorter side makes the ends round, not a broken outline.
    QPainterPath pill;
    HXBezierPathCategories::appendBezierPathWithRoundedRect(pill, rect, 500);
    QCOMPARE(pill.boundingRect(), rect);
    // The radius is limited to 20, half of the height 40, so the left end is centred on (30, 40).
    // (12, 22) is about 25 away and outside; (12, 40) is 18 away and inside.
    QVERIFY(!pill.contains(QPointF(12, 22)));
    QVERIFY(pill.contains(QPointF(12, 40)));

    QImage canvas(120, 80, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setPen(Qt::black);
    HXFrameRoundedRectWithWidth(&painter, rect, 8, 3);
    painter.end();
    QCOMPARE(canvas.pixelColor(60, 20), QColor(Qt::black));
    // The centre stays white because only the outline is stroked, in the painter's pen colour.
    QCOMPARE(canvas.pixelColor(60, 40), QColor(Qt::white));
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the definition, or its meta-object would be missing at link time.
QTEST_MAIN(TestKitViews)
#include "tst_kit_views.moc"
