#include "PrintJob.h"

#include <QPainter>
#include <QPrinter>

namespace PrintJob {

namespace {
void applyPaper(QPrinter &printer, const QPageLayout &layout)
{
    printer.setPageSize(layout.pageSize());
    printer.setPageOrientation(layout.orientation());
}
} // namespace

PrintPaper paperOnPrinter(QPrinter &printer, const QPageLayout &layout)
{
    applyPaper(printer, layout);
    QPageLayout onPrinter = printer.pageLayout();
    onPrinter.setUnits(QPageLayout::Point);
    return PrintPaper::forOutput(layout, onPrinter.minimumMargins());
}

bool run(QPrinter &printer, const QPageLayout &layout, const PrintPreparation &preparation, const Pages &pages)
{
    applyPaper(printer, layout);
    // The whole paper is ours: the margins are drawn in, never left to the print system.
    printer.setFullPage(true);
    int first = 1, last = 0;
    if (!pages.range(printer.fromPage(), printer.toPage(), &first, &last) || first > last)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const double scale = printer.resolution() / 72.0;
    for (int page = first; page <= last; ++page) {
        if (page > first && !printer.newPage()) {
            painter.end();
            return false;
        }
        painter.save();
        painter.scale(scale, scale);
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
