/*
 * Checks a table view's column setup, width limits, row lists, sorting, context menus and banded
 * header on small tables built for each test. A helper ties a view to an item model of the wanted
 * size; the view's own column objects are added afterwards through free functions that take the
 * view. A column's width is held both in its column object and in a Qt header section, so the
 * width tests read both to show that they stay in step. Tests that send mouse or menu events first
 * show the table and wait until it is exposed, because positions are taken from the laid-out view.
 */
#include "categories/HXTableViewCategories.h"
#include "views/ColumnHeaderCellController.h"
#include "views/ColumnHeaderViewController.h"
#include "views/HXTableView.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QtTest>

using namespace HXTableViewCategories;

class TestKitTables : public QObject
{
    Q_OBJECT

private slots:
    void columnInfoRules_data();
    void columnInfoRules();
    void minimumAndMaximumWidths_data();
    void minimumAndMaximumWidths();
    void userCannotDragPastTheLimits();
    void removingTheTablesOwnColumns();
    void rowEnumerators_data();
    void rowEnumerators();
    void defaultSortDescriptor();
    void perCellContextMenu_data();
    void perCellContextMenu();
    void bandedHeaderColours();
};

namespace {

// A table with a model of @p columns columns and @p rows rows.
struct Table
{
    // The view does not own the model, so both can be plain members. The model is declared later
    // and therefore destroyed first, which Qt's item views allow.
    HXTableView view;
    QStandardItemModel model;
    Table(int rows, int columns)
        : model(rows, columns)
    {
        view.setModel(&model);
        view.resize(600, 300);
    }
};

// Asks the view which menu it would show at a viewport position, without popping it up. The result
// is null when there is none.
QMenu *shownMenu(HXTableView *table, QPoint viewportPos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, viewportPos, table->viewport()->mapToGlobal(viewportPos));
    return table->menuForEvent(&event);
}

} // namespace

// The rows pin down how a column description is read. Widths under 12 count as absent and give
// 100, exactly 16 makes a fixed column, and the remaining keys are optional.
void TestKitTables::columnInfoRules_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<bool>("sortable");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("alignment");

    const QString w = QStringLiteral("Width"), a = QStringLiteral("Ascending");
    QTest::newRow("no width") << QVariantMap {} << 100.0 << true << false << false << false << int(Qt::AlignLeft);
    QTest::newRow("width 10") << QVariantMap { { w, 10.0 } } << 100.0 << true << false << false << false
                              << int(Qt::AlignLeft);
    // Together with the next row this brackets the lower bound: 11.99 falls back to 100, while 12
    // is kept as it is.
    QTest::newRow("just below 12") << QVariantMap { { w, 11.99 } } << 100.0 << true << false << false << false
                                   << int(Qt::AlignLeft);
    QTest::newRow("width 12") << QVariantMap { { w, 12.0 } } << 12.0 << true << false << false << false
                              << int(Qt::AlignLeft);
    QTest::newRow("width 16 is fixed") << QVariantMap { { w, 16.0 } } << 16.0 << false << false << false << false
                                       << int(Qt::AlignLeft);
    // Just above 16 the column can be resized again, so the fixed case is an exact match and not
    // an upper limit.
    QTest::newRow("width 16.5 resizes") << QVariantMap { { w, 16.5 } } << 16.5 << true << false << false << false
                                        << int(Qt::AlignLeft);
    QTest::newRow("ascending") << QVariantMap { { w, 80.0 }, { a, true } } << 80.0 << true << true << true << false
                               << int(Qt::AlignLeft);
    // The presence of the key makes a column sortable; its value sets just the first direction.
    // With false the column still gets a sort prototype, a descending one.
    QTest::newRow("descending") << QVariantMap { { a, false } } << 100.0 << true << true << false << false
                                << int(Qt::AlignLeft);
    QTest::newRow("editable, centred") << QVariantMap { { QStringLiteral("Editable"), true },
        { QStringLiteral("Alignment"), 2 } }
                                       << 100.0 << true << false << false << true << int(Qt::AlignHCenter);
    // Qt gives AlignLeading the same value as AlignLeft, so this row expects the same number as
    // the rows without an alignment.
    QTest::newRow("natural") << QVariantMap { { QStringLiteral("Alignment"), 4 } } << 100.0 << true << false << false
                             << false << int(Qt::AlignLeading);
}

void TestKitTables::columnInfoRules()
{
    QFETCH(QVariantMap, info);
    QFETCH(qreal, width);
    QFETCH(bool, resizable);
    QFETCH(bool, sortable);
    QFETCH(bool, ascending);
    QFETCH(bool, editable);
    QFETCH(int, alignment);

    Table table(1, 1);
    // Identity is added here because no row concerns it. Mind the two uses of the word: the
    // identifier's value is "Name", while the key "Name" carries the header's title.
    info.insert(QStringLiteral("Identifier"), QStringLiteral("Name"));
    info.insert(QStringLiteral("Name"), QStringLiteral("Full name"));
    HXTableColumn *column = addTableColumnWithColumnInfo(&table.view, info);

    QCOMPARE(column->identifier(), QStringLiteral("Name"));
    QCOMPARE(column->headerCell()->title(), QStringLiteral("Full name"));
    QCOMPARE(column->width(), width);
    // Header sections have whole-pixel sizes while the column keeps its fraction. For the 16.5 row
    // the column says 16.5 and the section 17.
    QCOMPARE(table.view.horizontalHeader()->sectionSize(0), qRound(width));
    QCOMPARE(column->isResizable(), resizable);
    QCOMPARE(
        table.view.horizontalHeader()->sectionResizeMode(0), resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    QCOMPARE(column->sortDescriptorPrototype().has_value(), sortable);
    // The prototype is an optional value, so its direction may be read only when there is one.
    if (sortable)
        QCOMPARE(column->sortDescriptorPrototype()->ascending, ascending);
    QCOMPARE(column->isEditable(), editable);
    QCOMPARE(int(column->dataAlignment()), alignment);
    QCOMPARE(int(column->headerCell()->alignment()), alignment);

    // Only an editable column opens an editor, whatever the model allows.
    table.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    table.view.edit(table.model.index(0, 0));
    // An editor is a child of the viewport. When the column refuses the edit, none is found, and
    // the null pointer counts as "not editing" in the comparison below.
    auto *editor = table.view.viewport()->findChild<QLineEdit *>();
    QCOMPARE(editor && editor->isVisible(), editable);
}

void TestKitTables::minimumAndMaximumWidths_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<qreal>("minimum");

    // With a 12-pixel header font the minimum is 24, unless the column starts out narrower. A
    // width of 40 gives 24, but a width of 20 gives 20, so a column is not below its own minimum
    // from the start.
    QTest::newRow("wide column") << 40.0f << 24.0;
    QTest::newRow("narrow column") << 20.0f << 20.0;
    QTest::newRow("font-sized column") << 24.0f << 24.0;
}

void TestKitTables::minimumAndMaximumWidths()
{
    QFETCH(float, width);
    QFETCH(qreal, minimum);

    Table table(1, 1);
    QFont font = table.view.horizontalHeader()->font();
    // Set before the column is added, so that the minimum and the data font expected below rest on
    // 12 pixels and not on the platform's default font.
    font.setPixelSize(12);
    table.view.horizontalHeader()->setFont(font);
    HXTableColumn *column
        = addTableColumnWithIdentifier(&table.view, QStringLiteral("c"), QStringLiteral("C"), false, true, width);
    QCOMPARE(column->minWidth(), minimum);
    QCOMPARE(column->maxWidth(), 3000.0);
    QCOMPARE(column->width(), qreal(width));
    QCOMPARE(column->dataFont().pixelSize(), 12);

    // Resizing the header section beyond either limit is held at the limit.
    QHeaderView *header = table.view.horizontalHeader();
    // The 5 lies below the minimum of every row and the 5000 above the common maximum of 3000, so
    // both requests have to be cut back, in the section as well as in the column.
    header->resizeSection(0, 5);
    QCOMPARE(header->sectionSize(0), qRound(minimum));
    QCOMPARE(column->width(), minimum);
    header->resizeSection(0, 5000);
    QCOMPARE(header->sectionSize(0), 3000);
    QCOMPARE(column->width(), 3000.0);
}

void TestKitTables::userCannotDragPastTheLimits()
{
    Table table(2, 2);
    QFont font = table.view.horizontalHeader()->font();
    font.setPixelSize(12);
    table.view.horizontalHeader()->setFont(font);
    HXTableColumn *column
        = addTableColumnWithIdentifier(&table.view, QStringLiteral("a"), QStringLiteral("A"), false, true, 80.0f);
    // A width of 16 makes this column fixed, which the last drag below relies on.
    HXTableColumn *fixed = addTableColumnWithColumnInfo(
        &table.view, { { QStringLiteral("Identifier"), QStringLiteral("b") }, { QStringLiteral("Width"), 16.0 } });
    table.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));

    QHeaderView *header = table.view.horizontalHeader();
    const int y = header->height() / 2;
    // Drags a section's right edge by dx. The press lands on the section's last pixel, where Qt's
    // header starts a resize, and the moves come in ten steps as from a real pointer. The edge is
    // worked out anew for each drag, since the one before may have moved it.
    auto dragEdge = [&](int section, int dx) {
        const int edge = header->sectionViewportPosition(section) + header->sectionSize(section) - 1;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(header->viewport(), QPoint(edge + dx * step / 10, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + dx, y));
    };
    // Without a limit the section would end at 80 - 70 = 10 pixels; it has to stop at 24.
    dragEdge(0, -70);
    QCOMPARE(header->sectionSize(0), 24);
    QCOMPARE(column->width(), 24.0);
    // Starts from the limited size, so the result is 24 + 40 = 64. A size of 50 would mean that
    // the part of the first drag beyond the limit had been remembered.
    dragEdge(0, 40);
    QCOMPARE(header->sectionSize(0), 64);
    dragEdge(1, 50);
    QCOMPARE(header->sectionSize(1), 16);
    QCOMPARE(fixed->width(), 16.0);
}

void TestKitTables::removingTheTablesOwnColumns()
{
    Table table(1, 3);
    addTableColumnsWithArrayOfColumnInfo(&table.view,
        { QVariantMap { { QStringLiteral("Identifier"), QStringLiteral("a") } },
            QVariantMap { { QStringLiteral("Identifier"), QStringLiteral("b") } },
            QVariantMap { { QStringLiteral("Identifier"), QStringLiteral("c") } } },
        false, false);
    QCOMPARE(table.view.columnWithIdentifier(QStringLiteral("c")), 2);
    // The list to remove is the one the table itself hands out, so the removal has to cope with
    // the table's columns disappearing while it works through them.
    removeTableColumns(&table.view, table.view.tableColumns());
    QVERIFY(table.view.tableColumns().isEmpty());

    addTableColumnsWithArrayOfColumnInfo(
        &table.view, { QVariantMap { { QStringLiteral("Identifier"), QStringLiteral("x") } } }, true, true);
    QCOMPARE(table.view.tableColumns().size(), 1);
    // After the removal a single new column takes the full width of the viewport, which shows that
    // nothing of the three earlier columns still takes up room.
    QCOMPARE(qRound(table.view.tableColumns().first()->width()), table.view.viewport()->width());
}

void TestKitTables::rowEnumerators_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QList<int>>("selectedOrAll");
    QTest::addColumn<QList<int>>("multipleOrAll");

    QTest::newRow("empty table") << 0 << QList<int> {} << QList<int> {} << QList<int> {};
    QTest::newRow("nothing selected") << 3 << QList<int> {} << QList<int> { 0, 1, 2 } << QList<int> { 0, 1, 2 };
    // The two functions part ways here. One selected row is enough for the first, which gives row
    // 1 alone; the second needs at least two and so falls back to all three rows.
    QTest::newRow("one selected") << 3 << QList<int> { 1 } << QList<int> { 1 } << QList<int> { 0, 1, 2 };
    // Rows are selected as 3, then 1, but expected as 1, 3: the lists follow the table's order,
    // not the order of selection.
    QTest::newRow("two selected") << 4 << QList<int> { 3, 1 } << QList<int> { 1, 3 } << QList<int> { 1, 3 };
}

void TestKitTables::rowEnumerators()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, selected);
    QFETCH(QList<int>, selectedOrAll);
    QFETCH(QList<int>, multipleOrAll);

    Table table(rows, 1);
    // In this mode selectRow adds to the selection; with single selection the second call would
    // replace the first row.
    table.view.setSelectionMode(QAbstractItemView::MultiSelection);
    for (int row : selected)
        table.view.selectRow(row);
    QCOMPARE(selectedOrAllRowsEnumerator(&table.view), selectedOrAll);
    QCOMPARE(multipleSelectedOrAllRowsEnumerator(&table.view), multipleOrAll);
    // Clearing the selection brings back the fallback, so the result must equal the plain list of
    // all rows.
    selectNone(&table.view);
    QCOMPARE(selectedOrAllRowsEnumerator(&table.view), rowEnumerator(&table.view));
}

void TestKitTables::defaultSortDescriptor()
{
    Table table(1, 2);
    // The model has two columns, but no column object has been added yet, so a null column leaves
    // nothing to fall back on.
    registerDefaultSortDescriptorForTableColumn(&table.view, nullptr, true);
    QVERIFY(table.view.sortDescriptors().isEmpty()); // no columns: nothing

    addTableColumnWithIdentifier(
        &table.view, QStringLiteral("a"), QStringLiteral("A"), false, true, true, true, 50.0f, 0);
    addTableColumnWithIdentifier(
        &table.view, QStringLiteral("b"), QStringLiteral("B"), false, true, true, false, 50.0f, 0);
    registerDefaultSortDescriptorForTableColumnWithIdentifier(&table.view, QStringLiteral("b"), false);
    QCOMPARE(table.view.sortDescriptors(), (QList<HXTableSortDescriptor> { { QStringLiteral("b"), false } }));
    // A default applies only while no sort order is set. This call asks for another one, yet "b",
    // descending, has to stay.
    registerDefaultSortDescriptorForTableColumn(&table.view, nullptr, true);
    QCOMPARE(table.view.sortDescriptors(), (QList<HXTableSortDescriptor> { { QStringLiteral("b"), false } }));

    // A click on a sortable header puts its prototype first; a second click reverses it.
    table.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    QHeaderView *header = table.view.horizontalHeader();
    // Twenty pixels into a 50-pixel section keeps the click away from both edges, where a press
    // would start a resize instead of a sort.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 20, 5));
    // The clicked column goes to the front and the earlier order is kept behind it as the second
    // criterion.
    QCOMPARE(table.view.sortDescriptors(),
        (QList<HXTableSortDescriptor> { { QStringLiteral("a"), true }, { QStringLiteral("b"), false } }));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 20, 5));
    QCOMPARE(table.view.sortDescriptors().first(), (HXTableSortDescriptor { QStringLiteral("a"), false }));

    // A plain Qt table keeps no sort descriptors: nothing happens.
    QTableView plain;
    // Reaching the end without a crash is the whole check, as a plain table offers nothing to
    // compare.
    registerDefaultSortDescriptorForTableColumn(&plain, nullptr, true);
}

void TestKitTables::perCellContextMenu_data()
{
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("handlerAnswersNone");
    QTest::addColumn<bool>("overCell");
    QTest::addColumn<QString>("expected");

    QTest::newRow("over a cell") << true << false << true << QStringLiteral("cell");
    // With a handler set but no cell under the pointer, the view's own menu is used.
    QTest::newRow("below the last row") << true << false << false << QStringLiteral("view");
    // A handler's null answer is final: no menu appears, and the view's own menu does not step in.
    QTest::newRow("delegate answers none") << true << true << true << QString();
    QTest::newRow("no delegate question") << false << false << true << QStringLiteral("view");
}

void TestKitTables::perCellContextMenu()
{
    QFETCH(bool, handler);
    QFETCH(bool, handlerAnswersNone);
    QFETCH(bool, overCell);
    QFETCH(QString, expected);

    Table table(2, 2);
    addTableColumnWithIdentifier(&table.view, QStringLiteral("a"), QStringLiteral("A"), false, true, 100.0f);
    HXTableColumn *second
        = addTableColumnWithIdentifier(&table.view, QStringLiteral("b"), QStringLiteral("B"), false, true, 100.0f);
    QMenu viewMenu, cellMenu;
    viewMenu.setTitle(QStringLiteral("view"));
    cellMenu.setTitle(QStringLiteral("cell"));
    table.view.setMenu(&viewMenu);
    // These starting values fit no real cell, so a handler that was not called cannot pass the
    // checks below.
    HXTableColumn *askedColumn = nullptr;
    int askedRow = -1;
    if (handler) {
        table.view.setMenuForTableColumnHandler([&](HXTableView *, HXTableColumn *column, int row) -> QMenu * {
            askedColumn = column;
            askedRow = row;
            return handlerAnswersNone ? nullptr : &cellMenu;
        });
    }
    table.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));

    // The alternative lies 20 pixels under the last row, where the viewport is empty.
    const QPoint at = overCell ? table.view.visualRect(table.model.index(1, 1)).center()
                               : QPoint(50, table.view.visualRect(table.model.index(1, 0)).bottom() + 20);
    QMenu *menu = shownMenu(&table.view, at);
    // No menu is read as an empty title, which matches the empty expectation of the "delegate
    // answers none" row.
    QCOMPARE(menu ? menu->title() : QString(), expected);
    if (handler && overCell) {
        QCOMPARE(askedColumn, second);
        QCOMPARE(askedRow, 1);
    }

    // A right click through the window shows the menu as a popup.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, table.view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(table.view.viewport(), &event);
    QWidget *popup = QApplication::activePopupWidget();
    QCOMPARE(popup ? qobject_cast<QMenu *>(popup)->title() : QString(), expected);
    // The menus are locals of this function, and an open popup would also be found by the next
    // row's check.
    if (popup)
        popup->close();
}

void TestKitTables::bandedHeaderColours()
{
    Table table(3, 2);
    auto *header = new ColumnHeaderViewController;
    table.view.setTableHeaderView(header);
    header->setMinimumHeight(42);
    for (const QString &id : { QStringLiteral("a"), QStringLiteral("b") }) {
        HXTableColumn *column = addTableColumnWithIdentifier(&table.view, id, QString(), false, true, 120.0f);
        // Ownership of the cell passes to the column, and each column gets a cell of its own.
        column->setHeaderCell(std::make_unique<ColumnHeaderCellController>());
    }
    table.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    QCOMPARE(header->height(), 42);
    QCOMPARE(header->headerRectOfColumn(1).x(), 120);
    QCOMPARE(header->headerRectOfColumn(1).width(), 120);
    // A column's rectangle is as high as a table row, although the header itself is 42 pixels
    // high.
    QCOMPARE(header->headerRectOfColumn(1).height(), table.view.rowHeight(0));

    const QImage image = header->grab().toImage();
    // Both helpers mask out the alpha byte, so the comparisons concern the colour alone.
    auto level = [](qreal gray) { return QColor::fromRgbF(gray, gray, gray).rgb() & 0xffffff; };
    auto pixel = [&](int x, int y) { return image.pixel(x, y) & 0xffffff; };
    const int x = 60;
    // One-point border, then bands of two pixels (inner height 40, bands of 40 / 20).
    QCOMPARE(pixel(x, 0), level(0.7));
    QCOMPARE(pixel(x, 41), level(0.7));
    QCOMPARE(pixel(0, 20), level(0.7));
    QCOMPARE(pixel(119, 20), level(0.7));
    QCOMPARE(pixel(120, 20), level(0.7)); // the second column's own border
    // Bands run inwards from both ends and get darker by 0.01. Band 0 covers rows 1, 2 and 40, 39
    // at 0.95; band 9 covers rows 19, 20 and 22, 21 at 0.86. Ten bands of two rows from each side
    // thus fill the inner 40 rows.
    for (int band = 0; band < 10; ++band) {
        const QRgb expected = level(0.95 - 0.01 * band);
        QCOMPARE(pixel(x, 1 + 2 * band), expected);
        QCOMPARE(pixel(x, 2 + 2 * band), expected);
        QCOMPARE(pixel(x, 40 - 2 * band), expected);
        QCOMPARE(pixel(x, 39 - 2 * band), expected);
    }
    QCOMPARE(pixel(x, 20), level(0.86));
    // The same middle shade halfway across the second column, so the bands are drawn for each
    // column and not just the first.
    QCOMPARE(pixel(180, 21), level(0.86));
}

QTEST_MAIN(TestKitTables)
#include "tst_kit_tables.moc"
