// The printing module: PrintDevice over Qt PrintSupport.
#include "print/PrintDevice.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <type_traits>

namespace {
// Passes each call on to one QPrinter, so the panel, the page range and the painter share the same
// settings.
class QtPrintDevice : public PrintDevice
{
public:
    // This pointer and the one from paintDevice() belong to the device and end with it.
    QPrinter *printer() override { return &m_printer; }
    QPagedPaintDevice *paintDevice() override { return &m_printer; }
    void setFullPage(bool fullPage) override { m_printer.setFullPage(fullPage); }
    int fromPage() const override { return m_printer.fromPage(); }
    int toPage() const override { return m_printer.toPage(); }
    void setAllPages() override { m_printer.setPrintRange(QPrinter::AllPages); }
    int resolution() const override { return m_printer.resolution(); }
    QString outputFileName() const override { return m_printer.outputFileName(); }
    void setOutputFileName(const QString &path) override { m_printer.setOutputFileName(path); }
    void setDocName(const QString &name) override { m_printer.setDocName(name); }
    QList<QPageSize> queuePageSizes() const override
    {
        // Only a native printer has a queue to ask; for PDF output the list is empty.
        if (m_printer.outputFormat() != QPrinter::NativeFormat)
            return {};
        return QPrinterInfo(m_printer).supportedPageSizes();
    }
    // The dialog edits m_printer directly, so fromPage() and toPage() give the user's choice
    // afterwards.
    QDialog *makePrintPanel(QWidget *parent) override { return new QPrintDialog(&m_printer, parent); }

private:
    QPrinter m_printer { QPrinter::HighResolution };
};
} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that name. The caller
// owns the returned device.
extern "C" Q_DECL_EXPORT PrintDevice *quarlMakePrintDevice()
{
    static_assert(std::is_same_v<decltype(&quarlMakePrintDevice), MakePrintDeviceFunction>);
    return new QtPrintDevice;
}
