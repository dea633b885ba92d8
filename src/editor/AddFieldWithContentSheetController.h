#pragma once

#include "controllers/HXSheetController.h"

class DatafileSettingsData;
class QCheckBox;
class QLineEdit;

/// The add-with-content sheet: the new field's name and its generated text (a prefix, a running number
/// with or without leading zeros, a suffix), records added up to an ending number, and whether records
/// added later continue the pattern. Every begin resets every control.
class AddFieldWithContentSheetController : public HXSheetController
{
    Q_OBJECT

public:
    AddFieldWithContentSheetController() = default;
    QString nibName() const override { return QStringLiteral("AddFieldWithContentSheet"); }

    /// `delegate` is the datafile's window controller, whose settings the sheet reads.
    void beginAddFieldSheetForWindow(
        QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo = QVariant());
    void initializeDialog();
    bool maintainButtons() override;
    void help() override;

    void handleSequentialNumberClick();
    void handleLeadingZeroesClick();
    void handleStaticPrefixClick();
    void handleStaticSuffixClick();
    void handleAddRecordsClick();
    void handleOkayClick() { }
    void resetAddFieldWithContentSheet() { }

    /// A number as typed, read leniently: leading spaces, an optional sign, the digits up to the first
    /// other character; 0 without digits; held to the 32-bit range.
    static int readLenientInteger(const QString &text);

    DatafileSettingsData *settings() const { return m_settings; }
    QString fieldName() const;
    QString staticPrefix() const;
    QString staticSuffix() const;
    int startingNumber() const;
    int endingNumber() const;
    int digitCount() const;
    bool useSequentialNumber() const;
    bool padWithZeroes() const;
    bool useStaticPrefix() const;
    bool useStaticSuffix() const;
    bool addRecords() const;
    bool autoAddContent() const;

    QCheckBox *sequentialNumbersCheck() const { return m_sequentialNumbersCheck; }
    QCheckBox *leadingZeroesCheck() const { return m_leadingZeroesCheck; }
    QCheckBox *staticPrefixCheck() const { return m_staticPrefixCheck; }
    QCheckBox *staticSuffixCheck() const { return m_staticSuffixCheck; }
    QCheckBox *addRecordsCheck() const { return m_addRecordsCheck; }
    QCheckBox *autoAddContentCheck() const { return m_autoAddContentCheck; }
    QLineEdit *fieldNameField() const { return m_fieldNameField; }
    QLineEdit *startingNumberField() const { return m_startingNumberField; }
    QLineEdit *endingNumberField() const { return m_endingNumberField; }
    QLineEdit *staticPrefixField() const { return m_staticPrefixField; }
    QLineEdit *staticSuffixField() const { return m_staticSuffixField; }
    QLineEdit *digitCountField() const { return m_digitCountField; }

protected:
    void setup() override;

private:
    DatafileSettingsData *m_settings = nullptr;
    QCheckBox *m_sequentialNumbersCheck = nullptr;
    QCheckBox *m_leadingZeroesCheck = nullptr;
    QCheckBox *m_staticPrefixCheck = nullptr;
    QCheckBox *m_staticSuffixCheck = nullptr;
    QCheckBox *m_addRecordsCheck = nullptr;
    QCheckBox *m_autoAddContentCheck = nullptr;
    QLineEdit *m_fieldNameField = nullptr;
    QLineEdit *m_startingNumberField = nullptr;
    QLineEdit *m_endingNumberField = nullptr;
    QLineEdit *m_staticPrefixField = nullptr;
    QLineEdit *m_staticSuffixField = nullptr;
    QLineEdit *m_digitCountField = nullptr;
};
