/*
 * Asks for a target position as a number counted from 1 and gives it back as an index counted from
 * 0. The maximum handed over when the sheet begins bounds both the validator, which filters the
 * typing, and the range test that decides over the OK button and the result.
 */
#include "MoveRecordSheetController.h"

#include <QIntValidator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

void MoveRecordSheetController::setup()
{
    // A one-line question: its size is fixed, so the window manager gives it no resize handle.
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_lastMoveAfterRecord = outlet<QLabel>("lastMoveAfterRecord");
    m_recordToMoveAfter = outlet<QLineEdit>("recordToMoveAfter");
    if (m_lastMoveAfterRecord)
        m_lastMoveAfterRecord->setTextFormat(Qt::PlainText);
    if (m_recordToMoveAfter) {
        // A typed 0 would be the index -1: the numbers start at 1.
        m_validator = new QIntValidator(1, 1, m_recordToMoveAfter);
        m_recordToMoveAfter->setValidator(m_validator);
    }
}

void MoveRecordSheetController::beginMoveAfterSheetWithMaximum(
    int maximum, QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    m_maximum = maximum;
    if (m_lastMoveAfterRecord)
        m_lastMoveAfterRecord->setText(QString::number(maximum));
    // The validator's range must not end below its start, so a maximum of 0 still gives 1 to 1.
    // recordToMoveAfter() compares with m_maximum itself and then accepts no number.
    if (m_validator)
        m_validator->setTop(std::max(1, maximum));
    if (m_recordToMoveAfter) {
        m_recordToMoveAfter->selectAll();
        m_recordToMoveAfter->setFocus();
    }
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
}

bool MoveRecordSheetController::maintainButtons()
{
    const bool enabled = HXSheetController::maintainButtons() && recordToMoveAfter() >= 0;
    if (okayButton)
        okayButton->setEnabled(enabled);
    return enabled;
}

int MoveRecordSheetController::recordToMoveAfter() const
{
    if (!m_recordToMoveAfter)
        return -1;
    bool ok = false;
    const int number = m_recordToMoveAfter->text().trimmed().toInt(&ok);
    // With a maximum of 5, "5" gives 4, while "0", "6" and "abc" give -1.
    return ok && number >= 1 && number <= m_maximum ? number - 1 : -1;
}
