#include "sync/SyncWindowPlacement.h"

#include <QList>

#include <algorithm>

namespace SyncWindowPlacement {

namespace {

/// `start` moved as little as needed for `length` to fit between `low` and `high` (both included).
int clampedInto(int start, int length, int low, int high)
{
    return std::clamp(start, low, std::max(low, high - length + 1));
}

} // namespace

QRect copyFrame(const QRect &datafileFrame, const QSize &conflictSize, const QRect &available)
{
    if (!available.isValid() || !datafileFrame.isValid())
        return {};
    const int roomLeft = datafileFrame.left() - available.left();
    const int roomRight = available.right() - datafileFrame.right();
    const bool right = roomRight >= roomLeft;
    const int room = right ? roomRight : roomLeft;
    const int otherRoom = right ? roomLeft : roomRight;
    const int reserve = conflictSize.isValid() ? conflictSize.width() + Gap : 0;
    // At the datafile window's height, as far as the screen goes.
    const int top = std::clamp(datafileFrame.top(), available.top(), available.bottom());
    const int height = std::max(1, std::min(datafileFrame.bottom(), available.bottom()) - top + 1);
    if (room >= NarrowestCopyWindow) {
        int width = std::min(room, datafileFrame.width());
        // When the conflict window fits neither beyond the copy nor on the datafile window's other
        // side, the copy gives up some width for it, so that all three stand side by side.
        if (reserve > 0 && room < width + reserve && otherRoom < reserve && room - reserve >= NarrowestCopyWindow)
            width = room - reserve;
        const int x = right ? datafileFrame.right() + 1 : datafileFrame.left() - width;
        return QRect(x, top, width, height);
    }
    // No side has room: the copy keeps to the screen's edge and covers only that side of the datafile's
    // window, whose other side and lower part stay in sight for the conflict window and the user.
    const int width = std::min({ datafileFrame.width(), std::max(NarrowestCopyWindow, room), available.width() });
    const int x = right ? available.right() + 1 - width : available.left();
    return QRect(x, top, width, height);
}

QRect conflictFrame(const QRect &datafileFrame, const QRect &copyFrame, const QRect &copyFields, const QSize &size,
    const QRect &available)
{
    const bool hasCopy = copyFrame.isValid();
    const QRect windows = hasCopy ? datafileFrame | copyFrame : datafileFrame;
    const auto clear = [&](const QRect &frame) {
        return available.contains(frame) && !frame.intersects(datafileFrame)
            && !(hasCopy && frame.intersects(copyFrame));
    };
    const int besideY = clampedInto(datafileFrame.top(), size.height(), available.top(), available.bottom());
    const int aboveBelowX = clampedInto(datafileFrame.left(), size.width(), available.left(), available.right());
    // Beside both windows first, at the datafile window's top, then above or below them.
    const QList<QPoint> places { { windows.right() + 1 + Gap, besideY },
        { windows.left() - Gap - size.width(), besideY }, { aboveBelowX, windows.top() - Gap - size.height() },
        { aboveBelowX, windows.bottom() + 1 + Gap } };
    for (const QPoint &place : places)
        if (const QRect frame(place, size); clear(frame))
            return frame;

    // No room: over the datafile window's lower part, on the side away from the copy first.
    const int y
        = clampedInto(datafileFrame.bottom() + 1 - size.height(), size.height(), available.top(), available.bottom());
    const int atLeft = clampedInto(datafileFrame.left(), size.width(), available.left(), available.right());
    const int atRight
        = clampedInto(datafileFrame.right() + 1 - size.width(), size.width(), available.left(), available.right());
    const bool copyAtRight = hasCopy && copyFrame.center().x() >= datafileFrame.center().x();
    const QList<QRect> over { QRect(QPoint(copyAtRight ? atLeft : atRight, y), size),
        QRect(QPoint(copyAtRight ? atRight : atLeft, y), size) };
    for (const QRect &frame : over)
        if (!hasCopy || !frame.intersects(copyFrame))
            return frame;
    for (const QRect &frame : over)
        if (!frame.intersects(copyFields))
            return frame;
    return over.first();
}

} // namespace SyncWindowPlacement
