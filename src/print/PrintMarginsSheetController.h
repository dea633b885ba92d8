#pragma once

#include "controllers/HXSheetController.h"

#include <memory>

class DatafileSettingsData;
class QCheckBox;
class QLineEdit;
class QRadioButton;

/// The print margins sheet asked before a print: four margins in inches or centimetres, the three
/// record options of the Basic layout, the header line and "do not show this sheet next time".
///
/// The values are held in points; the fields show them in the chosen unit. OK reads the fields back,
/// Cancel leaves the values the sheet was opened with.
class PrintMarginsSheetController : public HXSheetController
{
    Q_OBJECT

public:
    PrintMarginsSheetController() = default;
    QString nibName() const override { return QStringLiteral("PrintMarginsSheet"); }

    /// Stores the values, enables the record check boxes only for the Basic prints (the first two not
    /// without fields), fills the controls and opens the sheet on `docWindow`.
    void beginSheetWithTopMargin(double topMargin, double bottomMargin, double leftMargin, double rightMargin,
        bool dontPrintEmptyFields, bool printBoldFieldNames, bool printRecordNumbers, bool useInches, bool printHeader,
        bool isListView, std::shared_ptr<DatafileSettingsData> settings, QWidget *docWindow, QObject *delegate,
        DidEnd didEnd, const QVariant &contextInfo = QVariant());

    bool prepare() override;
    void okay() override;
    /// Reads the fields in the unit shown, then shows them again in the newly chosen unit.
    void changeUnits();

    double pixelsAsUnits(double points) const;
    double unitsAsPixels(double units) const;

    double topMargin() const { return m_topMargin; }
    void setTopMargin(double value) { m_topMargin = value; }
    double bottomMargin() const { return m_bottomMargin; }
    void setBottomMargin(double value) { m_bottomMargin = value; }
    double leftMargin() const { return m_leftMargin; }
    void setLeftMargin(double value) { m_leftMargin = value; }
    double rightMargin() const { return m_rightMargin; }
    void setRightMargin(double value) { m_rightMargin = value; }
    bool dontPrintEmptyFields() const { return m_dontPrintEmptyFields; }
    void setDontPrintEmptyFields(bool value) { m_dontPrintEmptyFields = value; }
    bool printBoldFieldNames() const { return m_printBoldFieldNames; }
    void setPrintBoldFieldNames(bool value) { m_printBoldFieldNames = value; }
    bool printRecordNumbers() const { return m_printRecordNumbers; }
    void setPrintRecordNumbers(bool value) { m_printRecordNumbers = value; }
    bool useInches() const { return m_useInches; }
    void setUseInches(bool value) { m_useInches = value; }
    bool printHeader() const { return m_printHeader; }
    void setPrintHeader(bool value) { m_printHeader = value; }
    bool hideMargins() const { return m_hideMargins; }
    void setHideMargins(bool value) { m_hideMargins = value; }
    const std::shared_ptr<DatafileSettingsData> &settings() const { return m_settings; }

    QLineEdit *marginsTopField() const { return m_marginsTopField; }
    QLineEdit *marginsBottomField() const { return m_marginsBottomField; }
    QLineEdit *marginsLeftField() const { return m_marginsLeftField; }
    QLineEdit *marginsRightField() const { return m_marginsRightField; }
    QRadioButton *inchesCell() const { return m_inches; }
    QRadioButton *centimetresCell() const { return m_centimetres; }
    QCheckBox *dontPrintEmptyFieldsCheck() const { return m_dontPrintEmptyFieldsCheck; }
    QCheckBox *printBoldFieldNamesCheck() const { return m_printBoldFieldNamesCheck; }
    QCheckBox *printRecordNumbersCheck() const { return m_printRecordNumbersCheck; }
    QCheckBox *printHeaderCheck() const { return m_printHeaderCheck; }
    QCheckBox *hideThisDialogCheck() const { return m_hideThisDialogCheck; }

protected:
    void setup() override;

private:
    void readFields();
    void showFields();

    double m_topMargin = 72, m_bottomMargin = 72, m_leftMargin = 72, m_rightMargin = 72;
    bool m_dontPrintEmptyFields = false, m_printBoldFieldNames = false, m_printRecordNumbers = false;
    bool m_useInches = true, m_printHeader = true, m_hideMargins = false;
    std::shared_ptr<DatafileSettingsData> m_settings;

    QLineEdit *m_marginsTopField = nullptr;
    QLineEdit *m_marginsBottomField = nullptr;
    QLineEdit *m_marginsLeftField = nullptr;
    QLineEdit *m_marginsRightField = nullptr;
    QRadioButton *m_inches = nullptr;
    QRadioButton *m_centimetres = nullptr;
    QCheckBox *m_dontPrintEmptyFieldsCheck = nullptr;
    QCheckBox *m_printBoldFieldNamesCheck = nullptr;
    QCheckBox *m_printRecordNumbersCheck = nullptr;
    QCheckBox *m_printHeaderCheck = nullptr;
    QCheckBox *m_hideThisDialogCheck = nullptr;
};

/// Reads a margin field: a number in the unit shown ("," taken as the decimal point too); none otherwise.
bool readMarginField(const QLineEdit *field, double *units);
