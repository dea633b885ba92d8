#pragma once

#include "controllers/HXSheetController.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;

/// The text-element sheet: which kinds to take from the free-form texts (phone numbers, e-mail
/// addresses, web links), one of each or all, copied or moved into fields.
class MoveTextElementsSheetController : public HXSheetController
{
    Q_OBJECT

public:
    MoveTextElementsSheetController() = default;
    QString nibName() const override { return QStringLiteral("MoveTextElementsSheet"); }

    /// Switches the three boxes off; the two choices stay as last used.
    void beginMoveTextElementsForWindow(
        QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo = QVariant());
    /// OK only while a kind is chosen.
    bool maintainButtons() override;
    void help() override;

    bool movePhoneNumbers() const;
    bool moveEmailAddresses() const;
    bool moveWebLinks() const;
    bool moveOneEach() const;
    bool copyToFields() const;

    QCheckBox *phoneNumberCheckbox() const { return m_phoneNumberCheckbox; }
    QCheckBox *emailCheckbox() const { return m_emailCheckbox; }
    QCheckBox *linksCheckbox() const { return m_linksCheckbox; }
    /// Button ids are the tags: 0 one of each / copy, 1 all / move.
    QButtonGroup *oneOrAllMatrix() const { return m_oneOrAll; }
    QButtonGroup *copyOrMoveMatrix() const { return m_copyOrMove; }

protected:
    void setup() override;

private:
    QCheckBox *m_phoneNumberCheckbox = nullptr;
    QCheckBox *m_emailCheckbox = nullptr;
    QCheckBox *m_linksCheckbox = nullptr;
    QButtonGroup *m_oneOrAll = nullptr;
    QButtonGroup *m_copyOrMove = nullptr;
};
