/*
 * Draws the header line of a printed page: title at the left, date in the centre or beside the
 * page number, page number at the right. The font and the band are divided by the scale, so that
 * they keep their printed size under a painter scaled by that factor.
 */
#include "PrintHeaderLine.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

namespace PrintHeaderLine {

QFont font(double scale)
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A scale of 0.5 gives 18 pixels. The floor of 1 matters because Qt rejects a pixel size of
    // zero.
    result.setPixelSize(std::max(1, qRound(9.0 / (scale > 0 ? scale : 1.0))));
    return result;
}

QString dateText(const QDateTime &moment)
{
    return QLocale().toString(moment.toLocalTime(), QLocale::ShortFormat);
}

QString pageText(int page)
{
    return QCoreApplication::translate("Localizable", "Page %1").arg(page);
}

void draw(QPainter *painter, const QRectF &rect, const QString &title, const QDateTime &moment, int page,
    bool centredDate, double scale)
{
    const double s = scale > 0 ? scale : 1.0;
    // The band's x, width and height follow the scaling; its y does not.
    const QRectF band(rect.x() / s, rect.y(), rect.width() / s, rect.height() / s);
    painter->save();
    painter->setFont(font(s));
    painter->setPen(Qt::black);
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    const QString date = dateText(moment);
    const QString pageNumber = pageText(page);
    // Measured after the font is set, so that the widths match the text drawn.
    const QFontMetricsF metrics(painter->font());
    const double gap = metrics.horizontalAdvance(QStringLiteral("    "));
    const double dateWidth = metrics.horizontalAdvance(date);
    const double pageWidth = metrics.horizontalAdvance(pageNumber);
    painter->drawText(band, flags | Qt::AlignRight, pageNumber);
    double titleRoom = 0;
    if (centredDate) {
        painter->drawText(band, flags | Qt::AlignHCenter, date);
        // Half the band less half the date: with a width of 574, a date of 80 and a gap of 10, the
        // title gets 287 - 40 - 10 = 237.
        titleRoom = band.width() / 2 - dateWidth / 2 - gap;
    } else {
        painter->drawText(band.adjusted(0, 0, -(pageWidth + gap), 0), flags | Qt::AlignRight, date);
        titleRoom = band.width() - pageWidth - dateWidth - 2 * gap;
    }
    // A long title is cut short rather than written over the date.
    painter->drawText(band, flags | Qt::AlignLeft, metrics.elidedText(title, Qt::ElideRight, std::max(0.0, titleRoom)));
    painter->restore();
}

} // namespace PrintHeaderLine
