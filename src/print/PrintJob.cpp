/*
 * Prints a range of pages through one painter that works in points, whatever the printer's
 * resolution. Both entry points first put the layout's paper on the device, so the measured
 * margins and the printed pages refer to the same paper. What appears on a page is left to the
 * callbacks in Pages.
 */
#include "PrintJob.h"

#include "PrintDevice.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace PrintJob {

namespace {
void applyPaper(PrintDevice &printer, const QPageLayout &layout)
{
    printer.paintDevice()->setPageSize(layout.pageSize());
    printer.paintDevice()->setPageOrientation(layout.orientation());
}
} // namespace

PrintPaper paperOnPrinter(PrintDevice &printer, const QPageLayout &layout)
{
    applyPaper(printer, layout);
    QPageLayout onPrinter = printer.paintDevice()->pageLayout();
    onPrinter.setUnits(QPageLayout::Point);
    return PrintPaper::forOutput(layout, onPrinter.minimumMargins());
}

bool run(PrintDevice &printer, const QPageLayout &layout, const PrintPreparation &preparation, const Pages &pages)
{
    applyPaper(printer, layout);
    // The whole paper is ours: the margins are drawn in, never left to the print system.
    printer.setFullPage(true);
    int first = 1, last = 0;
    // Asked before the painter starts, so an empty range begins no output.
    if (!pages.range(printer.fromPage(), printer.toPage(), &first, &last) || first > last)
        return false;
    QPainter painter;
    if (!painter.begin(printer.paintDevice()))
        return false;
    // A point is 1/72 inch: at 600 dpi the scale is about 8.33 device pixels per point.
    const double scale = printer.resolution() / 72.0;
    for (int page = first; page <= last; ++page) {
        if (page > first && !printer.paintDevice()->newPage()) {
            painter.end();
            return false;
        }
        painter.save();
        painter.scale(scale, scale);
        // This inner save confines the view's origin and clip to drawView; drawBorder needs the
        // whole paper again.
        painter.save();
        painter.translate(preparation.viewOrigin());
        painter.setClipRect(QRectF(QPointF(0, 0), preparation.viewSize));
        pages.drawView(painter, page);
        painter.restore();
        if (pages.drawBorder)
            pages.drawBorder(painter, page);
        painter.restore();
    }
    return painter.end();
}

} // namespace PrintJob
