/*
 * Turns a page layout and the printer's minimum margins into the rectangles a print uses, all in
 * points. A PrintPaper comes first, since both the preparation and the zoomed frame width raise
 * the chosen margins against its imageable area. The unit helpers stand apart and only convert and
 * format margins.
 */
#include "PrintGeometry.h"

#include <QString>

#include <algorithm>

PrintPaper PrintPaper::fromLayout(const QPageLayout &layout, const QMarginsF &minimum)
{
    PrintPaper result;
    // The full rectangle follows the orientation and ignores the layout's own margins.
    result.paper = layout.fullRect(QPageLayout::Point).size();
    const double w = std::max(0.0, result.paper.width() - minimum.left() - minimum.right());
    const double h = std::max(0.0, result.paper.height() - minimum.top() - minimum.bottom());
    // The origin is at the lower left, so y is the bottom margin, not the top one.
    result.imageable = QRectF(minimum.left(), minimum.bottom(), w, h);
    return result;
}

PrintPaper PrintPaper::forOutput(const QPageLayout &layout, const QMarginsF &reported)
{
    // One side above zero is enough to keep the reported margins as they are, zeros on the other
    // sides included.
    const bool wholePaper
        = reported.left() <= 0 && reported.top() <= 0 && reported.right() <= 0 && reported.bottom() <= 0;
    if (!wholePaper)
        return fromLayout(layout, reported);
    const double b = CommonPrinterBorder;
    return fromLayout(layout, QMarginsF(b, b, b, b));
}

PrintPreparation PrintPreparation::prepare(const PrintPaper &paper, const QMarginsF &chosen, bool printHeader)
{
    const double x = paper.imageable.x();
    const double y = paper.imageable.y();
    const double W = paper.paper.width();
    const double H = paper.paper.height();
    const double T = paper.topGap();

    // With an 18 point border the top margin is at least 18 + 1 + 18 = 37 with a header and 19
    // without; a chosen 72 stays 72.
    const double minTop = T + 1 + (printHeader ? HeaderHeight : 0.0);
    const double minBottom = y + 1;
    const double minLeft = x + 1;
    const double minRight = paper.rightGap() + 1;

    PrintPreparation result;
    result.margins = QMarginsF(std::max(minLeft, chosen.left()), std::max(minTop, chosen.top()),
        std::max(minRight, chosen.right()), std::max(minBottom, chosen.bottom()));
    result.viewSize = QSizeF(std::max(0.0, W - result.margins.left() - result.margins.right()),
        std::max(0.0, H - result.margins.bottom() - result.margins.top()));
    // The band ends one point inside the imageable right edge, also where the printer's right border
    // differs from its left one.
    result.headerRect = QRectF(x + 1, T, std::max(0.0, W - (x + 1) - minRight), HeaderHeight);
    return result;
}

namespace PrintUnits {

double pixelsAsUnits(double points, bool inches)
{
    return inches ? points / 72.0 : points / 72.0 * 2.54;
}

double unitsAsPixels(double units, bool inches)
{
    return inches ? units * 72.0 : units * 72.0 / 2.54;
}

QString format(double units)
{
    QString text = QString::number(units, 'f', 3);
    // Requiring the point protects whole numbers: "10.000" shrinks to "10" and stops there, not at
    // "1".
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    // A tiny negative value such as -0.0001 rounds to "-0.000", which the loop leaves as "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

} // namespace PrintUnits

// On 612 point wide paper with 18 point borders, margins of 72 give 612 - 144 + 16 = 484 in the
// Basic layout. Margins of 10 are raised to 19, and the resulting 590 is capped at the imageable
// 576.
double zoomedFrameWidth(const PrintPaper &paper, double *left, double *right, bool basicLayout)
{
    const double l = std::max(paper.imageable.x() + 1, *left);
    const double r = std::max(paper.rightGap() + 1, *right);
    *left = l;
    *right = r;
    // The Basic view's text inset is part of the printed width, yet the window never grows past the
    // imageable width.
    return std::min(paper.imageable.width(), paper.paper.width() - r - l + (basicLayout ? 16.0 : 0.0));
}
