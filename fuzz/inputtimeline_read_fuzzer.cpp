// libFuzzer target for the input timeline script: the input read as a timeline; an accepted timeline
// keeps its limits and order and is replayed on a scripted platform with one device of every kind.
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "platform/inputplatform/inputtimeline.h"
#include "platform/inputplatform/scriptedinputplatform.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    std::vector<InputPlatform::STimelineEvent> events;
    std::string error;
    const bool ok = InputPlatform::TimelineRead(reinterpret_cast<const char*>(data), size, events, error);
    FuzzCheck(ok ? error.empty() : (!error.empty() && events.empty()));
    if (!ok)
        return 0;
    FuzzCheck(events.size() <= InputPlatform::TIMELINE_MAX_EVENTS);
    for (size_t i = 1; i < events.size(); ++i)
        FuzzCheck(events[i - 1].m_TimeMs <= events[i].m_TimeMs);

    InputPlatform::CScriptedInputPlatform platform;
    platform.AddKeyboard();
    platform.AddMouse();
    platform.AddJoystick("Stick", "Stick", 6, 32, 4);
    platform.AddGamepad("Pad", InputPlatform::DUALSHOCK4_PRODUCT);
    const u64 last = events.empty() ? 0 : events.back().m_TimeMs;
    platform.SetTimeline(std::move(events));
    // Half way, then to the end: events apply in order by the clock.
    platform.SetTimeUs(last * 500);
    platform.Pump();
    platform.SetTimeUs(last * 1000);
    platform.Pump();
    InputPlatform::SPadState pad;
    for (u32 user = 0; user < 4; ++user)
        platform.PadGetState(user, pad);
    return 0;
}
