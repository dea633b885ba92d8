#pragma once

#include "controllers/HXStopKeyMap.h"

/// The stop-key test of the long-running importers: once per item, stop after it when the user holds
/// Escape or Ctrl+period.
namespace ImportStopKeys {
inline bool stopRequested()
{
    return HXStopKeyMap::shared().stopRequested();
}
inline void reset()
{
    HXStopKeyMap::shared().reset();
}
} // namespace ImportStopKeys
