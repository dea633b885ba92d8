/*
 * Moves the print settings between the caller's values and the sheet's controls. The begin method
 * stores the values, prepare() shows them, and okay() reads them back before handing over to the
 * base class. Margins are kept in points and converted with m_useInches on the way in and out, so
 * that flag must match the unit on screen whenever the fields are read or written.
 */
#include "PrintMarginsSheetController.h"

#include "PrintGeometry.h"

#include "datafile/DatafileSettingsData.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>

// Returns false and leaves *units untouched for a missing field, text that is not a number, or a
// negative value. Zero is accepted.
bool readMarginField(const QLineEdit *field, double *units)
{
    if (!field)
        return false;
    QString text = field->text().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value < 0)
        return false;
    *units = value;
    return true;
}

void PrintMarginsSheetController::setup()
{
    m_marginsTopField = outlet<QLineEdit>("marginsTopField");
    m_marginsBottomField = outlet<QLineEdit>("marginsBottomField");
    m_marginsLeftField = outlet<QLineEdit>("marginsLeftField");
    m_marginsRightField = outlet<QLineEdit>("marginsRightField");
    m_inches = outlet<QRadioButton>("inchesCell");
    m_centimetres = outlet<QRadioButton>("centimetresCell");
    m_dontPrintEmptyFieldsCheck = outlet<QCheckBox>("dontPrintEmptyFieldsCheck");
    m_printBoldFieldNamesCheck = outlet<QCheckBox>("printBoldFieldNamesCheck");
    m_printRecordNumbersCheck = outlet<QCheckBox>("printRecordNumbersCheck");
    m_printHeaderCheck = outlet<QCheckBox>("printHeaderCheck");
    m_hideThisDialogCheck = outlet<QCheckBox>("hideThisDialogCheck");
    // clicked() reports only the user's clicks, so the setChecked() calls in showFields() do not
    // start changeUnits() again.
    for (QRadioButton *cell : { m_inches, m_centimetres })
        if (cell)
            connect(cell, &QRadioButton::clicked, this, [this] { changeUnits(); });
}

void PrintMarginsSheetController::beginSheetWithTopMargin(double topMargin, double bottomMargin, double leftMargin,
    double rightMargin, bool dontPrintEmptyFields, bool printBoldFieldNames, bool printRecordNumbers, bool useInches,
    bool printHeader, bool isListView, std::shared_ptr<DatafileSettingsData> settings, QWidget *docWindow,
    QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    m_topMargin = topMargin;
    m_bottomMargin = bottomMargin;
    m_leftMargin = leftMargin;
    m_rightMargin = rightMargin;
    m_dontPrintEmptyFields = dontPrintEmptyFields;
    m_printBoldFieldNames = printBoldFieldNames;
    m_printRecordNumbers = printRecordNumbers;
    m_useInches = useInches;
    m_printHeader = printHeader;
    m_hideMargins = false;
    m_settings = std::move(settings);
    // Tests the member, since the parameter has been moved from.
    const bool hasFields = m_settings && !m_settings->fields().isEmpty();
    // The check boxes are used without a null test, so setup() must have found them before the
    // sheet is begun.
    m_dontPrintEmptyFieldsCheck->setEnabled(!isListView && hasFields);
    m_printBoldFieldNamesCheck->setEnabled(!isListView && hasFields);
    m_printRecordNumbersCheck->setEnabled(!isListView);
    beginSheetModalForWindow(docWindow, delegate, std::move(didEnd), contextInfo);
}

double PrintMarginsSheetController::pixelsAsUnits(double points) const
{
    return PrintUnits::pixelsAsUnits(points, m_useInches);
}

double PrintMarginsSheetController::unitsAsPixels(double units) const
{
    return PrintUnits::unitsAsPixels(units, m_useInches);
}

void PrintMarginsSheetController::showFields()
{
    m_marginsTopField->setText(PrintUnits::format(pixelsAsUnits(m_topMargin)));
    m_marginsBottomField->setText(PrintUnits::format(pixelsAsUnits(m_bottomMargin)));
    m_marginsLeftField->setText(PrintUnits::format(pixelsAsUnits(m_leftMargin)));
    m_marginsRightField->setText(PrintUnits::format(pixelsAsUnits(m_rightMargin)));
    m_inches->setChecked(m_useInches);
    m_centimetres->setChecked(!m_useInches);
}

// Converts with the current m_useInches, so call it before that flag takes the newly chosen unit.
void PrintMarginsSheetController::readFields()
{
    // A field left unreadable keeps its margin.
    double units = 0;
    if (readMarginField(m_marginsTopField, &units))
        m_topMargin = unitsAsPixels(units);
    if (readMarginField(m_marginsBottomField, &units))
        m_bottomMargin = unitsAsPixels(units);
    if (readMarginField(m_marginsLeftField, &units))
        m_leftMargin = unitsAsPixels(units);
    if (readMarginField(m_marginsRightField, &units))
        m_rightMargin = unitsAsPixels(units);
}

bool PrintMarginsSheetController::prepare()
{
    showFields();
    m_dontPrintEmptyFieldsCheck->setChecked(m_dontPrintEmptyFields);
    m_printBoldFieldNamesCheck->setChecked(m_printBoldFieldNames);
    m_printRecordNumbersCheck->setChecked(m_printRecordNumbers);
    m_printHeaderCheck->setChecked(m_printHeader);
    // Starts unchecked at each opening, whatever the previous answer was.
    m_hideThisDialogCheck->setChecked(false);
    m_marginsTopField->setFocus();
    m_marginsTopField->selectAll();
    return HXSheetController::prepare();
}

void PrintMarginsSheetController::okay()
{
    // Read before m_useInches is set from the buttons, as the numbers belong to the unit shown
    // until now.
    readFields();
    m_dontPrintEmptyFields = m_dontPrintEmptyFieldsCheck->isChecked();
    m_printBoldFieldNames = m_printBoldFieldNamesCheck->isChecked();
    m_printRecordNumbers = m_printRecordNumbersCheck->isChecked();
    m_useInches = m_inches->isChecked();
    m_printHeader = m_printHeaderCheck->isChecked();
    m_hideMargins = m_hideThisDialogCheck->isChecked();
    HXSheetController::okay();
}

void PrintMarginsSheetController::changeUnits()
{
    // The order matters: with "1" shown in inches, reading first stores 72 points, which then
    // appear as 2.54 centimetres. Switching the flag first would take the 1 as a centimetre. A
    // field that cannot be read is filled again from the margin it kept.
    readFields();
    m_useInches = m_inches->isChecked();
    showFields();
}
