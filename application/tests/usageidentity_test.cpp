// The start-up identity values and the benchmark-automation state outside its mode.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "application/usageidentity.h"

namespace
{
TEST(UsageIdentityTest, SessionIdIsLowerCaseHexInGroupsAndNewPerInit)
{
    UsageIdentityInit();
    const std::string first = s_SessionUuid;
    ASSERT_EQ(36u, first.size());
    for (u32 i = 0; i < first.size(); ++i)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ('-', first[i]) << i;
        else
            EXPECT_TRUE(std::isxdigit(u8(first[i])) && !std::isupper(u8(first[i]))) << i;
    }
    EXPECT_NE(std::string(36, '0'), first);
    UsageIdentityInit();
    EXPECT_NE(first, std::string(s_SessionUuid));
    EXPECT_GT(std::strlen(s_UserName), 0u) << "the test runs under some account";
}

TEST(UsageIdentityTest, BenchmarkCallsDoNothingOutsideItsMode)
{
    COpenAutomateImpl& automation = COpenAutomateImpl::Instance();
    EXPECT_FALSE(automation.IsMode());
    testing::internal::CaptureStderr();
    automation.BenchmarkStarted();
    automation.FrameDisplayed(1);
    automation.BenchmarkEnded();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());

    automation.SetMode(true);
    testing::internal::CaptureStderr();
    automation.FrameDisplayed(2);
    EXPECT_EQ("ERROR: OA not initialized.\n", testing::internal::GetCapturedStderr());
    automation.SetMode(false);
}
} // namespace
