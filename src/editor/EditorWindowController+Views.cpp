// View modes, the split view, window frames and the focus actions.

#include "EditorTableController.h"
#include "EditorWindowController.h"
#include "EditorToolbarController.h"
#include "ZPTableView.h"
#include "datafile/DatafileSettingsData.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <limits>

namespace {
// Switches the window between the Basic and List views and keeps frame, split height, edited cell
// and keyboard focus in step. Each mode has its own frame and split height in the settings, and a
// clone uses them without writing them. A flag marks when the splitter shows the height meant for
// the current mode; while it is off, splitter movement is not recorded. Frames travel as strings
// measured from the bottom of the primary screen, and are applied again once the window's
// decorations are known.
const QString Basic = QStringLiteral("Basic");
const QString List = QStringLiteral("List");

// A definition without a Show entry counts as shown; only an explicit false value hides the field.
bool isShown(const QVariantMap &definition)
{
    const QVariant show = definition.value(QStringLiteral("Show"));
    return !show.isValid() || show.toBool();
}

/// Height of the coordinate space the saved frames count from: the primary screen's.
int primaryHeight()
{
    QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0;
}
} // namespace

QString EditorWindowController::currentMode() const
{
    // Callers can compare the result without testing for settings, since Basic stands in when
    // there are none.
    return settings() ? settings()->mode() : Basic;
}

void EditorWindowController::setToolbarViewButton(const QString &mode)
{
    // The item's image names the view it switches to.
    if (QAction *item = m_toolbarController->itemForItemIdentifier(QStringLiteral("SwitchView"))) {
        const QString image = mode == List ? QStringLiteral("basicView") : QStringLiteral("listView");
        item->setProperty("imageName", image);
        item->setIcon(HXToolbarController::imageNamed(image));
    }
}

void EditorWindowController::setToolbarEditableTextButton(bool editable)
{
    if (QAction *item = m_toolbarController->itemForItemIdentifier(QStringLiteral("Ampersand"))) {
        const QString image = editable ? QStringLiteral("ampersand") : QStringLiteral("phone");
        item->setProperty("imageName", image);
        item->setIcon(HXToolbarController::imageNamed(image));
    }
}

// The order matters: focus and edited range are noted first, editing ends and the record is
// updated, then the mode, frame and splitter change, and finally the cell and focus are restored.
// Without fields there is no cell to carry over, so List is set and the rest is skipped.
void EditorWindowController::switchView()
{
    DatafileSettingsData *settings = this->settings();
    const bool freeformHadFocus = freeformTextAreaActive();
    // Asked before the views change, because the widget that has the focus now may lose it on the
    // way.
    const bool tableHadFocus = !freeformHadFocus && !searchFieldAreaActive() && m_mainWindow->focusWidget()
        && m_modeTabView->isAncestorOf(m_mainWindow->focusWidget());
    const auto applyFrame = [this](const QString &mode) {
        const QString frame = mode == Basic ? this->settings()->basicViewFrame() : this->settings()->listViewFrame();
        if (!frame.isEmpty()) {
            // Cleared before the resize, so the splitter positions passed through on the way are
            // not stored as the new mode's height. setupSplitterView sets it again.
            m_splitViewPrefsSet = false;
            setFrameFromString(frame);
        }
        constrainFrameToScreen();
        m_splitViewPrefsSet = false;
        setupSplitterView();
    };

    if (settings->fields().isEmpty()) {
        if (!m_isClone) {
            settings->setMode(List);
            settings->setDatafileSettingsDidChange(true);
        }
        m_tableController->changeMode(List);
        setToolbarViewButton(List);
        applyFrame(List);
        return;
    }

    // The edited field's selection goes over to the same field in the other view.
    bool rangeKept = false;
    // The huge location means the end of the text: when it is clamped to the text's length it
    // becomes exactly that length.
    EditorTableController::Range range { std::numeric_limits<int>::max(), 0 };
    if (ZPFieldEditor *editor = m_tableController->currentTableView()->cellEditor()) {
        rangeKept = true;
        // selectionStart() has no useful position when nothing is selected, so the cursor position
        // is used then, with length 0.
        range.location = editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
        range.length = int(editor->selectedText().size());
    }
    endEditing();
    updateCurrentRecord();
    const QVariantList fields = settings->fields();
    const int current = m_tableController->currentField();
    QString newMode;
    int editRow = 0;
    int editColumn = 0;
    // Basic numbers all fields by row, List numbers just the shown ones by column. For fields A, B
    // (hidden) and C, row 2 counts two shown fields and becomes column 1. The hidden row 1 becomes
    // column 0, the nearest shown field before it.
    if (currentMode() == Basic) {
        newMode = List;
        int shown = 0;
        for (int i = 0; i <= current && i < fields.size(); ++i)
            if (isShown(fields.at(i).toMap()))
                ++shown;
        const int columns = m_tableController->listModel()->columnCount();
        // Without a current field the count is 0 and shown - 1 is -1, which becomes column 0. The
        // inner max keeps the upper bound from dropping below the lower one.
        editColumn = std::clamp(shown - 1, 0, std::max(0, columns - 1));
        editRow = indexOfCurrentRecord();
        m_tableController->setCurrentField(editColumn);
    } else {
        newMode = Basic;
        int field = -1;
        int shown = 0;
        for (int i = 0; i < fields.size(); ++i) {
            if (!isShown(fields.at(i).toMap()))
                continue;
            // Finds the field behind the current column. With A, B (hidden) and C, column 1 skips
            // B and stops at C, giving row 2.
            if (shown++ == current) {
                field = i;
                break;
            }
        }
        // A column past the last shown field goes to the last field. With no current column, field
        // stays -1 and the clamp below makes it 0.
        if (current >= 0 && field < 0)
            field = int(fields.size()) - 1;
        field = std::clamp(field, 0, int(fields.size()) - 1);
        editRow = field;
        // In Basic the row stands for the field, and the cell to edit is in column 1.
        editColumn = 1;
        m_tableController->setCurrentField(field);
    }
    if (!m_isClone) {
        // Must come before applyFrame, whose splitter setup reads the stored height through
        // currentMode().
        settings->setMode(newMode);
        settings->setDatafileSettingsDidChange(true);
    }
    m_tableController->changeMode(newMode);
    setToolbarViewButton(newMode);
    applyFrame(newMode);

    // Edit the cell (the insertion point at its end unless a range was kept) and show its row.
    ZPTableView *table = m_tableController->currentTableView();
    const QModelIndex target = table->model()->index(editRow, editColumn);
    // The index is invalid when the row or column lies outside the model, for instance in an empty
    // list; no cell is opened then.
    if (target.isValid()) {
        if (newMode == Basic)
            m_tableController->selectRangeInField(table, editRow, 0, range);
        else
            m_tableController->selectRangeInField(table, editColumn, editRow, range);
        table->scrollTo(target);
    }
    const auto restoreRange = [this, rangeKept, range] {
        if (!rangeKept)
            return;
        if (ZPFieldEditor *editor = m_tableController->currentTableView()->cellEditor()) {
            const int size = int(editor->text().size());
            // Keeps the range inside the text: with 10 characters, location 4 and length 8 become
            // location 4 and length 6.
            const int location = std::clamp(range.location, 0, size);
            editor->setSelection(location, std::clamp(range.length, 0, size - location));
        }
    };
    restoreRange();
    if (freeformHadFocus) {
        activateFreeformText();
    } else if (tableHadFocus) {
        m_lastHitField = m_tableController->currentField();
        activateField();
        // Activating the field reports a table hit, which can disturb the selection set above, so
        // the kept range is applied once more.
        restoreRange();
    } else {
        activateFindBox();
    }
}

QString EditorWindowController::currentViewFrame() const
{
    if (!settings())
        return QString();
    return currentMode() == Basic ? settings()->basicViewFrame() : settings()->listViewFrame();
}

void EditorWindowController::setCurrentViewFrame(const QString &frame)
{
    // A clone never writes its frame back, so moving it leaves the main window's stored place
    // alone.
    if (m_isClone || !settings())
        return;
    if (currentMode() == Basic)
        settings()->setBasicViewFrame(frame);
    else
        settings()->setListViewFrame(frame);
}

double EditorWindowController::currentSplitHeight() const
{
    if (!settings())
        return -1.0;
    // A negative height means that none is stored yet; setupSplitterView then adopts the present
    // one.
    return currentMode() == Basic ? settings()->basicSplitHeight() : settings()->listSplitHeight();
}

void EditorWindowController::setCurrentSplitHeight(double height)
{
    if (m_isClone || !settings())
        return;
    if (currentMode() == Basic)
        settings()->setBasicSplitHeight(height);
    else
        settings()->setListSplitHeight(height);
}

void EditorWindowController::setupSplitterView()
{
    // Before the window is visible its pane sizes are not final, so the work is left pending
    // instead of being done with wrong numbers.
    if (!m_mainWindow->isVisible()) {
        m_splitterSetupPending = true;
        return;
    }
    m_splitterSetupPending = false;
    const QList<int> sizes = m_splitterView->sizes();
    const int s = m_splitterView->height();
    const int d = m_splitterView->handleWidth();
    // Leaves at least 24 pixels for the lower pane. With a height of 500 and a handle of 6 the
    // maximum is 470, so a stored 600 is cut to 470 and stored again.
    const double max = s - d - 24.0;
    double h = currentSplitHeight();
    if (h < 0.0) {
        setCurrentSplitHeight(sizes.value(0));
        m_splitViewPrefsSet = true;
        return;
    }
    if (h > max) {
        h = max;
        setCurrentSplitHeight(max);
    }
    // The lower pane takes exactly the rest, so that a stored height reads back unchanged.
    const int upper = int(h);
    const int lower = std::max(0, s - d - upper);
    m_splitterView->setSizes({ upper, lower });
    m_splitViewPrefsSet = true;
}

void EditorWindowController::splitterMoved()
{
    // Movements caused by a mode change or a first layout are ignored; the flag lets through those
    // that follow a finished setup.
    if (m_splitViewPrefsSet)
        setCurrentSplitHeight(m_splitterView->sizes().value(0));
}

void EditorWindowController::windowFrameChanged()
{
    if (m_isClone)
        return;
    setCurrentViewFrame(stringWithSavedFrame());
    // A window shrunk until the free-form text reached its minimum has shrunk the tables too: once the
    // split view has followed the new size, its upper pane is the mode's split height.
    QTimer::singleShot(0, this, [this] {
        // The check runs when the timer fires, by which time the window may have closed or a mode
        // switch may have begun.
        if (m_closed || !m_splitViewPrefsSet)
            return;
        const int upper = m_splitterView->sizes().value(0);
        // A zero upper pane is not taken as a height. Comparing whole numbers keeps a stored 200.5
        // as it is while the pane measures 200.
        if (upper > 0 && upper != int(currentSplitHeight()))
            setCurrentSplitHeight(upper);
    });
}

void EditorWindowController::activateField()
{
    m_tableController->currentTableView()->setFocus(Qt::OtherFocusReason);
    m_tableController->tableViewHit();
}

void EditorWindowController::activateFindBox()
{
    m_searchField->setFocus(Qt::OtherFocusReason);
    // A hidden window has no focus widget yet; name the one it gets when it shows.
    if (!m_mainWindow->isActiveWindow())
        m_searchField->QWidget::setFocus();
}

void EditorWindowController::activateFreeformText()
{
    m_freeformTextView->setFocus(Qt::OtherFocusReason);
}

void EditorWindowController::activateAdjacentPart(bool forward)
{
    const QWidget *focus = m_mainWindow->focusWidget();
    int part = 0; // the find box, the table, the free-form text
    // The tab view is not its own ancestor, so it is compared separately; a cell editor inside it
    // counts as the table.
    if (focus && (focus == m_modeTabView || m_modeTabView->isAncestorOf(focus)))
        part = 1;
    else if (focus == m_freeformTextView)
        part = 2;
    else if (focus != m_searchField)
        part = forward ? 2 : 1; // from elsewhere, forward starts at the find box
    // Adding 2 steps back by one without going negative: back from the find box, (0 + 2) % 3, is
    // the free-form text. From elsewhere both directions reach the find box, as 2 + 1 and 1 + 2
    // both give 0.
    switch ((part + (forward ? 1 : 2)) % 3) {
    case 0:
        activateFindBox();
        break;
    case 1:
        m_tableController->currentTableView()->setFocus(Qt::TabFocusReason);
        break;
    default:
        activateFreeformText();
        break;
    }
}

// Writes the frame followed by the screen's available area. The vertical values count upwards from
// the bottom: with a primary height of 1000, a frame at y 100 and 600 high is stored as 300.
QString EditorWindowController::stringWithSavedFrame() const
{
    const QRect frame = m_mainWindow->frameGeometry();
    QScreen *screen = m_mainWindow->screen() ? m_mainWindow->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const int height = primaryHeight();
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 ")
        .arg(frame.x())
        .arg(height - (frame.y() + frame.height()))
        .arg(frame.width())
        .arg(frame.height())
        .arg(visible.x())
        .arg(height - (visible.y() + visible.height()))
        .arg(visible.width())
        .arg(visible.height());
}

// Reads the first four numbers and checks them all before touching the window, so a refused string
// leaves it as it was. The stored 300 with height 600 becomes top 1000 - 300 - 600 = 100 again.
bool EditorWindowController::setFrameFromString(const QString &frame)
{
    const QStringList parts = frame.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return false;
    // Strings written elsewhere may hold fractions; anything not a plain finite coordinate is refused.
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double value = parts.at(i).toDouble(&ok);
        // The size limit also keeps the later conversion to int from overflowing.
        if (!ok || !std::isfinite(value) || std::abs(value) > 1.0e6)
            return false;
        values[i] = int(std::lround(value));
    }
    if (values[2] <= 0 || values[3] <= 0)
        return false;
    const int top = primaryHeight() - values[1] - values[3];
    const QMargins margins = decorationMargins();
    // Remembered with the margins assumed here, so settleAppliedFrame can tell whether the real
    // decorations turned out different.
    m_appliedFrame = frame;
    m_appliedMargins = margins;
    // The saved size includes decorations but resize() does not: 800 wide with side margins of 4
    // each gives 792. move() takes the outer corner, so the position needs no correction.
    m_mainWindow->resize(std::max(1, values[2] - margins.left() - margins.right()),
        std::max(1, values[3] - margins.top() - margins.bottom()));
    m_mainWindow->move(values[0], top);
    return true;
}

QMargins EditorWindowController::decorationMargins() const
{
    const QRect outer = m_mainWindow->frameGeometry();
    const QRect inner = m_mainWindow->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
}

// Gives a frame a second time when it was applied before the decorations were known, and returns
// true only in that case. A width of 800 set with zero margins is corrected to 792 once margins of
// 4 appear.
bool EditorWindowController::settleAppliedFrame()
{
    if (m_appliedFrame.isEmpty())
        return false;
    const QMargins margins = decorationMargins();
    if (margins == m_appliedMargins) {
        // Decorations known and as assumed: nothing to give again.
        if (!margins.isNull())
            m_appliedFrame.clear();
        return false;
    }
    // Taken out first, so an early return also ends the waiting. setFrameFromString stores it
    // again, hence the second clear below.
    const QString frame = std::exchange(m_appliedFrame, QString());
    // A maximised or full-screen window keeps the place its window manager gave it.
    if (m_mainWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return false;
    setFrameFromString(frame);
    m_appliedFrame.clear();
    constrainFrameToScreen();
    return true;
}

void EditorWindowController::constrainFrameToScreen()
{
    QRect frame = m_mainWindow->frameGeometry();
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    // No screen holds the frame's centre, so the window's own or the primary screen is used and
    // the frame is moved there.
    const bool screenGone = screen == nullptr;
    if (!screen)
        screen = m_mainWindow->screen() ? m_mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    bool changed = false;
    if (frame.width() > area.width()) {
        frame.setLeft(area.left());
        frame.setWidth(area.width());
        changed = true;
    }
    if (frame.height() > area.height()) {
        // Shortening moves the bottom edge, so it is noted and put back; the window loses height
        // at its top.
        const int bottom = frame.bottom();
        frame.setHeight(area.height());
        frame.moveBottom(bottom);
        changed = true;
    }
    // A frame off its screen (too tall, or saved on a screen no longer attached) is moved onto it.
    if ((changed || screenGone) && !area.contains(frame)) {
        // QRect's right edge is left + width - 1, which explains the + 1. The size was cut to the
        // area beforehand, so the clamp bounds are in order.
        frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() - frame.width() + 1));
        frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() - frame.height() + 1));
        changed = true;
    }
    // A frame of fitting size on an attached screen is left alone, even when part of it hangs over
    // the edge.
    if (!changed)
        return;
    const QRect outer = m_mainWindow->frameGeometry();
    const QRect inner = m_mainWindow->geometry();
    m_mainWindow->resize(
        frame.width() - (outer.width() - inner.width()), frame.height() - (outer.height() - inner.height()));
    m_mainWindow->move(frame.topLeft());
}
