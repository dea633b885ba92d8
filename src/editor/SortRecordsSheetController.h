/*
 * Declares a controller that works in three stages: beginSheetWithCriteria prepares the controls,
 * the click handlers keep them consistent, and handleOkayClick reads them out. No separate copy of
 * the user's choices is kept, so the widgets themselves are the state between opening and OK.
 */
#pragma once

#include "controllers/HXSheetController.h"

#include <QVariantList>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QRadioButton;
class SortCriteriaData;

/// The sort sheet: a primary key (a field, the free-form text or one of the record's dates), an
/// optional secondary key, the compare kind and the direction. It always opens in its start state; on
/// OK the controls are copied into the criteria it was begun with.
class SortRecordsSheetController : public HXSheetController
{
    Q_OBJECT

public:
    SortRecordsSheetController() = default;
    ~SortRecordsSheetController() override;
    QString nibName() const override { return QStringLiteral("SortRecordsSheet"); }

    void beginSheetWithCriteria(const std::shared_ptr<SortCriteriaData> &criteria, const QVariantList &fields,
        const QString &textName, QWidget *window, QObject *delegate, DidEnd didEnd,
        const QVariant &contextInfo = QVariant());

    // Discards the rows of both popups and with them the current choice; resetSortRecordsSheet
    // brings the other controls back in step.
    void addFieldsToPopups(const QVariantList &fields, const QString &textName);
    void resetSortRecordsSheet();
    /// Copies the controls into the criteria.
    void handleOkayClick();

    // Decides the enabled state of all dependent controls from the primary row and the checked
    // kind.
    void handlePrimaryPopupClick();
    void handleSecondaryCheckboxClick();
    // The kind handlers fall into two groups: text kinds permit a secondary key, while dates and
    // numbers rule it out.
    void handleCaseInsensitiveClick() { enableSecondaryForText(); }
    void handleCaseSensitiveClick() { enableSecondaryForText(); }
    void handleStandardDatesClick() { disableSecondary(); }
    void handleEmailDatesClick() { disableSecondary(); }
    void handleNumbersClick() { disableSecondary(); }

    bool maintainButtons() override;
    void help() override;

    const std::shared_ptr<SortCriteriaData> &criteria() const { return m_criteria; }
    // Changes only where OK will write; the controls do not take on the values of the new
    // criteria.
    void setCriteria(std::shared_ptr<SortCriteriaData> criteria) { m_criteria = std::move(criteria); }
    const QVariantList &fields() const { return m_fields; }
    // Stores the list without touching the popups, which are filled by addFieldsToPopups.
    void setFields(const QVariantList &fields) { m_fields = fields; }

    // These accessors return null until setup has found the control.
    QComboBox *primaryPopup() const { return m_primaryPopup; }
    QComboBox *secondaryPopup() const { return m_secondaryPopup; }
    QCheckBox *secondarySort() const { return m_secondarySort; }
    QCheckBox *reverseSort() const { return m_reverseSort; }
    QRadioButton *asCaseInsensitiveText() const { return m_asCaseInsensitiveText; }
    QRadioButton *asCaseSensitiveText() const { return m_asCaseSensitiveText; }
    QRadioButton *asStandardDates() const { return m_asStandardDates; }
    QRadioButton *asEmailDates() const { return m_asEmailDates; }
    QRadioButton *asNumbers() const { return m_asNumbers; }

protected:
    void setup() override;

private:
    void enableSecondaryForText();
    void disableSecondary();
    QList<QRadioButton *> kindCells() const;

    // Shared with the caller, who sees the result here after handleOkayClick.
    std::shared_ptr<SortCriteriaData> m_criteria;
    QVariantList m_fields;
    QComboBox *m_primaryPopup = nullptr;
    QComboBox *m_secondaryPopup = nullptr;
    QCheckBox *m_secondarySort = nullptr;
    QCheckBox *m_reverseSort = nullptr;
    QRadioButton *m_asCaseInsensitiveText = nullptr;
    QRadioButton *m_asCaseSensitiveText = nullptr;
    QRadioButton *m_asStandardDates = nullptr;
    QRadioButton *m_asEmailDates = nullptr;
    QRadioButton *m_asNumbers = nullptr;
    // Created in setup as a child of this controller, and only when every control was found.
    QButtonGroup *m_kindGroup = nullptr;
};
