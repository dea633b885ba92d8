#pragma once

#include "controllers/HXSheetController.h"

#include <QVariantList>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class SubsetSortCriteriaData;

/// The select-records sheet: one or two criteria (where to look, how to treat the value, the relation,
/// the value) joined by AND or OR. The pop-ups' items carry their codes as tags. The sheet always opens
/// in its start state; on OK the controls are copied into the criteria it was begun with.
class SelectRecordsSheetController : public HXSheetController
{
    Q_OBJECT

public:
    SelectRecordsSheetController() = default;
    ~SelectRecordsSheetController() override;
    QString nibName() const override { return QStringLiteral("SelectRecordsSheet"); }

    void beginSheetWithCriteria(const std::shared_ptr<SubsetSortCriteriaData> &criteria, const QVariantList &fields,
        const QString &textName, QWidget *window, QObject *delegate, DidEnd didEnd,
        const QVariant &contextInfo = QVariant());

    /// Both based-on pop-ups: the whole record, the fields, the text name, the two dates.
    void addFieldsToBasedOnPopups(const QVariantList &fields, const QString &textName);
    /// Every control back to its start state.
    void resetSelectRecordsSheet();
    /// Copies the controls into the criteria.
    void handleOkayClick();

    void handleBasedOn1Click() { handleBasedOnClick(1); }
    void handleBasedOn2Click() { handleBasedOnClick(2); }
    void handleTreatAs1Click() { handleTreatAsClick(1); }
    void handleTreatAs2Click() { handleTreatAsClick(2); }
    void handleWhere1Click() { handleWhereClick(1); }
    void handleWhere2Click() { handleWhereClick(2); }
    void handleAndSelectClick() { handleBoxClick(true); }
    void handleOrSelectClick() { handleBoxClick(false); }

    /// OK only while every enabled value field holds text; the AND and OR boxes only while row 1 is
    /// complete (otherwise row 2 is cleared and switched off).
    bool maintainButtons() override;
    void help() override;

    const std::shared_ptr<SubsetSortCriteriaData> &criteria() const { return m_criteria; }
    void setCriteria(std::shared_ptr<SubsetSortCriteriaData> criteria) { m_criteria = std::move(criteria); }
    const QVariantList &fields() const { return m_fields; }
    void setFields(const QVariantList &fields) { m_fields = fields; }

    // Readers of the controls: pop-ups give the selected item's index; a disabled value field "".
    int basedOnPopup1ControlValue() const;
    int basedOnPopup2ControlValue() const;
    int treatAsPopup1ControlValue() const;
    int treatAsPopup2ControlValue() const;
    int wherePopup1ControlValue() const;
    int wherePopup2ControlValue() const;
    QString whereField1ControlValue() const;
    QString whereField2ControlValue() const;
    bool andSelectControlValue() const;
    bool orSelectControlValue() const;

    QComboBox *basedOnPopup(int row) const { return row == 1 ? m_basedOnPopup1 : m_basedOnPopup2; }
    QComboBox *treatAsPopup(int row) const { return row == 1 ? m_treatAsPopup1 : m_treatAsPopup2; }
    QComboBox *wherePopup(int row) const { return row == 1 ? m_wherePopup1 : m_wherePopup2; }
    QLineEdit *whereField(int row) const { return row == 1 ? m_whereField1 : m_whereField2; }
    QCheckBox *andSelect() const { return m_andSelect; }
    QCheckBox *orSelect() const { return m_orSelect; }
    QPushButton *okButton() const { return okayButton; }

protected:
    void setup() override;

private:
    void handleBasedOnClick(int row);
    void handleTreatAsClick(int row);
    void handleWhereClick(int row);
    void handleBoxClick(bool andBox);
    /// Enabled with background and bezel, or disabled without them.
    static void setValueFieldActive(QLineEdit *field, bool active);
    void fillRelations(int row, std::initializer_list<int> codes);
    void fillTreatAs(int row, std::initializer_list<int> codes);
    int selectedTag(const QComboBox *popup) const;

    std::shared_ptr<SubsetSortCriteriaData> m_criteria;
    QVariantList m_fields;
    QComboBox *m_basedOnPopup1 = nullptr;
    QComboBox *m_treatAsPopup1 = nullptr;
    QComboBox *m_wherePopup1 = nullptr;
    QLineEdit *m_whereField1 = nullptr;
    QComboBox *m_basedOnPopup2 = nullptr;
    QComboBox *m_treatAsPopup2 = nullptr;
    QComboBox *m_wherePopup2 = nullptr;
    QLineEdit *m_whereField2 = nullptr;
    QCheckBox *m_andSelect = nullptr;
    QCheckBox *m_orSelect = nullptr;
};
