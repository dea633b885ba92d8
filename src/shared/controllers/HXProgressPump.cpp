#include "controllers/HXProgressPump.h"

#include "controllers/HXStopKeyFilter.h"
#include "controllers/HXStopKeyMap.h"

HXProgressPump::HXProgressPump()
{
    m_sinceLast.start();
    m_delivered = true;
}

HXProgressPump::~HXProgressPump()
{
    if (!m_delivered)
        return; // a loop too short to let anything through
    // The input that waited reaches the filter, which drops it.
    HXStopKeyFilter dropInput;
    dropInput.processEventsAndCheck();
}

bool HXProgressPump::poll()
{
    if (m_sinceLast.elapsed() < Interval)
        return false;
    pumpNow();
    return true;
}

void HXProgressPump::pumpNow()
{
    // Events sent or posted by the program itself still come through: a key press among them is taken
    // as the stop-key test takes it, and goes nowhere else.
    HXStopKeyMap::shared().processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sinceLast.start();
    m_delivered = true;
}
