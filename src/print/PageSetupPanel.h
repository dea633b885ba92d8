#pragma once

#include <QDialog>
#include <QList>
#include <QPageLayout>
#include <QPageSize>

#include <memory>

class PrintDevice;
class QComboBox;
class QRadioButton;

namespace Ui {
class PageSetupPanel;
}

/// Page Setup: the paper size and orientation of a layout's page setup, the only parts of it that the
/// prints use (their margins come from the print margins sheet).
class PageSetupPanel : public QDialog
{
    Q_OBJECT

public:
    /// Shows `layout`'s paper among `paperSizes` (the layout's own paper is added when missing).
    PageSetupPanel(const QPageLayout &layout, const QList<QPageSize> &paperSizes, QWidget *parent = nullptr);
    ~PageSetupPanel() override;

    /// The page setup shown on entry with the chosen paper and orientation.
    QPageLayout pageLayout() const;

    /// The papers to offer on `printer`: those the queue takes, or the common sizes for file output.
    static QList<QPageSize> paperSizesFor(PrintDevice &printer);

    QComboBox *paperSizeMenu() const;
    QRadioButton *portraitButton() const;
    QRadioButton *landscapeButton() const;

private:
    void showDimensions();

    std::unique_ptr<Ui::PageSetupPanel> m_ui;
    QPageLayout m_layout;
    QList<QPageSize> m_paperSizes;
};
