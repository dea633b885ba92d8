/*
 * Collects a new field's name and the recipe for its generated text. setup finds the widgets once,
 * and beginAddFieldSheetForWindow resets them before it shows the sheet. Each connected checkbox
 * click then enables the controls that belong to it and ends in maintainButtons, which decides
 * whether OK is available. The answers live in the widgets alone: the accessors read them at the
 * moment of the call and give an empty text, 0 or false where a widget was not found.
 */
#include "AddFieldWithContentSheetController.h"

#include "EditorWindowController.h"
#include "datafile/DatafileSettingsData.h"
#include "platform/HXWorkspace.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

void AddFieldWithContentSheetController::setup()
{
    m_sequentialNumbersCheck = outlet<QCheckBox>("sequentialNumbersCheck");
    m_leadingZeroesCheck = outlet<QCheckBox>("leadingZeroesCheck");
    m_staticPrefixCheck = outlet<QCheckBox>("staticPrefixCheck");
    m_staticSuffixCheck = outlet<QCheckBox>("staticSuffixCheck");
    m_addRecordsCheck = outlet<QCheckBox>("addRecordsCheck");
    m_autoAddContentCheck = outlet<QCheckBox>("autoAddContentCheck");
    m_fieldNameField = outlet<QLineEdit>("fieldNameField");
    m_startingNumberField = outlet<QLineEdit>("startingNumberField");
    m_endingNumberField = outlet<QLineEdit>("endingNumberField");
    m_staticPrefixField = outlet<QLineEdit>("staticPrefixField");
    m_staticSuffixField = outlet<QLineEdit>("staticSuffixField");
    m_digitCountField = outlet<QLineEdit>("digitCountField");
    // All twelve widgets are required: if one is missing, no click is connected.
    if (!m_sequentialNumbersCheck || !m_leadingZeroesCheck || !m_staticPrefixCheck || !m_staticSuffixCheck
        || !m_addRecordsCheck || !m_autoAddContentCheck || !m_fieldNameField || !m_startingNumberField
        || !m_endingNumberField || !m_staticPrefixField || !m_staticSuffixField || !m_digitCountField)
        return;
    // QCheckBox emits clicked for user actions but not for setChecked, so the reset in
    // initializeDialog does not run these handlers and has to set the enabled states itself.
    connect(m_sequentialNumbersCheck, &QCheckBox::clicked, this, [this] { handleSequentialNumberClick(); });
    connect(m_leadingZeroesCheck, &QCheckBox::clicked, this, [this] { handleLeadingZeroesClick(); });
    connect(m_staticPrefixCheck, &QCheckBox::clicked, this, [this] { handleStaticPrefixClick(); });
    connect(m_staticSuffixCheck, &QCheckBox::clicked, this, [this] { handleStaticSuffixClick(); });
    connect(m_addRecordsCheck, &QCheckBox::clicked, this, [this] { handleAddRecordsClick(); });
    // Return presses OK only.
    for (QPushButton *button : contentWidget()->findChildren<QPushButton *>())
        button->setAutoDefault(button == okayButton);
}

void AddFieldWithContentSheetController::beginAddFieldSheetForWindow(
    QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    auto *editor = qobject_cast<EditorWindowController *>(delegate);
    // Must come before initializeDialog, which reads m_settings to decide on the auto-add box.
    // With a delegate of another class it is null, and that box stays available.
    m_settings = editor ? editor->settings() : nullptr;
    initializeDialog();
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
    if (m_fieldNameField)
        m_fieldNameField->setFocus();
}

void AddFieldWithContentSheetController::initializeDialog()
{
    if (!m_fieldNameField)
        return;
    for (QCheckBox *box : { m_sequentialNumbersCheck, m_leadingZeroesCheck, m_staticPrefixCheck,
             m_staticSuffixCheck, m_addRecordsCheck, m_autoAddContentCheck })
        box->setChecked(false);
    for (QLineEdit *field : { m_fieldNameField, m_startingNumberField, m_endingNumberField, m_staticPrefixField,
             m_staticSuffixField, m_digitCountField }) {
        field->clear();
        // The other text fields wait until their checkbox is checked.
        field->setEnabled(field == m_fieldNameField);
    }
    m_staticPrefixCheck->setEnabled(true);
    m_staticSuffixCheck->setEnabled(true);
    m_autoAddContentCheck->setEnabled(true);
    // Leading zeros and added records build on the running number, so handleSequentialNumberClick
    // opens these two boxes.
    m_leadingZeroesCheck->setEnabled(false);
    m_addRecordsCheck->setEnabled(false);
    // With the name empty and every box unchecked, this leaves OK disabled.
    maintainButtons();
    m_fieldNameField->setFocus();
    // One auto-add field per datafile: a second one cannot be chosen here.
    if (m_settings && !m_settings->autoAddContentFieldID().isEmpty())
        m_autoAddContentCheck->setEnabled(false);
}

void AddFieldWithContentSheetController::handleSequentialNumberClick()
{
    // Switching numbering off disables the dependent controls but keeps their checks and text, so
    // switching it on again brings back the earlier choices: if leading zeros was checked, the
    // digit count is enabled again at once.
    const bool on = m_sequentialNumbersCheck->isChecked();
    m_startingNumberField->setEnabled(on);
    m_leadingZeroesCheck->setEnabled(on);
    m_addRecordsCheck->setEnabled(on);
    m_endingNumberField->setEnabled(on && m_addRecordsCheck->isChecked());
    m_digitCountField->setEnabled(on && m_leadingZeroesCheck->isChecked());
    if (on)
        m_startingNumberField->setFocus();
    maintainButtons();
}

void AddFieldWithContentSheetController::handleLeadingZeroesClick()
{
    // Only checking is handled here, because it also moves the focus; after unchecking,
    // maintainButtons disables the field if a name is entered. The prefix and suffix handlers work
    // the same way.
    if (m_leadingZeroesCheck->isChecked()) {
        m_digitCountField->setEnabled(true);
        m_digitCountField->setFocus();
    }
    maintainButtons();
}

void AddFieldWithContentSheetController::handleStaticPrefixClick()
{
    if (m_staticPrefixCheck->isChecked()) {
        m_staticPrefixField->setEnabled(true);
        m_staticPrefixField->setFocus();
    }
    maintainButtons();
}

void AddFieldWithContentSheetController::handleStaticSuffixClick()
{
    if (m_staticSuffixCheck->isChecked()) {
        m_staticSuffixField->setEnabled(true);
        m_staticSuffixField->setFocus();
    }
    maintainButtons();
}

void AddFieldWithContentSheetController::handleAddRecordsClick()
{
    // An ending number needs a running number to count up to it, hence both checks.
    if (m_addRecordsCheck->isChecked() && m_sequentialNumbersCheck->isChecked()) {
        m_endingNumberField->setEnabled(true);
        m_endingNumberField->setFocus();
    }
    maintainButtons();
}

bool AddFieldWithContentSheetController::maintainButtons()
{
    const bool answer = HXSheetController::maintainButtons();
    if (!m_fieldNameField || !okayButton)
        return answer;
    const bool numbered = useSequentialNumber();
    const bool named = !m_fieldNameField->text().isEmpty();
    // Before a name is typed, the fields keep the state the click handlers gave them, so a box
    // checked first still opens its field.
    if (named) {
        m_staticPrefixField->setEnabled(useStaticPrefix());
        m_staticSuffixField->setEnabled(useStaticSuffix());
        m_digitCountField->setEnabled(padWithZeroes() && numbered);
        m_endingNumberField->setEnabled(numbered && addRecords());
    }
    // OK needs a name and at least one source of text, and the conditions below ask that the
    // chosen parts be filled in. With a name, numbering and the start "1", OK is enabled; checking
    // add records disables it until an ending number is typed. Only emptiness is tested, so a
    // start of "12abc" passes and is later read as 12.
    bool okay = named && (numbered || useStaticPrefix() || useStaticSuffix());
    if (numbered)
        okay = okay && !m_startingNumberField->text().isEmpty()
            && (!addRecords() || !m_endingNumberField->text().isEmpty());
    if (padWithZeroes())
        okay = okay && !m_digitCountField->text().isEmpty();
    if (useStaticPrefix())
        okay = okay && !m_staticPrefixField->text().isEmpty();
    if (useStaticSuffix())
        okay = okay && !m_staticSuffixField->text().isEmpty();
    // The base class can still veto OK, and its answer is returned unchanged: missing input shows
    // in the button, not in the return value.
    okayButton->setEnabled(answer && okay);
    return answer;
}

void AddFieldWithContentSheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("EditFields.html"));
}

int AddFieldWithContentSheetController::readLenientInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    // The sign is consumed here, and digits must follow it directly: "-5" gives -5, but "- 5"
    // gives 0 because the space ends the number.
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    // Held to 32 bits: "99999999999" is the largest number there is, not a wrapped one.
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // The cap is applied after each digit, so the next step stays far inside 64 bits however
        // long the text is. It lies one above the largest int because the smallest int has that
        // magnitude: "-2147483648" is read exactly, while "2147483648" is brought down to
        // 2147483647 by the final clamp.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            value = qint64(std::numeric_limits<int>::max()) + 1;
    }
    if (negative)
        value = -value;
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString AddFieldWithContentSheetController::fieldName() const
{
    return m_fieldNameField ? m_fieldNameField->text() : QString();
}

// The text survives unchecking the box, so useStaticPrefix decides whether it counts; the suffix
// and its box are paired in the same way.
QString AddFieldWithContentSheetController::staticPrefix() const
{
    return m_staticPrefixField ? m_staticPrefixField->text() : QString();
}

QString AddFieldWithContentSheetController::staticSuffix() const
{
    return m_staticSuffixField ? m_staticSuffixField->text() : QString();
}

// Read whether or not numbering is checked, so the value has meaning only together with
// useSequentialNumber. A result of 0 may also come from text without a leading number.
int AddFieldWithContentSheetController::startingNumber() const
{
    return m_startingNumberField ? readLenientInteger(m_startingNumberField->text()) : 0;
}

int AddFieldWithContentSheetController::endingNumber() const
{
    return m_endingNumberField ? readLenientInteger(m_endingNumberField->text()) : 0;
}

int AddFieldWithContentSheetController::digitCount() const
{
    return m_digitCountField ? readLenientInteger(m_digitCountField->text()) : 0;
}

bool AddFieldWithContentSheetController::useSequentialNumber() const
{
    return m_sequentialNumbersCheck && m_sequentialNumbersCheck->isChecked();
}

// Can stay true after numbering is switched off, since that disables the box without unchecking
// it; combine it with useSequentialNumber, as maintainButtons does for the digit field.
bool AddFieldWithContentSheetController::padWithZeroes() const
{
    return m_leadingZeroesCheck && m_leadingZeroesCheck->isChecked();
}

bool AddFieldWithContentSheetController::useStaticPrefix() const
{
    return m_staticPrefixCheck && m_staticPrefixCheck->isChecked();
}

bool AddFieldWithContentSheetController::useStaticSuffix() const
{
    return m_staticSuffixCheck && m_staticSuffixCheck->isChecked();
}

// Like padWithZeroes, this can outlast numbering and needs the same pairing.
bool AddFieldWithContentSheetController::addRecords() const
{
    return m_addRecordsCheck && m_addRecordsCheck->isChecked();
}

// initializeDialog unchecks the box before it may disable it, so a box disabled there reads false.
bool AddFieldWithContentSheetController::autoAddContent() const
{
    return m_autoAddContentCheck && m_autoAddContentCheck->isChecked();
}
