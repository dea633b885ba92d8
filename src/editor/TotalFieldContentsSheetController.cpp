/*
 * Lets the user tick the fields to total and keeps OK available only while at least one is ticked.
 * The sheet owns the field list and a parallel list of flags; the table model holds no data and
 * reads and writes both through the sheet. A tick set through the model's setData reaches
 * setFieldToTotal, which adjusts the count, and maintainButtons then updates OK. The two lists
 * have to be renewed together before the model is reset, as beginTotalFieldContentsForWindow does.
 */
#include "TotalFieldContentsSheetController.h"

#include "platform/HXWorkspace.h"
#include "views/HXCheckBoxCell.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

namespace {
constexpr int AddColumn = 0;
constexpr int FieldsColumn = 1;

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

/// The "Add" and "Fields" columns over the sheet's flags and field list.
class TotalFieldsModel : public QAbstractTableModel
{
public:
    // The sheet is both parent and data source, so the plain pointer stays valid for the model's
    // lifetime.
    explicit TotalFieldsModel(TotalFieldContentsSheetController *sheet)
        : QAbstractTableModel(sheet)
        , m_sheet(sheet)
    {
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A valid parent has no children: the table is flat.
        return parent.isValid() ? 0 : int(m_sheet->fields().size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return QVariant();
        // The box column answers with a check state and a spoken text but no display text, so no
        // words appear beside the box.
        if (index.column() == AddColumn) {
            if (role == Qt::CheckStateRole)
                return m_sheet->fieldToTotal(index.row()) ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::AccessibleTextRole)
                return m_sheet->fieldToTotal(index.row()) ? text("Added") : text("Not added");
            return QVariant();
        }
        if (role == Qt::DisplayRole)
            return m_sheet->fields().at(index.row()).toMap().value(QStringLiteral("Name"));
        return QVariant();
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || index.row() >= rowCount() || index.column() != AddColumn || role != Qt::CheckStateRole)
            return false;
        // The sheet's flag changes before dataChanged goes out, so the view reads the new value.
        // Only Qt::Checked turns a field on; a partial check counts as off.
        m_sheet->setFieldToTotal(index.row(), value.toInt() == Qt::Checked);
        emit dataChanged(index, index);
        return true;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        return section == AddColumn ? text("Add") : text("Fields");
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Only the box column is checkable; names can be selected but not changed.
        if (index.column() == AddColumn)
            flags |= Qt::ItemIsUserCheckable;
        return flags;
    }
    // Makes the view lay out its rows again without a model reset, which would drop the selection
    // and the current row.
    void reload()
    {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
    // For a new field list: views discard their selection, current index and cached row count.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TotalFieldContentsSheetController *m_sheet;
};

TotalFieldContentsSheetController::~TotalFieldContentsSheetController() = default;

void TotalFieldContentsSheetController::setup()
{
    m_fieldTableView = outlet<QTableView>("fieldTableView");
    m_treatAsMoneyCheck = outlet<QCheckBox>("treatAsMoneyCheck");
    if (!m_fieldTableView)
        return;
    m_model = new TotalFieldsModel(this);
    // Has to precede the column setup and the selection connection: header sections and the
    // selection model exist only once a model is set.
    m_fieldTableView->setModel(m_model);
    m_fieldTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fieldTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fieldTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fieldTableView->verticalHeader()->hide();
    m_fieldTableView->verticalHeader()->setDefaultSectionSize(m_fieldTableView->fontMetrics().height() + 8);
    m_fieldTableView->horizontalHeader()->setStretchLastSection(true);
    m_fieldTableView->setAccessibleName(text("Fields to total"));
    m_fieldTableView->installEventFilter(this);
    setupCheckboxColumn();
    connect(m_fieldTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { tableViewSelectionDidChange(); });
    // Return presses OK only.
    for (QPushButton *button : contentWidget()->findChildren<QPushButton *>())
        button->setAutoDefault(button == okayButton);
}

void TotalFieldContentsSheetController::setupCheckboxColumn()
{
    if (!m_fieldTableView)
        return;
    m_fieldTableView->horizontalHeader()->setSectionResizeMode(AddColumn, QHeaderView::Fixed);
    m_fieldTableView->setColumnWidth(AddColumn, 52);
    // This method runs in setup and again at each opening, so the delegate is created only if the
    // column has none of this type. The table is its parent because views do not take ownership of
    // delegates.
    if (!qobject_cast<HXCheckBoxCell *>(m_fieldTableView->itemDelegateForColumn(AddColumn)))
        m_fieldTableView->setItemDelegateForColumn(AddColumn, new HXCheckBoxCell(m_fieldTableView));
}

void TotalFieldContentsSheetController::setupFieldsArray()
{
    // Sized from m_fields, so setFields comes first. The count is not touched here; the caller
    // sets it to zero.
    m_fieldsToTotal = QList<bool>(m_fields.size(), false);
}

void TotalFieldContentsSheetController::beginTotalFieldContentsForWindow(
    QWidget *window, const QVariantList &fields, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    // Without a table there is no model, and the sheet is not begun.
    if (!m_model)
        return;
    setFields(fields);
    setupFieldsArray();
    // Follows both lists, so the view's first queries find a flag for every row.
    m_model->reset();
    setupCheckboxColumn();
    m_fieldTableView->clearSelection();
    m_fieldTableView->scrollToTop();
    // Matches the all-off flags; later changes only add or subtract one.
    m_enabledCount = 0;
    if (okayButton)
        okayButton->setEnabled(false);
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
    // The table takes the keys: arrows move the current row, Space sets its box.
    m_fieldTableView->setFocus();
    if (!m_fields.isEmpty())
        m_fieldTableView->selectionModel()->setCurrentIndex(
            m_model->index(0, AddColumn), QItemSelectionModel::NoUpdate);
}

void TotalFieldContentsSheetController::setFieldToTotal(int row, bool on)
{
    // Ignoring unchanged values keeps the count exact: turning row 2 on twice counts one, and
    // turning it off once returns to zero and disables OK.
    if (row < 0 || row >= m_fieldsToTotal.size() || m_fieldsToTotal.at(row) == on)
        return;
    m_fieldsToTotal[row] = on;
    m_enabledCount += on ? 1 : -1;
    maintainButtons();
}

bool TotalFieldContentsSheetController::maintainButtons()
{
    const bool answer = HXSheetController::maintainButtons();
    if (okayButton)
        okayButton->setEnabled(answer && m_enabledCount > 0);
    // The result is the base class's answer alone; the count affects only the button.
    return answer;
}

bool TotalFieldContentsSheetController::eventFilter(QObject *watched, QEvent *event)
{
    // Space sets the current row's box, whichever column is current.
    if (watched == m_fieldTableView && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            const int row = m_fieldTableView->currentIndex().row();
            // With no current row the index is invalid and its row is -1, which fails this test.
            if (row >= 0 && row < m_fieldsToTotal.size()) {
                const QModelIndex box = m_model->index(row, AddColumn);
                // Going through setData repaints the box and updates the count and OK in one step.
                m_model->setData(box, m_fieldsToTotal.at(row) ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
                m_fieldTableView->selectRow(row);
            }
            // Consumed even when no row was changed, so the table's own handling of Space does not
            // run as well.
            return true;
        }
    }
    return HXSheetController::eventFilter(watched, event);
}

void TotalFieldContentsSheetController::tableViewSelectionDidChange()
{
    // Reloading and selecting below can change the selection and call this method again; the flag
    // stops that recursion.
    if (m_reselecting || !m_fieldTableView->selectionModel())
        return;
    const QModelIndexList rows = m_fieldTableView->selectionModel()->selectedRows();
    // A cleared selection, as on opening, needs no work.
    if (rows.size() != 1)
        return;
    const int row = rows.first().row();
    m_reselecting = true;
    m_model->reload();
    m_fieldTableView->selectRow(row);
    m_reselecting = false;
}

QVariantList TotalFieldContentsSheetController::fieldsToTotal() const
{
    QVariantList chosen;
    // Bounded by both lists, since setFields can replace one without the other. Fields A, B, C
    // with flags off, on, on give B, C.
    for (int i = 0; i < m_fields.size() && i < m_fieldsToTotal.size(); ++i)
        if (m_fieldsToTotal.at(i))
            chosen.append(m_fields.at(i));
    return chosen;
}

bool TotalFieldContentsSheetController::treatAsMoney() const
{
    // Without the check box in the sheet the answer is false.
    return m_treatAsMoneyCheck && m_treatAsMoneyCheck->isChecked();
}

void TotalFieldContentsSheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("EditFields.html"));
}
