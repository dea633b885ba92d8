/*
 * Leads the user through the records in conflict after a merge and then sends or cancels the
 * exchange. m_unresolvedRecordIDs holds the open conflicts and m_IDindex the current one; the
 * table, Next and Previous move that index, and selectCurrentRow() brings both datafile windows to
 * the record. Each finished record leaves the list, and Done works only once the list is empty: it
 * saves the datafile, then passes it on for sending. Cancel, Escape and closing the window all
 * lead to cancelExchange(). m_ended marks that one of these ends was reached, so the close that
 * follows does not cancel again.
 */
#include "sync/SynchronizationController.h"

#include "controllers/HXAlert.h"
#include "controllers/HXSheetController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "sync/SyncWindowPlacement.h"
#include "sync/UnconfirmedExchange.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

#include <algorithm>

namespace {

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

} // namespace

/// The records in conflict, one row each: its number in the datafile's window (column 0) and in the
/// copy's window (column 1), read from the windows' selections as the rows are drawn.
class SyncConflictListModel : public QAbstractTableModel
{
public:
    // The model reads the controller's own list through this pointer and keeps no copy, so each
    // change to the list needs a reload() before the view is right again.
    SyncConflictListModel(const QStringList *identifiers, QObject *parent)
        : QAbstractTableModel(parent)
        , m_identifiers(identifiers)
    {
    }
    void setWindows(EditorWindowController *local, EditorWindowController *remote)
    {
        // Held as guarded pointers: once a window is gone, its column turns blank.
        m_windows[0] = local;
        m_windows[1] = remote;
    }
    void reload()
    {
        // A full reset also makes the view drop its selection, so callers select the row again
        // afterwards.
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_identifiers->size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row check covers a view that still asks for an old row after the list has shrunk and
        // before the reset.
        if (role != Qt::DisplayRole || index.row() >= m_identifiers->size())
            return {};
        const EditorWindowController *window = m_windows[index.column() == 0 ? 0 : 1];
        if (!window)
            return {};
        const int position = window->indexOfRecordWithIdentifier(m_identifiers->at(index.row()));
        // A record that is not in a window's selection has no number there.
        if (position == EditorWindowController::NotFound)
            return QString();
        // Positions count from 0 and the user's numbers from 1, so the first record shows as "1".
        return QString::number(position + 1);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? text("Datafile") : text("Phone");
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    const QStringList *m_identifiers;
    QPointer<EditorWindowController> m_windows[2];
};

SynchronizationController *SynchronizationController::controller()
{
    // The window has no parent and deletes itself when closed, so a caller that keeps the pointer
    // must not use it after that.
    return new SynchronizationController();
}

SynchronizationController::SynchronizationController()
    : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("SynchronizationController"));
    QWidget *content = HXSheetController::loadInterface(QStringLiteral("SynchronizationController"), this);
    Q_ASSERT(content);
    setAccessibleName(windowTitle());
    m_recordListTable = content->findChild<QTableView *>(QStringLiteral("recordListTable"));
    m_doneButton = content->findChild<QPushButton *>(QStringLiteral("doneButton"));
    m_recordFinishedButton = content->findChild<QPushButton *>(QStringLiteral("recordFinishedButton"));
    m_cancelButton = content->findChild<QPushButton *>(QStringLiteral("cancelButton"));
    m_nextButton = content->findChild<QPushButton *>(QStringLiteral("nextButton"));
    m_previousButton = content->findChild<QPushButton *>(QStringLiteral("PreviousButton"));

    m_model = new SyncConflictListModel(&m_unresolvedRecordIDs, this);
    m_recordListTable->setModel(m_model);
    m_recordListTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_recordListTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_recordListTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_recordListTable->verticalHeader()->hide();
    m_recordListTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Listens to clicks and not to selection changes, so the selectRow() in selectCurrentRow()
    // does not come back here.
    connect(m_recordListTable, &QTableView::clicked, this, [this] { clickedTable(); });
    connect(m_nextButton, &QPushButton::clicked, this, [this] { clickedNextButton(); });
    connect(m_previousButton, &QPushButton::clicked, this, [this] { clickedPreviousButton(); });
    connect(m_recordFinishedButton, &QPushButton::clicked, this, [this] { clickedRecordFinishedButton(); });
    connect(m_doneButton, &QPushButton::clicked, this, [this] { clickedDoneButton(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { clickedCancelButton(); });
}

// Needs an order: the model gets its windows first, both windows change mode and load the first
// record, and only then is the list drawn and this window placed. Either window may be null and is
// then passed over.
void SynchronizationController::initSyncController(EditorWindowController *local, EditorWindowController *remote,
    const QStringList &recordIdentifiers, int creationMethod, EditorWindowController *sender)
{
    m_creationMethod = creationMethod;
    m_sender = sender;
    gLocalDatafile = local;
    gRemoteDatafile = remote;
    m_model->setWindows(local, remote);
    const QString basic = QStringLiteral("Basic");
    // Both windows are put in the same mode, so the two versions of a record are seen in the same
    // kind of view. A window already in it is left alone, and its settings are not marked as
    // changed.
    for (EditorWindowController *window : { local, remote }) {
        if (!window || window->settings()->mode() == basic)
            continue;
        window->setToolbarViewButton(basic);
        window->settings()->setMode(basic);
        window->settings()->setDatafileSettingsDidChange(true);
        window->editorTableController()->changeMode(basic);
    }
    m_unresolvedRecordIDs = recordIdentifiers;
    m_IDindex = 0;
    selectCurrentRow();
    if (remote) {
        remote->showWindow();
        remote->mainWindow()->raise();
        remote->mainWindow()->activateWindow();
        remote->mainWindow()->update();
    }
    // Done stays disabled until clickedRecordFinishedButton() has taken out the last conflict.
    m_doneButton->setEnabled(false);
    // The windows are in their final state now: the list's first paint shows both columns' numbers.
    reloadList();
    // The reset in reloadList() dropped the selection made by selectCurrentRow() above, so the row
    // is selected again.
    if (!m_unresolvedRecordIDs.isEmpty())
        m_recordListTable->selectRow(m_IDindex);
    // Clear of both windows, so that the records and the list are seen together, and on the screen.
    adjustSize();
    if (local) {
        QWidget *datafileWindow = local->mainWindow();
        const QRect datafileFrame = datafileWindow->frameGeometry();
        // Frame minus content gives the border widths: a frame starting at x = 100 with content at
        // x = 108 has a left border of 8.
        const QRect inside = datafileWindow->geometry();
        // This window is not framed yet: it gets the datafile window's title bar and borders.
        const QMargins decoration(inside.left() - datafileFrame.left(), inside.top() - datafileFrame.top(),
            datafileFrame.right() - inside.right(), datafileFrame.bottom() - inside.bottom());
        // Both stay null rectangles when the copy's window is missing or hidden; conflictFrame()
        // then places this window as if there were no copy.
        QRect copyFrame;
        QRect copyFields;
        if (remote && remote->mainWindow()->isVisible()) {
            copyFrame = remote->mainWindow()->frameGeometry();
            if (QWidget *fields = remote->splitterTopBox())
                copyFields = QRect(fields->mapToGlobal(QPoint(0, 0)), fields->size());
        }
        const QScreen *screen = datafileWindow->screen();
        // conflictFrame() works with whole window frames, so the size is grown by the borders
        // first. Without a screen, the area of the two windows serves as the available space.
        const QRect frame = SyncWindowPlacement::conflictFrame(datafileFrame, copyFrame, copyFields,
            size().grownBy(decoration), screen ? screen->availableGeometry() : datafileFrame | copyFrame);
        move(frame.topLeft());
    }
    // Shown last, so it is the window in front, and the one the user works in.
    show();
    raise();
    activateWindow();
}

void SynchronizationController::reloadList()
{
    m_model->reload();
}

// Expects m_IDindex to lie within the list; whoever shortens the list corrects the index first. A
// record absent from a window's selection makes that window load its first record instead.
void SynchronizationController::selectCurrentRow()
{
    if (m_unresolvedRecordIDs.isEmpty())
        return;
    m_recordListTable->selectRow(m_IDindex);
    const QString identifier = m_unresolvedRecordIDs.at(m_IDindex);
    for (EditorWindowController *window : { gLocalDatafile.data(), gRemoteDatafile.data() }) {
        if (!window)
            continue;
        const int index = window->indexOfRecordWithIdentifier(identifier);
        window->loadRecordAtIndex(index == EditorWindowController::NotFound ? 0 : index);
    }
}

void SynchronizationController::clickedNextButton()
{
    if (m_unresolvedRecordIDs.isEmpty())
        return;
    // Wraps round: with three records, index 2 is followed by 0.
    m_IDindex = (m_IDindex + 1) % int(m_unresolvedRecordIDs.size());
    selectCurrentRow();
}

void SynchronizationController::clickedPreviousButton()
{
    if (m_unresolvedRecordIDs.isEmpty())
        return;
    // The counterpart of Next: from index 0 it goes to the last record. It is written as a case of
    // its own because the remainder of a negative number would be negative.
    m_IDindex = m_IDindex == 0 ? int(m_unresolvedRecordIDs.size()) - 1 : m_IDindex - 1;
    selectCurrentRow();
}

void SynchronizationController::clickedTable()
{
    const QModelIndexList rows = m_recordListTable->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    m_IDindex = rows.first().row();
    selectCurrentRow();
}

void SynchronizationController::clickedRecordFinishedButton()
{
    if (m_unresolvedRecordIDs.isEmpty())
        return;
    // The next record slides into the freed place, so the index usually stays. Taking B from A, B,
    // C at index 1 leaves index 1 on C; taking C at index 2 puts the index past the end, and it
    // returns to 0.
    m_unresolvedRecordIDs.removeAt(m_IDindex);
    if (m_unresolvedRecordIDs.isEmpty()) {
        reloadList();
        m_doneButton->setEnabled(true);
        return;
    }
    if (m_IDindex >= m_unresolvedRecordIDs.size())
        m_IDindex = 0;
    reloadList();
    selectCurrentRow();
}

// The order matters: note the changed records, clear their flags, save, and only then detach the
// windows and start sending. Both failure exits come before anything is closed or sent, so the
// user can press Done again.
void SynchronizationController::clickedDoneButton()
{
    EditorWindowController *local = gLocalDatafile;
    if (!local || m_unresolvedRecordIDs.size())
        return;
    local->startIndeterminateProgressPanel(text("Synchronizing..."));
    // The flags are cleared for the save; a save that fails puts them back and keeps everything open
    // for another Done, so nothing unsaved is ever sent.
    QStringList flagged;
    // Collected before resetSyncFlags(), since afterwards nothing would tell which flags to put
    // back when the save fails.
    DatafileRecordsData *records = local->datafileDocument()->records();
    for (auto it = records->collection().cbegin(); it != records->collection().cend(); ++it)
        if (it.value()->needsSync())
            flagged.append(it.key());
    // Changes made here while the list was open join the exchange's mark before their flags are cleared:
    // until the phone has the datafile, the next merge must still know them.
    if (!UnconfirmedExchange::addChangedHere(local->settings()->syncID(), flagged)) {
        local->endIndeterminateProgressPanel();
        HXAlert::beginSheet(local->mainWindow(), HXAlert::Warning,
            text("The synchronization could not be recorded in the settings; nothing was sent."), QString(), text("OK"),
            QString(), QString(), {}, local);
        return;
    }
    // Cleared before the save, so the file on disk is written from records without the flags.
    local->resetSyncFlags();
    local->setDatafileChanged();
    if (!local->datafileDocument()->saveDocument()) {
        for (const QString &identifier : std::as_const(flagged))
            if (const auto record = records->recordForIdentifier(identifier))
                record->setNeedsSync(true);
        local->endIndeterminateProgressPanel();
        return;
    }
    // The name is read while the copy's document is still open; the file itself is removed further
    // down, after the document has been closed.
    const QString copyFile = gRemoteDatafile ? gRemoteDatafile->document()->fileName() : QString();
    if (gRemoteDatafile)
        gRemoteDatafile->document()->close();
    // This controller deletes itself on closing, so the datafile's window must let go of it first.
    // The pending merge is dropped because the saved result now stands and is no longer to be
    // reverted.
    local->setSynchronizationController(nullptr);
    local->setRemoteWindowController(nullptr);
    local->dropPendingMerge();
    const auto &exchange = EditorWindowController::syncExchange();
    // 2 is the value of WiFi in SyncChoiceSheetController::CreationMethod; other values take the
    // upload path. If the matching hook is not set, the exchange is simply finished.
    if (m_creationMethod == 2) {
        if (exchange.performPost)
            exchange.performPost(local);
        else
            local->finishSync();
    } else {
        // The window that began the exchange may have been closed meanwhile; the datafile's own
        // window then takes its place.
        if (exchange.readyForUpload)
            exchange.readyForUpload(m_sender ? m_sender.data() : local, true);
        else
            local->finishSync();
    }
    if (!copyFile.isEmpty())
        QFile::remove(copyFile);
    // Set before close(), or closeEvent() would cancel the exchange that was just handed on.
    m_ended = true;
    close();
}

void SynchronizationController::clickedCancelButton()
{
    cancelExchange(true);
}

// Ends the exchange without a question: the pending merge is forgotten, not reverted, so what it
// brought in stays in the datafile.
void SynchronizationController::abandon()
{
    cancelExchange(false);
}

void SynchronizationController::cancelExchange(bool askToReturn)
{
    if (m_ended)
        return;
    // Set before anything is closed, so that a call arriving during the steps below, and the
    // closeEvent() from the final close(), do not run them twice.
    m_ended = true;
    EditorWindowController *local = gLocalDatafile;
    if (gRemoteDatafile)
        gRemoteDatafile->document()->close();
    if (local) {
        local->endIndeterminateProgressPanel();
        local->setSynchronizationController(nullptr);
        local->setRemoteWindowController(nullptr);
        local->finishSync();
    }
    // The merge already brought the phone's records in; saving that half would bring them in a second
    // time at the next exchange. The user chooses.
    if (askToReturn && local && local->hasPendingMerge()) {
        // The answer can come after this controller has closed and been deleted, so the callback
        // captures only a guarded pointer to the datafile's window and never this object.
        QPointer<EditorWindowController> guard(local);
        HXAlert::beginSheet(local->mainWindow(), HXAlert::Warning,
            text("Return the datafile to its state before this synchronization?"),
            text("The records brought in from the phone and the phone's deletions are undone, and the datafile is "
                 "saved. Keep Changes leaves them in the datafile."),
            text("Return"), text("Keep Changes"), QString(),
            [guard](int code) {
                if (!guard)
                    return;
                // Code 1 is the first button, Return; any other answer counts as keeping the
                // changes.
                if (code == 1)
                    guard->revertPendingMerge();
                else
                    guard->setDatafileChanged(); // what was kept must not go unsaved
                // Done last and for both answers, since the merge must still be pending when
                // revertPendingMerge() is called.
                guard->dropPendingMerge();
            },
            local);
    } else if (local) {
        local->dropPendingMerge();
    }
    close();
}

void SynchronizationController::closeEvent(QCloseEvent *event)
{
    // The window's own close control is Cancel.
    if (!m_ended)
        cancelExchange(true);
    // Closing is never refused, and with WA_DeleteOnClose it also deletes the controller.
    event->accept();
}

void SynchronizationController::keyPressEvent(QKeyEvent *event)
{
    // A plain QWidget window does not close on Escape as a dialog does, so the key is handled
    // here.
    if (event->key() == Qt::Key_Escape) {
        clickedCancelButton();
        return;
    }
    QWidget::keyPressEvent(event);
}
