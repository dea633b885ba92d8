#pragma once

#include <QDateTime>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

/// The one-line page header of both layouts: the job title at the left, the date, and "Page n" at the
/// right edge of the header band.
namespace PrintHeaderLine {
/// The header's font: the user font at 9 points, divided by the print's scaling factor.
QFont font(double scale = 1.0);
/// The date as the header shows it (the locale's short date and time of `moment`).
QString dateText(const QDateTime &moment);
/// "Page n".
QString pageText(int page);
/// Draws the line in `rect`: with `centredDate` (Basic) the date is centred, else (List) it stands at the
/// right before the page number.
void draw(QPainter *painter, const QRectF &rect, const QString &title, const QDateTime &moment, int page,
    bool centredDate, double scale = 1.0);
} // namespace PrintHeaderLine
