// Profiler zones: nothing without a loaded interface, and a zone ends with the category it began with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/profile/profilezone.h"

namespace
{
std::vector<std::string> g_Zones;

TEST(ProfilerZoneTest, ZonesReachTheInterfaceOnlyWhenLoaded)
{
    g_Zones.clear();
    {
        CProfilerZone zone(__FILE__, __LINE__, "NotLoaded");
    }
    EXPECT_TRUE(g_Zones.empty());

    static const SProfilerInterface profiler = {
        [](u32 category, u32, const char*, u32, const char* name) {
            g_Zones.push_back("begin " + std::to_string(category) + " " + name);
        },
        [](u32 category) { g_Zones.push_back("end " + std::to_string(category)); },
        nullptr};
    ProfilerInterfaceSet(&profiler);
    ProfilerSetThreadCategory(3);
    {
        CProfilerZone zone(__FILE__, __LINE__, "CEffectPointEmitter::UpdatePostSim");
        ProfilerSetThreadCategory(9);
    }
    ProfilerInterfaceSet(nullptr);
    ProfilerSetThreadCategory(0);
    const std::vector<std::string> expected = {"begin 3 CEffectPointEmitter::UpdatePostSim", "end 3"};
    EXPECT_EQ(expected, g_Zones) << "the zone ends with the category it began with";
}
} // namespace
