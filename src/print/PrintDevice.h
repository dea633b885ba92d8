#pragma once

#include <QList>
#include <QPageSize>
#include <QString>

#include <memory>

class QDialog;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

/// A printer of the print system. Qt PrintSupport is in the printing module (libQuarlPrinting.so,
/// src/print/support, opened through HXModules at the first print or Page Setup), so the prints reach
/// the printer through this interface and never link Qt PrintSupport themselves.
class PrintDevice
{
public:
    /// A new high-resolution printer; null when the printing module cannot be loaded.
    static std::unique_ptr<PrintDevice> make();
    virtual ~PrintDevice() = default;

    /// The Qt printer itself, for whoever links Qt PrintSupport (the print panel's choices, tests).
    virtual QPrinter *printer() = 0;
    /// What a painter draws on; its page layout is the printer's.
    virtual QPagedPaintDevice *paintDevice() = 0;
    virtual void setFullPage(bool fullPage) = 0;
    /// The range the print panel chose (0 and 0: all pages).
    virtual int fromPage() const = 0;
    virtual int toPage() const = 0;
    virtual void setAllPages() = 0;
    /// Dots per inch.
    virtual int resolution() const = 0;
    virtual QString outputFileName() const = 0;
    virtual void setOutputFileName(const QString &path) = 0;
    virtual void setDocName(const QString &name) = 0;
    /// The papers the print queue takes; none when printing to a file or when the queue names none.
    virtual QList<QPageSize> queuePageSizes() const = 0;
    /// The print panel for this printer (a QPrintDialog), not yet shown.
    virtual QDialog *makePrintPanel(QWidget *parent) = 0;
};

/// The printing module's entry point, "quarlMakePrintDevice".
using MakePrintDeviceFunction = PrintDevice *(*)();
