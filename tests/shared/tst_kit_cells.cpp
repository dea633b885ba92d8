/*
 * Checks the geometry, drawing, menus and editors of item cells, the shortening of text to a
 * column, and deletion by dragging out of a table. Most tests call the cell or table directly with
 * a hand-made style option or event, so the expected rectangles can be worked out from the numbers
 * given. The browser and drag tests show a real window, because they depend on laid-out rows or on
 * the cursor's place on the screen.
 */
#include "categories/HXStringCategories.h"
#include "categories/HXTableViewCategories.h"
#include "views/HXBrowser.h"
#include "views/HXDragDeleteTableView.h"
#include "views/HXEditableBrowserCell.h"
#include "views/ImageAndTextCell.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

class TestKitCells : public QObject
{
    Q_OBJECT

private slots:
    void imageAndTextGeometry_data();
    void imageAndTextGeometry();
    void imageAndTextDrawsImageAndShortTitle();
    void columnTruncation();
    void browserCellMenu();
    void browserCellEditsRightOfItsImage();
    void dragOutDeletes_data();
    void dragOutDeletes();
};

namespace {

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

void TestKitCells::imageAndTextGeometry_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QRect>("cellFrame");
    QTest::addColumn<QRect>("imageFrame");
    QTest::addColumn<QRect>("textFrame");
    QTest::addColumn<int>("extraWidth");

    // The image sits 3 in from the left and (20 - 16) / 2 = 2 down. Text starts at 3 + 16 = 19 and
    // keeps 100 - 19 = 81 of the width.
    QTest::newRow("16-point image") << QSize(16, 16) << QRect(0, 0, 100, 20) << QRect(3, 2, 16, 16)
                                    << QRect(19, 0, 81, 20) << 19;
    // The gap is 15 - 10 = 5, and half of it rounds up to 3, so the image's top is 40 + 3 = 43.
    // Text starts at 5 + 3 + 10 = 18 with 60 - 13 = 47 left.
    QTest::newRow("odd gap rounds up") << QSize(10, 10) << QRect(5, 40, 60, 15) << QRect(8, 43, 10, 10)
                                       << QRect(18, 40, 47, 15) << 13;
    // Without an image the text frame is the whole cell, yet the size hint and the editor still
    // count the margin of 3.
    QTest::newRow("no image") << QSize() << QRect(0, 0, 100, 20) << QRect() << QRect(0, 0, 100, 20) << 3;
}

void TestKitCells::imageAndTextGeometry()
{
    QFETCH(QSize, imageSize);
    QFETCH(QRect, cellFrame);
    QFETCH(QRect, imageFrame);
    QFETCH(QRect, textFrame);
    QFETCH(int, extraWidth);

    ImageAndTextCell cell;
    // A default QSize is invalid (-1 by -1), so the "no image" row leaves the cell without one.
    if (imageSize.isValid())
        cell.setImage(filled(imageSize, Qt::red));
    QCOMPARE(cell.imageFrameForCellFrame(cellFrame), imageFrame);
    QCOMPARE(cell.textFrameForCellFrame(cellFrame), textFrame);

    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("Title"));
    QTableView table;
    table.setModel(&model);
    // An ordinary delegate gives the width of the title alone. Comparing with it keeps the test
    // independent of the font and style in use.
    QStyledItemDelegate plain;
    QStyleOptionViewItem option;
    option.initFrom(&table);
    option.rect = cellFrame;
    const QModelIndex index = model.index(0, 0);
    QCOMPARE(cell.sizeHint(option, index).width(), plain.sizeHint(option, index).width() + extraWidth);

    // Editing happens right of the image slice.
    QLineEdit editor;
    cell.updateEditorGeometry(&editor, option, index);
    // The left edge moves and the right edge stays: the first row gives x 19 and width 81, the row
    // without an image x 3 and width 97.
    QCOMPARE(editor.geometry(), cellFrame.adjusted(extraWidth, 0, 0, 0));

    const QString title = QStringLiteral("A rather long title that cannot fit in eighty points");
    const QFont font = table.font();
    // The room left for the title is the text width less the image width less 18: 81 - 16 - 18 =
    // 47 in the first row, 47 - 10 - 18 = 19 in the second. Without an image the title comes back
    // whole.
    QCOMPARE(cell.truncatedTitle(title, cellFrame, font),
        imageSize.isValid() ? HXStringCategories::truncatedStringWithIndicator(
            title, QStringLiteral("..."), font, textFrame.width() - imageSize.width() - 18)
                            : title);
}

void TestKitCells::imageAndTextDrawsImageAndShortTitle()
{
    QStandardItemModel model(1, 1);
    const QString title = QStringLiteral("Contacts and addresses of everyone we know");
    model.setData(model.index(0, 0), title);
    QTableView table;
    table.setModel(&model);
    ImageAndTextCell cell;
    cell.setImage(filled(QSize(16, 16), Qt::red));
    QStyleOptionViewItem option;
    option.initFrom(&table);
    option.rect = QRect(0, 0, 100, 20);
    QImage canvas(100, 20, QImage::Format_ARGB32);
    // A plain white ground lets the checks below tell painted pixels from untouched ones.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    cell.paint(&painter, option, model.index(0, 0));
    painter.end();
    // Opposite corners of the image: it starts at (3, 2), so its last pixel is (3 + 15, 2 + 15).
    QCOMPARE(canvas.pixelColor(3, 2), QColor(Qt::red));
    QCOMPARE(canvas.pixelColor(18, 17), QColor(Qt::red));
    // The pixels just left and just right of the image must stay white, which shows that it is
    // neither shifted nor stretched.
    QCOMPARE(canvas.pixelColor(2, 10), QColor(Qt::white));
    QCOMPARE(canvas.pixelColor(19, 10), QColor(Qt::white));
    QVERIFY(cell.truncatedTitle(title, option.rect, table.font()).endsWith(QStringLiteral("...")));
    QCOMPARE(model.data(model.index(0, 0)).toString(), title); // the title itself stays
}

void TestKitCells::columnTruncation()
{
    HXTableView table;
    HXTableColumn *column = HXTableViewCategories::addTableColumnWithIdentifier(
        &table, QStringLiteral("a"), QStringLiteral("A"), false, true, 150.0f);
    const QString text = QStringLiteral("Some text that is certainly much wider than one hundred points");
    const QString shown = HXTableViewCategories::truncatedString(&table, text, QStringLiteral("\u2026"), column);
    // The text is cut to 100, not to the 150 passed when the column was added, and measured in the
    // column's data font.
    QCOMPARE(shown,
        HXStringCategories::truncatedStringWithIndicator(text, QStringLiteral("\u2026"), column->dataFont(), 100));
    QVERIFY(shown.endsWith(QStringLiteral("\u2026")));
}

void TestKitCells::browserCellMenu()
{
    QStandardItemModel model;
    auto *folder = new QStandardItem(QStringLiteral("Folder"));
    folder->appendRow(new QStandardItem(QStringLiteral("First")));
    folder->appendRow(new QStandardItem(QStringLiteral("Second")));
    model.appendRow(new QStandardItem(QStringLiteral("Top")));
    model.appendRow(folder);
    HXBrowser browser;
    // The browser is the parent because setting an item delegate does not hand over ownership.
    auto *cell = new HXEditableBrowserCell(&browser);
    browser.setItemDelegate(cell);
    browser.setModel(&model);
    browser.resize(500, 300);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    // Making "Second" current has the browser open a column for the contents of "Folder"; the
    // events are then processed so that the column's view exists.
    browser.setCurrentIndex(model.index(1, 0, model.index(1, 0)));
    QApplication::processEvents();

    QAbstractItemView *second = nullptr;
    for (QAbstractItemView *view : browser.findChildren<QAbstractItemView *>()) {
        // Each column shows the children of one item, so the view rooted at "Folder" is the second
        // column.
        if (view->rootIndex() == model.index(1, 0))
            second = view;
    }
    QVERIFY(second);
    QCOMPARE(browser.columnOfView(second), 1);

    // These menus are compared by address and are never opened.
    QMenu own, asked;
    cell->setMenu(&own);
    const QPoint onSecond = second->visualRect(model.index(1, 0, model.index(1, 0))).center();
    auto menuAt = [&](QPoint at) {
        // The event carries the same point twice, in viewport and in screen coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, second->viewport()->mapToGlobal(at));
        return cell->menuForEvent(&event, QRect(), second);
    };
    QCOMPARE(menuAt(onSecond), &own); // no delegate question: the cell's own menu
    int row = -1, column = -1;
    browser.setMenuForRowHandler([&](HXBrowser *, int r, int c) {
        row = r;
        column = c;
        return &asked;
    });
    QCOMPARE(menuAt(onSecond), &asked);
    // The row counts within its column: "Second" is row 1 of "Folder", and that column is number
    // 1.
    QCOMPARE(row, 1);
    QCOMPARE(column, 1);
    // Two rows do not fill the column's height, so a point 3 above the bottom hits no cell, and
    // the cell's own menu is used even though a handler is set.
    QCOMPARE(menuAt(QPoint(5, second->viewport()->height() - 3)), &own); // below the cells
}

void TestKitCells::browserCellEditsRightOfItsImage()
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("Name"));
    model.setData(model.index(0, 0), QIcon(QPixmap::fromImage(filled(QSize(16, 16), Qt::red))), Qt::DecorationRole);
    QTableView view;
    view.setModel(&model);
    HXEditableBrowserCell cell;
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = QRect(0, 0, 120, 20);
    option.decorationSize = QSize(16, 16);
    QWidget *editor = cell.createEditor(&view, option, model.index(0, 0));
    QVERIFY(editor);
    cell.updateEditorGeometry(editor, option, model.index(0, 0));
    // The image width plus the margin of 3 gives 19, leaving 120 - 19 = 101 for the editor.
    QCOMPARE(editor->geometry(), QRect(19, 0, 101, 20));
    QCOMPARE(editor->palette().color(QPalette::Text), QColor(Qt::black));
}

void TestKitCells::dragOutDeletes_data()
{
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("outside");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("dropped outside") << true << true << true;
    QTest::newRow("released over the table") << true << false << false;
    // With no handler set nothing can raise the count; the row shows that ending a drag outside
    // copes with that.
    QTest::newRow("data source without the question") << false << true << false;
}

void TestKitCells::dragOutDeletes()
{
    QFETCH(bool, handler);
    QFETCH(bool, outside);
    QFETCH(bool, deleted);

    QStandardItemModel model(3, 1);
    HXDragDeleteTableView table;
    table.setModel(&model);
    table.resize(200, 150);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    int deletions = 0;
    if (handler)
        table.setDeleteWithPasteboardHandler([&](HXDragDeleteTableView *, const QMimeData *) { ++deletions; });

    const QPoint inside = table.viewport()->mapToGlobal(table.viewport()->rect().center());
    // 1000 below the centre is well clear of a table 150 high.
    QCursor::setPos(outside ? inside + QPoint(0, 1000) : inside);
    // Makes sure the platform really placed the cursor as asked, since the outcome below depends
    // on where it is.
    QCOMPARE(QCursor::pos() == inside, !outside);
    // Called directly in place of a real drag. The first two rows pass the same action and differ
    // just in the cursor's position, so that position decides whether the handler runs.
    table.draggedImageEndedAt(Qt::MoveAction);
    QCOMPARE(deletions, deleted ? 1 : 0);
    QCOMPARE(model.rowCount(), 3); // the table never removes rows itself
}

QTEST_MAIN(TestKitCells)
#include "tst_kit_cells.moc"
