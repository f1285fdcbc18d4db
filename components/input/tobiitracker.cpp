// The eye tracker's device entry.
#include "components/input/tobiitracker.h"

namespace Input
{
CTobiiTracker::CTobiiTracker()
{
    SetDeviceType(E_DEVICE_EYE_TRACKER);
    SetIndex(0);
    SetUserSlot(0);
    SetName("Tobii");
}
} // namespace Input
