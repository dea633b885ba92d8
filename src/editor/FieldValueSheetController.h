#pragma once

#include "controllers/HXSheetController.h"

#include <QVariantList>

class QComboBox;
class QLineEdit;

/// The common part of the fill and replace sheets: a field pop-up and a value to put into it.
class FieldValueSheetController : public HXSheetController
{
    Q_OBJECT

public:
    void addFieldsToPopup(const QVariantList &fields);
    /// The chosen field's identifier; "" for "<none>".
    QString selectedFieldIdentifier() const;
    /// The value as typed (not yet cleaned).
    QString replacementText() const;
    void help() override;

    QComboBox *fieldNamesPopup() const { return m_fieldNamesPopup; }
    QLineEdit *replacementTextField() const { return m_replacementText; }

protected:
    FieldValueSheetController() = default;
    void setup() override;
    /// Fills the pop-up (first item chosen), empties the value, begins the sheet with the value focused.
    void beginWithFields(QWidget *window, const QVariantList &fields, QObject *delegate, DidEnd didEnd,
        const QVariant &contextInfo);

private:
    QComboBox *m_fieldNamesPopup = nullptr;
    QLineEdit *m_replacementText = nullptr;
};
