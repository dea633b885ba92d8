#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>

/// The geometry of one print, in points (1/72 inch).
///
/// The paper is W × H; its imageable rectangle (x, y, w, h) has its origin at the paper's lower left, as
/// print systems report it: the paper less the printer's minimum margins.
struct PrintPaper
{
    QSizeF paper;
    /// Bottom-up, origin at the paper's lower left.
    QRectF imageable;

    /// The border a common printer cannot print on: a quarter inch on every side.
    static constexpr double CommonPrinterBorder = 18.0;

    /// The paper of a page setup on a printer whose minimum margins are `minimum` (points).
    static PrintPaper fromLayout(const QPageLayout &layout, const QMarginsF &minimum = QMarginsF());
    /// The paper as a print places it: output that reports the whole paper as printable (a PDF file, a
    /// queue without hardware margins) gets a common printer's imageable area, so that a page printed
    /// later on paper keeps its header and edges; a smaller printable area reported is kept.
    static PrintPaper forOutput(const QPageLayout &layout, const QMarginsF &reported);
    /// The gap between the paper's top edge and the imageable rectangle.
    double topGap() const { return paper.height() - imageable.height() - imageable.y(); }
    double rightGap() const { return paper.width() - imageable.width() - imageable.x(); }
};

/// The page setup a print gets from the chosen margins: each margin at least one point inside the
/// imageable rectangle (the top one 18 points more for the header line), the print view between the
/// margins and the header band just below the imageable top.
struct PrintPreparation
{
    /// The margins the page setup receives (top, bottom, left, right held in a QMarginsF as l, t, r, b).
    QMarginsF margins;
    /// Size of the print view: (W − left − right) × (H − bottom − top).
    QSizeF viewSize;
    /// The header line's band in top-down paper coordinates: 18 points high just below the imageable
    /// top, from x + 1 to one point inside the imageable right edge.
    QRectF headerRect;

    static constexpr double HeaderHeight = 18.0;

    static PrintPreparation prepare(const PrintPaper &paper, const QMarginsF &chosen, bool printHeader);
    /// Where the print view's top-left corner lies on the paper (top-down).
    QPointF viewOrigin() const { return QPointF(margins.left(), margins.top()); }
};

/// Points to the margins sheets' units and back: inches (÷ 72) or centimetres (÷ 72 × 2.54).
namespace PrintUnits {
double pixelsAsUnits(double points, bool inches);
double unitsAsPixels(double units, bool inches);
/// A margin as the sheets show it: up to three decimals, no trailing zeros ("1", "2.54", "0.5").
QString format(double units);
} // namespace PrintUnits

/// Width of the window frame that shows the printed line breaks: min(w, W − right − left + 16) for the
/// Basic layout (its text inset), min(w, W − right − left) for the List layout, the margins first raised
/// to one point inside the imageable area.
/// `left` and `right` receive the raised margins.
double zoomedFrameWidth(const PrintPaper &paper, double *left, double *right, bool basicLayout);
