/*
 * Drives a sheet in which one or two search conditions are composed and written into a shared
 * SubsetSortCriteriaData object. Within a row, control runs one way: the choice of where to look
 * rebuilds the treat-as and relation lists, the treat-as choice rebuilds the relations again, and
 * the relation decides whether the value field is in use. The row and box handlers finish in
 * maintainButtons(), which settles the second row, the AND and OR boxes and the OK button. The
 * controls must be found by setup() before the pop-ups are filled, and the fields must be in place
 * before the reset, which runs the handlers itself.
 */
#include "SelectRecordsSheetController.h"

#include "categories/HXPopUpButtonCategories.h"
#include "datafile/SubsetSortCriteriaData.h"
#include "platform/HXWorkspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

using Criteria = SubsetSortCriteriaData;

// A string that has no translation in the "Localizable" context comes back as the English text.
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

// Text, date and number codes share titles: TextEquals, DateEquals and NumberEquals all read
// "Equals". A title therefore can't be turned back into a code, and the relation has to be read
// from the item's tag. An unlisted code gives an empty title.
QString relationTitle(int code)
{
    switch (code) {
    case Criteria::Contains:
        return text("Contains");
    case Criteria::DoesNotContain:
        return text("Does Not Contain");
    case Criteria::TextEquals:
    case Criteria::DateEquals:
    case Criteria::NumberEquals:
        return text("Equals");
    case Criteria::TextDoesNotEqual:
    case Criteria::DateDoesNotEqual:
    case Criteria::NumberDoesNotEqual:
        return text("Does Not Equal");
    case Criteria::BeginsWith:
        return text("Begins With");
    case Criteria::DoesNotBeginWith:
        return text("Does Not Begin With");
    case Criteria::IsEmpty:
        return text("Is Empty");
    case Criteria::IsNotEmpty:
        return text("Is Not Empty");
    case Criteria::IsLaterThan:
        return text("Is Later Than");
    case Criteria::IsEarlierThan:
        return text("Is Earlier Than");
    case Criteria::IsLessThan:
        return text("Is Less Than");
    case Criteria::IsGreaterThan:
        return text("Is Greater Than");
    }
    return QString();
}

QString treatAsTitle(int code)
{
    switch (code) {
    case Criteria::TreatAsCaseInsensitiveText:
        return text("Case-Insensitive Text");
    case Criteria::TreatAsCaseSensitiveText:
        return text("Case-Sensitive Text");
    case Criteria::TreatAsDates:
        return text("Dates");
    case Criteria::TreatAsNumbers:
        return text("Numbers");
    }
    return QString();
}

// A field's tag is its position in the field list, starting at 0, so everything but the four
// special codes counts as a field. Those codes must stay outside the range of field positions, or
// a field would be taken for one of them.
bool isField(int basedOn)
{
    return basedOn != Criteria::BasedOnWholeRecord && basedOn != Criteria::BasedOnCreatedDate
        && basedOn != Criteria::BasedOnModifiedDate && basedOn != Criteria::BasedOnText;
}

} // namespace

SelectRecordsSheetController::~SelectRecordsSheetController() = default;

void SelectRecordsSheetController::setup()
{
    m_basedOnPopup1 = outlet<QComboBox>("basedOnPopup1");
    m_treatAsPopup1 = outlet<QComboBox>("treatAsPopup1");
    m_wherePopup1 = outlet<QComboBox>("wherePopup1");
    m_whereField1 = outlet<QLineEdit>("whereField1");
    m_basedOnPopup2 = outlet<QComboBox>("basedOnPopup2");
    m_treatAsPopup2 = outlet<QComboBox>("treatAsPopup2");
    m_wherePopup2 = outlet<QComboBox>("wherePopup2");
    m_whereField2 = outlet<QLineEdit>("whereField2");
    m_andSelect = outlet<QCheckBox>("andSelect");
    m_orSelect = outlet<QCheckBox>("orSelect");
    // With one control missing, nothing is connected and the buttons keep their auto-default
    // settings.
    if (!m_basedOnPopup1 || !m_treatAsPopup1 || !m_wherePopup1 || !m_whereField1 || !m_basedOnPopup2 || !m_treatAsPopup2
        || !m_wherePopup2 || !m_whereField2 || !m_andSelect || !m_orSelect)
        return;
    // activated() comes only from a choice by the user, not from setCurrentIndex() or from
    // refilling a list. The handlers can thus rebuild other pop-ups without setting each other
    // off, but code that changes a selection has to call the handler itself.
    connect(m_basedOnPopup1, &QComboBox::activated, this, [this] { handleBasedOn1Click(); });
    connect(m_basedOnPopup2, &QComboBox::activated, this, [this] { handleBasedOn2Click(); });
    connect(m_treatAsPopup1, &QComboBox::activated, this, [this] { handleTreatAs1Click(); });
    connect(m_treatAsPopup2, &QComboBox::activated, this, [this] { handleTreatAs2Click(); });
    connect(m_wherePopup1, &QComboBox::activated, this, [this] { handleWhere1Click(); });
    connect(m_wherePopup2, &QComboBox::activated, this, [this] { handleWhere2Click(); });
    // clicked() is not sent by setChecked(), so unticking a box from code does not run
    // handleBoxClick() again.
    connect(m_andSelect, &QCheckBox::clicked, this, [this] { handleAndSelectClick(); });
    connect(m_orSelect, &QCheckBox::clicked, this, [this] { handleOrSelectClick(); });
    // Return presses OK only.
    for (QPushButton *button : contentWidget()->findChildren<QPushButton *>())
        button->setAutoDefault(button == okayButton);
}

void SelectRecordsSheetController::beginSheetWithCriteria(const std::shared_ptr<SubsetSortCriteriaData> &criteria,
    const QVariantList &fields, const QString &textName, QWidget *window, QObject *delegate, DidEnd didEnd,
    const QVariant &contextInfo)
{
    // The object is shared with the caller, not copied. Field identifiers and the AND and OR flags
    // are written to it while the sheet is in use, starting with the reset below; the other values
    // follow in handleOkayClick().
    m_criteria = criteria;
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
    // Stored before the reset, because handleTreatAsClick() reads m_fields to choose the
    // relations.
    m_fields = fields;
    addFieldsToBasedOnPopups(fields, textName);
    resetSelectRecordsSheet();
}

void SelectRecordsSheetController::addFieldsToBasedOnPopups(const QVariantList &fields, const QString &textName)
{
    using namespace HXPopUpButtonCategories;
    const bool hasFields = !fields.isEmpty();
    for (QComboBox *popup : { m_basedOnPopup1, m_basedOnPopup2 }) {
        // Emptied first, so beginning the sheet again does not pile up a second set of items.
        popup->clear();
        // Without fields the free-form text is the whole record.
        addItemWithTitle(popup, text("Whole Record"), hasFields ? Criteria::BasedOnWholeRecord : Criteria::BasedOnText);
        // Only the first pop-up gets this separator, and a separator takes up an index. The first
        // field is thus at index 2 in the first pop-up but at index 1 in the second, while its tag
        // is 0 in both.
        if (hasFields && popup == m_basedOnPopup1)
            popup->insertSeparator(popup->count());
        // The tag is good only for this list of fields. The identifier goes along as the
        // represented object, and that is what the criteria receive besides the tag.
        for (int i = 0; i < fields.size(); ++i) {
            const QVariantMap field = fields.at(i).toMap();
            addItemWithTitle(popup, field.value(QStringLiteral("Name")).toString(), i,
                field.value(QStringLiteral("Identifier")).toString());
        }
        if (hasFields)
            addItemWithTitle(popup, textName, Criteria::BasedOnText);
        popup->insertSeparator(popup->count());
        addItemWithTitle(popup, text("Created Date"), Criteria::BasedOnCreatedDate);
        addItemWithTitle(popup, text("Modified Date"), Criteria::BasedOnModifiedDate);
        popup->setCurrentIndex(0);
    }
}

void SelectRecordsSheetController::resetSelectRecordsSheet()
{
    if (!m_basedOnPopup1)
        return;
    // The selections are set before the handlers run, since the handlers read the selected tags.
    m_basedOnPopup1->setCurrentIndex(0);
    m_basedOnPopup2->setCurrentIndex(0);
    m_basedOnPopup2->setEnabled(false);
    handleBasedOn1Click();
    handleBasedOn2Click();

    // The based-on handlers above have just filled the treat-as lists, and the treat-as handlers
    // below read them to fill the relations. Swapping the two groups would work from old treat-as
    // choices.
    m_treatAsPopup1->setCurrentIndex(0);
    m_treatAsPopup2->setCurrentIndex(0);
    m_treatAsPopup2->setEnabled(false);
    handleTreatAs1Click();
    handleTreatAs2Click();

    m_wherePopup1->setCurrentIndex(0);
    m_wherePopup2->setCurrentIndex(0);
    m_wherePopup2->setEnabled(false);

    {
        // Blocked so that nothing listening for text changes runs while the sheet is half reset;
        // maintainButtons() is called once at the end.
        const QSignalBlocker block1(m_whereField1);
        const QSignalBlocker block2(m_whereField2);
        m_whereField1->clear();
        m_whereField2->clear();
    }
    // Has to follow the handlers, since each of them switches on the value field of its own row,
    // the second row's included.
    setValueFieldActive(m_whereField1, true);
    setValueFieldActive(m_whereField2, false);

    m_andSelect->setChecked(false);
    m_orSelect->setChecked(false);
    m_andSelect->setEnabled(false);
    m_orSelect->setEnabled(false);
    if (m_criteria) {
        m_criteria->setAndSelect(false);
        m_criteria->setOrSelect(false);
    }
    m_whereField1->setFocus();
    maintainButtons();
}

void SelectRecordsSheetController::setValueFieldActive(QLineEdit *field, bool active)
{
    field->setEnabled(active);
    field->setFrame(active);
    // Without its background the switched-off field reads as part of the sheet.
    field->setAutoFillBackground(false);
    field->setStyleSheet(active ? QString() : QStringLiteral("QLineEdit { background: transparent; }"));
}

int SelectRecordsSheetController::selectedTag(const QComboBox *popup) const
{
    return HXPopUpButtonCategories::tagOfItem(popup, popup->currentIndex());
}

// Rebuilds the list and selects its first code, so an earlier choice of relation is lost. The
// order of the codes is the order shown.
void SelectRecordsSheetController::fillRelations(int row, std::initializer_list<int> codes)
{
    QComboBox *popup = wherePopup(row);
    popup->clear();
    for (int code : codes)
        HXPopUpButtonCategories::addItemWithTitle(popup, relationTitle(code), code);
    popup->setCurrentIndex(0);
}

void SelectRecordsSheetController::fillTreatAs(int row, std::initializer_list<int> codes)
{
    QComboBox *popup = treatAsPopup(row);
    popup->clear();
    for (int code : codes)
        HXPopUpButtonCategories::addItemWithTitle(popup, treatAsTitle(code), code);
    popup->setCurrentIndex(0);
}

// Refills both dependent pop-ups of the row for the new place to search. Choosing the created
// date, for example, leaves four date relations, "Dates" as the sole treatment and no field
// identifier.
void SelectRecordsSheetController::handleBasedOnClick(int row)
{
    const int basedOn = selectedTag(basedOnPopup(row));
    QString identifier;
    if (basedOn == Criteria::BasedOnWholeRecord) {
        fillRelations(row, { Criteria::Contains, Criteria::DoesNotContain });
    } else if (basedOn == Criteria::BasedOnCreatedDate || basedOn == Criteria::BasedOnModifiedDate) {
        fillRelations(
            row, { Criteria::DateEquals, Criteria::DateDoesNotEqual, Criteria::IsLaterThan, Criteria::IsEarlierThan });
    } else if (basedOn == Criteria::BasedOnText) {
        fillRelations(row,
            { Criteria::Contains, Criteria::DoesNotContain, Criteria::TextEquals, Criteria::TextDoesNotEqual,
                Criteria::BeginsWith, Criteria::DoesNotBeginWith, Criteria::IsEmpty, Criteria::IsNotEmpty });
    } else {
        fillRelations(row,
            { Criteria::Contains, Criteria::DoesNotContain, Criteria::TextEquals, Criteria::TextDoesNotEqual,
                Criteria::IsLessThan, Criteria::IsGreaterThan, Criteria::BeginsWith, Criteria::DoesNotBeginWith,
                Criteria::IsEmpty, Criteria::IsNotEmpty });
        // Only this branch is reached by a field, so the other choices leave the identifier empty
        // and the code below clears the stored one.
        identifier
            = HXPopUpButtonCategories::representedObjectOfItem(basedOnPopup(row), basedOnPopup(row)->currentIndex())
                  .toString();
    }
    if (basedOn == Criteria::BasedOnCreatedDate || basedOn == Criteria::BasedOnModifiedDate)
        fillTreatAs(row, { Criteria::TreatAsDates });
    else
        fillTreatAs(row,
            { Criteria::TreatAsCaseInsensitiveText, Criteria::TreatAsCaseSensitiveText, Criteria::TreatAsDates,
                Criteria::TreatAsNumbers });
    if (m_criteria) {
        const QString stored = identifier.isEmpty() ? QString() : identifier;
        if (row == 1)
            m_criteria->setBasedOnIdentifier1(stored);
        else
            m_criteria->setBasedOnIdentifier2(stored);
    }
    // "Is Empty" may have switched the field off earlier. The new list starts with a relation that
    // needs a value, so the field has to come back on.
    setValueFieldActive(whereField(row), true);
    whereField(row)->setFocus();
    maintainButtons();
}

// Replaces the relations with those that suit the treatment. Dates and numbers decide the list
// alone, whatever the row is based on; for the text treatments the based-on choice matters too.
void SelectRecordsSheetController::handleTreatAsClick(int row)
{
    const int treatAs = selectedTag(treatAsPopup(row));
    if (treatAs == Criteria::TreatAsDates) {
        fillRelations(
            row, { Criteria::DateEquals, Criteria::DateDoesNotEqual, Criteria::IsLaterThan, Criteria::IsEarlierThan });
    } else if (treatAs == Criteria::TreatAsNumbers) {
        fillRelations(row,
            { Criteria::NumberEquals, Criteria::NumberDoesNotEqual, Criteria::IsLessThan, Criteria::IsGreaterThan });
    } else if (!m_fields.isEmpty() && selectedTag(basedOnPopup(row)) != Criteria::BasedOnWholeRecord) {
        // Reached for a field or the free-form text. When there are no fields, the "Whole Record"
        // item carries BasedOnText, so its tag alone would lead here; the test of m_fields sends
        // it to the short list below instead.
        fillRelations(row,
            { Criteria::Contains, Criteria::DoesNotContain, Criteria::TextEquals, Criteria::TextDoesNotEqual,
                Criteria::BeginsWith, Criteria::DoesNotBeginWith, Criteria::IsEmpty, Criteria::IsNotEmpty });
    } else {
        fillRelations(row, { Criteria::Contains, Criteria::DoesNotContain });
    }
    setValueFieldActive(whereField(row), true);
    whereField(row)->setFocus();
    maintainButtons();
}

void SelectRecordsSheetController::handleWhereClick(int row)
{
    const int relation = selectedTag(wherePopup(row));
    QLineEdit *field = whereField(row);
    // These two relations take no value. The field is switched off as well as emptied, because
    // maintainButtons() holds OK back for an enabled field without text.
    if (relation == Criteria::IsEmpty || relation == Criteria::IsNotEmpty) {
        field->clear();
        setValueFieldActive(field, false);
    } else if (relation != Criteria::NumberEquals && relation != Criteria::NumberDoesNotEqual) {
        // The two number relations skip this branch. Their list contains neither empty relation,
        // and handleTreatAsClick() switched the field on when it filled that list, so there is
        // nothing to undo.
        setValueFieldActive(field, true);
        field->setFocus();
    }
    maintainButtons();
}

// Keeps AND and OR exclusive and ties the second row to them: a ticked box switches the row on,
// and unticking it empties the value and switches the row off.
void SelectRecordsSheetController::handleBoxClick(bool andBox)
{
    QCheckBox *box = andBox ? m_andSelect : m_orSelect;
    QCheckBox *other = andBox ? m_orSelect : m_andSelect;
    const auto setFlag = [this](bool andFlag, bool value) {
        if (!m_criteria)
            return;
        if (andFlag)
            m_criteria->setAndSelect(value);
        else
            m_criteria->setOrSelect(value);
    };
    // If AND is ticked and the user clicks OR, AND is unticked and its flag cleared before the OR
    // flag is set, so the criteria never hold both flags. The second row keeps its value during
    // such a change.
    if (box->isChecked()) {
        other->setChecked(false);
        setFlag(!andBox, false);
        m_basedOnPopup2->setEnabled(true);
        m_treatAsPopup2->setEnabled(true);
        m_wherePopup2->setEnabled(true);
        setValueFieldActive(m_whereField2, true);
        setFlag(andBox, true);
    } else {
        other->setEnabled(true);
        for (QComboBox *popup : { m_basedOnPopup2, m_treatAsPopup2, m_wherePopup2 }) {
            popup->setCurrentIndex(0);
            popup->setEnabled(false);
        }
        {
            const QSignalBlocker block(m_whereField2);
            m_whereField2->clear();
        }
        // Once it is off, the empty field no longer counts against the OK button.
        setValueFieldActive(m_whereField2, false);
        setFlag(andBox, false);
    }
    maintainButtons();
}

// Recomputes which controls are available from the present state of the rows. The result returned
// is the base class's answer; the state worked out here for OK goes to the button only.
bool SelectRecordsSheetController::maintainButtons()
{
    const bool answer = HXSheetController::maintainButtons();
    // Before setup() has found the controls there is nothing to maintain.
    if (!m_whereField1)
        return answer;
    const int relation1 = selectedTag(m_wherePopup1);
    // "Contains" with "abc" makes the row complete, and so does "Is Empty" with its field switched
    // off. "Contains" with no text does not.
    const bool rowOneComplete = (m_whereField1->isEnabled() && !m_whereField1->text().isEmpty())
        || relation1 == Criteria::IsEmpty || relation1 == Criteria::IsNotEmpty;
    if (rowOneComplete) {
        m_andSelect->setEnabled(true);
        m_orSelect->setEnabled(true);
    } else {
        // A second condition can't stand without a first one. Emptying the first value therefore
        // also unticks both boxes, clears their flags in the criteria and discards the second
        // value.
        m_andSelect->setChecked(false);
        m_orSelect->setChecked(false);
        m_andSelect->setEnabled(false);
        m_orSelect->setEnabled(false);
        if (m_criteria) {
            m_criteria->setAndSelect(false);
            m_criteria->setOrSelect(false);
        }
        m_basedOnPopup2->setEnabled(false);
        m_treatAsPopup2->setEnabled(false);
        m_wherePopup2->setEnabled(false);
        {
            // Blocked so that this clearing does not announce a text change from the middle of the
            // update.
            const QSignalBlocker block(m_whereField2);
            m_whereField2->clear();
        }
        setValueFieldActive(m_whereField2, false);
    }
    // Checked after the second row has been settled, because only enabled fields count. With "abc"
    // in row 1 and AND ticked, an empty second field keeps OK off; with neither box ticked, that
    // field is disabled and ignored.
    bool okay = true;
    for (const QLineEdit *field : { m_whereField1, m_whereField2 })
        if (field->isEnabled() && field->text().isEmpty())
            okay = false;
    if (okayButton)
        okayButton->setEnabled(okay);
    return answer;
}

// Takes the final state of both rows. Row 2 is copied even when neither box is ticked, with both
// flags then false.
void SelectRecordsSheetController::handleOkayClick()
{
    if (!m_criteria || !m_basedOnPopup1)
        return;
    Criteria &criteria = *m_criteria;
    criteria.setSelectAllRecords(false);
    // Gives the identifier for a field and an empty string for the whole record, the text and the
    // two dates, so no identifier from an earlier choice remains.
    const auto identifierOf = [](const QComboBox *popup) {
        const int tag = HXPopUpButtonCategories::tagOfItem(popup, popup->currentIndex());
        return isField(tag) ? HXPopUpButtonCategories::representedObjectOfItem(popup, popup->currentIndex()).toString()
                            : QString();
    };
    // The criteria store tags here, not item indexes, so separators and the differing layouts of
    // the two pop-ups have no effect on them.
    criteria.setBasedOnPopup1(selectedTag(m_basedOnPopup1));
    criteria.setBasedOnIdentifier1(identifierOf(m_basedOnPopup1));
    criteria.setTreatAsPopup1(selectedTag(m_treatAsPopup1));
    criteria.setWherePopup1(selectedTag(m_wherePopup1));
    criteria.setWhereField1(m_whereField1->text());
    criteria.setBasedOnPopup2(selectedTag(m_basedOnPopup2));
    criteria.setBasedOnIdentifier2(identifierOf(m_basedOnPopup2));
    criteria.setTreatAsPopup2(selectedTag(m_treatAsPopup2));
    criteria.setWherePopup2(selectedTag(m_wherePopup2));
    criteria.setWhereField2(m_whereField2->text());
    criteria.setAndSelect(m_andSelect->isChecked());
    criteria.setOrSelect(m_orSelect->isChecked());
}

void SelectRecordsSheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("SelectRecords.html"));
}

// This reader and the five after it give item indexes, with separators counted, and not the codes
// stored in the criteria. With two fields, "Created Date" is index 6 in the first pop-up and 5 in
// the second. A result of -1 means no control or no selection.
int SelectRecordsSheetController::basedOnPopup1ControlValue() const
{
    return m_basedOnPopup1 ? m_basedOnPopup1->currentIndex() : -1;
}

int SelectRecordsSheetController::basedOnPopup2ControlValue() const
{
    return m_basedOnPopup2 ? m_basedOnPopup2->currentIndex() : -1;
}

int SelectRecordsSheetController::treatAsPopup1ControlValue() const
{
    return m_treatAsPopup1 ? m_treatAsPopup1->currentIndex() : -1;
}

int SelectRecordsSheetController::treatAsPopup2ControlValue() const
{
    return m_treatAsPopup2 ? m_treatAsPopup2->currentIndex() : -1;
}

int SelectRecordsSheetController::wherePopup1ControlValue() const
{
    return m_wherePopup1 ? m_wherePopup1->currentIndex() : -1;
}

int SelectRecordsSheetController::wherePopup2ControlValue() const
{
    return m_wherePopup2 ? m_wherePopup2->currentIndex() : -1;
}

// An empty result can mean a missing control, a disabled field or an enabled field without text.
QString SelectRecordsSheetController::whereField1ControlValue() const
{
    return m_whereField1 && m_whereField1->isEnabled() ? m_whereField1->text() : QString();
}

QString SelectRecordsSheetController::whereField2ControlValue() const
{
    return m_whereField2 && m_whereField2->isEnabled() ? m_whereField2->text() : QString();
}

// A missing box reads as unticked, here and in the OR reader.
bool SelectRecordsSheetController::andSelectControlValue() const
{
    return m_andSelect && m_andSelect->isChecked();
}

bool SelectRecordsSheetController::orSelectControlValue() const
{
    return m_orSelect && m_orSelect->isChecked();
}
