/*
 * Runs a sheet for two margins, held in points and shown in inches or centimetres. The begin
 * method stores the values before opening the sheet, prepare() shows them, and okay() reads them
 * back. Text is parsed by the readMarginField() of the print margins sheet, so both sheets accept
 * the same input.
 */
#include "ZoomMarginsSheetController.h"

#include "PrintGeometry.h"
#include "PrintMarginsSheetController.h"

#include <QLineEdit>
#include <QRadioButton>

void ZoomMarginsSheetController::setup()
{
    m_marginsLeftField = outlet<QLineEdit>("marginsLeftField");
    m_marginsRightField = outlet<QLineEdit>("marginsRightField");
    m_inches = outlet<QRadioButton>("inchesCell");
    m_centimetres = outlet<QRadioButton>("centimetresCell");
    // Both buttons call the same slot, which looks at the inches button to learn the choice.
    for (QRadioButton *cell : { m_inches, m_centimetres })
        if (cell)
            connect(cell, &QRadioButton::clicked, this, [this] { changeUnits(); });
}

void ZoomMarginsSheetController::beginSheetWithLeftMargin(double leftMargin, double rightMargin, bool useInches,
    std::shared_ptr<DatafileSettingsData> settings, QWidget *docWindow, QObject *delegate, DidEnd didEnd,
    const QVariant &contextInfo)
{
    m_leftMargin = leftMargin;
    m_rightMargin = rightMargin;
    m_useInches = useInches;
    m_settings = std::move(settings);
    beginSheetModalForWindow(docWindow, delegate, std::move(didEnd), contextInfo);
}

double ZoomMarginsSheetController::pixelsAsUnits(double points) const
{
    return PrintUnits::pixelsAsUnits(points, m_useInches);
}

double ZoomMarginsSheetController::unitsAsPixels(double units) const
{
    return PrintUnits::unitsAsPixels(units, m_useInches);
}

void ZoomMarginsSheetController::showFields()
{
    m_marginsLeftField->setText(PrintUnits::format(pixelsAsUnits(m_leftMargin)));
    m_marginsRightField->setText(PrintUnits::format(pixelsAsUnits(m_rightMargin)));
    m_inches->setChecked(m_useInches);
    m_centimetres->setChecked(!m_useInches);
}

// A field that is empty, negative or not a number leaves its margin as it was; the other field is
// still read.
void ZoomMarginsSheetController::readFields()
{
    double units = 0;
    if (readMarginField(m_marginsLeftField, &units))
        m_leftMargin = unitsAsPixels(units);
    if (readMarginField(m_marginsRightField, &units))
        m_rightMargin = unitsAsPixels(units);
}

bool ZoomMarginsSheetController::prepare()
{
    showFields();
    m_marginsLeftField->setFocus();
    m_marginsLeftField->selectAll();
    return HXSheetController::prepare();
}

void ZoomMarginsSheetController::okay()
{
    // The fields still hold the unit in m_useInches, so they are read before the flag is updated.
    readFields();
    m_useInches = m_inches->isChecked();
    HXSheetController::okay();
}

void ZoomMarginsSheetController::changeUnits()
{
    // Reading, switching and showing must keep this order: 2.54 centimetres is stored as 72 points
    // and comes back as 1 inch.
    readFields();
    m_useInches = m_inches->isChecked();
    showFields();
}
