/*
 * Shows a time of day as three two-digit cells and lets the user edit one at a time in a single
 * line edit laid over it. m_currentDate holds the value, m_texts the strings painted from it, and
 * m_selected the cell that editor, stepper and caret refer to. editCell opens an edit,
 * shouldChangeText vets what the user enters, and textDidEndEditing takes or refuses the text,
 * closes the editor and moves on. Typed and stepped values both pass through hitStepperWithValue
 * to setComponent, which moves the date and has refreshCells rebuild the strings.
 */
#include "views/VQTimeControl.h"

#include "categories/HXWindowCategories.h"
#include "views/HXStepper.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>
#include <limits>

const QString VQTimeControl::ControlTextDidEndEditingNotification =
    QStringLiteral("NSControlTextDidEndEditingNotification");

/// The one field editor of a control: a frameless line edit laid over the edited cell. Every change
/// to its text is first put to the control, which takes only digits within the cell's width; Tab,
/// Backtab and Return end the edit and tell the control which way to go.
class VQTimeFieldEditor : public QLineEdit
{
public:
    explicit VQTimeFieldEditor(VQTimeControl *control)
        : QLineEdit(control)
        , m_control(control)
    {
        setFrame(false);
        setAlignment(Qt::AlignCenter);
        // The context menu and dropped text would change the contents without asking
        // shouldChangeText, so both are off.
        setContextMenuPolicy(Qt::NoContextMenu);
        setAcceptDrops(false);
        setDragEnabled(false);
        hide();
    }

protected:
    bool event(QEvent *event) override
    {
        // Tab has to be caught here, because QWidget::event uses it to move the focus before
        // keyPressEvent would see it. Returning true also keeps Return from travelling on to the
        // parent widgets. A movement of -1 means the key is not one of these.
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            int movement = -1;
            if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
                movement = VQTimeControl::BacktabTextMovement;
            else if (key->key() == Qt::Key_Tab)
                movement = VQTimeControl::TabTextMovement;
            else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                movement = VQTimeControl::ReturnTextMovement;
            if (movement >= 0) {
                m_control->textDidEndEditing(movement);
                return true;
            }
        }
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Paste)) {
            replaceSelection(QApplication::clipboard()->text(QClipboard::Clipboard));
            return;
        }
        if (event->matches(QKeySequence::Cut)) {
            if (hasSelectedText())
                replaceSelection(QString());
            return;
        }
        if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)
            || event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord)
            || event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine)) {
            return; // they would change the text past the typing rules
        }
        // Works out which characters the key would remove, so that the control can be asked first;
        // the line edit then does the deletion itself. Backspace at the end of "12" asks about
        // start 1, length 1. With nothing to remove the key is swallowed.
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            int start = cursorPosition();
            int length = 0;
            if (hasSelectedText()) {
                start = selectionStart();
                length = selectedText().size();
            } else if (event->key() == Qt::Key_Backspace && start > 0) {
                start -= 1;
                length = 1;
            } else if (event->key() == Qt::Key_Delete && start < text().size()) {
                length = 1;
            }
            if (length > 0 && m_control->shouldChangeText(start, length, QString()))
                QLineEdit::keyPressEvent(event);
            return;
        }
        // Printable text, letters included, goes to the control, which refuses anything but
        // digits. Arrow keys, Home and shortcuts such as Copy carry no such text and reach the
        // line edit unchanged.
        const QString typed = event->text();
        if (!typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            replaceSelection(typed);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void inputMethodEvent(QInputMethodEvent *event) override
    {
        // Only committed text needs the typing rules; an event that merely updates the composition
        // goes to the line edit.
        if (!event->commitString().isEmpty()) {
            replaceSelection(event->commitString());
            event->accept();
            return;
        }
        QLineEdit::inputMethodEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::MiddleButton) {
            // The X11 selection paste goes through the same rules as any other.
            if (QApplication::clipboard()->supportsSelection())
                replaceSelection(QApplication::clipboard()->text(QClipboard::Selection));
            return;
        }
        QLineEdit::mouseReleaseEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        // A window moving to the back keeps its edit, as a field editor does.
        if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
            return;
        // editOff clears the flag before it moves the focus away, so closing an edit from the
        // control does not come back here and end it a second time.
        if (m_control->isUsingFieldEditor())
            m_control->textDidEndEditing(VQTimeControl::OtherTextMovement);
    }

private:
    void replaceSelection(const QString &replacement)
    {
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int length = hasSelectedText() ? selectedText().size() : 0;
        // insert also deletes the selected text, so an empty replacement acts as a plain deletion.
        if (m_control->shouldChangeText(start, length, replacement))
            insert(replacement);
    }

    VQTimeControl *m_control;
};

namespace {

// Indexed by cell: hour, minute, second. minimumForCell supplies the lower bound, 0.
constexpr int timeMaximum[3] = {23, 59, 59};

// The integer value of typed digits, as the field editor's text reads: empty is 0, a run too long
// for an int is the largest int.
int intValueOf(const QString &text)
{
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

} // namespace

// Works in bottom-up coordinates, with 3.5 left of the first cell, 4 between cells, 3 to the
// right, 9 below and 3 above. A width of 104.5 gives cells 30 wide at x 3.5, 37.5 and 71.5.
VQTimeControl::Layout VQTimeControl::timeLayoutForSize(const QSizeF &size)
{
    Layout layout;
    const qreal usable = size.width() - 8 - 3;
    const qreal cellWidth = (usable - 3.5) / 3;
    const qreal cellHeight = size.height() - 3 - 9;
    for (int i = 0; i < 3; ++i)
        layout.cells[i] = QRectF(3.5 + i * (cellWidth + 4), 9, cellWidth, cellHeight);
    for (int i = 0; i < 2; ++i) {
        // A colon starts 3 inside its cell and stops 1 short of the next one, so it is 6 wide at
        // any size: with cells 30 wide the first runs from 30.5 to 36.5.
        const qreal x = layout.cells[i].x() + cellWidth - 3;
        layout.colons[i] = QRectF(x, 9, layout.cells[i + 1].x() - x - 1, cellHeight);
    }
    return layout;
}

// Turns a bottom-up rectangle into a widget one, or back again: at height 30, a cell with y 9 and
// height 18 gets y 30 - 9 - 18 = 3.
QRectF VQTimeControl::mirrored(const QRectF &rect, qreal height)
{
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

VQTimeControl::VQTimeControl(QWidget *parent)
    : QWidget(parent)
    , m_currentDate(QDateTime::currentDateTime())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The editor must exist before setTextSize, which sets its font too.
    m_fieldEditor = new VQTimeFieldEditor(this);
    setTextSize(13);
    m_layout = layoutForSize(size());
    refreshCells();
}

VQTimeControl::~VQTimeControl()
{
    // The registered handler calls the delegate for posts from this control, so it is removed
    // along with the control.
    if (m_delegate)
        HXNotificationCenter::defaultCenter().removeObserver(m_delegate, QString(), this);
}

QLineEdit *VQTimeControl::fieldEditor() const
{
    return m_fieldEditor;
}

QSize VQTimeControl::sizeHint() const
{
    // Cells just wide enough for two digits and the field editor's margins.
    const int cell = fontMetrics().horizontalAdvance(QStringLiteral("00")) + 8;
    // 15 is the 14.5 that the layout spends around the cells, rounded up. The height leaves each
    // cell 4 more than the font's height once the layout has taken its 12.
    return QSize(3 * cell + 15, fontMetrics().height() + 16);
}

// Dates are held in local time, so the cells read as local hours. Setting the same moment again
// does nothing and leaves an open edit alone; a different one closes the edit and drops its text.
void VQTimeControl::setDate(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    if (local == m_currentDate)
        return;
    m_currentDate = local;
    editOff();
    refreshCells();
}

int VQTimeControl::hour() const
{
    return m_currentDate.time().hour();
}

int VQTimeControl::minute() const
{
    return m_currentDate.time().minute();
}

int VQTimeControl::second() const
{
    return m_currentDate.time().second();
}

void VQTimeControl::setHour(int value)
{
    // Moves the date by the difference rather than building a new time: from 14:30, hour 9 gives a
    // delta of -5 and adds -18000 seconds.
    setComponent(0, value, [](const QDateTime &d, int delta) { return d.addSecs(qint64(delta) * 3600); });
}

void VQTimeControl::setMinute(int value)
{
    setComponent(1, value, [](const QDateTime &d, int delta) { return d.addSecs(qint64(delta) * 60); });
}

void VQTimeControl::setSecond(int value)
{
    setComponent(2, value, [](const QDateTime &d, int delta) { return d.addSecs(delta); });
}

// An out-of-range value changes nothing and sends no signal. When the moved date is invalid the
// old one stays, and the cells are still rebuilt from it.
void VQTimeControl::setComponent(int cell, int value, const std::function<QDateTime(const QDateTime &, int)> &add)
{
    if (value < minimumForCell(cell) || value > maximumForCell(cell))
        return;
    const QDateTime moved = add(m_currentDate, value - componentForCell(cell));
    if (moved.isValid())
        m_currentDate = moved;
    m_stepperMidValue = value;
    // A value that arrives while this cell is being edited, for example from the stepper, replaces
    // the typed text and ends the edit.
    if (m_isUsingFieldEditor && m_selected == cell) {
        m_fieldEditor->setText(formatForCell(cell, value));
        editOff();
    }
    // Every cell is shown again: a change of one component can carry into another (day 31 of a
    // 30-day month is the first of the next).
    refreshCells();
}

// Emits changed on each call, even when no text differs, so a listener must not take the signal as
// proof of a new value.
void VQTimeControl::refreshCells()
{
    for (int i = 0; i < 3; ++i)
        m_texts[i] = formatForCell(i, componentForCell(i));
    update();
    emit changed();
}

void VQTimeControl::setSelected(int cell)
{
    if (cell < 0 || cell > 2)
        return;
    m_selected = cell;
    if (m_stepper) {
        // The stepper serves all cells in turn, so its range and value are loaded again for the
        // new one. The value is then read back as the one shouldChangeText returns to when the
        // typed number is too large.
        m_stepper->setMinValue(minimumForCell(cell));
        m_stepper->setMaxValue(maximumForCell(cell));
        m_stepper->setIntValue(componentForCell(cell));
        m_stepperMidValue = m_stepper->doubleValue();
    }
    update();
}

void VQTimeControl::setTextSize(int pixels)
{
    m_textSize = pixels;
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    setFont(font);
    m_fieldEditor->setFont(font);
    update();
}

void VQTimeControl::setDelegate(VQTimeControlDelegate *delegate)
{
    auto &center = HXNotificationCenter::defaultCenter();
    if (m_delegate)
        center.removeObserver(m_delegate, QString(), this);
    m_delegate = delegate;
    if (delegate) {
        // The handler keeps the bare pointer, so a delegate has to stay alive for as long as it is
        // set.
        center.addObserver(delegate, ControlTextDidEndEditingNotification, this,
            [delegate](const HXNotification &n) { delegate->controlTextDidEndEditing(n); });
    }
}

void VQTimeControl::setStepper(HXStepper *stepper)
{
    if (m_stepper)
        disconnect(m_stepper, nullptr, this, nullptr);
    m_stepper = stepper;
    if (stepper) {
        connect(stepper, &HXStepper::action, this, &VQTimeControl::takeIntValueFrom);
        // Selecting the same cell again gives the new stepper its range and current value.
        setSelected(m_selected);
    }
}

// Opens an edit with the cell's current text, all selected so that the first digit replaces it.
// Whatever the editor held before is overwritten, so an earlier edit has to be ended first if its
// text counts.
void VQTimeControl::editCell(int cell)
{
    if (cell < 0 || cell > 2)
        return;
    m_isUsingFieldEditor = true;
    // placeFieldEditor reads m_selected, so the selection has to move before it. The editor is
    // shown before it gets the focus, since a hidden widget cannot take it.
    setSelected(cell);
    m_fieldEditor->setAccessibleName(cellName(cell));
    m_fieldEditor->setText(m_texts[cell]);
    placeFieldEditor();
    m_fieldEditor->show();
    m_fieldEditor->setFocus(Qt::OtherFocusReason);
    m_fieldEditor->selectAll();
    emit editingChanged(cell);
}

// Closes the editor without reading its text; taking the value is the job of textDidEndEditing.
// Calling it with no edit open does nothing.
void VQTimeControl::editOff()
{
    if (!m_isUsingFieldEditor)
        return;
    // Cleared first, because the focus change below makes the editor's focusOutEvent run, which
    // would otherwise end the edit again.
    m_isUsingFieldEditor = false;
    // Hiding a focused editor would hand the focus to the next widget: keep it on the control.
    if (m_fieldEditor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_fieldEditor->hide();
    update();
    emit editingChanged(-1);
}

// Answers whether the user may replace length characters at start, and lets the stepper follow the
// text as it would become. Allowing a change does not mean the number is in range: 75 can be typed
// as minutes and is refused when the edit ends.
bool VQTimeControl::shouldChangeText(int start, int length, const QString &replacement)
{
    // With the cursor behind two digits start is 2, so a third is turned down there.
    const int allowed = lengthForCell(m_selected);
    if (start >= allowed || length > allowed)
        return false;
    for (QChar c : replacement)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    if (m_stepper) {
        QString changed = m_fieldEditor->text();
        changed.replace(start, length, replacement);
        const int value = intValueOf(changed);
        // While the number is too large, the stepper goes back to the last good value instead of
        // following it.
        if (value <= maximumForCell(m_selected))
            m_stepper->setIntValue(value);
        else
            m_stepper->setDoubleValue(m_stepperMidValue);
    }
    return true;
}

// Empty text counts as 0 and is accepted. On false neither the date nor the cell's text has
// changed.
bool VQTimeControl::acceptNewValueInSelectedCell()
{
    const int value = intValueOf(m_fieldEditor->text());
    if (value < minimumForCell(m_selected) || value > maximumForCell(m_selected))
        return false;
    m_texts[m_selected] = formatForCell(m_selected, value);
    hitStepperWithValue(value);
    return true;
}

void VQTimeControl::hitStepperWithValue(int value)
{
    switch (m_selected) {
    case 0: setHour(value); break;
    case 1: setMinute(value); break;
    default: setSecond(value); break;
    }
}

void VQTimeControl::takeIntValueFrom(HXStepper *sender)
{
    if (sender)
        hitStepperWithValue(sender->intValue());
}

// Ends the edit, then acts on the movement. The notification goes out only for an accepted value,
// after the date has changed and the editor is closed, so an observer reads the new time.
// m_selected is read after that, which means an observer that changes the selection also changes
// where Tab leads.
void VQTimeControl::textDidEndEditing(int movement)
{
    if (!m_isUsingFieldEditor)
        return;
    // The text has to be taken before the editor closes. On success setComponent has already
    // closed it, and the editOff below then does nothing.
    const bool accepted = acceptNewValueInSelectedCell();
    QLineEdit *editor = m_fieldEditor;
    editOff();
    if (accepted) {
        QVariantMap userInfo;
        userInfo.insert(QStringLiteral("NSTextMovement"), movement);
        userInfo.insert(QStringLiteral("NSFieldEditor"), QVariant::fromValue(static_cast<QObject *>(editor)));
        HXNotificationCenter::defaultCenter().post(ControlTextDidEndEditingNotification, this, userInfo);
    }
    // A refused value is not left on screen: the cell shows the value it has.
    refreshCells();

    switch (movement) {
    case TabTextMovement:
        if (m_selected < 2) {
            editCell(m_selected + 1);
        } else {
            // Past the last cell the focus leaves the control. If it is still here afterwards,
            // with no other widget to take it, editing wraps round to the first cell.
            focusNextPrevChild(true);
            if (QApplication::focusWidget() == this)
                editCell(0);
        }
        break;
    case BacktabTextMovement:
        if (m_selected > 0) {
            editCell(m_selected - 1);
        } else {
            focusNextPrevChild(false);
            if (QApplication::focusWidget() == this)
                editCell(2);
        }
        break;
    case ReturnTextMovement:
        // Return goes to whoever listens to action; with no listener it presses the window's
        // default button, as in a dialog.
        if (isSignalConnected(QMetaMethod::fromSignal(&VQTimeControl::action)))
            emit action();
        else
            pressDefaultButton();
        break;
    default:
        break;
    }
}

void VQTimeControl::pressDefaultButton()
{
    for (QPushButton *button : window()->findChildren<QPushButton *>()) {
        // Returns after the first match, so at most one button is clicked.
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
    }
}

int VQTimeControl::maximumForCell(int cell) const
{
    return timeMaximum[cell];
}

int VQTimeControl::minimumForCell(int) const
{
    return 0;
}

int VQTimeControl::lengthForCell(int) const
{
    return 2;
}

int VQTimeControl::componentForCell(int cell) const
{
    switch (cell) {
    case 0: return hour();
    case 1: return minute();
    default: return second();
    }
}

QString VQTimeControl::formatForCell(int, int value) const
{
    // Pads with zeros to two digits, so 7 becomes "07".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString VQTimeControl::separator() const
{
    return QStringLiteral(":");
}

VQTimeControl::Layout VQTimeControl::layoutForSize(const QSizeF &size) const
{
    return timeLayoutForSize(size);
}

QString VQTimeControl::cellName(int cell) const
{
    switch (cell) {
    case 0: return tr("Hour");
    case 1: return tr("Minute");
    default: return tr("Second");
    }
}

void VQTimeControl::placeFieldEditor()
{
    // The separator after a cell starts 3 pixels inside it: keep the editor off it.
    QRectF cell = m_layout.cells[m_selected];
    // With a cell from 3.5 to 33.5 and its colon at 30.5, the editor ends at 30.5. The last cell
    // has no colon and keeps its full width.
    if (m_selected < 2)
        cell.setRight(m_layout.colons[m_selected].x());
    m_fieldEditor->setGeometry(mirrored(cell, height()).toAlignedRect());
}

void VQTimeControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout has to be renewed before an open editor is placed by it.
    m_layout = layoutForSize(size());
    if (m_isUsingFieldEditor)
        placeFieldEditor();
}

// Mouse and other focus reasons start no edit here. editOff and mousePressEvent rely on this when
// they give the focus to the control.
void VQTimeControl::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Coming in through the key loop edits the first cell going forwards, the last going back.
    if (event->reason() == Qt::TabFocusReason && !m_isUsingFieldEditor)
        editCell(0);
    else if (event->reason() == Qt::BacktabFocusReason && !m_isUsingFieldEditor)
        editCell(2);
}

void VQTimeControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal w = width();
    const qreal h = height();
    const qreal x = 0;
    auto gray = [](qreal level) { return QColor::fromRgbF(level, level, level); };

    painter.save();
    // Bottom-up coordinates, as the frame and caret are measured.
    painter.translate(0, h);
    painter.scale(1, -1);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The lowest 6 pixels stay unpainted by the frame, leaving room for the caret under the cells.
    painter.fillRect(QRectF(x, 6, w, h - 6), Qt::white);
    painter.setPen(QPen(gray(0.3333), 1));
    painter.drawLine(QPointF(x + 0.5, 7), QPointF(x + 0.5, h));
    painter.drawLine(QPointF(x, h - 0.5), QPointF(x + w, h - 0.5));
    painter.drawLine(QPointF(x + 1.5, 8), QPointF(x + 1.5, h - 1));
    painter.drawLine(QPointF(x + 1, h - 1.5), QPointF(x + w - 1, h - 1.5));
    painter.setPen(QPen(gray(0.6667), 1));
    painter.drawLine(QPointF(x + 1, 7.5), QPointF(x + w - 1, 7.5));
    painter.drawLine(QPointF(x + w - 1.5, 7), QPointF(x + w - 1.5, h - 2));
    const QRectF &selectedCell = m_layout.cells[m_selected];
    // The caret is an upward chevron under the middle of the selected cell, from y 1 up to y 5.
    // For a cell at 3.5 that is 30 wide, the middle 18.5 becomes 18.
    const qreal cx = std::floor(selectedCell.x() + selectedCell.width() * 0.5);
    painter.setPen(QPen(gray(0.5765), 2));
    painter.drawLine(QPointF(cx - 4, 1), QPointF(cx, 5));
    painter.drawLine(QPointF(cx, 5), QPointF(cx + 4, 1));
    // Text drawn in the flipped system would be upside down, so the transform is undone first and
    // the rectangles are mirrored one by one.
    painter.restore();

    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.setFont(font());
    for (const QRectF &colon : m_layout.colons)
        painter.drawText(mirrored(colon, h), Qt::AlignCenter, separator());
    painter.setPen(Qt::black);
    for (int i = 0; i < 3; ++i) {
        if (m_isUsingFieldEditor && i == m_selected)
            continue; // the field editor shows this cell
        painter.drawText(mirrored(m_layout.cells[i], h), Qt::AlignCenter, m_texts[i]);
    }
}

void VQTimeControl::mousePressEvent(QMouseEvent *event)
{
    // Flipped to bottom-up, to compare with the layout.
    const QPointF p(event->position().x(), height() - event->position().y());
    const qreal w = width();
    for (int i = 0; i < 3; ++i) {
        // The lowest 5 pixels form a strip in three equal parts. A click there moves the
        // selection, and with it the caret and stepper, without opening an edit. The cells begin
        // at 9, so such a click hits none of them below.
        if (QRectF(i * w / 3, 0, w / 3, 5).contains(p) && i != m_selected) {
            editOff();
            setSelected(i);
        }
    }
    int hit = -1;
    for (int i = 0; i < 3; ++i)
        if (m_layout.cells[i].contains(p))
            hit = i;
    if (hit < 0)
        return;
    if (hit == m_selected && m_isUsingFieldEditor)
        return; // the click lands in the field editor, which places the insertion point
    if (!m_isUsingFieldEditor) {
        HXWindowCategories::forceEndEditingForView(window(), nullptr);
        // The mouse reason keeps focusInEvent from opening the first cell before the clicked one
        // is opened.
        setFocus(Qt::MouseFocusReason);
        editCell(hit);
    } else {
        // An edit still open in another cell is closed without taking its text.
        editOff();
        editCell(hit);
    }
}
