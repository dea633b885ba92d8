#pragma once

#include "controllers/HXSheetController.h"

#include <QList>
#include <QVariantList>

class QCheckBox;
class QTableView;

/// The totals sheet: an "Add" box per field and the money choice, which is kept between uses.
class TotalFieldContentsSheetController : public HXSheetController
{
    Q_OBJECT

public:
    TotalFieldContentsSheetController() = default;
    ~TotalFieldContentsSheetController() override;
    QString nibName() const override { return QStringLiteral("TotalFieldContentsSheet"); }

    /// Every box off, OK off, the table focused at its first row; the money box as last used.
    void beginTotalFieldContentsForWindow(QWidget *window, const QVariantList &fields, QObject *delegate,
        DidEnd didEnd, const QVariant &contextInfo = QVariant());
    void setupCheckboxColumn();
    void setupFieldsArray();
    bool maintainButtons() override;
    void help() override;

    const QVariantList &fields() const { return m_fields; }
    void setFields(const QVariantList &fields) { m_fields = fields; }
    /// The definitions whose box is on, in list order.
    QVariantList fieldsToTotal() const;
    bool treatAsMoney() const;
    int enabledCount() const { return m_enabledCount; }

    // The table's model reads and sets the boxes through these.
    bool fieldToTotal(int row) const { return m_fieldsToTotal.value(row); }
    void setFieldToTotal(int row, bool on);

    QTableView *fieldTableView() const { return m_fieldTableView; }
    QCheckBox *treatAsMoneyCheck() const { return m_treatAsMoneyCheck; }

protected:
    void setup() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tableViewSelectionDidChange();

    QVariantList m_fields;
    QList<bool> m_fieldsToTotal;
    int m_enabledCount = 0;
    bool m_reselecting = false;
    QTableView *m_fieldTableView = nullptr;
    QCheckBox *m_treatAsMoneyCheck = nullptr;
    class TotalFieldsModel *m_model = nullptr;
};
