#pragma once

#include "PrintGeometry.h"

#include <QPageLayout>

#include <functional>

class PrintDevice;
class QPainter;

/// Runs one print job on a printer: every page of the print view at the prepared margins, then its
/// header line, in points on the whole paper.
namespace PrintJob {

/// The paper and imageable area of `layout` on `printer`: its minimum margins, or a common printer's
/// where it reports none (PDF output).
PrintPaper paperOnPrinter(PrintDevice &printer, const QPageLayout &layout);

struct Pages
{
    /// Pages to print, from 1; asked after the view was made.
    std::function<bool(int from, int to, int *first, int *last)> range;
    /// Draws a page (from 1) with the painter at the view's top-left corner, clipped to the view.
    std::function<void(QPainter &, int page)> drawView;
    /// Draws the page's header line, the painter on the whole paper.
    std::function<void(QPainter &, int page)> drawBorder;
};

/// Prints with `layout`'s paper; false when the printer cannot be written to (the painter does not
/// start) or the range holds no page.
bool run(PrintDevice &printer, const QPageLayout &layout, const PrintPreparation &preparation, const Pages &pages);

} // namespace PrintJob
