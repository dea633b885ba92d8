/*
 * Asks for a one-based record number in a sheet and hands it back as a zero-based index. Each
 * begin sets the maximum shared by the label, the validator and recordToGoTo(), and the OK button
 * follows the result of recordToGoTo().
 */
#include "GotoRecordSheetController.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void GotoRecordSheetController::setup()
{
    m_lastGoToRecord = outlet<QLabel>("lastGoToRecord");
    m_recordToGoTo = outlet<QLineEdit>("recordToGoTo");
    if (m_lastGoToRecord)
        m_lastGoToRecord->setTextFormat(Qt::PlainText);
    if (m_recordToGoTo) {
        m_validator = new QIntValidator(1, 1, m_recordToGoTo);
        m_recordToGoTo->setValidator(m_validator);
    }
}

void GotoRecordSheetController::beginGotoSheetWithMaximum(
    int maximum, QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    m_maximum = maximum;
    if (m_lastGoToRecord)
        m_lastGoToRecord->setText(QString::number(maximum));
    // A maximum of 0 still leaves the validator a proper range, 1 to 1; recordToGoTo() then
    // refuses 1, as it compares with m_maximum itself.
    if (m_validator)
        m_validator->setTop(std::max(1, maximum));
    if (m_recordToGoTo) {
        // The number typed last stays, selected, so that typing replaces it.
        m_recordToGoTo->selectAll();
        m_recordToGoTo->setFocus();
    }
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
}

bool GotoRecordSheetController::maintainButtons()
{
    const bool enabled = HXSheetController::maintainButtons() && recordToGoTo() >= 0;
    if (okayButton)
        okayButton->setEnabled(enabled);
    return enabled;
}

int GotoRecordSheetController::recordToGoTo() const
{
    if (!m_recordToGoTo)
        return -1;
    bool ok = false;
    const int number = m_recordToGoTo->text().trimmed().toInt(&ok);
    // With a maximum of 5, "5" gives 4, while "0", "6" and an empty field give -1.
    return ok && number >= 1 && number <= m_maximum ? number - 1 : -1;
}
