#pragma once

#include <QRect>
#include <QSize>

/// Where the windows of an exchange with conflicts go: the phone's copy beside the datafile's window,
/// and the conflict window clear of both, so that the two versions of a record and the list are read
/// together. All rectangles are window frames (title bar and borders included) in screen coordinates;
/// the datafile's window is never moved.
namespace SyncWindowPlacement {

/// The narrowest the copy's window is made beside the datafile's.
constexpr int NarrowestCopyWindow = 400;
/// The space left between the conflict window and the windows it stands beside.
constexpr int Gap = 12;

/// The copy's frame: at the datafile window's height (as far as it is on the screen), on the side with more room, as
/// wide as that room allows but no wider than the datafile's window; narrower still (down to `NarrowestCopyWindow`)
/// when that leaves the conflict window of `conflictSize` room beyond it. Where no side has room for it, the copy
/// stands at the screen's edge on the roomier side and covers that side of the datafile's window, leaving its other
/// side and its lower part to be seen.
QRect copyFrame(const QRect &datafileFrame, const QSize &conflictSize, const QRect &available);

/// The conflict window's frame of `size`: beside both windows, above or below them, clear of each and
/// on the screen. Where the screen has no such room it covers the datafile window's lower part on the
/// side away from the copy, clear of the copy when that can be, and otherwise of the copy's top part
/// (`copyFields`, its fields), never of the record it asks about.
QRect conflictFrame(const QRect &datafileFrame, const QRect &copyFrame, const QRect &copyFields, const QSize &size,
    const QRect &available);

} // namespace SyncWindowPlacement
