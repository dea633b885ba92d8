/*
 * Lets the user choose a paper and an orientation for a page layout and hands back a copy of that
 * layout with both applied. The constructor fills the menu from the paper list in the same order,
 * so a menu index is also an index into that list; the readers here depend on this. Changes to the
 * controls only refresh the dimensions text, and the result is computed from the controls when
 * asked for.
 */
#include "PageSetupPanel.h"

#include "PrintDevice.h"

#include "ui_PageSetupPanel.h"

#include <QCoreApplication>
#include <QLocale>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

/// A paper's width × height in the locale's units: inches where the locale measures in them.
QString dimensions(const QPageSize &size, QPageLayout::Orientation orientation)
{
    // Any system other than metric counts as inches, so the imperial ones of both the US and the
    // UK do.
    const bool inches = QLocale().measurementSystem() != QLocale::MetricSystem;
    QSizeF s = size.size(inches ? QPageSize::Inch : QPageSize::Millimeter);
    if (orientation == QPageLayout::Landscape)
        s.transpose();
    // The precision counts significant digits, not decimals: 8.5 inches shows as 8.5, and a
    // trailing zero is dropped.
    const auto number = [inches](double v) { return QLocale().toString(v, 'g', inches ? 4 : 5); };
    return QStringLiteral("%1 × %2 %3").arg(number(s.width()), number(s.height()), inches ? text("in") : text("mm"));
}
} // namespace

PageSetupPanel::PageSetupPanel(const QPageLayout &layout, const QList<QPageSize> &paperSizes, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PageSetupPanel>())
    , m_layout(layout)
    , m_paperSizes(paperSizes)
{
    m_ui->setupUi(this);
    const QPageSize current = layout.pageSize();
    int shown = -1;
    for (int i = 0; i < m_paperSizes.size(); ++i)
        if (m_paperSizes.at(i).isEquivalentTo(current))
            shown = i;
    // Without this entry, accepting the panel untouched would replace a paper the list lacks. An
    // invalid paper leaves the index at -1, so nothing is selected.
    if (shown < 0 && current.isValid()) {
        m_paperSizes.append(current);
        shown = int(m_paperSizes.size()) - 1;
    }
    for (const QPageSize &size : std::as_const(m_paperSizes))
        m_ui->paperSizeMenu->addItem(size.name());
    m_ui->paperSizeMenu->setCurrentIndex(shown);
    (layout.orientation() == QPageLayout::Landscape ? m_ui->landscapeButton : m_ui->portraitButton)->setChecked(true);
    // Connected only after the initial values are set, hence the explicit call below for the first
    // text.
    connect(m_ui->paperSizeMenu, &QComboBox::currentIndexChanged, this, &PageSetupPanel::showDimensions);
    connect(m_ui->portraitButton, &QRadioButton::toggled, this, &PageSetupPanel::showDimensions);
    showDimensions();
}

// Defined here, where the generated form class is complete, because the unique_ptr must delete it.
PageSetupPanel::~PageSetupPanel() = default;

QPageLayout PageSetupPanel::pageLayout() const
{
    // Starting from the stored layout keeps its margins and units, and also its paper when no menu
    // entry is selected.
    QPageLayout result = m_layout;
    const int index = m_ui->paperSizeMenu->currentIndex();
    if (index >= 0 && index < m_paperSizes.size())
        result.setPageSize(m_paperSizes.at(index));
    result.setOrientation(m_ui->landscapeButton->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    return result;
}

QList<QPageSize> PageSetupPanel::paperSizesFor(PrintDevice &printer)
{
    if (const QList<QPageSize> sizes = printer.queuePageSizes(); !sizes.isEmpty())
        return sizes;
    QList<QPageSize> sizes;
    for (QPageSize::PageSizeId id :
        { QPageSize::Letter, QPageSize::Legal, QPageSize::Tabloid, QPageSize::A3, QPageSize::A4, QPageSize::A5,
            QPageSize::B5, QPageSize::JisB5, QPageSize::Envelope10, QPageSize::EnvelopeDL })
        sizes.append(QPageSize(id));
    return sizes;
}

QComboBox *PageSetupPanel::paperSizeMenu() const
{
    return m_ui->paperSizeMenu;
}

QRadioButton *PageSetupPanel::portraitButton() const
{
    return m_ui->portraitButton;
}

QRadioButton *PageSetupPanel::landscapeButton() const
{
    return m_ui->landscapeButton;
}

void PageSetupPanel::showDimensions()
{
    const int index = m_ui->paperSizeMenu->currentIndex();
    m_ui->paperDimensions->setText(index >= 0 && index < m_paperSizes.size()
            ? dimensions(m_paperSizes.at(index),
                m_ui->landscapeButton->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait)
            : QString());
}
