/*
 * Lets the user pick kinds of text element and how to transfer them. setup() puts the four radio
 * buttons into two exclusive groups with the ids 0 and 1, which the queries compare. The queries
 * read the widgets directly, so the choice is stored nowhere else, and maintainButtons() uses
 * three of them to decide over the OK button.
 */
#include "MoveTextElementsSheetController.h"

#include "platform/HXWorkspace.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

void MoveTextElementsSheetController::setup()
{
    m_phoneNumberCheckbox = outlet<QCheckBox>("phoneNumberCheckbox");
    m_emailCheckbox = outlet<QCheckBox>("emailCheckbox");
    m_linksCheckbox = outlet<QCheckBox>("linksCheckbox");
    auto *oneEach = outlet<QRadioButton>("oneEachRadio");
    auto *all = outlet<QRadioButton>("allRadio");
    auto *copy = outlet<QRadioButton>("copyRadio");
    auto *move = outlet<QRadioButton>("moveRadio");
    // Without all four radio buttons neither group is made, and moveOneEach() and copyToFields()
    // both answer false.
    if (!oneEach || !all || !copy || !move)
        return;
    m_oneOrAll = new QButtonGroup(this);
    m_oneOrAll->setObjectName(QStringLiteral("oneOrAllMatrix"));
    m_oneOrAll->addButton(oneEach, 0);
    m_oneOrAll->addButton(all, 1);
    m_copyOrMove = new QButtonGroup(this);
    m_copyOrMove->setObjectName(QStringLiteral("copyOrMoveMatrix"));
    m_copyOrMove->addButton(copy, 0);
    m_copyOrMove->addButton(move, 1);
    oneEach->setChecked(true);
    copy->setChecked(true);
    // In a dialog an auto-default button becomes the default while it has the focus. Leaving this
    // on for OK alone keeps Return from pressing another button.
    for (QPushButton *button : contentWidget()->findChildren<QPushButton *>())
        button->setAutoDefault(button == okayButton);
}

void MoveTextElementsSheetController::beginMoveTextElementsForWindow(
    QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    // With all three off, the condition for OK in maintainButtons() starts out false.
    for (QCheckBox *box : { m_phoneNumberCheckbox, m_emailCheckbox, m_linksCheckbox })
        if (box)
            box->setChecked(false);
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
    if (m_phoneNumberCheckbox)
        m_phoneNumberCheckbox->setFocus();
}

bool MoveTextElementsSheetController::maintainButtons()
{
    const bool answer = HXSheetController::maintainButtons();
    if (okayButton)
        okayButton->setEnabled(answer && (movePhoneNumbers() || moveEmailAddresses() || moveWebLinks()));
    return answer;
}

void MoveTextElementsSheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("EditFields.html"), QStringLiteral("Transfer_Text_Elements"));
}

bool MoveTextElementsSheetController::movePhoneNumbers() const
{
    return m_phoneNumberCheckbox && m_phoneNumberCheckbox->isChecked();
}

bool MoveTextElementsSheetController::moveEmailAddresses() const
{
    return m_emailCheckbox && m_emailCheckbox->isChecked();
}

bool MoveTextElementsSheetController::moveWebLinks() const
{
    return m_linksCheckbox && m_linksCheckbox->isChecked();
}

bool MoveTextElementsSheetController::moveOneEach() const
{
    // checkedId() is -1 when no button is checked, so that state does not count as "one each".
    return m_oneOrAll && m_oneOrAll->checkedId() == 0;
}

bool MoveTextElementsSheetController::copyToFields() const
{
    return m_copyOrMove && m_copyOrMove->checkedId() == 0;
}
