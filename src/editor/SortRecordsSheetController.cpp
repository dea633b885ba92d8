/*
 * Runs the sort sheet's controls and turns their final state into sort criteria.
 * beginSheetWithCriteria keeps the criteria, opens the sheet, fills both popups and then resets
 * the controls. Clicks only switch controls on and off; the criteria stay untouched until
 * handleOkayClick. Popup rows are told apart by tag, while a field's identifier travels as the
 * row's represented object. The enabled state carries meaning too: handleOkayClick ignores a
 * ticked secondary box that is disabled, and leaves the compare kind alone when the kind buttons
 * are disabled.
 */
#include "SortRecordsSheetController.h"

#include "categories/HXPopUpButtonCategories.h"
#include "datafile/SortCriteriaData.h"
#include "platform/HXWorkspace.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>

namespace {

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

// Field rows use their list index as tag, so these fixed values have to stay above the indexes in
// use.
constexpr int CreatedDateTag = 1001;
constexpr int ModifiedDateTag = 1002;
constexpr int TextTag = 1003;

} // namespace

SortRecordsSheetController::~SortRecordsSheetController() = default;

void SortRecordsSheetController::setup()
{
    m_primaryPopup = outlet<QComboBox>("primaryPopup");
    m_secondaryPopup = outlet<QComboBox>("secondaryPopup");
    m_secondarySort = outlet<QCheckBox>("secondarySort");
    m_reverseSort = outlet<QCheckBox>("reverseSort");
    m_asCaseInsensitiveText = outlet<QRadioButton>("asCaseInsensitiveText");
    m_asCaseSensitiveText = outlet<QRadioButton>("asCaseSensitiveText");
    m_asStandardDates = outlet<QRadioButton>("asStandardDates");
    m_asEmailDates = outlet<QRadioButton>("asEmailDates");
    m_asNumbers = outlet<QRadioButton>("asNumbers");
    // With a control missing, nothing is connected and no button group is made.
    if (!m_primaryPopup || !m_secondaryPopup || !m_secondarySort || !m_reverseSort || kindCells().contains(nullptr))
        return;
    // One radio group: exactly one kind is on, and the arrow keys move within it.
    m_kindGroup = new QButtonGroup(this);
    m_kindGroup->setExclusive(true);
    for (QRadioButton *cell : kindCells())
        m_kindGroup->addButton(cell);
    // activated and clicked report user actions only. setCurrentIndex and setChecked do not emit
    // them, which is why resetSortRecordsSheet sets the enabled states itself.
    connect(m_primaryPopup, &QComboBox::activated, this, [this] { handlePrimaryPopupClick(); });
    connect(m_secondarySort, &QCheckBox::clicked, this, [this] { handleSecondaryCheckboxClick(); });
    connect(m_asCaseInsensitiveText, &QRadioButton::clicked, this, [this] { handleCaseInsensitiveClick(); });
    connect(m_asCaseSensitiveText, &QRadioButton::clicked, this, [this] { handleCaseSensitiveClick(); });
    connect(m_asStandardDates, &QRadioButton::clicked, this, [this] { handleStandardDatesClick(); });
    connect(m_asEmailDates, &QRadioButton::clicked, this, [this] { handleEmailDatesClick(); });
    connect(m_asNumbers, &QRadioButton::clicked, this, [this] { handleNumbersClick(); });
    // An auto-default button takes over Return when it has the focus; leaving that to OK alone
    // keeps Return from pressing another button.
    for (QPushButton *button : contentWidget()->findChildren<QPushButton *>())
        button->setAutoDefault(button == okayButton);
}

QList<QRadioButton *> SortRecordsSheetController::kindCells() const
{
    return { m_asCaseInsensitiveText, m_asCaseSensitiveText, m_asStandardDates, m_asEmailDates, m_asNumbers };
}

void SortRecordsSheetController::beginSheetWithCriteria(const std::shared_ptr<SortCriteriaData> &criteria,
    const QVariantList &fields, const QString &textName, QWidget *window, QObject *delegate, DidEnd didEnd,
    const QVariant &contextInfo)
{
    // Ownership is shared with the caller, so the criteria stay alive while the sheet is up.
    m_criteria = criteria;
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
    addFieldsToPopups(fields, textName);
    m_fields = fields;
    // Comes last because it selects row 0, which exists only after the popups are filled.
    resetSortRecordsSheet();
}

void SortRecordsSheetController::addFieldsToPopups(const QVariantList &fields, const QString &textName)
{
    using namespace HXPopUpButtonCategories;
    if (!m_primaryPopup)
        return;
    // Both popups are rebuilt from nothing, so a second call does not pile up rows. For three
    // fields the primary tags run 0, 1, 2, 1003, a separator, 1001, 1002, and the secondary ones
    // 0, 1, 2, 1003: dates are offered as a primary key only.
    m_primaryPopup->clear();
    m_secondaryPopup->clear();
    for (int i = 0; i < fields.size(); ++i) {
        const QVariantMap field = fields.at(i).toMap();
        const QString name = field.value(QStringLiteral("Name")).toString();
        const QString identifier = field.value(QStringLiteral("Identifier")).toString();
        addItemWithTitle(m_primaryPopup, name, i, identifier);
        addItemWithTitle(m_secondaryPopup, name, i, identifier);
    }
    addItemWithTitle(m_primaryPopup, textName, TextTag, QStringLiteral("Text"));
    m_primaryPopup->insertSeparator(m_primaryPopup->count());
    // The date rows carry no identifier; handleOkayClick derives one from the tag.
    addItemWithTitle(m_primaryPopup, text("Created Date"), CreatedDateTag);
    addItemWithTitle(m_primaryPopup, text("Modified Date"), ModifiedDateTag);
    if (fields.isEmpty())
        addItemWithTitle(m_secondaryPopup, text("<none>"), TextTag);
    else
        addItemWithTitle(m_secondaryPopup, textName, TextTag, QStringLiteral("Text"));
}

void SortRecordsSheetController::resetSortRecordsSheet()
{
    if (!m_primaryPopup)
        return;
    // Row 0 is the first field, or the text row when there are no fields. It is never a date, so
    // the kind buttons can all be enabled below.
    m_primaryPopup->setCurrentIndex(0);
    m_secondaryPopup->setCurrentIndex(0);
    m_secondaryPopup->setEnabled(false);
    m_secondarySort->setChecked(false);
    m_secondarySort->setEnabled(true);
    m_reverseSort->setChecked(false);
    // The exclusive group switches the other four kinds off.
    m_asCaseInsensitiveText->setChecked(true);
    for (QRadioButton *cell : kindCells())
        cell->setEnabled(true);
    m_primaryPopup->setFocus();
}

void SortRecordsSheetController::handlePrimaryPopupClick()
{
    const int tag = HXPopUpButtonCategories::tagOfItem(m_primaryPopup, m_primaryPopup->currentIndex());
    // A date key needs neither a compare kind nor a secondary key. The controls are disabled but
    // keep their checks, so going back to a field restores the earlier choice.
    if (tag == CreatedDateTag || tag == ModifiedDateTag) {
        m_secondaryPopup->setEnabled(false);
        m_secondarySort->setEnabled(false);
        for (QRadioButton *cell : kindCells())
            cell->setEnabled(false);
    } else {
        for (QRadioButton *cell : kindCells())
            cell->setEnabled(true);
        // A secondary key is possible only with the two text kinds. If Numbers was on before a
        // date was picked, returning to a field leaves the box disabled.
        m_secondarySort->setEnabled(
            !m_asStandardDates->isChecked() && !m_asEmailDates->isChecked() && !m_asNumbers->isChecked());
        // Reads the box's enabled state, so it has to follow the line that sets it.
        m_secondaryPopup->setEnabled(m_secondarySort->isEnabled() && m_secondarySort->isChecked());
    }
    maintainButtons();
}

void SortRecordsSheetController::handleSecondaryCheckboxClick()
{
    m_secondaryPopup->setEnabled(m_secondarySort->isChecked());
}

void SortRecordsSheetController::enableSecondaryForText()
{
    m_secondarySort->setEnabled(true);
    // The tick survives disableSecondary, so the popup comes back enabled if the box was ticked
    // before.
    m_secondaryPopup->setEnabled(m_secondarySort->isChecked());
}

void SortRecordsSheetController::disableSecondary()
{
    m_secondaryPopup->setEnabled(false);
    // The tick stays visible but no longer counts, since handleOkayClick tests isEnabled as well.
    m_secondarySort->setEnabled(false);
}

bool SortRecordsSheetController::maintainButtons()
{
    const bool answer = HXSheetController::maintainButtons();
    // This sheet adds no condition of its own: OK follows the base class's answer.
    if (okayButton)
        okayButton->setEnabled(answer);
    return answer;
}

void SortRecordsSheetController::handleOkayClick()
{
    if (!m_criteria || !m_primaryPopup)
        return;
    using namespace HXPopUpButtonCategories;
    const int primaryIndex = m_primaryPopup->currentIndex();
    const int tag = tagOfItem(m_primaryPopup, primaryIndex);
    QString primary;
    if (tag == CreatedDateTag)
        primary = QStringLiteral("CreatedDate");
    else if (tag == ModifiedDateTag)
        primary = QStringLiteral("ModifiedDate");
    else if (tag == TextTag)
        primary = QStringLiteral("Text");
    else
        primary = representedObjectOfItem(m_primaryPopup, primaryIndex).toString();
    m_criteria->setPrimaryFieldIdentifier(primary);

    // "<none>" carries no identifier and so sets no secondary key.
    QString secondary;
    if (m_secondarySort->isEnabled() && m_secondarySort->isChecked())
        secondary = representedObjectOfItem(m_secondaryPopup, m_secondaryPopup->currentIndex()).toString();
    // Every empty identifier becomes a null QString, so "no secondary key" reaches the criteria in
    // one form.
    m_criteria->setSecondaryFieldIdentifier(secondary.isEmpty() ? QString() : secondary);

    m_criteria->setCaseSensitive(m_asCaseSensitiveText->isChecked());
    m_criteria->setDescending(m_reverseSort->isChecked());
    // The five kind buttons are enabled and disabled together, so testing one is enough. With a
    // date as primary key the criteria keep the compare kind they had.
    if (m_asCaseInsensitiveText->isEnabled()) {
        // Both text kinds give 1 and differ only in the case flag set above. Email dates, for
        // example, give kind 4 with case sensitivity off.
        int kind = 1;
        if (m_asStandardDates->isChecked())
            kind = 3;
        else if (m_asEmailDates->isChecked())
            kind = 4;
        else if (m_asNumbers->isChecked())
            kind = 2;
        m_criteria->setCompareSelector(kind);
    }
}

void SortRecordsSheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("EditSort.html"));
}
