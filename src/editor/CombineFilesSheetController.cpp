/*
 * Offers three ways to merge and reports the chosen one as a number. setup gives the radio buttons
 * the ids 0 to 2 in the order of its name list, and combiningMode returns the checked id.
 */
#include "CombineFilesSheetController.h"

#include <QButtonGroup>
#include <QLayout>
#include <QRadioButton>

void CombineFilesSheetController::setup()
{
    // Three choices and two buttons: a fixed size, so the window manager gives it no resize handle.
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_combineMatrix = new QButtonGroup(this);
    static const char *const modes[] = { "combineRemovingDuplicates", "combineAtBeginning", "combineAtEnd" };
    for (int mode = 0; mode < 3; ++mode)
        if (auto *button = outlet<QRadioButton>(modes[mode]))
            m_combineMatrix->addButton(button, mode);
    // Mode 0 is the default only if no button in the group is checked already.
    if (QAbstractButton *first = m_combineMatrix->button(0); first && !m_combineMatrix->checkedButton())
        first->setChecked(true);
}

void CombineFilesSheetController::beginCombineFilesForWindow(
    QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    if (QAbstractButton *chosen = m_combineMatrix ? m_combineMatrix->checkedButton() : nullptr)
        chosen->setFocus();
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
}

int CombineFilesSheetController::combiningMode() const
{
    // checkedId is -1 when nothing is checked, which the maximum turns into mode 0.
    return m_combineMatrix ? std::max(0, m_combineMatrix->checkedId()) : 0;
}
